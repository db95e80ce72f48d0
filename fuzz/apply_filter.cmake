# Splitting arbitrary bytes with a handful of formats, and with formats made
# from the input itself; stored formats whose configuration tree comes from
# the input; also the editor's guesses and proposals on the line.
tess_fuzzer(fuzz_apply_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/apply_filter.cpp DEPS logformat)
