# The video tests run against the stand-in; the probe runs the set-up in a
# process of its own, with another stand-in or none.
add_executable(video_probe ${TESTS}/host/video/probe/video_probe_main.cpp)
target_link_libraries(video_probe PRIVATE recomp_host_video)
foreach(suite test_host_video test_host_gl)
  add_dependencies(${suite} fake_sdl3)
  target_compile_definitions(${suite} PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>")
endforeach()
add_dependencies(test_host_video video_probe fake_sdl3_noswap)
target_compile_definitions(test_host_video PRIVATE
  VIDEO_PROBE="$<TARGET_FILE:video_probe>"
  FAKE_SDL3_NOSWAP="$<TARGET_FILE:fake_sdl3_noswap>")
