# The launcher's window against the SDL3 stand-in: pages, decorations, the
# frame loop driven by fake events and the scripted picture (read back
# with stb_image from Debian's libstb-dev).
set(launcher_window_tests ${TESTS}/host/launcher/window)
add_executable(test_host_launcher_window ${launcher_window_tests}/launcher_window_test.cpp
               ${launcher_window_tests}/launcher_flow_test.cpp)
target_link_libraries(test_host_launcher_window PRIVATE recomp_host_launcher GTest::gtest GTest::gtest_main)
target_include_directories(test_host_launcher_window PRIVATE ${TESTS} ${TESTS}/host/launcher)
target_include_directories(test_host_launcher_window SYSTEM PRIVATE ${RECOMP_STB_DIR})
add_dependencies(test_host_launcher_window fake_sdl3)
target_compile_definitions(test_host_launcher_window PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
recomp_test_program(test_host_launcher_window LABEL host_launcher)
