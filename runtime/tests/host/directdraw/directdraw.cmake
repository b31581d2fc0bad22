# The pictures are shown in windows of the SDL3 stand-in.
if(TARGET test_host_directdraw)
  add_dependencies(test_host_directdraw fake_sdl3)
  target_compile_definitions(test_host_directdraw PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endif()
