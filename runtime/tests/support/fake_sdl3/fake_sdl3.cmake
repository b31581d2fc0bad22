# The SDL3 stand-in, each variant alone in its folder under SDL3's own
# file name: complete, without the message box, without the OpenGL swap.
find_package(OpenGL COMPONENTS EGL)
function(fake_sdl3 target)
  add_library(${target} SHARED ${TESTS}/support/fake_sdl3/fake_sdl3.cpp)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  target_include_directories(${target} PRIVATE ${SRC})
  target_include_directories(${target} SYSTEM PRIVATE ${RECOMP_STB_DIR})  # text in stb's small font
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME SDL3
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
  if(OpenGL_EGL_FOUND)
    target_compile_definitions(${target} PRIVATE FAKE_SDL3_HAS_EGL)
    target_link_libraries(${target} PRIVATE OpenGL::EGL)
  endif()
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    set_target_properties(${target} PROPERTIES SOVERSION 0)
  endif()
endfunction()
fake_sdl3(fake_sdl3)
fake_sdl3(fake_sdl3_nobox FAKE_SDL3_NO_BOX)
fake_sdl3(fake_sdl3_noswap FAKE_SDL3_NO_GL_SWAP)
