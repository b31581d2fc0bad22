# The engine's fuzz harnesses (RECOMP_FUZZ builds only).
set(FUZZ ${CMAKE_CURRENT_LIST_DIR})

recomp_fuzzer(engine_messages ${FUZZ}/messages_fuzz.cpp DEPS recomp_engine SEEDS ${FUZZ}/messages_seeds)
recomp_fuzzer(engine_text ${FUZZ}/text_fuzz.cpp DEPS recomp_engine SEEDS ${FUZZ}/text_seeds)
