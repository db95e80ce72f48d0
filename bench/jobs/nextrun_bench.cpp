// The cost of the next run of a minute recurrence, by the age of its range.

#include "console/jobs/SchedulerTask.h"

#include "bench/support/BenchMain.h"

static void BM_NextRunMinutes(benchmark::State& state)
{
    const int64_t now = SchedTimeOf(2026, 12, 9, 10, 7);
    const int64_t startDay = SchedTimeOf(2026, 12, 9) - state.range(0) * kSchedDay;
    SchedulerTask t;
    t.type = REC_MINUTE;
    t.minuteEvery = 1;
    t.dateStart = static_cast<uint64_t>(startDay);
    t.start = static_cast<uint64_t>(9 * kSchedHour);
    for (auto _ : state)
        benchmark::DoNotOptimize(NextRunAt(t, now));
}
// Begun a day ago and ten years ago.
BENCHMARK(BM_NextRunMinutes)->Arg(1)->Arg(3653);

TESS_BENCHMARK_MAIN()
