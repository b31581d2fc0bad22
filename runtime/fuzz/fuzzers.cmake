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
