// Files written from a result hold whole values; the grid shows the cut form
// with its digest. A log whose paths run past what a result's dictionary
// keeps (255 bytes: plain, UTF-8, and one cut at an escape byte after 300
// bytes) or stop at an escape byte is applied with the real engine and
// summarised with COUNT(Path); then every writer of field values is run and
// its file read back against the log's own values, written in the test:
//
//   the result's export (also the writer of Save Fields)     ResultGrid::ExportText
//   the export of the result mapped by a data-mapping rule  MapSummaryResult, then ExportText
//   a saved summary, opened again and exported              SaveAsSummary, OpenSavedSummary
//   the same of a mapped result whose path no rule rewrites  (the mapping copies the dictionary)
//   a report's table and bar chart over the saved summary   ReportGenerator (table rows, chart areas)
//
// A value cut at a control byte is the text before that byte (what every
// comparison takes as its value); a file writes it followed by its mark and
// digest, as the grid counts it apart from the same text without the byte.

#include "common/logformat/FilterStore.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/datamapping/MappingTestSupport.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/results/AppliedCapture.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportHtml.h"
#include "console/reports/ReportItems.h"
#include "console/reports/SummaryChoice.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultGrid.h"
#include "console/results/StringDictionary.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/results/TextCut.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kLong = "/app/" + std::string(305, 'y');                                      // 310 bytes
const std::string kLongOther = "/app/" + std::string(304, 'y') + "z";                           // differs at its end
std::string Utf8Path()
{
    std::string p = "/caf";
    while (p.size() < 300)
        p += "\xC3\xA9";   // é
    return p + ".html";
}
const std::string kUtf8 = Utf8Path();                                                           // 305 bytes
const std::string kEscShort = "/b.php\x1b[31mx";                                                // value "/b.php"
const std::string kEscLong = "/" + std::string(299, 'e') + "\x1b[0mtail";                      // value 300 bytes

// The text the grid shows (and counts by) for the span a capture keeps.
std::string Kept(const std::string& span)
{
    std::array<char, StringDictionary::kMaxTextLength> buffer;
    return std::string(StringDictionary::KeyOf(span.data(), static_cast<int32_t>(span.size()), buffer));
}

// What a file holds for a path of the log: the path; one cut at an escape byte, the text
// before it followed by the mark and the digest of what the grid counts.
std::string Written(const std::string& span)
{
    const size_t esc = span.find('\x1b');
    if (esc == std::string::npos)
        return span;
    const std::string kept = Kept(span);
    return span.substr(0, esc) + kept.substr(kept.size() - kTextCutMark.size() - kCutDigestBytes);
}

