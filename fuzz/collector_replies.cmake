# Fuzzing of the console's reading of collector replies (framing and parsers).
tess_fuzzer(fuzz_collector_replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/collector_replies_fuzz.cpp DEPS collectors)
