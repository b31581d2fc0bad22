# Real 32-bit Windows images for the PE tests, built with the mingw-w64 cross
# compiler and described by its objdump. Without the tools the tests that
# need them are skipped and say why.
if(NOT TARGET test_pe)
  return()
endif()

find_program(RECOMP_MINGW_GCC i686-w64-mingw32-gcc)
find_program(RECOMP_MINGW_OBJDUMP i686-w64-mingw32-objdump)

if(NOT RECOMP_MINGW_GCC)
  target_compile_definitions(test_pe PRIVATE
    "PE_FIXTURES_MISSING=\"i686-w64-mingw32-gcc was not found when the build was configured (scripts/setup installs it)\"")
  return()
endif()

set(src ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set(out ${CMAKE_CURRENT_BINARY_DIR}/pe_fixtures)

add_custom_command(
  OUTPUT ${out}/fixture.dll ${out}/libfixture.a
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
  COMMAND ${RECOMP_MINGW_GCC} -shared -o ${out}/fixture.dll ${src}/fixture.c ${src}/fixture.def
          -Wl,--out-implib,${out}/libfixture.a
  DEPENDS ${src}/fixture.c ${src}/fixture.def
  COMMENT "Building the 32-bit fixture library"
  VERBATIM)
add_custom_command(
  OUTPUT ${out}/program.exe
  COMMAND ${RECOMP_MINGW_GCC} -o ${out}/program.exe ${src}/program.c ${out}/libfixture.a
  DEPENDS ${src}/program.c ${out}/libfixture.a
  COMMENT "Building the 32-bit fixture program"
  VERBATIM)
set(outputs ${out}/fixture.dll ${out}/program.exe)

if(RECOMP_MINGW_OBJDUMP)
  foreach(image fixture.dll program.exe)
    add_custom_command(
      OUTPUT ${out}/${image}.objdump
      COMMAND ${RECOMP_MINGW_OBJDUMP} -p ${out}/${image} > ${out}/${image}.objdump
      DEPENDS ${out}/${image}
      VERBATIM)
    list(APPEND outputs ${out}/${image}.objdump)
  endforeach()
else()
  target_compile_definitions(test_pe PRIVATE
    "PE_OBJDUMP_MISSING=\"i686-w64-mingw32-objdump was not found when the build was configured (scripts/setup installs it)\"")
endif()

add_custom_target(pe_fixtures ALL DEPENDS ${outputs})
add_dependencies(test_pe pe_fixtures)
target_compile_definitions(test_pe PRIVATE "PE_FIXTURE_DIR=\"${out}\"")
