# One static library per area; sources are every .cpp of the area's folder
# (platform folders "posix" and "win32" are picked by target system).
function(recomp_area name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS "${dir}/win32/*.cpp")
  else()
    file(GLOB plat CONFIGURE_DEPENDS "${dir}/posix/*.cpp")
  endif()
  if(NOT srcs AND NOT plat)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/runtime/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs} ${plat})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/runtime/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
endfunction()

# One test program per area, labelled with the area so that
# `ctest -L <area>` runs it alone.
function(recomp_area_tests name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT RECOMP_BUILD_TESTS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE "${CMAKE_SOURCE_DIR}/runtime/tests")
  recomp_test_program(test_${name} LABEL ${name})
endfunction()

# Settings of every library of translated code: the toolkit precompiled, and
# debug information that names functions and lines (what backtraces and
# profilers read) without the rest, which would be most of the objects.
function(recomp_translated_code target)
  target_compile_options(${target} PRIVATE -g1)
  target_precompile_headers(${target} PRIVATE "${CMAKE_SOURCE_DIR}/runtime/src/cpu/guest.h" <cmath> <cstring>)
endfunction()

# A guest module's translated code: one static library of every .cpp below
# `dir` (tests, fuzz harnesses and benchmarks excluded), plus its dispatch table, generated from the
# declarations so that every entry is referenced and linked.
function(recomp_guest_module name namespace dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|bench)/")
  # Headers may hold tables of generated entries.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${dir}/*.h")
  list(FILTER headers EXCLUDE REGEX "/(tests|fuzz|bench)/")
  set(table "${CMAKE_CURRENT_BINARY_DIR}/${name}_dispatch_table.cpp")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT "${table}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/collect_entries.py" ${namespace} "${table}" ${srcs} ${headers}
    DEPENDS ${srcs} ${headers} "${CMAKE_SOURCE_DIR}/tools/collect_entries.py"
    COMMENT "Collecting the translated entries of ${name}"
    VERBATIM)
  add_library(${name} STATIC ${srcs} "${table}")
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/runtime/src")
  target_link_libraries(${name} PUBLIC recomp_cpu recomp_guest_shared)
  recomp_translated_code(${name})

  # Its tests: one program labelled with the module's namespace.
  if(RECOMP_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
    if(tests)
      add_executable(test_${namespace} ${tests})
      target_link_libraries(test_${namespace} PRIVATE ${name} recomp_testing recomp_guest_shared_testing
                                                      GTest::gtest GTest::gtest_main)
      recomp_test_program(test_${namespace} LABEL ${namespace} PCH "${CMAKE_SOURCE_DIR}/runtime/testing/guest_fixture.h")
    endif()
  endif()
endfunction()
