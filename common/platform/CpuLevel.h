#pragma once
// Code built for x86-64 v3 processors (AVX2, BMI2, FMA) beside the baseline
// build: TESS_X86_64_V3_BUILDS says whether this compiler builds such code,
// RunsX86_64V3() whether the processor running the program can run it
// (asked once). Thread-safe.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TESS_X86_64_V3_BUILDS 1
#endif

namespace cpu_level {

inline bool RunsX86_64V3()
{
#ifdef TESS_X86_64_V3_BUILDS
    static const bool v3 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v3") != 0;
    }();
    return v3;
#else
    return false;
#endif
}

} // namespace cpu_level
