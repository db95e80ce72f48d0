# Fuzzing of the .gcf reader (god_load_text) and of the writer on what it reads.
tess_fuzzer(fuzz_god_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/god_load_fuzz.cpp DEPS config)
