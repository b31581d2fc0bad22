# The engine's fuzz harnesses (RECOMP_FUZZ builds only).
set(ENGINE_FUZZ ${CMAKE_CURRENT_LIST_DIR})

recomp_fuzzer(engine_messages ${ENGINE_FUZZ}/messages_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/messages_seeds)

add_library(recomp_fuzz_engine INTERFACE)
target_link_libraries(recomp_fuzz_engine INTERFACE recomp_engine_stand_ins recomp_fuzz_crt)

recomp_fuzzer(engine_channel ${ENGINE_FUZZ}/channel_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/channel_seeds)
recomp_fuzzer(engine_zip ${ENGINE_FUZZ}/zip_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/zip_seeds)
recomp_fuzzer(engine_text ${ENGINE_FUZZ}/text_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/text_seeds)
recomp_fuzzer(engine_collision ${ENGINE_FUZZ}/collision_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/collision_seeds)
recomp_fuzzer(engine_models ${ENGINE_FUZZ}/models_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/models_seeds)
recomp_fuzzer(engine_packet_receive ${ENGINE_FUZZ}/packet_receive_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/packet_seeds)
recomp_fuzzer(engine_commands ${ENGINE_FUZZ}/commands_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/commands_seeds)
recomp_fuzzer(engine_files ${ENGINE_FUZZ}/files_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/files_seeds)
recomp_fuzzer(engine_server_packet ${ENGINE_FUZZ}/server_packet_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/server_packet_seeds)
recomp_fuzzer(engine_tga ${ENGINE_FUZZ}/tga_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/tga_seeds)
recomp_fuzzer(engine_shaders ${ENGINE_FUZZ}/shader_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/shader_seeds)
recomp_fuzzer(engine_mesh_models ${ENGINE_FUZZ}/mesh_models_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/mesh_models_seeds)
recomp_fuzzer(engine_client_packet ${ENGINE_FUZZ}/client_packet_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/client_packet_seeds)

recomp_fuzzer(engine_world_map ${ENGINE_FUZZ}/world_map_fuzz.cpp DEPS recomp_fuzz_engine)
target_sources(fuzz_engine_world_map PRIVATE ${ENGINE_FUZZ}/../tests/renderer/world/world_map_writer.cpp)
recomp_fuzzer(engine_sound ${ENGINE_FUZZ}/sound_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/sound_seeds)
recomp_fuzzer(engine_server_message ${ENGINE_FUZZ}/server_message_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/server_message_seeds)
recomp_fuzzer(engine_light_texts ${ENGINE_FUZZ}/light_texts_fuzz.cpp DEPS recomp_fuzz_engine
              SEEDS ${ENGINE_FUZZ}/light_text_seeds)
recomp_fuzzer(engine_fonts ${ENGINE_FUZZ}/fonts_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/fonts_seeds)
recomp_fuzzer(engine_effects ${ENGINE_FUZZ}/effects_fuzz.cpp DEPS recomp_fuzz_engine SEEDS ${ENGINE_FUZZ}/effects_seeds)
