# An MP3 made on the build machine by sox and lame, for the Windows build's
# tests (they run under wine, where the Linux encoders can't be started).
# Without the tools the test that needs the file fails and says why.
if(NOT TARGET test_host_audio)
  return()
endif()

find_program(RECOMP_SOX sox)
find_program(RECOMP_LAME lame)
if(NOT RECOMP_SOX OR NOT RECOMP_LAME)
  target_compile_definitions(test_host_audio PRIVATE
    "MP3_FIXTURE_MISSING=\"sox or lame was not found when the build was configured (scripts/setup installs them)\"")
  return()
endif()

set(out ${CMAKE_CURRENT_BINARY_DIR}/audio_fixtures)
add_custom_command(
  OUTPUT ${out}/tone.mp3
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
  COMMAND ${RECOMP_SOX} -n -r 22050 -c 1 -b 16 ${out}/tone.wav synth 0.5 sine 440 vol 0.5
  COMMAND ${RECOMP_LAME} --quiet -b 64 ${out}/tone.wav ${out}/tone.mp3
  COMMENT "Making the audio tests' MP3"
  VERBATIM)
add_custom_target(audio_test_fixtures DEPENDS ${out}/tone.mp3)
add_dependencies(test_host_audio audio_test_fixtures)
target_compile_definitions(test_host_audio PRIVATE MP3_FIXTURE="${out}/tone.mp3")
