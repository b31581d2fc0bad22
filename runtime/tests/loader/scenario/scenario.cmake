# The loader's end-to-end tests run this program as a child process: the
# paths they show end the process.
add_executable(loader_scenario ${TESTS}/loader/scenario/scenario_main.cpp)
target_link_libraries(loader_scenario PRIVATE recomp_loader recomp_host_pool)
if(NOT WIN32)
  target_link_options(loader_scenario PRIVATE -rdynamic)
endif()

add_dependencies(test_loader loader_scenario fake_sdl3 fake_sdl3_nobox)
target_compile_definitions(test_loader PRIVATE
  LOADER_SCENARIO="$<TARGET_FILE:loader_scenario>"
  FAKE_SDL3_BOX="$<TARGET_FILE:fake_sdl3>"
  FAKE_SDL3_NOBOX="$<TARGET_FILE:fake_sdl3_nobox>")
