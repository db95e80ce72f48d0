# Fuzzing of the network map board's handling of incoming messages.
tess_fuzzer(fuzz_board_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_messages_fuzz.cpp DEPS Environment)
