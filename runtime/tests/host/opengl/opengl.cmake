# The discovery tests make the window's context on the SDL3 stand-in.
if(TARGET test_host_opengl)
  add_dependencies(test_host_opengl fake_sdl3)
  target_compile_definitions(test_host_opengl PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endif()
