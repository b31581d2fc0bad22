# What every test program shares: light compile settings, a precompiled test
# framework, and its registration with CTest.
#
# Test code is built without optimisation or debug information: it is most
# of the build, and nobody steps through it in a debugger that a rebuild
# can't give. The code under test keeps the build type's settings.
set(RECOMP_TEST_COMPILE_OPTIONS -O0 -g0)

# Under wine every test process costs a wine start, so a cross build runs a
# test program in a few shards (GoogleTest's own sharding) instead of one
# process per test; natively each test is its own CTest test.
set(RECOMP_CROSS_TEST_SHARDS 4 CACHE STRING "Shards per test program in a cross build")

#   recomp_test_program(TARGET LABEL label [DISCOVERY_TIMEOUT seconds] [SHARDS n] [PCH headers...])
function(recomp_test_program target)
  cmake_parse_arguments(ARG "" "LABEL;DISCOVERY_TIMEOUT;SHARDS" "PCH" ${ARGN})
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 300)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS ${RECOMP_CROSS_TEST_SHARDS})
  endif()
  target_compile_options(${target} PRIVATE ${RECOMP_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map>
    <memory> <optional> <string> <string_view> <vector> ${ARG_PCH})
  if(CMAKE_CROSSCOMPILING)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${target}/shard${index} COMMAND ${target})
      set_tests_properties(${target}/shard${index} PROPERTIES
        LABELS ${ARG_LABEL}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT})
  endif()
endfunction()
