# libFuzzer harnesses: one program per parser of outside input, written to
# <build>/fuzzers/. `recomp_fuzzer(name source DEPS ... [SEEDS folder])`
# adds fuzz_<name>; the optional folder holds starting inputs. The list of
# harnesses and their seed folders goes to <build>/fuzzers/fuzzers.txt for
# scripts/fuzz, one "name<tab>seed-folder" line each ("-" for none).
add_custom_target(fuzzers)
set_property(GLOBAL PROPERTY RECOMP_FUZZER_LINES "")

function(recomp_fuzzer name source)
  cmake_parse_arguments(ARG "" "SEEDS" "DEPS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} recomp_fuzz_support)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
  add_dependencies(fuzzers ${target})
  set(seeds "-")
  if(ARG_SEEDS)
    set(seeds "${ARG_SEEDS}")
  endif()
  set_property(GLOBAL APPEND PROPERTY RECOMP_FUZZER_LINES "${name}\t${seeds}")
endfunction()

# Called once every harness is added.
function(recomp_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY RECOMP_FUZZER_LINES)
  list(JOIN lines "\n" text)
  file(WRITE "${CMAKE_BINARY_DIR}/fuzzers/fuzzers.txt" "${text}\n")
endfunction()
