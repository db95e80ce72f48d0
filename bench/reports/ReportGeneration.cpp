// End-to-end time and peak memory of a report generation over a large saved
// summary: 10 M COUNT rows over 1 M user names; a report with a Top 50 bar
// chart, a Top 20 pie, a Bubble (Top 1,000 of a two-field summary) and a
// Top 1,000 table, with its PDF copy. Beside it, `sort -k2,2nr | head` over
// the same rows as text. Each side runs in a child process of its own. The
// run works in a folder of its own inside --dir (the temporary folder by
// default), removed afterwards unless --keep.
//
//   report_generation [--rows N] [--users N] [--dir FOLDER] [--keep]

#include "bench/support/BenchSupport.h"
#include "common/config/GodNode.h"
#include "console/frame/ModuleServices.h"
#include "console/reports/ReportCharts.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ui/ReportRenderers.h"
#include "console/results/StringDictionary.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Appends the value as four bytes, lowest first, whatever the machine's own byte order: 500
// becomes F4 01 00 00.
void Word(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 255);
}

// status is the raw value from wait4, not the exit code: an exit with 3 is stored as 768, and only
// a normal exit with 0 gives 0.
struct Child {
    double seconds = 0;
    double peakMiB = 0;
    int status = 0;
};

// Forks, runs body in the child and takes its return value as the exit code. The parent waits for
// the child to end, so the time covers the fork, the body and the exit.
template <class F>
Child RunChild(F&& body)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _Exit skips static destructors and the flush of stdio buffers. Text that the parent had
        // printed but not yet flushed would otherwise come out twice when the output is a pipe or
        // a file.
        std::_Exit(body());
    }
    Child c;
    rusage u{};
    ::wait4(pid, &c.status, 0, &u);
    c.seconds = bench_support::Seconds(start);
    // Linux gives ru_maxrss in KiB, hence the division to MiB.
    c.peakMiB = double(u.ru_maxrss) / 1024.0;
    return c;
}

