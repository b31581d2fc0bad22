# The disc library's fuzz harnesses (RECOMP_FUZZ builds only), seeded with
# archives that zip, gcab and zlib make when the harnesses are built.
set(DISC_FUZZ ${CMAKE_CURRENT_LIST_DIR})
set(disc_seeds ${CMAKE_BINARY_DIR}/fuzzers/seeds/disc)

find_package(ZLIB REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(RECOMP_ZIP zip)
find_program(RECOMP_GCAB gcab)
if(NOT RECOMP_ZIP OR NOT RECOMP_GCAB)
  message(FATAL_ERROR "the archive harnesses' seeds need zip and gcab (scripts/setup installs them)")
endif()
set(script ${CMAKE_SOURCE_DIR}/disc/tests/fixtures/make_archives.py)
add_custom_command(
  OUTPUT ${disc_seeds}/made
  COMMAND ${CMAKE_COMMAND} -E env ZIP_PROGRAM=${RECOMP_ZIP} GCAB_PROGRAM=${RECOMP_GCAB}
          ${Python3_EXECUTABLE} ${script} ${CMAKE_CURRENT_BINARY_DIR}/archive_seed_sources --seeds ${disc_seeds}
  COMMAND ${CMAKE_COMMAND} -E touch ${disc_seeds}/made
  DEPENDS ${script}
  COMMENT "Making the archive harnesses' starting inputs"
  VERBATIM)
add_custom_target(fuzz_disc_seeds DEPENDS ${disc_seeds}/made)

recomp_fuzzer(inflate ${DISC_FUZZ}/inflate_fuzz.cpp DEPS recomp_disc ZLIB::ZLIB SEEDS ${disc_seeds}/inflate)
recomp_fuzzer(zip_archive ${DISC_FUZZ}/zip_fuzz.cpp DEPS recomp_disc SEEDS ${disc_seeds}/zip)
recomp_fuzzer(cab_archive ${DISC_FUZZ}/cab_fuzz.cpp DEPS recomp_disc SEEDS ${disc_seeds}/cab)
recomp_fuzzer(installshield ${DISC_FUZZ}/installshield_fuzz.cpp DEPS recomp_disc
              SEEDS ${disc_seeds}/installshield)
foreach(harness inflate zip_archive cab_archive installshield)
  add_dependencies(fuzz_${harness} fuzz_disc_seeds)
endforeach()
