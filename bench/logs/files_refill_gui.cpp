// The GUI thread's share of the Files view's timed refill: the tick that starts the refill
// thread and the swap of the rows it built (model reset, sort state, column sizes, selection),
// over 20,000 folder logs and 2 collectors of 5,000 files by default. Prints the worst and the
// median GUI-thread time of --ticks ticks (offscreen).
//
// Usage: files_refill_gui [--logs N] [--collectors N] [--files N] [--ticks N]

#include "bench/support/BenchSupport.h"
#include "bench/logs/BenchLogFiles.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/logs/ui/CLogFiles.h"
#include "console/logs/ui/CLogNewDlg.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("files_refill_gui");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int logs = 20000, collectors = 2, files = 5000, ticks = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--logs")) logs = value;
        else if (!std::strcmp(argv[i], "--collectors")) collectors = value;
        else if (!std::strcmp(argv[i], "--files")) files = value;
        else if (!std::strcmp(argv[i], "--ticks")) ticks = value;
    }
    QApplication qt(argc, argv);
    char pattern[] = "/tmp/tess-files-gui-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root)
        return 1;
    const ReferenceLogPlaces places = bench_logs::MakeLogFolder(root, logs);
    SetReferenceLogPlacesOverride(places);
    bench_logs::TableLink link(collectors, files);
    InstallCollectorFiles(&link);
    CPilotdeskGUIApp app;
    app.m_currentView = "Files";

    std::vector<double> gui;
    size_t rows = 0;
    {
        CLogFiles view;
        view.resize(1200, 700);
        view.show();
        view.OnInitialUpdate();
        for (int t = 0; t < ticks; ++t) {
            QElapsedTimer clock;
            clock.start();
            view.OnRefreshTimer();   // starts the thread
            double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            while (view.RefillRunning()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                clock.restart();
                QCoreApplication::processEvents();   // the swap, when it has arrived
                ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
            }
            gui.push_back(ms);
            rows = static_cast<size_t>(view.Model()->rowCount());
        }
    }
    InstallCollectorFiles(nullptr);
    std::sort(gui.begin(), gui.end());
    std::printf("files refill, GUI thread per tick: %zu rows, %d ticks\n", rows, ticks);
    std::printf("  median %.1f ms\n  worst  %.1f ms\n", gui[gui.size() / 2], gui.back());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
