# Floating point must behave exactly as the guest's x87 code in double
# precision: no fast-math, no contraction into fused multiply-adds, SSE2
# doubles only.
set(RECOMP_COMMON_FLAGS
  -Wall -Wextra -Wno-unused-parameter
  -fno-fast-math -ffp-contract=off -msse2 -mfpmath=sse
  -fno-strict-aliasing
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${RECOMP_COMMON_FLAGS}>"
                    "$<$<COMPILE_LANGUAGE:C>:${RECOMP_COMMON_FLAGS}>")

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
  # The crash report's backtrace names functions through DbgHelp, which
  # reads DWARF up to version 4.
  add_compile_options(-gdwarf-4)
endif()
