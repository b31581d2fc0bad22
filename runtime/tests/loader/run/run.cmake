# The game run's tests: a test game built here (its module files, its game
# table and stand-ins for its translated code), run in process and, for the
# paths that end the process, by a child program.
if(NOT RECOMP_BUILD_TESTS)
  return()
endif()

set(run_tests ${CMAKE_CURRENT_LIST_DIR})

add_library(loader_run_test_game STATIC ${run_tests}/game/test_game.cpp ${run_tests}/game/tour.cpp
            ${run_tests}/game/import_image.cpp ${run_tests}/game/gl_engine.cpp
            ${run_tests}/game/script_engine.cpp)
target_include_directories(loader_run_test_game PUBLIC ${run_tests}/game ${TESTS})
target_link_libraries(loader_run_test_game PUBLIC recomp_loader recomp_host_video)

recomp_area_tests(loader_run ${run_tests} DEPS recomp_loader_run loader_run_test_game recomp_host_opengl recomp_stb_image)
if(TARGET test_loader_run)
  # The OpenGL engine draws on the SDL3 stand-in.
  add_dependencies(test_loader_run fake_sdl3)
  target_compile_definitions(test_loader_run PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endif()

add_executable(game_run_scenario ${run_tests}/scenario/game_run_scenario.cpp)
target_link_libraries(game_run_scenario PRIVATE recomp_loader_run loader_run_test_game)
if(NOT WIN32)
  target_link_options(game_run_scenario PRIVATE -rdynamic)
endif()

add_dependencies(test_loader_run game_run_scenario)
target_compile_definitions(test_loader_run PRIVATE GAME_RUN_SCENARIO="$<TARGET_FILE:game_run_scenario>")
if(WIN32)
  # Wine's DbgHelp crashes reading this program's DWARF while the crash
  # report takes its backtrace; without symbols the report is written.
  target_link_options(game_run_scenario PRIVATE -s)
endif()
