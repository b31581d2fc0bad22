// stb_vorbis's decoder itself, built once here.
#include "host/audio/stb_vorbis_settings.h"