// Fills item number key of the definition with a Top selection of count rows from the given
// summary. The caller keeps the keys and nb_item in step.
void AddDiagram(GodNode& def, int32_t key, const std::string& kind, const GodNode& summary, int count)
{
    GodNode& item = def["report_item"][key];
    item["type"].set_str(kind);
    item["summary"].assign(summary);
    item["sel_type"].set_str("Top");
    item["sel_count"].set_int(count);
    item["source"].set_str("COUNT(user) from Logins");
    item["color"].set_int(0x3366CC);
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t rows = 10'000'000;
    uint32_t users = 1'000'000;
    fs::path dirArg;
    bool keep = false;
    // An option that lacks its value, or that isn't known, is passed over and the default stays.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--users") && i + 1 < argc)
            users = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dirArg = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
    }
    bench_support::PrintRunHead("report_generation");
    // The run works in a folder of its own: nothing else of --dir is touched.
    const fs::path dir = bench_support::MakeRunFolder(dirArg, "tess-report-bench");
    if (dir.empty())
        return 1;
    std::printf("report_generation: %llu rows over %u user names in %s\n", (unsigned long long)rows, users,
                dir.c_str());

    // The dictionary, the result files (one and two fields) and the same rows as text.
    const auto prepared = std::chrono::steady_clock::now();
    StringDictionary dict;
    std::string error;
    // The two files share the stem "user", which the report's content entry names later without an
    // extension.
    if (!dict.Create((dir / "user.idx").string(), (dir / "user.str").string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> names(users);
    for (uint32_t u = 0; u < users; ++u) {
        // The product wraps at 32 bits, which scatters the names instead of inserting them in
        // rising order: 0, 1 and 2 give user0, user654435747 and user13904219.
        names[u] = "user" + std::to_string(u * 2654435761u % 1000000007u);
        int32_t pos = 0;
        dict.Insert(names[u].data(), int32_t(names[u].size()), &pos);
    }
    // Closed before the fork, so that the report's process finds the dictionary files finished.
    dict.Close();
    {
        std::mt19937 rng(42);
        FILE* one = std::fopen((dir / "one.bin").c_str(), "wb");
        FILE* two = std::fopen((dir / "two.bin").c_str(), "wb");
        FILE* text = std::fopen((dir / "rows.txt").c_str(), "wb");
        std::string a, b, t;
        for (uint64_t r = 0; r < rows; ++r) {
            // Ids start at 1 while names starts at 0, hence names[id - 1] for the text row.
            const uint32_t id = 1 + uint32_t(rng() % users);
            const uint32_t count = 1 + uint32_t(rng() % 100000);
            // A row of one.bin is four words (16 bytes): the id, the count and two zeros.
            Word(a, id), Word(a, count), Word(a, 0), Word(a, 0);
            // A row of two.bin has the size, 0 to 499, as a second key word before the count, so
            // it takes 20 bytes.
            Word(b, id), Word(b, uint32_t(rng() % 500)), Word(b, count), Word(b, 0), Word(b, 0);
            t += names[id - 1];
            t += ' ';
            t += std::to_string(count);
            t += '\n';
            // The size of a alone decides for all three buffers. At 16 bytes a row it passes 1 MiB
            // after 65,537 rows, when b holds about 1.3 MB. clear() lets the strings reuse their
            // memory.
            if (a.size() > (1 << 20)) {
                std::fwrite(a.data(), 1, a.size(), one), std::fwrite(b.data(), 1, b.size(), two);
                std::fwrite(t.data(), 1, t.size(), text);
                a.clear(), b.clear(), t.clear();
            }
        }
        // Writes the rows left since the last full buffer.
        std::fwrite(a.data(), 1, a.size(), one), std::fwrite(b.data(), 1, b.size(), two);
        std::fwrite(t.data(), 1, t.size(), text);
        std::fclose(one), std::fclose(two), std::fclose(text);
    }
    std::printf("  prepared in %.1f s\n", bench_support::Seconds(prepared));

    // Qt starts inside this body, so its start-up counts towards the report's time and memory and
    // the parent never loads it. The exit code is 2 when Start refuses the definition, 3 when the
    // PDF is not there at the end, and 0 otherwise.
    const Child report = RunChild([&] {
        // QGuiApplication keeps using argc and argv, so both are declared before it and outlive
        // it.
        int qargc = 1;
        char name[] = "report_generation";
        char* qargv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(qargc, qargv);
        InstallReportRenderers();
        CallHook(Modules().createPdfHost);
        GodNode one, two;
        one["path"].set_str((dir / "one.bin").string());
        one["content"][0]["field_name"].set_str("user");
        one["content"][0]["type"].set_int(0);
        one["content"][0]["path"].set_str((dir / "user").string());
        // Taken over once the user column is filled in; the path is then replaced and the size
        // column added, in the order of the key words in a two.bin row.
        two.assign(one);
        two["path"].set_str((dir / "two.bin").string());
        two["content"][1]["field_name"].set_str("size");
        two["content"][1]["type"].set_int(1);
        GodNode def;
        def["name"].set_str("Bench");
        def["PDF"].set_int(1);
        AddDiagram(def, 0, "Diagram - 2D Vertical Bar", one, 50);
        AddDiagram(def, 1, "Diagram - Pie", one, 20);
        AddDiagram(def, 2, "Diagram - Bubble", two, 1000);
        // Index 2 is the key given to the bubble chart above; the settings that only this chart
        // has are added to the same item.
        def["report_item"][2]["x_sort"].set_str("user");
        def["report_item"][2]["Buble_Global"].set_int(1);
        std::vector<SubdivInterval> in(1);
        in[0].maximum = -1;
        WriteSubdivIntervals(def["report_item"][2], "Bubble Subdiv Infos", in);
        // The table is filled in by hand because it takes var and sum where the charts have source
        // and color.
        GodNode& table = def["report_item"][3];
        table["type"].set_str("Table");
        table["summary"].assign(one);
        table["sel_type"].set_str("Top");
        table["sel_count"].set_int(1000);
        table["var"].set_str("COUNT(user)");
        table["sum"].set_str("Logins");
        // Counts the items 0 to 3 above and is stored as a string; change it together with them.
        def["nb_item"].set_str("4");
        ReportGenerator gen;
        ReportGenerator::Options o;
        o.resultPath = dir;
        std::string message;
        if (!gen.Start(def, o, message))
            return 2;
        // Polling adds up to about 10 ms to the measured time.
        while (!gen.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> messages;
        gen.Finish(ReportGenerator::End::Finished, messages);
        for (const auto& m : messages)
            std::fprintf(stderr, "  %s\n", m.c_str());
        // The path follows from resultPath and the definition's name, "Bench"; a change to either
        // must be made here too.
        return fs::exists(dir / "Reports" / "Bench" / "Bench.pdf") ? 0 : 3;
    });
    // Starts after the report's process has ended, so the two sides don't compete for cores or
    // memory.
    const bench_support::Measure sort =
        bench_support::RunPipeline({{"sort", "-k2,2nr"}, {"head", "-n", "1000"}}, (dir / "rows.txt").string());
    std::printf("  report (4 items + PDF): %.2f s, peak %.0f MiB, status %d\n", report.seconds, report.peakMiB,
                WEXITSTATUS(report.status));
    std::printf("  sort -k2,2nr | head:    %.2f s, peak %.0f MiB (largest process)\n", sort.seconds,
                static_cast<double>(sort.peakKb) / 1024.0);
    // The ratio is printed as 0.00 when the sort has no time to divide by.
    std::printf("  report's time / sort's: %.2f\n"
                "  (the report reads the binary rows of two results, picks the top 50, 20 and 1,000 rows four "
                "times, draws three charts and a table into HTML pages and writes the PDF copy; sort orders the "
                "rows as text and head keeps 1,000 of them)\n",
                sort.seconds > 0 ? report.seconds / sort.seconds : 0.0);
    if (!keep)
        fs::remove_all(dir);
    // Tests the raw status, so a child ended by a signal counts as failed too. The result of the
    // sort doesn't change the exit code.
    return report.status == 0 ? 0 : 1;
}
