# Cross build for 64-bit Windows with mingw-w64; the programs run under wine.
#   cmake -S . -B build-win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RECOMP_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix-threads flavour of the compiler: std::thread and std::mutex
# need it.
foreach(lang C CXX)
  if(lang STREQUAL "C")
    set(tool gcc)
  else()
    set(tool g++)
  endif()
  find_program(RECOMP_MINGW_${lang} NAMES ${RECOMP_MINGW_TRIPLE}-${tool}-posix
                                          ${RECOMP_MINGW_TRIPLE}-${tool})
  if(NOT RECOMP_MINGW_${lang})
    message(FATAL_ERROR "${RECOMP_MINGW_TRIPLE}-${tool} not found (install mingw-w64)")
  endif()
  set(CMAKE_${lang}_COMPILER "${RECOMP_MINGW_${lang}}")
endforeach()
find_program(CMAKE_RC_COMPILER NAMES ${RECOMP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RECOMP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in statically (libgcc, libstdc++, winpthread) so the
# programs need no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Found libraries too: libz.a rather than the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs (and test discovery at build time) run through wine, in a
# prefix of their own inside the build folder, quietly and without a display.
find_program(RECOMP_WINE NAMES wine wine64)
if(RECOMP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wine;${RECOMP_WINE}")
endif()
