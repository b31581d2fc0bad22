# The sound tests hear the mix through the SDL3 stand-in's capturing stream.
if(TARGET test_host_audio)
  add_dependencies(test_host_audio fake_sdl3)
  target_compile_definitions(test_host_audio PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endif()
