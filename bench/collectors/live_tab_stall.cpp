// The GUI thread while a shown live-collect tab receives lines: a worker hands 10,000
// forwarded lines/s (batches every 10 ms, a 10-field log format) to the line handling of a
// LiveCollectSession writing into a shown HitLineListCtrl; the lines-changed callback posts
// one coalesced refresh to the GUI thread, as the live collects view does. A 5 ms timer on
// the GUI thread records the longest gap between its ticks. Prints lines handled, refreshes
// and the longest stall. Runs offscreen.
//
// live_tab_stall [--seconds S] [--rate R]

#include "bench/support/BenchSupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "bench/apply/SyslogBenchLog.h"
#include "bench/collectors/StoredFormat.h"
#include "bench/support/SyslogLines.h"
#include "common/config/GodNode.h"
#include "console/collectors/LiveCollects.h"
#include "console/logs/ui/HitLineListCtrl.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("live_tab_stall");
    int seconds = 5, rate = 10000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::max(100, std::atoi(argv[++i]));
    }
    // Has to be done before QApplication is built, which picks its platform from this variable. A
    // value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    char tmpl[] = "/tmp/tess-livetab-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    GodNode logs;
    collectors_bench::StoreFormat(logs["Filters"]);

    HitLineListCtrl lines;
    lines.SetLive(true);
    lines.resize(1000, 600);
    lines.show();
    // True while a refresh is queued on the GUI thread and has not yet run.
    std::atomic<bool> pending{false};
    std::atomic<int> refreshes{0};
    LiveCollectSession::Options options;
    options.list = &lines.List();
    options.resultFolder = root;
    // Called from the feeder thread. exchange returns the old value, so only the first call since
    // the last refresh posts one: ten batches arriving while the GUI is busy lead to a single
    // refresh.
    options.linesChanged = [&] {
        if (!pending.exchange(true))
            QMetaObject::invokeMethod(
                &lines,
                [&] {
                    // Cleared before the update, not after. Lines arriving while UpdateStatus runs
                    // then post another refresh; otherwise the last ones could stay undrawn.
                    pending = false;
                    ++refreshes;
                    lines.UpdateStatus(true);
                },
                Qt::QueuedConnection);
    };
    LiveCollectSession session(options);
    const std::string made = session.CreateCollect("bench", "(NoType)->syslog", &logs);
    if (!made.empty()) {
        std::fprintf(stderr, "%s\n", made.c_str());
        return 1;
    }
    session.AddRunning("bench");
    // The run number exists only once the collect has been added as running, so the selection
    // comes after AddRunning.
    lines.SelectRun(session.RunOf("bench"));
    lines.UpdateStatus(true);

    std::atomic<bool> done{false};
    std::thread feeder([&] {
        std::mt19937 rng(11);
        // A hundred batches make a second: 10,000 lines/s gives 100 lines per batch. The minimum
        // rate of 100 keeps this at one or more, and the division rounds down.
        const int perBatch = rate / 100;
        long n = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int batch = 0; batch < seconds * 100; ++batch) {
            std::vector<std::string> messages;
            for (int i = 0; i < perBatch; ++i, ++n) {
                const long second = n / 1000;
                char head[64];
                std::snprintf(head, sizeof head, "Collect,Network,bench,<38>Dec  1 %02ld:%02ld:%02ld web01 ",
                              (second / 3600) % 24, (second / 60) % 60, second % 60);
                std::string line = head;
                bench_support::AppendSyslogMessage(line, rng, [&] {
                    return "10.0." + std::to_string(rng() % 256) + "." + std::to_string(1 + rng() % 254);
                });
                messages.push_back(std::move(line));
            }
            session.HandleMessages(messages);
            options.linesChanged();
            // Sleeps until a time fixed from the start, so a slow batch shortens the next pause
            // instead of lowering the average rate.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (batch + 1)));
        }
        // Set after the last batch; the timer on the GUI thread sees it and ends the event loop.
        done = true;
    });

    QElapsedTimer clock;
    clock.start();
    // Starting from zero also counts the wait before the first tick as a gap.
    qint64 last = 0, worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // A timer tick cannot run while the GUI thread is busy. Ticks at 100 and 140 ms give a gap
        // of 40, of which about 5 is the normal interval.
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
        if (done)
            app.quit();
    });
    tick.start(5);
    app.exec();
    // The feeder uses local variables by reference, so it has to finish before they go away and
    // before the totals are read.
    feeder.join();
    std::printf("rate %d lines/s for %d s: %llu lines handled, %d refreshes, %lld rows shown, longest GUI stall %lld ms\n",
                rate, seconds, static_cast<unsigned long long>(session.LinesHandled()), refreshes.load(),
                static_cast<long long>(lines.GetLineCount(3, session.RunOf("bench"))), static_cast<long long>(worst));
    // Closed only after the printing, which still asks for the collect's run.
    session.CloseCollect("bench");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
