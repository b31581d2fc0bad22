# The graphics card's Glide draws in windows of the SDL3 stand-in (Mesa
# through EGL; without EGL, as under wine, those tests skip).
if(TARGET test_host_glide)
  add_dependencies(test_host_glide fake_sdl3)
  target_compile_definitions(test_host_glide PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endif()
