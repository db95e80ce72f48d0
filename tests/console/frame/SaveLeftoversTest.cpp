// What saves killed half-way leave in the console's folders, and its removal at the next start.
#include "console/frame/SaveLeftovers.h"

#include "common/platform/FileOps.h"
#include "console/frame/ShellFakes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A process that writes `target` through the one atomic writer and is killed before its
// rename: the temporary file it leaves, named by the writer.
fs::path KilledWrite(const fs::path& target)
{
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFileWriter writer(target);
        std::error_code ec;
        if (writer.open(ec) && writer.write(std::string(4096, 'x'), ec))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const auto& e : fs::directory_iterator(target.parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("." + target.filename().string() + ".tmp-", 0) == 0)
            return e.path();
    }
    ADD_FAILURE() << "no temporary file of " << target;
    return {};
}

}  // namespace

TEST(SaveLeftovers, TheTemporaryNameOfTheAtomicWriterIsKnown)
{
    struct Case {
        const char* name;
        bool temp;
        long pid;
    } cases[] = {
        {".TessaronConfiguration.gcf.tmp-4242-3-1f2e", true, 4242},
        {".Chart.gcf.tmp-17-0-0", true, 17},
        {"TessaronConfiguration.gcf.tmp-4242-3-1f2e", false, 0},  // not hidden
        {".notes.tmp-abc", false, 0},
        {".a.tmp-12-x-1", false, 0},
        {".a.tmp-12-1", false, 0},
        {".tmp-12-1-1", false, 0},
    };
    for (const Case& c : cases) {
        long pid = 0;
        EXPECT_EQ(IsAtomicWriteTemp(c.name, &pid), c.temp) << c.name;
        if (c.temp)
            EXPECT_EQ(pid, c.pid) << c.name;
    }
}

// Saves killed half-way (the main configuration, a report's new result, a summary, a chart, a
// chart's .ini) leave files and folders that the next start removes; a report's old result that
// stepped aside is put back; what a live process writes and what the user keeps stay.
TEST(SaveLeftovers, WhatKilledSavesLeftIsRemovedAtTheNextStart)
{
    TempFolder dir;
    const fs::path cfg = dir / "cfg";
    const fs::path res = dir / "res";
    Write(cfg / "TessaronConfiguration.gcf", "whole");
    Write(res / "Charts" / "chart1" / "Chart.gcf", "chart");
    Write(res / "Charts" / "chart1" / "g.ini", "[Profile]");
    Write(res / "Reports" / "rep1" / "index.html", "old result");
    const fs::path killedMain = KilledWrite(cfg / "TessaronConfiguration.gcf");
    const fs::path killedIni = KilledWrite(res / "Charts" / "chart1" / "g.ini");
    // A chart save killed before its chart file: the folder holds the marker and a graph.
    Write(res / "Charts" / "chart2" / kChartSavingMarker, "");
    Write(res / "Charts" / "chart2" / "g.grf", std::string(100, '\0'));
    Write(res / "Reports" / ".rep1.new" / "index.html", "half");
    Write(res / "Reports" / ".rep2.old" / "index.html", "rep2 whole");  // rep2 never took its place
    Write(res / "Reports" / ".rep3.old" / "index.html", "rep3 before");
    Write(res / "Reports" / "rep3" / "index.html", "rep3 new");
    Write(res / "Summaries" / ".sum1.saving" / "sum.gcf", "half");
    // Kept: this process's own write in progress, and names that only look alike.
    AtomicFileWriter live(cfg / "tsr_users.gcf");
    std::error_code ec;
    ASSERT_TRUE(live.open(ec));
    Write(cfg / ".notes.tmp-abc", "mine");
    Write(res / "Charts" / "chart3" / "Chart.gcf", "chart");

    const std::vector<std::string> done = RemoveSaveLeftovers(cfg, res);
    for (const fs::path& gone : {killedMain, killedIni, res / "Charts" / "chart2", res / "Reports" / ".rep1.new",
                                 res / "Reports" / ".rep3.old", res / "Summaries" / ".sum1.saving"}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_NE(std::find(done.begin(), done.end(), "removed \"" + gone.string() + "\""), done.end()) << gone;
    }
    EXPECT_FALSE(fs::exists(res / "Reports" / ".rep2.old"));
    std::ifstream back(res / "Reports" / "rep2" / "index.html");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(back)), {}), "rep2 whole");
    for (const fs::path& kept : {cfg / "TessaronConfiguration.gcf", cfg / ".notes.tmp-abc",
                                 res / "Charts" / "chart1" / "Chart.gcf", res / "Charts" / "chart1" / "g.ini",
                                 res / "Charts" / "chart3" / "Chart.gcf", res / "Reports" / "rep1" / "index.html",
                                 res / "Reports" / "rep3" / "index.html"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    size_t ownTemps = 0;
    for (const auto& e : fs::directory_iterator(cfg))
        ownTemps += IsAtomicWriteTemp(e.path().filename().string()) ? 1 : 0;
    EXPECT_EQ(ownTemps, 1u);  // the live write's
    live.abort();
    EXPECT_EQ(done.size(), 7u) << ::testing::PrintToString(done);
}
