# The engine's fuzz harnesses (RECOMP_FUZZ builds only).
set(ENGINE_FUZZ ${CMAKE_CURRENT_LIST_DIR})

recomp_fuzzer(engine_messages ${ENGINE_FUZZ}/messages_fuzz.cpp DEPS recomp_engine SEEDS ${ENGINE_FUZZ}/messages_seeds)

add_library(recomp_fuzz_engine STATIC ${ENGINE_FUZZ}/engine_fuzz_machine.cpp)
target_link_libraries(recomp_fuzz_engine PUBLIC recomp_engine recomp_fuzz_crt)

recomp_fuzzer(engine_channel ${ENGINE_FUZZ}/channel_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/channel_seeds)
recomp_fuzzer(engine_zip ${ENGINE_FUZZ}/zip_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/zip_seeds)
recomp_fuzzer(engine_text ${ENGINE_FUZZ}/text_fuzz.cpp DEPS recomp_engine SEEDS ${ENGINE_FUZZ}/text_seeds)
recomp_fuzzer(engine_collision ${ENGINE_FUZZ}/collision_fuzz.cpp DEPS recomp_engine recomp_fuzz_crt
              SEEDS ${ENGINE_FUZZ}/collision_seeds)
recomp_fuzzer(engine_models ${ENGINE_FUZZ}/models_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/models_seeds)
recomp_fuzzer(engine_packet_receive ${ENGINE_FUZZ}/packet_receive_fuzz.cpp DEPS recomp_engine
              SEEDS ${ENGINE_FUZZ}/packet_seeds)
recomp_fuzzer(engine_tga ${ENGINE_FUZZ}/tga_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/tga_seeds)
