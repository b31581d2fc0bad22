# ISO images for the disc tests, mastered on the build machine by
# genisoimage and xorriso (the Windows tests get them by path, as wine has no
# such tools). Without the tools the tests that need the images fail and
# say why.
if(NOT TARGET test_disc)
  return()
endif()

find_program(RECOMP_GENISOIMAGE genisoimage)
find_program(RECOMP_XORRISO xorriso)
find_program(RECOMP_PYTHON3 python3)
if(NOT RECOMP_GENISOIMAGE OR NOT RECOMP_XORRISO OR NOT RECOMP_PYTHON3)
  target_compile_definitions(test_disc PRIVATE
    "DISC_FIXTURES_MISSING=\"genisoimage, xorriso or python3 was not found when the build was configured (scripts/setup installs them)\"")
  return()
endif()

set(script ${CMAKE_CURRENT_LIST_DIR}/make_disc_fixtures.sh)
set(out ${CMAKE_CURRENT_BINARY_DIR}/disc_fixtures)
add_custom_command(
  OUTPUT ${out}/versions.iso ${out}/no-versions.iso ${out}/lower.iso
  COMMAND sh ${script} ${out}
  DEPENDS ${script}
  COMMENT "Mastering the disc tests' ISO images"
  VERBATIM)
add_custom_target(disc_fixtures ALL DEPENDS ${out}/versions.iso ${out}/no-versions.iso ${out}/lower.iso)
add_dependencies(test_disc disc_fixtures)
target_compile_definitions(test_disc PRIVATE "DISC_FIXTURE_DIR=\"${out}\"")
