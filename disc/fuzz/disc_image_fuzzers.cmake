# Fuzz harnesses of the disc image readers (RECOMP_FUZZ builds only), with
# starting inputs mastered by genisoimage and xorriso at build time.
set(image_seed_names iso_files image_sectors image_cue image_ccd image_mdf)
set(image_seeds ${CMAKE_BINARY_DIR}/fuzzers/seeds/disc_images)
find_program(RECOMP_GENISOIMAGE genisoimage)
find_program(RECOMP_XORRISO xorriso)
if(RECOMP_GENISOIMAGE AND RECOMP_XORRISO)
  add_custom_command(
    OUTPUT ${image_seeds}/made
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make_image_seeds.sh ${image_seeds}
    COMMAND ${CMAKE_COMMAND} -E touch ${image_seeds}/made
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_image_seeds.sh
    COMMENT "Mastering the disc image harnesses' starting inputs"
    VERBATIM)
  add_custom_target(fuzz_disc_image_seeds DEPENDS ${image_seeds}/made)
endif()
foreach(name ${image_seed_names})
  recomp_fuzzer(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp DEPS recomp_disc SEEDS ${image_seeds}/${name})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(TARGET fuzz_disc_image_seeds)
    add_dependencies(fuzz_${name} fuzz_disc_image_seeds)
  endif()
endforeach()
