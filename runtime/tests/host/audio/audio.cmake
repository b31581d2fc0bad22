# The sound tests hear the mix through the SDL3 stand-in's capturing stream
# and play Ogg tracks that the build makes with sox and oggenc (the
# Windows build makes them with the build machine's tools). Without the
# tools the tests that need the files fail and say so.
if(TARGET test_host_audio)
  add_dependencies(test_host_audio fake_sdl3)
  # audio.dll is asked in two parts: the mixer and CD commands, then the MCI error text.
  target_link_libraries(test_host_audio PRIVATE recomp_host_winmm)
  set(sounds ${CMAKE_CURRENT_BINARY_DIR}/audio_test_sounds)
  target_compile_definitions(test_host_audio PRIVATE FAKE_SDL3="$<TARGET_FILE:fake_sdl3>"
                                                     AUDIO_TEST_SOUNDS="${sounds}")
  find_program(RECOMP_SOX sox)
  find_program(RECOMP_OGGENC oggenc)
  if(RECOMP_SOX AND RECOMP_OGGENC)
    # name, rate, channels, seconds, tone (sox synth arguments)
    set(tracks
        "stereo44k 44100 2 2 sine 440 gain -6"
        "mono22k 22050 1 0.25 sine 300 gain -6"
        "short44k 44100 2 0.1 square 220 gain -12")
    set(outputs "")
    foreach(track IN LISTS tracks)
      separate_arguments(words UNIX_COMMAND "${track}")
      list(POP_FRONT words name rate channels seconds)
      add_custom_command(
        OUTPUT ${sounds}/${name}.ogg
        COMMAND ${CMAKE_COMMAND} -E make_directory ${sounds}
        COMMAND ${RECOMP_SOX} -q -n -r ${rate} -c ${channels} -b 16 ${sounds}/${name}.wav synth ${seconds} ${words}
        COMMAND ${RECOMP_OGGENC} -Q -c TITLE=${name} -o ${sounds}/${name}.ogg ${sounds}/${name}.wav
        COMMENT "Making the test track ${name}.ogg"
        VERBATIM)
      list(APPEND outputs ${sounds}/${name}.ogg)
    endforeach()
    # And an MP3 of a half-second 440 Hz tone, by lame.
    find_program(RECOMP_LAME lame)
    if(RECOMP_LAME)
      add_custom_command(
        OUTPUT ${sounds}/tone.mp3
        COMMAND ${CMAKE_COMMAND} -E make_directory ${sounds}
        COMMAND ${RECOMP_SOX} -q -n -r 22050 -c 1 -b 16 ${sounds}/tone.wav synth 0.5 sine 440 vol 0.5
        COMMAND ${RECOMP_LAME} --quiet -b 64 ${sounds}/tone.wav ${sounds}/tone.mp3
        COMMENT "Making the test sound tone.mp3"
        VERBATIM)
      list(APPEND outputs ${sounds}/tone.mp3)
    endif()
    add_custom_target(audio_test_sounds DEPENDS ${outputs})
    add_dependencies(test_host_audio audio_test_sounds)
  endif()
endif()
