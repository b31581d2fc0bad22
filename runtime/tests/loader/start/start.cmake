# Start-up's tests: the command text in process, and whole starts of a
# program that runs start-up with the game run's test game.
if(NOT RECOMP_BUILD_TESTS)
  return()
endif()

set(start_tests ${CMAKE_CURRENT_LIST_DIR})

# The synthetic CD and language disc are built with zlib.
find_package(ZLIB REQUIRED)
recomp_area_tests(loader_start ${start_tests} DEPS recomp_loader_start loader_run_test_game ZLIB::ZLIB)

add_executable(startup_scenario ${start_tests}/scenario/startup_scenario.cpp)
target_link_libraries(startup_scenario PRIVATE recomp_loader_start loader_run_test_game)
if(NOT WIN32)
  target_link_options(startup_scenario PRIVATE -rdynamic)
else()
  # As for the game run's scenario: wine's DbgHelp can't read this
  # program's DWARF while the crash report takes its backtrace.
  target_link_options(startup_scenario PRIVATE -s)
endif()

add_dependencies(test_loader_start startup_scenario fake_sdl3)
target_compile_definitions(test_loader_start PRIVATE STARTUP_SCENARIO="$<TARGET_FILE:startup_scenario>"
                           FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
target_include_directories(test_loader_start SYSTEM PRIVATE ${RECOMP_STB_DIR})
