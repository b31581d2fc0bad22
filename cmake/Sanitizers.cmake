# RECOMP_SANITIZE: everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any undefined behaviour ending the program;
# RECOMP_SANITIZE=thread builds with ThreadSanitizer instead (the two can't
# be combined).
# RECOMP_FUZZ: the libFuzzer harnesses as well (clang only); it turns the
# sanitizers on and adds libFuzzer's coverage instrumentation to all code.
option(RECOMP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (ON) or ThreadSanitizer (thread)" OFF)
option(RECOMP_FUZZ "Build the libFuzzer harnesses (clang only, implies RECOMP_SANITIZE)" OFF)

if(RECOMP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RECOMP_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  set(RECOMP_SANITIZE ON)
endif()

if(RECOMP_SANITIZE STREQUAL "thread")
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "RECOMP_SANITIZE is for native builds only")
  endif()
  if(RECOMP_FUZZ)
    message(FATAL_ERROR "RECOMP_FUZZ builds with AddressSanitizer, not ThreadSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(RECOMP_SANITIZE)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "RECOMP_SANITIZE and RECOMP_FUZZ are for native builds only")
  endif()
  set(RECOMP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                             -fno-omit-frame-pointer)
  add_compile_options(${RECOMP_SANITIZER_FLAGS})
  # Tests that fault on purpose leave the faults to the sanitizers here.
  add_compile_definitions(RECOMP_SANITIZED=1)
  add_link_options(-fsanitize=address,undefined)
  if(RECOMP_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