// The rows of an export: first cell -> second cell (the count).
std::map<std::string, std::string> ExportRows(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        rows[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return rows;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WholeValueFiles, EveryWriterOfFieldValuesWritesTheWholeValue)
{
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    applied_capture::SaveOneFieldFormat(o, "(NoType)->web", "Path", FF_VARIABLE_STRING, 2);

    // Path -> lines holding it.
    const std::map<std::string, int> paths = {{kLong, 3},     {kLongOther, 1}, {kUtf8, 2},
                                              {"/a.php", 2},  {"/b.php", 1},   {kEscShort, 2},
                                              {kEscLong, 1}};
    const fs::path log = scratch.path() / "web.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (const auto& [p, n] : paths)
            for (int i = 0; i < n; ++i)
                out << "GET " << p << " 200\n";
    }
    // What every file must hold: the written value -> its count (from the log's own bytes).
    std::map<std::string, std::string> expected;
    for (const auto& [p, n] : paths)
        expected[Written(p)] = std::to_string(n);
    ASSERT_EQ(expected.size(), paths.size());

    applied_capture::AppliedLog applied;
    ASSERT_NO_FATAL_FAILURE(applied.Run(scratch.path(), "(NoType)->web", log.string()));
    const CaptureStream* stream = applied.stream;
    const std::string capturePath = stream->CapturePath().string();

    TupleList tuples = applied_capture::CountTuples("Path", FF_VARIABLE_STRING, "(NoType)->web", *stream);
    auto summarise = [&](const TupleList& list) { return applied_capture::Summarise(capturePath, list); };
    ASSERT_TRUE(summarise(tuples));

    // ---- the grid shows the cut form, the export the whole value.
    ResultGrid grid(scratch.path());
    grid.AddResult(*stream, stream->SourceName(), tuples);
    grid.Reload();
    ASSERT_EQ(grid.RowCount(), static_cast<int64_t>(paths.size()));
    std::map<std::string, std::string> shown;
    for (int64_t r = 0; r < grid.RowCount(); ++r)
        shown[grid.GetCellText(r, 1)] = grid.GetCellText(r, 2);
    const std::string longTail = CutTextTail(Kept(kLong));
    size_t cutShown = 0;
    for (const auto& [text, count] : shown) {
        EXPECT_LE(text.size(), 199u) << text;
        cutShown += text.ends_with(longTail) && count == "3" ? 1 : 0;
    }
    EXPECT_EQ(cutShown, 1u) << "the grid shows the 310-byte path cut with its digest";
    const fs::path exported = scratch.path() / "export.txt";
    std::string error;
    ASSERT_TRUE(grid.ExportText(exported, ResultGrid::kExportResult, &error)) << error;
    EXPECT_EQ(ExportRows(exported), expected) << "the export";

    // ---- the result mapped by a rule that holds for "/a.php" only: the others keep their values.
    {
        TupleList mapped = tuples;
        mapped.SetMapped(true);
        ASSERT_TRUE(summarise(mapped));
        GodNode rules;
        rules.make_smp();
        mapping_test::AddRule(rules, "php", "(NoType)->web", "Path", FF_VARIABLE_STRING, {{"=", "/a.php", "", "A"}});
        ASSERT_TRUE(MapSummaryResult(capturePath, mapped, &rules, nullptr, nullptr, &error)) << error;
        ResultGrid mappedGrid(scratch.path());
        mappedGrid.AddResult(*stream, stream->SourceName(), mapped,
                             [](const std::string&, const std::string& field, const std::string&) { return field == "Path"; });
        mappedGrid.Reload();
        const fs::path file = scratch.path() / "mapped.txt";
        ASSERT_TRUE(mappedGrid.ExportText(file, ResultGrid::kExportResult, &error)) << error;
        std::map<std::string, std::string> want = expected;
        want["A"] = want.at("/a.php");
        want.erase("/a.php");
        EXPECT_EQ(ExportRows(file), want) << "the mapped export";
    }

    // ---- a mapped result whose rules leave the path alone (its dictionary copied as it is),
    // saved and opened again: as the log holds it.
    {
        TupleList mapped = tuples;
        mapped.SetMapped(true);
        ASSERT_TRUE(summarise(mapped));
        GodNode rules;
        rules.make_smp();
        mapping_test::AddRule(rules, "other", "(NoType)->web", "Other", FF_VARIABLE_STRING, {{"=", "x", "", "X"}});
        ASSERT_TRUE(MapSummaryResult(capturePath, mapped, &rules, nullptr, nullptr, &error)) << error;
        ResultGrid mappedGrid(scratch.path());
        mappedGrid.AddResult(*stream, stream->SourceName(), mapped);
        mappedGrid.Reload();
        ASSERT_TRUE(SaveAsSummary(mappedGrid, scratch.path().string(), "copied", "", &error)) << error;
        std::unique_ptr<ResultSource> saved = OpenSavedSummary(scratch.path(), "copied");
        ASSERT_NE(saved, nullptr);
        ASSERT_TRUE(saved->mapped);
        ResultGrid reopened(scratch.path());
        reopened.AddSource(std::move(saved));
        reopened.Reload();
        const fs::path file = scratch.path() / "copied.txt";
        ASSERT_TRUE(reopened.ExportText(file, ResultGrid::kExportResult, &error)) << error;
        EXPECT_EQ(ExportRows(file), expected) << "the export of a mapped summary whose path no rule rewrites";
    }

    // ---- saved, opened again: the folder carries the whole values.
    ASSERT_TRUE(SaveAsSummary(grid, scratch.path().string(), "paths", "", &error)) << error;
    const fs::path folder = scratch.path() / "Summaries" / "paths";
    bool carriesCut = false;
    for (const auto& entry : fs::directory_iterator(folder))
        carriesCut = carriesCut || entry.path().extension() == ".cut";
    EXPECT_TRUE(carriesCut) << "the saved summary has no file of whole values";
    {
        std::unique_ptr<ResultSource> saved = OpenSavedSummary(scratch.path(), "paths");
        ASSERT_NE(saved, nullptr);
        ResultGrid reopened(scratch.path());
        reopened.AddSource(std::move(saved));
        reopened.Reload();
        const fs::path file = scratch.path() / "reopened.txt";
        ASSERT_TRUE(reopened.ExportText(file, ResultGrid::kExportResult, &error)) << error;
        EXPECT_EQ(ExportRows(file), expected) << "the export of the summary opened again";
    }

    // ---- a report over the saved summary: a table and a bar chart.
    {
        std::unique_ptr<GodNode> summary =
            LoadItemSummary(nullptr, scratch.path(), SummarySource::Result, "paths");
        ASSERT_NE(summary, nullptr);
        SummaryItemFields fields;
        fields.title = "Paths";
        fields.summaryName = "paths";
        fields.variable = "COUNT(Path)";
        fields.savedSummary = summary.get();
        GodNode def;
        def["name"].set_str("Whole");
        def["report_item"].make_imp();
        std::unique_ptr<GodNode> table = MakeTableItem(fields, scratch.path().string());
        DiagramItemFields bars;
        static_cast<SummaryItemFields&>(bars) = fields;
        bars.kind = "2D Vertical Bar";
        std::unique_ptr<GodNode> chart = MakeDiagramItem(bars, scratch.path().string());
        ASSERT_NE(table, nullptr);
        ASSERT_NE(chart, nullptr);
        def["report_item"][0].assign(*table);
        def["report_item"][1].assign(*chart);
        def["nb_item"].set_str("2");
        ReportGenerator gen;
        ReportGenerator::Options options;
        options.resultPath = scratch.path();
        options.installPath = scratch.path().string();
        std::string message;
        ASSERT_TRUE(gen.Start(def, options, message)) << message;
        while (!gen.IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> messages;
        gen.Finish(ReportGenerator::End::Finished, messages);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        const fs::path reports = scratch.path() / "Reports" / "Whole";
        const std::string tablePage = ReadAll(reports / "index_1.html");
        const std::string chartPage = ReadAll(reports / "index_2.html");
        ASSERT_FALSE(tablePage.empty());
        ASSERT_FALSE(chartPage.empty());
        for (const auto& [value, count] : expected) {
            SCOPED_TRACE(value.substr(0, 20));
            EXPECT_NE(tablePage.find(EscapeHtml(" " + value)), std::string::npos) << "the table";
            EXPECT_NE(chartPage.find(EscapeHtmlAttribute(" " + value + " \n ")), std::string::npos) << "the chart";
        }
        EXPECT_EQ(tablePage.find(EscapeHtml(Kept(kLong))), std::string::npos) << "the table holds a cut value";
    }
}
