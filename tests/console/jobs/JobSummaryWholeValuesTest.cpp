// A summary a job saves carries the whole values of the long texts its result keeps cut: a log
// with a 310-byte path and a path cut at an escape byte is applied with the real engine, its
// COUNT(Path) made by the capture analyzer as the job step makes it, saved by the job's summary
// writer, opened again and exported: the export holds each path whole.

#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/results/AppliedCapture.h"
#include "console/jobs/JobSummary.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultGrid.h"
#include "console/results/StringDictionary.h"
#include "console/results/SummaryFolder.h"
#include "console/results/TextCut.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

TEST(JobSummaryWholeValues, ASavedJobSummaryKnowsTheWholeValues)
{
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    applied_capture::SaveOneFieldFormat(o, "(NoType)->web", "Path", FF_VARIABLE_STRING, 2);

    const std::string longPath = "/app/" + std::string(305, 'y');
    const std::string escaped = "/b.php\x1b[31mx";
    const fs::path log = scratch.path() / "web.log";
    {
        std::ofstream out(log, std::ios::binary);
        out << "GET " << longPath << " 200\nGET /a.php 200\nGET " << longPath << " 200\nGET " << escaped << " 200\n";
    }
    std::array<char, StringDictionary::kMaxTextLength> buffer;
    const std::string kept(StringDictionary::KeyOf(escaped.data(), static_cast<int32_t>(escaped.size()), buffer));
    const std::map<std::string, std::string> expected = {
        {longPath, "2"}, {"/a.php", "1"}, {"/b.php" + CutTextTail(kept), "1"}};

    applied_capture::AppliedLog applied;
    ASSERT_NO_FATAL_FAILURE(applied.Run(scratch.path(), "(NoType)->web", log.string()));
    const CaptureStream* stream = applied.stream;

    TupleList tuples = applied_capture::CountTuples("Path", FF_VARIABLE_STRING, "(NoType)->web", *stream);
    CaptureAnalyzer analyzer(stream->CapturePath().string());
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();

    JobStepServices services;
    services.installFolder = [&] { return scratch.path().string(); };
    std::string error;
    ASSERT_TRUE(SaveJobSummary(analyzer, tuples, "nightly", "", nullptr, services, scratch.path().string(), error))
        << error;
    std::unique_ptr<ResultSource> saved = OpenSavedSummary(scratch.path(), "nightly");
    ASSERT_NE(saved, nullptr);
    ResultGrid grid(scratch.path());
    grid.AddSource(std::move(saved));
    grid.Reload();
    const fs::path file = scratch.path() / "nightly.txt";
    ASSERT_TRUE(grid.ExportText(file, ResultGrid::kExportResult, &error)) << error;
    std::map<std::string, std::string> written;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        written[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    EXPECT_EQ(written, expected);
}
