# The guest C runtime's fuzz harnesses (RECOMP_FUZZ builds only).
set(FUZZ ${CMAKE_CURRENT_LIST_DIR})

add_library(recomp_fuzz_crt STATIC ${FUZZ}/crt/crt_machine.cpp)
target_link_libraries(recomp_fuzz_crt PUBLIC recomp_guest_shared_fakes recomp_fuzz_support)

recomp_fuzzer(crt_format ${FUZZ}/crt/format_fuzz.cpp DEPS recomp_fuzz_crt SEEDS ${FUZZ}/crt/crt_format_seeds)
recomp_fuzzer(crt_scan ${FUZZ}/crt/scan_fuzz.cpp DEPS recomp_fuzz_crt SEEDS ${FUZZ}/crt/crt_scan_seeds)
recomp_fuzzer(crt_stdio ${FUZZ}/crt/stdio_fuzz.cpp DEPS recomp_fuzz_crt SEEDS ${FUZZ}/crt/crt_stdio_seeds)
