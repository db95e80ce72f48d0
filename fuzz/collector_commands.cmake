# Fuzzing of the collector's command framing and of CollectorCore::Dispatch.
tess_fuzzer(fuzz_collector_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/collector_commands_fuzz.cpp DEPS collector)
