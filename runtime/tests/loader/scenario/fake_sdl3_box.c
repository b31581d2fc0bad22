/* An SDL3 stand-in whose message box writes its arguments to the file
   named by FAKE_SDL_BOX_OUT. */
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int SDL_ShowSimpleMessageBox(unsigned flags, const char* title, const char* message,
                                    void* window) {
  const char* out = getenv("FAKE_SDL_BOX_OUT");
  FILE* f = out ? fopen(out, "wb") : NULL;
  if (!f) return 0;
  fprintf(f, "flags=0x%x\ntitle=%s\nwindow=%s\ntext=%s", flags, title, window ? "some" : "none",
          message);
  fclose(f);
  return 1;
}
