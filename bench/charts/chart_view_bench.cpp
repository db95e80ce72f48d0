// The chart view on graph files of 10 million points each (Event, Decimal,
// IP with 50,000 addresses, String with 100,000 texts), written by the landed
// writers: a four-split chart on a 1,600 x 900 QImage at scales 0, 8 and 12.
// Prints the time from opening to the first paint, one run-timer step
// (Advance(1) + Paint), a period jump, random GotoTime, a zoom, the memory
// held by the columns and the peak RSS; then gnuplot (gnuplot-nox) plots the
// same files to a PNG of the same size and the ratio is printed beside the
// chart's first paint at scale 12 (a day a column), where every point of the
// files is in view, as every point is in gnuplot's picture: equal work.
//
// Each scale runs in rounds that alternate a chart keeping the periods it has
// read and the marks it has drawn ("kept", columns of final records read in
// one loop per graph mode) with one reading every record and mapping every
// value at each paint ("read", as before they were kept), and the kept chart
// again using the chart workers ("kept, side by side": graphs filled side by
// side, the records of wide fills read ahead in ranges on every worker, the
// marks of a paint's new columns computed on them); the medians of the rounds
// are printed, with the load average and how many columns the kept charts
// read in one loop, took from those read ahead and made of the periods kept
// at a finer scale (zooming out). The chart is then saved
// and opened again from its folder up to the picture the window takes,
// painting after each split it adds and after moving to its last data, and
// painting once, after the open.
//
// With --opens, the same chart is opened again and again at one scale in one
// program instead: the first open of the program, then the medians of the
// later ones, each split into its steps (adding the splits and graphs, moving
// to the last data, the paint) with the page faults it took; with --churn a
// chart reading every record opens and closes before each of them.
//
// Usage: chart_view_bench [points] [rounds] [scales]   (default 10000000, 3, "0,8,12")
//        chart_view_bench --opens [scale] [count] [--churn]   (default 12, 20)

#include "bench/support/BenchSupport.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ui/QPainterCanvas.h"
#include "console/results/GraphValueFile.h"
#include "console/results/NumberDictionary.h"
#include "console/results/StringDictionary.h"
#include "tests/support/ScratchResultFolder.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using bench_support::Seconds;

constexpr int32_t kStart = 1600000000;

double Ms(Clock::time_point since) { return 1000.0 * Seconds(since); }

struct GraphSpec {
    const char* name;
    int type;
    int flags;
};
const GraphSpec kGraphs[] = {
    {"events", GRAPH_EVENT, 0x80},
    {"numbers", GRAPH_DECIMAL, 0x12},
    {"addresses", GRAPH_IP, 0x20},
    {"texts", GRAPH_STRING, 0x40},
};

// One point a second from kStart, with a few gaps, the way a run writes them.
// Returns the time of the last point.
int32_t WriteGraphs(const std::filesystem::path& folder, int64_t points)
{
    std::mt19937 rng(11);
    StringDictionary strings;
    NumberDictionary numbers;
    std::string error;
    strings.Create(folder / "texts.idx", folder / "texts.str", &error);
    numbers.Create(folder / "addresses.idx", &error);
    std::vector<int32_t> textIds, addressIds;
    for (int i = 0; i < 100000; ++i) {
        std::string t = "user" + std::to_string(i * 7919 % 100003) + "@host" + std::to_string(i % 97);
        textIds.push_back(strings.Insert(t.data(), int32_t(t.size()), nullptr));
    }
    for (int i = 0; i < 50000; ++i)
        addressIds.push_back(numbers.Insert(0x0A000000u + uint32_t(i) * 2654435761u % 0x00FFFFFFu, nullptr));
    strings.Close();
    numbers.Close();
    GraphValueFile files[4];
    int32_t last[4] = {};
    for (int g = 0; g < 4; ++g)
        files[g].Create(folder / (std::string(kGraphs[g].name) + ".grf"), &error);
    int32_t t = kStart;
    for (int64_t i = 0; i < points; ++i) {
        t += (rng() % 64 == 0) ? 1 + int32_t(rng() % 5) : 1;
        files[0].Append(t, 1 + int32_t(rng() % 9), false, last[0]);
        files[1].Append(t, int32_t(1000 + (i % 5000) + rng() % 200), false, last[1]);
        files[2].Append(t, addressIds[rng() % addressIds.size()], false, last[2]);
        files[3].Append(t, textIds[rng() % textIds.size()], false, last[3]);
    }
    for (auto& f : files)
        f.Close();
    // Their definitions, which a saved chart names.
    for (const GraphSpec& g : kGraphs)
        std::ofstream(folder / (std::string(g.name) + ".ini"), std::ios::binary) << "[Profile]\r\nType=" << g.type
                                                                                  << "\r\n";
    return t;
}

