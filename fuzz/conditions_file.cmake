# Reading a conditions file made of the input.
tess_fuzzer(fuzz_conditions_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/conditions_file.cpp DEPS datamapping)
