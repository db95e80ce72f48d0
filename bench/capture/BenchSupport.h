#pragma once
// Helpers of the capture benchmarks: a scratch folder, a clock, peak memory.

#include "bench/support/BenchSupport.h"
#include "tests/support/ScratchResultFolder.h"

#include <cstdint>
#include <filesystem>

namespace capture_bench {

using bench_support::PeakMiB;
using bench_support::Seconds;

class Scratch : public tess_test::ScratchResultFolder {
public:
    Scratch() : ScratchResultFolder("bench") {}
    uint64_t BytesIn(const std::filesystem::path& folder) const { return bench_support::FolderBytes(folder); }
};

} // namespace capture_bench
