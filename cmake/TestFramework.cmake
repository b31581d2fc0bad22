# GoogleTest: the installed one for native builds. A cross build compiles it
# from Debian's source copy (libgtest-dev) with the cross compiler, which
# gives the same GTest:: targets.
set(RECOMP_GTEST_SOURCE "/usr/src/googletest" CACHE PATH
    "GoogleTest sources used by cross builds")

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

if(NOT EXISTS "${RECOMP_GTEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${RECOMP_GTEST_SOURCE} "
                      "(install libgtest-dev or set RECOMP_GTEST_SOURCE)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory("${RECOMP_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
