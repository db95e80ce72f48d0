# Loading an operand value file made of the input and testing values against it.
tess_fuzzer(fuzz_value_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/value_list.cpp DEPS queries_values)
