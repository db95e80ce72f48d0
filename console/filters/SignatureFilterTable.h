#pragma once
// The filters of a signature as an apply run uses them: each entry's format,
// split plan and capture stream. ApplyFilterEngine::LoadSignature builds a
// table from the configuration and FreeSignature releases it
// (SignatureFilterTable.cpp). Not thread-safe: owned by one run.

#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"

#include <string>
#include <vector>

class CaptureStream;

// One entry of a signature: its filter as listed, the format built from it
// (null when it cannot be built), that format's split plan (null with it; it
// reads the format, so it goes before the format does) and its capture stream.
struct SignatureFilterEntry {
    std::string name;
    LogFormat* format = nullptr;
    SplitPlanPtr plan;
    CaptureStream* stream = nullptr;
};
using SignatureFilterTable = std::vector<SignatureFilterEntry>;
