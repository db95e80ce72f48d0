#pragma once
// The builds of the line split: one for the x86-64 baseline and, where the
// compiler makes code for x86-64 v3 processors (TESS_X86_64_V3_BUILDS), a
// second one whose pieces use AVX2; TESS_SPLIT_V3 is defined then. Brings in
// the vector instructions that the builds use. Internal to the log-format
// engine: the splitter and its scanners include it, nothing else.

#include "common/platform/CpuLevel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef TESS_X86_64_V3_BUILDS
#define TESS_SPLIT_V3 1
#include <immintrin.h>
#endif
