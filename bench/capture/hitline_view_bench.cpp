// The hit-line list on screen over a 10-million-line run (offscreen): time to
// show the run, to jump to random rows and paint, to page through, and to
// follow a growing run.
//
// Usage: hitline_view_bench [lines]   (default 10000000)

#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/HitLineModel.h"

#include "BenchSupport.h"
#include "console/logs/ReadFileLine.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdio>
#include <random>

// Records a generated log as one run in a HitLineListCtrl and times how long the control takes to
// show it, scroll it and keep up while it grows. Each timed step ends in a grab() of the viewport,
// which renders it at once, so the figures include painting. The phases share the control and its
// scroll position: single-row scrolling goes on from where paging stopped, and the follow phase
// appends to the run listed earlier.
int main(int argc, char** argv)
{
    bench_support::PrintRunHead("hitline_view_bench");
    // Qt reads this variable when the application object is built, so it must be set first; a
    // platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    capture_bench::Scratch scratch;
    const auto log = scratch.path() / "source.log";
    {
        std::FILE* out = std::fopen(log.c_str(), "wb");
        for (long long i = 1; i <= lines; ++i)
            std::fprintf(out, "Jan 12 10:%02lld:%02lld host%lld\tsshd[%lld]: Accepted key for user%lld\n", i / 60 % 60,
                         i % 60, i % 17, i % 9973, i % 101);
        std::fclose(out);
    }
    HitLineListCtrl ctrl;
    ctrl.resize(1200, 800);
    ctrl.show();
    const int32_t run = ctrl.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    std::FILE* f = std::fopen(log.c_str(), "rb");
    ctrl.SetSourceFile(f, run);
    std::string text;
    int64_t n = 0;
    while (const int64_t len = ReadFileLine(f, text)) {
        ++n;
        ctrl.AddFieldMark(0, 15, 0, run);
        // A one-digit host such as host2 fills columns 16 to 20, so a width of 6 also takes in the
        // tab at column 21.
        ctrl.AddFieldMark(16, 6, 1, run);
        ctrl.WriteHitLine(len, n % 2 == 0, run);
    }

    auto start = std::chrono::steady_clock::now();
    ctrl.SelectRun(run);
    ctrl.UpdateStatus(true);
    // Delivers the events queued by the selection, so their cost falls inside the measured time.
    QApplication::processEvents();
    (void)ctrl.viewport()->grab();
    std::printf("show    %d rows: %.1f ms to list and paint the first page\n", ctrl.model()->rowCount(),
                1000.0 * capture_bench::Seconds(start));

    std::mt19937_64 rng(3);
    const int jumps = 100;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < jumps; ++i) {
        // Values run up to n - 1, but the scroll bar clamps whatever exceeds its maximum, so such
        // jumps land at the end.
        ctrl.verticalScrollBar()->setValue(static_cast<int>(rng() % static_cast<uint64_t>(n)));
        (void)ctrl.viewport()->grab();
    }
    std::printf("jump    %d random positions, each painted: %.2f ms each\n", jumps,
                1000.0 * capture_bench::Seconds(start) / jumps);

    const int pages = 300;
    // Moved before the clock starts, so paging begins at the middle and not where the last random
    // jump landed.
    ctrl.verticalScrollBar()->setValue(static_cast<int>(n / 2));
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        ctrl.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        (void)ctrl.viewport()->grab();
    }
    std::printf("page    %d pages down, each painted: %.2f ms each\n", pages,
                1000.0 * capture_bench::Seconds(start) / pages);

    const int steps = 2000;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        ctrl.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        (void)ctrl.viewport()->grab();
    }
    std::printf("scroll  %d single rows down, each painted: %.2f ms each\n", steps,
                1000.0 * capture_bench::Seconds(start) / steps);

    ctrl.SetLive(true);
    const int refreshes = 200;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < refreshes; ++i) {
        // Each refresh adds its 50 rows first, then updates and paints once; 200 refreshes add
        // 10,000 rows.
        for (int k = 0; k < 50; ++k)
            ctrl.WriteHitLine(10, true, run);
        ctrl.UpdateStatus(false);
        QApplication::processEvents();
        (void)ctrl.viewport()->grab();
    }
    std::printf("follow  %d refreshes of a growing live run (+50 rows each): %.2f ms each\n", refreshes,
                1000.0 * capture_bench::Seconds(start) / refreshes);
    std::printf("peak    %.1f MiB\n", capture_bench::PeakMiB());
    return 0;
}
