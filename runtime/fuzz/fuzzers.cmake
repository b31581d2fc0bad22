# The runtime's fuzz harnesses (RECOMP_FUZZ builds only).
set(FUZZ ${CMAKE_CURRENT_LIST_DIR})

add_library(recomp_fuzz_support STATIC ${FUZZ}/support/fuzz_support.cpp)
target_include_directories(recomp_fuzz_support PUBLIC ${FUZZ})
target_link_libraries(recomp_fuzz_support PUBLIC recomp_sys)

# Real 32-bit images as the PE harness's starting inputs, when the mingw-w64
# compiler is there to build the PE tests' fixtures.
set(pe_seeds "")
find_program(RECOMP_MINGW_GCC i686-w64-mingw32-gcc)
if(RECOMP_MINGW_GCC)
  set(pe_seeds ${CMAKE_BINARY_DIR}/fuzzers/seeds/pe_image)
  set(fixtures ${CMAKE_SOURCE_DIR}/runtime/tests/pe/fixtures)
  add_custom_command(
    OUTPUT ${pe_seeds}/fixture.dll ${pe_seeds}/program.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pe_seeds}
    COMMAND ${RECOMP_MINGW_GCC} -shared -o ${pe_seeds}/fixture.dll ${fixtures}/fixture.c ${fixtures}/fixture.def
            -Wl,--out-implib,${CMAKE_CURRENT_BINARY_DIR}/libfixture_seed.a
    COMMAND ${RECOMP_MINGW_GCC} -o ${pe_seeds}/program.exe ${fixtures}/program.c
            ${CMAKE_CURRENT_BINARY_DIR}/libfixture_seed.a
    DEPENDS ${fixtures}/fixture.c ${fixtures}/fixture.def ${fixtures}/program.c
    COMMENT "Building the PE harness's starting images"
    VERBATIM)
  add_custom_target(fuzz_pe_seeds DEPENDS ${pe_seeds}/fixture.dll ${pe_seeds}/program.exe)
endif()

recomp_fuzzer(pe_image ${FUZZ}/pe/pe_image_fuzz.cpp DEPS recomp_pe SEEDS "${pe_seeds}")
if(TARGET fuzz_pe_seeds)
  add_dependencies(fuzz_pe_image fuzz_pe_seeds)
endif()
recomp_fuzzer(registry ${FUZZ}/host/registry/registry_fuzz.cpp DEPS recomp_host_registry
              SEEDS ${FUZZ}/host/registry/registry_seeds)
recomp_fuzzer(settings_file ${FUZZ}/host/launcher/settings_file_fuzz.cpp DEPS recomp_host_launcher
              SEEDS ${FUZZ}/host/launcher/settings_file_seeds)
recomp_fuzzer(hotkeys ${FUZZ}/host/hotkeys/hotkeys_fuzz.cpp DEPS recomp_host_launcher recomp_host_hotkeys
              SEEDS ${FUZZ}/host/hotkeys/hotkeys_seeds)
recomp_fuzzer(launch_options ${FUZZ}/loader/launch_options_fuzz.cpp DEPS recomp_loader
              SEEDS ${FUZZ}/loader/launch_options_seeds)
recomp_fuzzer(script ${FUZZ}/host/script/script_fuzz.cpp DEPS recomp_host_script recomp_loader
              SEEDS ${FUZZ}/host/script/script_seeds)
recomp_fuzzer(script_steps ${FUZZ}/host/script/script_steps_fuzz.cpp DEPS recomp_host_script_runner
              SEEDS ${FUZZ}/host/script/script_steps_seeds)
recomp_fuzzer(wsprintf ${FUZZ}/host/user32/printf_fuzz.cpp DEPS recomp_host_user32
              SEEDS ${FUZZ}/host/user32/wsprintf_seeds)
recomp_fuzzer(guest_paths ${FUZZ}/host/kernel32/paths_fuzz.cpp DEPS recomp_host_kernel32
              SEEDS ${FUZZ}/host/kernel32/guest_paths_seeds)
recomp_fuzzer(uk_patch ${FUZZ}/host/cd_install/uk_patch_fuzz.cpp DEPS recomp_host_cd_install recomp_loader)
recomp_fuzzer(language_listing ${FUZZ}/host/language_pack/language_listing_fuzz.cpp DEPS recomp_host_language_pack
              recomp_loader)
recomp_fuzzer(glide_texture_decode ${FUZZ}/host/glide/texture_decode_fuzz.cpp DEPS recomp_host_glide
              SEEDS ${FUZZ}/host/glide/texture_decode_seeds)

# Starting sounds for the Miles decoder, made by the encoders the set-up
# script installs: a PCM WAVE, a mu-law WAVE (refused) and an MP3.
set(miles_seeds "")
find_program(RECOMP_SOX sox)
find_program(RECOMP_LAME lame)
if(RECOMP_SOX AND RECOMP_LAME)
  set(miles_seeds ${CMAKE_BINARY_DIR}/fuzzers/seeds/miles_sound)
  add_custom_command(
    OUTPUT ${miles_seeds}/tone.wav ${miles_seeds}/tone.mp3 ${miles_seeds}/mu.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${miles_seeds}
    COMMAND ${RECOMP_SOX} -n -r 11025 -c 2 -b 16 ${miles_seeds}/tone.wav synth 0.05 sine 440
    COMMAND ${RECOMP_LAME} --quiet -b 32 ${miles_seeds}/tone.wav ${miles_seeds}/tone.mp3
    COMMAND ${RECOMP_SOX} -n -r 8000 -c 1 -e mu-law ${miles_seeds}/mu.wav synth 0.01 sine 300
    COMMENT "Making the Miles decoder's starting sounds"
    VERBATIM)
  add_custom_target(fuzz_miles_seeds DEPENDS ${miles_seeds}/tone.wav ${miles_seeds}/tone.mp3 ${miles_seeds}/mu.wav)
endif()
recomp_fuzzer(miles_sound ${FUZZ}/host/audio/miles_decoding_fuzz.cpp DEPS recomp_host_audio SEEDS "${miles_seeds}")
if(TARGET fuzz_miles_seeds)
  add_dependencies(fuzz_miles_sound fuzz_miles_seeds)
endif()

# A short Ogg track as the track reader's starting input, made by the build
# machine's sox and oggenc when they are there (the tests need them anyway).
set(ogg_seeds "")
find_program(RECOMP_SOX sox)
find_program(RECOMP_OGGENC oggenc)
if(RECOMP_SOX AND RECOMP_OGGENC)
  set(ogg_seeds ${CMAKE_BINARY_DIR}/fuzzers/seeds/ogg_track)
  add_custom_command(
    OUTPUT ${ogg_seeds}/tone.ogg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ogg_seeds}
    COMMAND ${RECOMP_SOX} -q -n -r 22050 -c 2 -b 16 ${CMAKE_CURRENT_BINARY_DIR}/fuzz_tone.wav synth 0.2 sine 500
    COMMAND ${RECOMP_OGGENC} -Q -o ${ogg_seeds}/tone.ogg ${CMAKE_CURRENT_BINARY_DIR}/fuzz_tone.wav
    COMMENT "Making the Ogg reader harness's starting input"
    VERBATIM)
  add_custom_target(fuzz_ogg_seeds DEPENDS ${ogg_seeds}/tone.ogg)
endif()
recomp_fuzzer(ogg_track ${FUZZ}/host/audio/ogg_track_fuzz.cpp DEPS recomp_host_audio SEEDS "${ogg_seeds}")
if(TARGET fuzz_ogg_seeds)
  add_dependencies(fuzz_ogg_track fuzz_ogg_seeds)
endif()
