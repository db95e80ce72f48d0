// The apply dialog stays responsive while a large apply runs. The "Apply
// Filter" dialog runs the whole apply of the 10-field format to generated
// Syslog lines (about 100 MB for a million lines) on its worker, with every
// objective and the pipelined split, as the log view starts it; meanwhile the
// GUI thread samples the dialog's "Current Line #" every 5 ms. Reported: how
// often the shown counter moved while the run went on (the longest and the
// mean gap between two moves), the longest stall of the GUI thread's own
// timer, and the run's lines per second. Runs offscreen.
//
// Usage: apply_dialog_refresh [--lines N] [--file PATH] [--keep] [--results FOLDER]

#include "bench/apply/SyslogBenchLog.h"
#include "bench/support/BenchSupport.h"
#include "common/logformat/FilterStore.h"
#include "console/filters/ui/CApplyFilterDlg.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureSet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("apply_dialog_refresh");
    apply_bench::LogOptions options;
    for (int i = 1; i < argc; ++i)
        options.Take(argc, argv, i);
    const std::string& path = options.path;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setCompileDate(2025, 12);
    const double megabytes = options.Prepare();
    std::printf("log: %s, %.1f MB\n", path.c_str(), megabytes);

    apply_bench::OwnedFormat format;
    apply_bench::SyslogFormat(format);
    setCurrentFilterSource([&] { return static_cast<const FilterModel*>(&format.format); });

    const std::filesystem::path folder = apply_bench::NewResultFolder(options.results, "tess-apply-dialog");

    HitLineList list;
    CaptureSet capture;
    CApplyFilterDlg dlg;
    ApplyRequest& r = dlg.Request();
    r.mode = APPLY_FILTER;
    r.display = r.graph = r.summary = r.dataMapping = true;
    r.itemName = "";   // the editor's definition
    r.sourcePath = path;
    r.hitLines = &list;
    r.runId = list.CreateRun(MakeHitLineRunBase(folder, "filter", nullptr));
    r.capture = &capture;
    r.resultFolder = folder;

    // The GUI thread's sampler: the moments the shown line counter changed,
    // and the longest time between two of its own ticks.
    std::vector<Clock::time_point> moves;
    QString shown;
    Clock::time_point lastTick{}, completedAt{};
    double longestTick = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (lastTick != Clock::time_point{})
            longestTick = std::max(longestTick, Millis(now - lastTick));
        lastTick = now;
        if (dlg.Completed()) {
            if (completedAt == Clock::time_point{}) {
                completedAt = now;
                dlg.OkButton()->click();
            }
            return;
        }
        const QString text = dlg.CurrentLineText()->text();
        if (text != shown && !text.isEmpty() && text != QStringLiteral("0")) {
            shown = text;
            moves.push_back(now);
        }
    });
    sampler.start();
    const auto t0 = Clock::now();
    const int code = dlg.DoModal();
    const double seconds = completedAt != Clock::time_point{} ? std::chrono::duration<double>(completedAt - t0).count()
                                                              : bench_support::Seconds(t0);
    sampler.stop();

    const int64_t lines = dlg.Counters().lines.load();
    std::printf("dialog ended with %s, run result %d: %lld lines, %lld matched, %.3f s, %.0f lines/s\n",
                code == CApplyFilterDlg::IDOK ? "OK" : "Cancel", dlg.RunResult(), static_cast<long long>(lines),
                static_cast<long long>(dlg.Counters().matched.load()), seconds,
                static_cast<double>(lines) / seconds);
    double longestGap = 0, total = 0;
    for (size_t i = 1; i < moves.size(); ++i) {
        const double gap = Millis(moves[i] - moves[i - 1]);
        longestGap = std::max(longestGap, gap);
        total += gap;
    }
    if (moves.size() >= 2) {
        std::printf("the shown line counter moved %zu times: every %.1f ms on average, at most %.1f ms apart (%s)\n",
                    moves.size(), total / static_cast<double>(moves.size() - 1), longestGap,
                    longestGap <= 100.0 + 10.0 ? "within the 100 ms refresh" : "SLOWER than the 100 ms refresh");
    } else {
        std::printf("the shown line counter moved %zu times (the run was too short to measure)\n", moves.size());
    }
    std::printf("longest stall of the GUI thread's 5 ms timer: %.1f ms\n", longestTick);

    list.DeleteRun(r.runId);
    capture.Clear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    options.Finish();
    return 0;
}
