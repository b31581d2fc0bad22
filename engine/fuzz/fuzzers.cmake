# The engine's fuzz harnesses (RECOMP_FUZZ builds only).
set(FUZZ ${CMAKE_CURRENT_LIST_DIR})

recomp_fuzzer(engine_messages ${FUZZ}/messages_fuzz.cpp DEPS recomp_engine SEEDS ${FUZZ}/messages_seeds)
recomp_fuzzer(engine_collision ${FUZZ}/collision_fuzz.cpp DEPS recomp_engine recomp_fuzz_crt SEEDS ${FUZZ}/collision_seeds)
