# The window and input suites run against the SDL3 stand-in; the quit probe
# runs a quit event in a process of its own, since it ends that process.
add_executable(quit_probe ${TESTS}/host/user32/probe/quit_probe_main.cpp)
target_link_libraries(quit_probe PRIVATE recomp_host_user32)
target_include_directories(quit_probe PRIVATE ${TESTS})
target_compile_definitions(quit_probe PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
add_dependencies(quit_probe fake_sdl3)
foreach(suite test_host_user32 test_host_hotkeys)
  add_dependencies(${suite} fake_sdl3)
  target_compile_definitions(${suite} PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endforeach()
add_dependencies(test_host_user32 quit_probe)
target_compile_definitions(test_host_user32 PRIVATE QUIT_PROBE="$<TARGET_FILE:quit_probe>")