struct Stats {
    double total = 0, worst = 0;
    int n = 0;
    void Add(double ms)
    {
        total += ms;
        worst = std::max(worst, ms);
        ++n;
    }
    double Mean() const { return n ? total / n : 0; }
};

size_t ColumnBytes(const CViewChartDrv& c)
{
    size_t bytes = 0;
    for (int i = 0; i < c.graphCount; ++i)
        bytes += c.graphs[size_t(i)]->values.size() * sizeof(uint32_t);
    return bytes;
}

size_t KeptBytes(const CViewChartDrv& c)
{
    size_t bytes = 0;
    for (int i = 0; i < c.graphCount; ++i)
        bytes += c.graphs[size_t(i)]->periods.Bytes() + c.graphs[size_t(i)]->drawn.Bytes();
    return bytes;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

using bench_support::LoadAverage;

// The steps of one open, in ms, and the page faults it took.
struct OpenSteps {
    double setup = 0, last = 0, paint = 0, total = 0;
    long faults = 0;
};

long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Opens the four-graph chart in `table` at `scale` up to its first paint.
CViewChartDrv* OpenChart(ChartTable& table, const std::filesystem::path& folder, int scale, bool keep, bool parallel,
                         OpenSteps* steps)
{
    const long faults = MinorFaults();
    auto start = Clock::now();
    CViewChartDrv* c = table.AddChart("");
    c->keepPeriods = keep;
    c->parallelFill = parallel;
    c->InitChart(0xFFFFFF, scale);
    // The open ends in the paint below: the paints of adding the splits and
    // of moving to the last data only set what a paint sets.
    c->holdPaint = true;
    for (int i = 0; i < 4; ++i)
        c->AddSplit();
    for (int i = 0; i < 4; ++i) {
        c->splits[size_t(i + 1)]->flags = kGraphs[i].flags;
        ChartGraph* g = c->AddGraph(kGraphs[i].name, ORIGIN_LIST,
                                    (folder / (std::string(kGraphs[i].name) + ".grf")).string(), kGraphs[i].type);
        c->SetGraphStyle(g, i + 1, 0x0000C0u << (i * 4), 2);
    }
    const auto added = Clock::now();
    c->GotoLast(-1);   // moves the view (the paint held)
    for (int i = 1; i <= 4; ++i)
        c->ComputeSplitRange(i);
    const auto moved = Clock::now();
    c->holdPaint = false;
    c->Paint();
    if (steps) {
        steps->setup = 1000.0 * std::chrono::duration<double>(added - start).count();
        steps->last = 1000.0 * std::chrono::duration<double>(moved - added).count();
        steps->paint = Ms(moved);
        steps->total = Ms(start);
        steps->faults = MinorFaults() - faults;
    }
    return c;
}

// The window's layout: the plot as wide as 400 columns allow. Returns its right edge.
int LayOut(ChartTable& table, int width, int height)
{
    const int plotRight = std::min(width - 90, 90 + 3 * (kMaxChartColumns + 1));
    SetChartColumns((plotRight - 90) / 3 - 1);
    table.SetPlotSize(plotRight, height - 50);
    return plotRight;
}

// One round at one scale: the figures in ms, and the memory held after it.
struct Round {
    double open = 0, step = 0, stepWorst = 0, paint = 0, jump = 0, jumpWorst = 0, random = 0, randomWorst = 0,
           revisit = 0, revisitWorst = 0, zoom = 0, zoomWorst = 0;
    double columnKB = 0, keptKB = 0;
    double fastColumns = 0, aheadColumns = 0, composedColumns = 0;
    double emptyColumns = 0;   // after the open: columns of the four graphs that got no value
    // The same chart saved and opened again from its folder, up to the picture
    // the window takes: painting after every split and the data, and once.
    double reopenEvery = 0, reopen = 0;
};

Round RunScale(ImageChartHost& host, const std::filesystem::path& folder, int scale, bool keep, bool parallel,
               int width, int height)
{
    Round r;
    ChartTable table(host, ChartEnvironment{folder, nullptr, nullptr});
    const int plotRight = LayOut(table, width, height);

    OpenSteps opened;
    CViewChartDrv* c = OpenChart(table, folder, scale, keep, parallel, &opened);
    r.open = opened.total;
    for (int i = 0; i < c->graphCount; ++i)
        for (int k = 0; k < g_chartColumns; ++k)
            r.emptyColumns += c->graphs[size_t(i)]->columns[size_t(k)].count == 0 ? 1 : 0;

    // Run-timer steps from the middle of the data.
    const int64_t lastTime = c->graphs[0]->lastTime;
    c->GotoTime(kStart + (lastTime - kStart) / 2);
    Stats step, paint;
    for (int i = 0; i < 50; ++i) {
        auto s = Clock::now();
        c->Advance(1);
        auto p = Clock::now();
        c->Paint();
        paint.Add(Ms(p));
        step.Add(Ms(s));
    }
    Stats jump;
    for (int i = 0; i < 10; ++i) {
        auto s = Clock::now();
        c->GotoPeriod(i % 2 ? CMD_NEXT_DAY : CMD_PREV_WEEK);
        jump.Add(Ms(s));
    }
    std::mt19937_64 rng(5);
    std::vector<int64_t> times;
    for (int i = 0; i < 30; ++i)
        times.push_back(kStart + int64_t(rng() % uint64_t(lastTime - kStart)));
    Stats random;
    for (int64_t t : times) {
        auto s = Clock::now();
        c->GotoTime(t);
        random.Add(Ms(s));
    }
    // Back to the last few places seen.
    Stats revisit;
    for (int i = 0; i < 10; ++i) {
        auto s = Clock::now();
        c->GotoTime(times[size_t(times.size() - 1 - size_t(i % 2))]);
        revisit.Add(Ms(s));
    }
    Stats zoom;
    for (int i = 0; i < 6; ++i) {
        auto s = Clock::now();
        c->SetScale(i % 2 ? scale : std::min(scale + 1, kChartScaleCount - 1));
        for (int k = 1; k <= 4; ++k)
            c->ComputeSplitRange(k);
        c->GotoTime(c->T);
        zoom.Add(Ms(s));
    }
    r.step = step.Mean();
    r.stepWorst = step.worst;
    r.paint = paint.Mean();
    r.jump = jump.Mean();
    r.jumpWorst = jump.worst;
    r.random = random.Mean();
    r.randomWorst = random.worst;
    r.revisit = revisit.Mean();
    r.revisitWorst = revisit.worst;
    r.zoom = zoom.Mean();
    r.zoomWorst = zoom.worst;
    for (int i = 0; i < c->graphCount; ++i) {
        r.fastColumns += double(c->graphs[size_t(i)]->fastColumns);
        r.aheadColumns += double(c->graphs[size_t(i)]->aheadColumns);
        r.composedColumns += double(c->graphs[size_t(i)]->composedColumns);
    }
    r.columnKB = ColumnBytes(*c) / 1024.0;
    r.keptKB = KeptBytes(*c) / 1024.0;
    if (scale == 8 && keep && parallel)
        host.WindowImage().save(QString::fromStdString((folder / "chart.png").string()));
    if (keep && parallel && c->SaveChart()) {
        // Which goes first alternates from one call to the next.
        static bool everyFirst = false;
        everyFirst = !everyFirst;
        for (bool every : {everyFirst, !everyFirst}) {
            ChartTable again(host, ChartEnvironment{folder, nullptr, nullptr});
            again.SetPlotSize(plotRight, height - 50);
            again.paintEverySplit = every;
            auto s = Clock::now();
            CViewChartDrv* o = again.OpenChartFile(c->name, !every);
            if (!o)
                break;
            for (int i = 1; i <= o->splitCount; ++i)
                o->ComputeSplitRange(i);
            o->Paint();
            host.WindowImage();
            (every ? r.reopenEvery : r.reopen) = Ms(s);
        }
    }
    return r;
}

double RunGnuplot(const std::filesystem::path& folder, int64_t points)
{
    const auto script = folder / "plot.gp";
    {
        std::ofstream out(script);
        out << "set terminal png size 1600,900\n"
            << "set output '" << (folder / "gnuplot.png").string() << "'\n"
            << "set multiplot layout 4,1\n";
        for (const GraphSpec& g : kGraphs)
            out << "plot '" << (folder / (std::string(g.name) + ".grf")).string()
                << "' binary format='%int32%int32' every ::0::" << points - 1
                << " using 1:2 with impulses notitle\n";
        out << "unset multiplot\n";
    }
    std::string program = "gnuplot";
    std::string arg = script.string();
    char* argv[] = {program.data(), arg.data(), nullptr};
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = Ms(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// --opens: the chart opened `count` times at `scale` in this program.
void RunOpens(ImageChartHost& host, const std::filesystem::path& folder, int scale, int count, bool churn, int width,
              int height)
{
    std::vector<double> setup, last, paint, total, faults;
    for (int i = 0; i < count; ++i) {
        if (churn) {
            ChartTable other(host, ChartEnvironment{folder, nullptr, nullptr});
            LayOut(other, width, height);
            OpenChart(other, folder, scale, false, false, nullptr);
        }
        ChartTable table(host, ChartEnvironment{folder, nullptr, nullptr});
        LayOut(table, width, height);
        OpenSteps s;
        OpenChart(table, folder, scale, true, true, &s);
        if (i == 0) {
            std::printf("scale %2d (%s), the first open of the program: %.2f ms (adding the graphs %.2f, moving to "
                        "the last data %.2f, paint %.2f), %ld page faults\n",
                        scale, kChartScales[scale].name, s.total, s.setup, s.last, s.paint, s.faults);
            continue;
        }
        setup.push_back(s.setup);
        last.push_back(s.last);
        paint.push_back(s.paint);
        total.push_back(s.total);
        faults.push_back(double(s.faults));
    }
    if (!total.empty())
        std::printf("scale %2d (%s), medians of the %zu later opens%s: %.2f ms (adding the graphs %.2f, moving to "
                    "the last data %.2f, paint %.2f), %.0f page faults; fastest %.2f ms\n",
                    scale, kChartScales[scale].name, total.size(), churn ? ", each after another chart" : "",
                    Median(total), Median(setup), Median(last), Median(paint), Median(faults),
                    *std::min_element(total.begin(), total.end()));
    std::printf("load average: %s\n", LoadAverage().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--opens") {
        int scale = 12, count = 20;
        bool churn = false;
        for (int i = 2, k = 0; i < argc; ++i) {
            if (std::string(argv[i]) == "--churn")
                churn = true;
            else if (k++ == 0)
                scale = std::clamp(std::atoi(argv[i]), 0, kChartScaleCount - 1);
            else
                count = std::max(1, std::atoi(argv[i]));
        }
        tess_test::ScratchResultFolder scratch("chartbench");
        WriteGraphs(scratch.path(), 10'000'000);
        ImageChartHost host(1600, 900);
        host.MemoryCanvas();
        host.WindowCanvas();
        RunOpens(host, scratch.path(), scale, count, churn, 1600, 900);
        return 0;
    }
    const int64_t points = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // A third argument picks scales, e.g. "12" or "8,12".
    std::vector<int> scales = {0, 8, 12};
    if (argc > 3) {
        scales.clear();
        for (const char* p = argv[3]; *p;) {
            char* end = nullptr;
            const long k = std::strtol(p, &end, 10);
            if (end == p)
                break;
            if (k >= 0 && k < kChartScaleCount)
                scales.push_back(int(k));
            p = *end == ',' ? end + 1 : end;
        }
        if (scales.empty()) {
            std::fprintf(stderr, "no scale 0..%d in \"%s\"\nusage: chart_view_bench [points] [rounds] [scales]\n"
                                 "       chart_view_bench --opens [scale] [count] [--churn]\n",
                         kChartScaleCount - 1, argv[3]);
            return 2;
        }
    }
    bench_support::PrintRunHead("chart_view_bench");
    tess_test::ScratchResultFolder scratch("chartbench");
    auto start = Clock::now();
    const int32_t lastPoint = WriteGraphs(scratch.path(), points);
    std::printf("wrote 4 graphs of %lld points in %.1f s (%.0f MB each)\n", static_cast<long long>(points),
                Seconds(start), double(std::filesystem::file_size(scratch.path() / "events.grf")) / 1e6);

    const int width = 1600, height = 900;
    // The window's memory bitmap and fonts exist before a chart opens (created
    // once for all charts); their creation is timed apart.
    ImageChartHost host(width, height);
    start = Clock::now();
    host.MemoryCanvas();
    host.WindowCanvas();
    std::printf("bitmap and fonts, once per program: %.2f ms\n", Ms(start));
    std::printf("load average before: %s\n", LoadAverage().c_str());
    double firstPaintAtScale12 = 0;
    for (int scale : scales) {
        // Read everything; keep periods, graphs one after the other; keep
        // periods, graphs side by side.
        std::vector<Round> variants[3];
        const char* names[3] = {"read", "kept", "kept, side by side"};
        for (int round = 0; round < rounds; ++round) {
            // Rotate which goes first.
            for (int k = 0; k < 3; ++k) {
                const int v = (round + k) % 3;
                variants[v].push_back(RunScale(host, scratch.path(), scale, v > 0, v == 2, width, height));
            }
        }
        for (int k = 0; k < 3; ++k) {
            const std::vector<Round>& rs = variants[k];
            auto m = [&](double Round::*field) {
                std::vector<double> v;
                for (const Round& r : rs)
                    v.push_back(r.*field);
                return Median(v);
            };
            std::printf("scale %2d (%s) %s: open to first paint %.2f ms; step %.2f ms (worst %.2f, paint %.2f); "
                        "period jump %.2f ms (worst %.2f); random GotoTime %.2f ms (worst %.2f); "
                        "back to a place seen %.2f ms (worst %.2f); zoom %.2f ms (worst %.2f); "
                        "column memory %.1f KB, kept %.1f KB; empty columns after the open %.0f of %d; "
                        "columns read in one loop %.0f, read ahead %.0f, made of finer periods %.0f\n",
                        scale, kChartScales[scale].name, names[k], m(&Round::open), m(&Round::step),
                        m(&Round::stepWorst), m(&Round::paint), m(&Round::jump), m(&Round::jumpWorst),
                        m(&Round::random), m(&Round::randomWorst), m(&Round::revisit), m(&Round::revisitWorst),
                        m(&Round::zoom), m(&Round::zoomWorst), m(&Round::columnKB), m(&Round::keptKB),
                        m(&Round::emptyColumns), 4 * g_chartColumns, m(&Round::fastColumns), m(&Round::aheadColumns),
                        m(&Round::composedColumns));
            if (k == 2)
                std::printf("scale %2d: the saved chart opened from its folder to the window's picture %.2f ms "
                            "painting after every split and the data, %.2f ms painting once, after the open\n",
                            scale, m(&Round::reopenEvery), m(&Round::reopen));
            if (scale == 12 && k == 2)
                firstPaintAtScale12 = m(&Round::open);
        }
        std::printf("load average: %s\n", LoadAverage().c_str());
    }
    std::printf("peak RSS %.1f MiB (files %.0f MB)\n", bench_support::PeakMiB(),
                4.0 * double(std::filesystem::file_size(scratch.path() / "events.grf")) / 1e6);
    const double gp = RunGnuplot(scratch.path(), points);
    // Scale 12 shows kMaxChartColumns days: every point is in view while the
    // files span no more.
    const double spanDays = double(int64_t(lastPoint) - kStart) / 86400.0;
    const bool allInView = spanDays < double(g_chartColumns);
    if (gp < 0)
        std::printf("gnuplot: not run (gnuplot-nox missing or failed)\n");
    else if (firstPaintAtScale12 <= 0)
        std::printf("gnuplot (png 1600x900, same 4 files): %.1f ms; no ratio without scale 12, where every point "
                    "is in view\n",
                    gp);
    else
        std::printf("gnuplot (png 1600x900, same 4 files, every point drawn): %.1f ms; the chart's open to first "
                    "paint at scale 12 (kept, side by side; %s: %.0f days of data, %d columns of a day): %.2f ms; "
                    "gnuplot's time / the chart's: %.0f\n"
                    "  (gnuplot reads every point of the four files and draws each as an impulse; the chart reads "
                    "every point of the four files into its columns of a day and draws the columns)\n",
                    gp, allInView ? "every point in view" : "NOT every point in view", spanDays, g_chartColumns,
                    firstPaintAtScale12, gp / firstPaintAtScale12);
    return 0;
}
