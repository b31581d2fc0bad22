# Archives for the archive readers' tests, made at build time on the build
# machine by the real tools (Info-ZIP's zip, gcab) and handed to the tests
# by path, so that the Windows build reads the same ones under wine. Without
# a tool the tests that need the archives fail and say why.
if(NOT TARGET test_disc)
  return()
endif()

find_package(ZLIB REQUIRED)
target_link_libraries(test_disc PRIVATE ZLIB::ZLIB)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(RECOMP_ZIP zip)
find_program(RECOMP_GCAB gcab)
set(missing "")
foreach(tool RECOMP_ZIP RECOMP_GCAB)
  if(NOT ${tool})
    string(TOLOWER ${tool} name)
    string(REPLACE "recomp_" "" name ${name})
    list(APPEND missing ${name})
  endif()
endforeach()

if(missing)
  list(JOIN missing " and " names)
  target_compile_definitions(test_disc PRIVATE
    "ARCHIVE_FIXTURES_MISSING=\"${names} was not found when the build was configured (scripts/setup installs it)\"")
else()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/archive_fixtures)
  set(script ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_archives.py)
  add_custom_command(
    OUTPUT ${out}/made
    COMMAND ${CMAKE_COMMAND} -E env ZIP_PROGRAM=${RECOMP_ZIP} GCAB_PROGRAM=${RECOMP_GCAB} ${Python3_EXECUTABLE} ${script} ${out}
    DEPENDS ${script}
    COMMENT "Making the archive readers' test archives"
    VERBATIM)
  add_custom_target(archive_fixtures ALL DEPENDS ${out}/made)
  add_dependencies(test_disc archive_fixtures)
  target_compile_definitions(test_disc PRIVATE "ARCHIVE_FIXTURE_DIR=\"${out}\"")
endif()

# Our own test-side cabinet builder is checked by an independent reader
# where the tests run natively; under wine these Linux programs can't run.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(RECOMP_CABEXTRACT cabextract)
  if(RECOMP_CABEXTRACT)
    target_compile_definitions(test_disc PRIVATE "CABEXTRACT_PROGRAM=\"${RECOMP_CABEXTRACT}\"")
  else()
    target_compile_definitions(test_disc PRIVATE
      "CABEXTRACT_MISSING=\"cabextract was not found when the build was configured (scripts/setup installs it)\"")
  endif()
endif()
