// The words that mark a value not found or out of range are values too:
// hexadecimal ffffffff, decimal -1 and -2,147,483,648. Log texts holding
// them, applied through the real splitter (on the loop's thread and ahead of
// it) and summed up by COUNT, MIN, MAX, SUM and AVERAGE: each result, as the
// result grid shows it, exports it and shows it again once saved, is the
// answer written here (awk's over the same lines); values past 32 bits are
// "(out of range)" and said left out; a capture written before the held
// lists reads as it always did.
#include "support/TestPaths.h"
#include "console/filters/ApplyTestSupport.h"

#include "SummaryTestFiles.h"
#include "common/config/GodNode.h"
#include "common/logformat/FilterStore.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureAnalyzer.h"
#include "console/results/CaptureMarks.h"
#include "console/results/CaptureStream.h"
#include "console/results/FieldResultCache.h"
#include "console/results/ResultGrid.h"
#include "console/results/SaveFieldsModel.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryRun.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/datamapping/MappingTestSupport.h"
#include "console/reports/ReportGeneration.h"
#include "console/reports/ReportItems.h"
#include "console/reports/SummaryChoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Word 2 a Decimal Value, word 4 a Hexadecimal Value.
const std::vector<std::pair<std::string, std::string>> kLines = {
    {"-1", "ffffffff"},          {"-2147483648", "1ffffffff"}, {"3000000000", "ff"},
    {"-5000000000", "10"},       {"-2147483648", "ffffffff"},  {"5", "0"},
    {"2147483647", "FFFFFFFF"},  {"-2147483647", "80070005"},
};

struct MarksRun {
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    std::unique_ptr<HitLineList> list;
    std::unique_ptr<CaptureSet> capture;
    std::string log;
};

// Applies a format of the Decimal Value "Bytes" (word 2) and the field
// "Code" of `secondFormat` (word 4) to the lines "d <first> h <second>".
void ApplyMarks(MarksRun& run, bool serial, const std::vector<std::pair<std::string, std::string>>& lines = kLines,
                int32_t secondFormat = FF_HEXADECIMAL)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    apply_test::SetUpApplyConfiguration(run.prompt, run.scratch.path());
    run.list = std::make_unique<HitLineList>();
    run.capture = std::make_unique<CaptureSet>();
    apply_test::OwnedFormat o;
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->marks");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ");
    FieldDef& decimal = o.Add("Bytes", FF_DECIMAL);
    decimal.WordNumber = 2;
    decimal.BaseWordNum = 'b';
    FieldDef& hex = o.Add("Code", secondFormat);
    hex.WordNumber = 4;
    hex.BaseWordNum = 'b';
    ASSERT_TRUE(saveFilter(&o.format));
    run.log = (run.scratch.path() / "marks.log").string();
    {
        std::ofstream out(run.log, std::ios::binary);
        for (const auto& [d, h] : lines)
            out << "d " << d << " h " << h << "\n";
    }
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = req.summary = req.dataMapping = req.graph = true;
    req.itemName = "(NoType)->marks";
    req.sourcePath = run.log;
    req.hitLines = run.list.get();
    req.runId = run.list->CreateRun(MakeHitLineRunBase(run.scratch.path(), "filter", nullptr));
    req.capture = run.capture.get();
    req.serial = serial;
    req.splitThreads = 2;
    ApplyControl control;
    ApplyCounters counters;
    ApplyFilterEngine engine(req, control, counters, nullptr);
    const bool ran = engine.Run();
    for (const PromptRequest& r : run.prompt.asked)
        ADD_FAILURE() << r.text;
    ASSERT_TRUE(ran);
    ASSERT_EQ(counters.matched, static_cast<int64_t>(lines.size()));
    run.list->FlushRun(req.runId);
    run.capture->CloseFiles();
    ASSERT_NE(run.capture->Stream(0), nullptr);
}

TupleSpec Tuple(const std::string& function, const std::vector<int32_t>& columns,
                int32_t secondFormat = FF_HEXADECIMAL)
{
    TupleSpec t(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto f = static_cast<int32_t>(i);
        t.SetFieldName(f, columns[i] == 1 ? "Bytes" : "Code");
        t.SetFieldIndex(f, columns[i]);
        t.SetCaptureColumn(f, columns[i]);
        t.SetFieldType(f, columns[i] == 1 ? FF_DECIMAL : secondFormat);
    }
    t.SetFunctionName(function);
    return t;
}

TupleSpec Tuple(const std::string& function, int32_t column)
{
    return Tuple(function, std::vector<int32_t>{column});
}

// One summary and what it must show: the rows as "key<TAB>result" (a key of
// several fields: each, a tab between; any order), the status bar's sentence.
struct Case {
    const char* function;
    std::vector<int32_t> columns;
    std::multiset<std::string> rows;
    const char* note;
};

// awk '{print $2}' | sort | uniq -c, with the values past 32 bits under one
// key; awk's MIN, MAX and SUM over the values that fit, strtonum() of the
// hexadecimal ones.
const std::vector<Case> kCases = {
    {"COUNT", {1}, {"-1\t1", "-2147483648\t2", "(out of range)\t2", "5\t1", "2147483647\t1", "-2147483647\t1"}, ""},
    {"COUNT", {2}, {"ffffffff\t3", "(out of range)\t1", "ff\t1", "10\t1", "0\t1", "80070005\t1"}, ""},
    {"VALUE", {1}, {"-1\t1", "-2147483648\t1", "(out of range)\t1", "(out of range)\t1", "-2147483648\t1", "5\t1",
                  "2147483647\t1", "-2147483647\t1"}, ""},
    {"VALUE", {2}, {"ffffffff\t1", "(out of range)\t1", "ff\t1", "10\t1", "ffffffff\t1", "0\t1", "ffffffff\t1",
                  "80070005\t1"}, ""},
    {"MIN", {1}, {"6\t-2147483648"}, "MIN(Bytes) left out 2 values out of range."},
    {"MAX", {1}, {"6\t2147483647"}, "MAX(Bytes) left out 2 values out of range."},
    // -1 - 2147483648 * 2 + 5 + 2147483647 - 2147483647
    {"SUM", {1}, {"6\t-4294967292"}, "SUM(Bytes) left out 2 values out of range."},
    {"AVERAGE", {1}, {"6\t-715827882"}, "AVERAGE(Bytes) left out 2 values out of range."},
    {"MIN", {2}, {"7\t0"}, "MIN(Code) left out 1 value out of range."},
    {"MAX", {2}, {"7\tffffffff"}, "MAX(Code) left out 1 value out of range."},
    // 3 * 4294967295 + 255 + 16 + 0 + 2147942405
    {"SUM", {2}, {"7\t15032844561"}, "SUM(Code) left out 1 value out of range."},
    // awk '{print $2, $4}' | sort | uniq -c: each word as the log holds it,
    // a value past 32 bits "(out of range)".
    {"COUNT", {1, 2}, {"-1\tffffffff\t1", "-2147483648\t(out of range)\t1", "(out of range)\tff\t1",
                       "(out of range)\t10\t1", "-2147483648\tffffffff\t1", "5\t0\t1", "2147483647\tffffffff\t1",
                       "-2147483647\t80070005\t1"}, ""},
    {"COUNT", {2, 1}, {"ffffffff\t-1\t1", "(out of range)\t-2147483648\t1", "ff\t(out of range)\t1",
                       "10\t(out of range)\t1", "ffffffff\t-2147483648\t1", "0\t5\t1", "ffffffff\t2147483647\t1",
                       "80070005\t-2147483647\t1"}, ""},
};

std::multiset<std::string> RowsOf(const ResultGrid& grid)
{
    std::multiset<std::string> rows;
    const int32_t k = grid.KeyCount();
    for (int64_t r = 0; r < grid.RowCount(); ++r) {
        std::string row;
        for (int32_t c = 1; c <= k + 1; ++c)
            row += (c > 1 ? "\t" : "") + grid.GetCellText(r, c);
        rows.insert(row);
    }
    return rows;
}

std::multiset<std::string> RowsOfExport(const std::string& text)
{
    std::multiset<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.insert(line);
    }
    return rows;
}

// The text between `from` and the next `to` of each occurrence of `from` in
// `text`, from `at` on, up to `end`.
std::vector<std::string> Between(const std::string& text, const std::string& from, const std::string& to,
                                 size_t at = 0, size_t end = std::string::npos)
{
    std::vector<std::string> out;
    for (size_t p = text.find(from, at); p != std::string::npos && p < end; p = text.find(from, p + 1)) {
        const size_t b = p + from.size();
        const size_t e = text.find(to, b);
        if (e == std::string::npos)
            break;
        out.push_back(text.substr(b, e - b));
    }
    return out;
}

// The rows of a report page's table as "key<TAB>...<TAB>result", each cell
// without the blank the report begins it with.
std::multiset<std::string> TableRowsOf(const std::string& page)
{
    std::multiset<std::string> rows;
    for (const std::string& tr : Between(page, "<tr>\t", "</tr>")) {
        std::string row;
        for (std::string cell : Between(tr, "<span class=\"tablecontent\">", "</span>")) {
            for (size_t p = cell.find("&nbsp;"); p != std::string::npos; p = cell.find("&nbsp;"))
                cell.replace(p, 6, " ");
            if (!cell.empty() && cell.front() == ' ')
                cell.erase(0, 1);
            row += (row.empty() ? "" : "\t") + cell;
        }
        rows.insert(row);
    }
    return rows;
}

// Makes the report `name` of one page per item over the saved summary
// `summary` (tuple `tuples[i]` and kind `kinds[i]`: "Table" or a diagram's)
// and gives its pages.
std::vector<std::string> ReportPages(const std::filesystem::path& folder, const std::string& summary,
                                     const std::vector<std::pair<int32_t, std::string>>& items,
                                     const std::vector<std::string>& variables)
{
    std::unique_ptr<GodNode> saved = LoadItemSummary(nullptr, folder, SummarySource::Result, summary);
    EXPECT_TRUE(saved);
    if (!saved)
        return {};
    GodNode def;
    def["name"].set_str("Marks");
    GodNode& list = def["report_item"];
    list.make_imp();
    for (size_t i = 0; i < items.size(); ++i) {
        std::unique_ptr<GodNode> item;
        if (items[i].second == "Table") {
            SummaryItemFields f;
            f.summaryName = summary;
            f.variable = variables[i];
            f.savedSummary = saved.get();
            f.tupleNum = items[i].first;
            item = MakeTableItem(f, folder.string());
        } else {
            DiagramItemFields f;
            f.summaryName = summary;
            f.variable = variables[i];
            f.savedSummary = saved.get();
            f.tupleNum = items[i].first;
            f.kind = items[i].second;
            if (f.kind == "Bubble")
                f.intervals.resize(1);
            item = MakeDiagramItem(f, folder.string());
        }
        list[static_cast<int32_t>(i)].assign(*item);
    }
    def["nb_item"].set_str(std::to_string(items.size()));
    ReportGenerator generator;
    ReportGenerator::Options options;
    options.resultPath = folder;
    options.installPath = folder.string();
    std::string message;
    EXPECT_TRUE(generator.Start(def, options, message)) << message;
    while (!generator.IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> messages;
    generator.Finish(ReportGenerator::End::Finished, messages);
    for (const std::string& m : messages)
        ADD_FAILURE() << m;
    std::vector<std::string> pages;
    for (size_t n = 1; n <= items.size(); ++n)
        pages.push_back(summary_test::ReadAll((folder / "Reports" / "Marks" / ("index_" + std::to_string(n) + ".html"))
                                                  .string()));
    return pages;
}

}  // namespace

class ValueMarks : public ::testing::TestWithParam<bool> {};

TEST_P(ValueMarks, MarkValuesCountAsThemselvesAndOutOfRangeValuesAreKeyedAndSaid)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    CaptureStream* stream = run.capture->Stream(0);
    TupleList tuples;
    for (const Case& c : kCases)
        tuples.AddTuple(Tuple(c.function, c.columns));
    tuples.SetFilterName("(NoType)->marks");
    tuples.SetSourceName(stream->SourceName());

    CaptureAnalyzer analyzer(stream->CapturePath().string());
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    const std::string note = SummaryLeftOutNote(analyzer, tuples);

    ResultGrid grid(run.scratch.path());
    grid.AddResult(*stream, stream->SourceName(), tuples);
    for (size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(std::string(c.function) + " of column " + std::to_string(c.columns[0]) +
                     (c.columns.size() > 1 ? " and " + std::to_string(c.columns[1]) : ""));
        grid.SetCurrentTuple(static_cast<int>(i));
        grid.Reload();
        EXPECT_EQ(RowsOf(grid), c.rows);
        // The export writes the cells the grid shows.
        const std::string out = (run.scratch.path() / ("export" + std::to_string(i) + ".txt")).string();
        ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
        EXPECT_EQ(RowsOfExport(summary_test::ReadAll(out)), c.rows);
        // Said where the person looks: the status bar's sentence and the
        // count column's header.
        EXPECT_EQ(grid.LeftOutNote(), c.note);
        if (*c.note != '\0') {
            EXPECT_NE(note.find(c.note), std::string::npos) << note;
            EXPECT_NE(grid.HeaderText(1).find("left out"), std::string::npos) << grid.HeaderText(1);
        }
    }

    // Saved and opened again: the same cells and words.
    std::string error;
    ASSERT_TRUE(SaveAsSummary(grid, run.scratch.path().string(), "marks", "", &error)) << error;
    ResultGrid reopened(run.scratch.path());
    reopened.AddSource(OpenSavedSummary(run.scratch.path(), "marks"));
    for (size_t i = 0; i < kCases.size(); ++i) {
        SCOPED_TRACE(kCases[i].function);
        reopened.SetCurrentTuple(static_cast<int>(i));
        reopened.Reload();
        EXPECT_EQ(RowsOf(reopened), kCases[i].rows);
        EXPECT_EQ(reopened.LeftOutNote(), kCases[i].note);
    }

    // A report over the saved summary: its tables list the same keys and
    // counts; SUM and AVERAGE give awk's numbers, with the report's two
    // decimals; a pie's sectors are named and counted as the keys are.
    std::vector<std::pair<int32_t, std::string>> items;
    std::vector<std::string> variables;
    std::vector<size_t> tables;
    for (size_t i = 0; i < kCases.size(); ++i) {
        const std::string function = kCases[i].function;
        if (function != "COUNT" && function != "SUM" && function != "AVERAGE")
            continue;
        items.push_back({static_cast<int32_t>(i), "Table"});
        variables.push_back(function + (kCases[i].columns[0] == 1 ? "(Bytes)" : "(Code)"));
        tables.push_back(i);
    }
    items.push_back({1, "Pie"});
    variables.push_back("COUNT(Code)");
    items.push_back({static_cast<int32_t>(kCases.size() - 2), "Bubble"});
    variables.push_back("COUNT(Bytes, Code)");
    const std::vector<std::string> pages = ReportPages(run.scratch.path(), "marks", items, variables);
    ASSERT_EQ(pages.size(), items.size());
    const std::map<std::string, std::string> reportResults = {
        {"6\t-4294967292", "6\t-4294967292.00"}, {"6\t-715827882", "6\t-715827882.00"},
        {"7\t15032844561", "7\t15032844561.00"}};
    for (size_t t = 0; t < tables.size(); ++t) {
        const Case& c = kCases[tables[t]];
        SCOPED_TRACE(std::string("report table of ") + c.function);
        std::multiset<std::string> rows;
        for (const std::string& row : c.rows)
            rows.insert(reportResults.count(row) ? reportResults.at(row) : row);
        EXPECT_EQ(TableRowsOf(pages[t]), rows) << pages[t];
    }
    // The pie's sectors, as their image map names them ("<key> \n COUNT = <n>").
    std::multiset<std::string> sectors;
    const std::string& pie = pages[pages.size() - 2];
    for (std::string alt : Between(pie, "alt='", "'", pie.find("<map"))) {
        for (size_t p = alt.find("&#10;"); p != std::string::npos; p = alt.find("&#10;"))
            alt.replace(p, 5, "\n");
        sectors.insert(alt);
    }
    std::multiset<std::string> expected;
    for (const std::string& row : kCases[1].rows) {
        const size_t tab = row.find('\t');
        // Each sector in the legend and in the pie.
        for (int twice = 0; twice < 2; ++twice)
            expected.insert(" " + row.substr(0, tab) + " \n COUNT = " + row.substr(tab + 1));
    }
    EXPECT_EQ(sectors, expected) << pie;
    // The bubble's points, as their image map names them ("<Bytes>\n<Code>\n COUNT = <n>").
    std::multiset<std::string> points;
    const std::string& bubble = pages.back();
    for (std::string alt : Between(bubble, "<area shape='circle'", "' href", bubble.find("<map"))) {
        alt.erase(0, alt.find("alt='") + 5);
        std::vector<std::string> parts;
        for (size_t p = 0;;) {
            const size_t q = alt.find("&#10;", p);
            parts.push_back(alt.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos)
                break;
            p = q + 5;
        }
        ASSERT_EQ(parts.size(), 3u) << alt;
        auto trimmed = [](const std::string& t) { return !t.empty() && t.front() == ' ' ? t.substr(1) : t; };
        points.insert(trimmed(parts[0]) + "\t" + trimmed(parts[1]) + "\t" + parts[2].substr(parts[2].rfind(' ') + 1));
    }
    EXPECT_EQ(points, kCases[kCases.size() - 2].rows) << bubble;
    installPrompt(nullptr);
    g_god.clear();
}

TEST_P(ValueMarks, TheCapturedFieldsShowTheValuesTheLogHolds)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    FieldResultCache cache;
    cache.SetRuleList(nullptr);
    cache.OpenResult(run.capture->Stream(0)->CapturePath().string());
    const std::vector<std::pair<std::string, std::string>> shown = {
        {" -1", " ffffffff"},          {" -2147483648", " (out of range)"}, {" (out of range)", " ff"},
        {" (out of range)", " 10"},    {" -2147483648", " ffffffff"},       {" 5", " 0"},
        {" 2147483647", " ffffffff"},  {" -2147483647", " 80070005"},
    };
    for (size_t r = 0; r < shown.size(); ++r) {
        EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 1), shown[r].first) << "line " << r + 1;
        EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 2), shown[r].second) << "line " << r + 1;
    }
    installPrompt(nullptr);
    g_god.clear();
}

// The data-mapping rules of the field-value list decide on the value a cell
// stands for, as the data-mapping job does: a number by its word and the held
// list (a value out of range or not found meets no condition, a held mark is
// its value), a text by its whole value, never the cut text the cell shows.
TEST_P(ValueMarks, TheFieldValuesAreMappedByTheValueTheyAre)
{
    const auto rule = [](GodNode& rules, const char* name, const char* field, int type) -> GodNode& {
        GodNode& r = rules[name];
        r["filter"].set_str("(NoType)->marks");
        r["field"].set_str(field);
        r["source"].set_str("");
        r["header"].set_str("ANY");
        r["type"].set_int(type);
        r["status"].set_int(1);
        r["conds"].make_vec();
        return r;
    };
    const auto cond = [](GodNode& r, const char* op, const char* v1, const char* level) {
        GodNode& c = r["conds"].push_back();
        c["op"].set_str(op);
        c["val1"].set_str(v1);
        c["val2"].set_str("");
        c["level 0"].set_str(level);
    };
    {
        MarksRun run;
        ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
        GodNode rules;
        rules.make_smp();
        GodNode& bytes = rule(rules, "bytes", "Bytes", FF_DECIMAL);
        cond(bytes, "=", "-2147483648", "lowest");
        cond(bytes, "=", "-1", "minus one");
        GodNode& code = rule(rules, "code", "Code", FF_HEXADECIMAL);
        cond(code, "=", "ffffffff", "all ones");   // in the field's notation, as the dialog stores it
        FieldResultCache cache;
        cache.SetRuleList(&rules);
        cache.SetResultName("(NoType)->marks");
        cache.AddColumn({-1, FF_DECIMAL, "Bytes"});
        cache.AddColumn({-1, FF_HEXADECIMAL, "Code"});
        cache.OpenResult(run.capture->Stream(0)->CapturePath().string());
        const std::vector<std::pair<std::string, std::string>> shown = {
            {"minus one", "all ones"},       {"lowest", " (out of range)"},  {" (out of range)", " ff"},
            {" (out of range)", " 10"},      {"lowest", "all ones"},         {" 5", " 0"},
            {" 2147483647", "all ones"},     {" -2147483647", " 80070005"},
        };
        ASSERT_EQ(cache.GetRowCount(), static_cast<int64_t>(shown.size()));
        for (size_t r = 0; r < shown.size(); ++r) {
            EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 1), shown[r].first) << "line " << r + 1;
            EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 2), shown[r].second) << "line " << r + 1;
        }
    }
    {
        const std::string longPath = "/app/" + std::string(296, 'y') + ".php";   // 305 bytes
        const std::vector<std::pair<std::string, std::string>> lines = {
            {"1", longPath}, {"2", "/b.php\x1b[31mx"}, {"3", "/c.asp"}, {"4", "/b.php"}};
        MarksRun run;
        ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam(), lines, FF_VARIABLE_STRING));
        GodNode rules;
        rules.make_smp();
        GodNode& path = rule(rules, "path", "Code", FF_VARIABLE_STRING);
        cond(path, "=", "/b.php", "B");
        cond(path, "ENDS WITH", ".php", "PHP");
        FieldResultCache cache;
        cache.SetRuleList(&rules);
        cache.SetResultName("(NoType)->marks");
        cache.AddColumn({-1, FF_DECIMAL, "Bytes"});
        cache.AddColumn({-1, FF_VARIABLE_STRING, "Code"});
        cache.OpenResult(run.capture->Stream(0)->CapturePath().string());
        const std::vector<std::string> shown = {"PHP", "B", "/c.asp", "B"};
        ASSERT_EQ(cache.GetRowCount(), static_cast<int64_t>(shown.size()));
        for (size_t r = 0; r < shown.size(); ++r)
            EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 2), shown[r]) << "line " << r + 1;
    }
    installPrompt(nullptr);
    g_god.clear();
}

// Dates past what a capture word holds (after 2038-01-19 03:14:07 UTC):
// each "(out of range)", of whatever date, never the day the word is held
// at; a date that fits is itself, 2038-01-19 among them. (Summaries take no
// date fields.)
TEST_P(ValueMarks, DatesPastTheWordAreOutOfRange)
{
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"3000000000", "01/22/2040"}, {"-5000000000", "06/30/2045"}, {"7", "01/22/2040"},
        {"7", "01/01/2030"},          {"-1", "01/19/2038"},
    };
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam(), lines, FF_DATE_MDY));
    // The captured fields, as the result tab lists them.
    FieldResultCache cache;
    cache.SetRuleList(nullptr);
    cache.OpenResult(run.capture->Stream(0)->CapturePath().string());
    const std::vector<std::string> shown = {"(out of range)", "(out of range)", "(out of range)", "2030/01/01",
                                            "2038/01/19"};
    for (size_t r = 0; r < shown.size(); ++r)
        EXPECT_EQ(cache.CellText(static_cast<int64_t>(r), 2), shown[r]) << "line " << r + 1;
    installPrompt(nullptr);
    g_god.clear();
}

// Data mapping of the same summaries, by a rule of Bytes ("= 5" gives
// "five", "= -2147483648" gives "lowest"): a held value is tested and kept
// as the number the log holds, a value out of range maps to "(out of range)"
// and meets no condition, and the words of the fields no rule maps keep what
// they are.
TEST_P(ValueMarks, AMappingKeepsHeldValuesAndValuesOutOfRange)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    CaptureStream* stream = run.capture->Stream(0);
    TupleList tuples;
    for (const Case& c : kCases)
        tuples.AddTuple(Tuple(c.function, c.columns));
    tuples.SetFilterName("(NoType)->marks");
    tuples.SetSourceName(stream->SourceName());
    const std::string capture = stream->CapturePath().string();
    auto rules = std::make_shared<GodNode>();
    rules->make_smp();
    mapping_test::AddRule(*rules, "bytes", "(NoType)->marks", "Bytes", FF_DECIMAL,
                          {{"=", "5", "", "five"}, {"=", "-2147483648", "", "lowest"}});
    // As a summary asked mapped runs: the analysis knows the mapped field
    // (the functions of numbers take none of its values), then the mapping.
    TupleList mapped = tuples;
    mapped.SetMapped(true);
    CaptureAnalyzer analyzer(capture, MappedFieldTest(rules, ""));
    analyzer.SetTuples(mapped);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    std::string error;
    ASSERT_TRUE(MapSummaryResult(capture, mapped, rules.get(), nullptr, nullptr, &error)) << error;
    ASSERT_TRUE(mapped.IsMapped());

    ResultGrid grid(run.scratch.path());
    grid.AddResult(*stream, stream->SourceName(), mapped, MappedFieldTest(rules, ""));
    const std::map<std::string, std::string> bytesMapped = {{"5", "five"}, {"-2147483648", "lowest"}};
    for (size_t i = 0; i < kCases.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(std::string("mapped ") + c.function + " of column " + std::to_string(c.columns[0]) +
                     (c.columns.size() > 1 ? " and " + std::to_string(c.columns[1]) : ""));
        // The cells of Bytes keys mapped; the rest as before.
        const bool keyed = SummaryFunctionIsPerKey(c.function);
        const bool numbersOfBytes = !keyed && c.columns[0] == 1;
        std::multiset<std::string> rows;
        for (const std::string& row : numbersOfBytes ? std::multiset<std::string>() : c.rows) {
            std::vector<std::string> cells;
            std::istringstream in(row);
            for (std::string cell; std::getline(in, cell, '\t');)
                cells.push_back(cell);
            for (size_t k = 0; keyed && k < c.columns.size(); ++k)
                if (c.columns[k] == 1 && bytesMapped.count(cells[k]))
                    cells[k] = bytesMapped.at(cells[k]);
            std::string text;
            for (const std::string& cell : cells)
                text += (text.empty() ? "" : "\t") + cell;
            rows.insert(text);
        }
        grid.SetCurrentTuple(static_cast<int>(i));
        grid.Reload();
        EXPECT_EQ(RowsOf(grid), rows);
        EXPECT_EQ(grid.LeftOutNote(), numbersOfBytes ? "" : c.note);
    }
    installPrompt(nullptr);
    g_god.clear();
}

// Save Fields with Count, as the console runs it (its summary mapped through
// the mapping writer the summaries module installs, with no rule): the file
// holds each value as the log holds it, of one field or of two.
TEST_P(ValueMarks, SaveFieldsWithCountWritesTheValuesTheLogHolds)
{
    MarksRun run;
    ASSERT_NO_FATAL_FAILURE(ApplyMarks(run, GetParam()));
    CaptureStream* stream = run.capture->Stream(0);
    auto rules = std::make_shared<GodNode>();
    rules->make_smp();
    SetSummaryMappingWriter([rules](const std::string& capturePath, const TupleList& tuples, std::stop_token,
                                    WorkerCounters& counters, std::string& error) {
        TupleList mapped = tuples;
        return MapSummaryResult(capturePath, mapped, rules.get(), &counters.current, &counters.total, &error);
    });
    const struct {
        std::vector<std::string> fields;
        size_t rowsOf;   // the case of kCases with the same rows
    } saves[] = {{{"Bytes"}, 0}, {{"Code"}, 1}, {{"Bytes", "Code"}, kCases.size() - 2}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.fields.size() == 1 ? save.fields[0] : "Bytes and Code");
        const TupleList tuples = AnalysableTuples(SaveFieldsTuples(*stream, save.fields));
        ASSERT_TRUE(tuples.IsMapped());
        SummaryRunRequest request;
        request.capturePath = stream->CapturePath().string();
        request.tuples = tuples;
        request.isFieldMapped = MappedFieldTest(rules, "");
        request.mapResults = GetSummaryMappingWriter();
        ThreadWorker worker(MakeSummaryRunBody(request));
        worker.Start();
        worker.Join();
        ASSERT_EQ(worker.State(), WorkerState::Done) << worker.ErrorText();
        ResultGrid grid(run.scratch.path());
        grid.AddResult(*stream, stream->SourceName(), tuples, MappedFieldTest(rules, ""));
        grid.Reload();
        const std::string out = (run.scratch.path() / "fields.txt").string();
        ASSERT_TRUE(grid.ExportText(out, ResultGrid::kExportResult));
        EXPECT_EQ(RowsOfExport(summary_test::ReadAll(out)), kCases[save.rowsOf].rows);
    }
    SetSummaryMappingWriter({});
    installPrompt(nullptr);
    g_god.clear();
}

INSTANTIATE_TEST_SUITE_P(SplitOnLoopThreadOrAhead, ValueMarks, ::testing::Bool());

// A capture written before the held lists (none beside it): its marks read
// as they always did, whatever a summary is asked.
TEST(ValueMarksOfOlderCaptures, ReadAsBefore)
{
    summary_test::ScratchDir folder;
    const std::string path = folder / "VF7-1.bin";
    summary_test::WriteAll(path, summary_test::CaptureBytes({FF_DECIMAL, FF_HEXADECIMAL},
                                                            {{1, 100, {-1, -1}}, {2, 101, {INT32_MIN, 5}},
                                                             {3, 102, {7, 16}}}));
    ASSERT_FALSE(std::filesystem::exists(value_marks::HeldListPath(path)));
    TupleList tuples;
    tuples.AddTuple(Tuple("SUM", 1));
    tuples.AddTuple(Tuple("MAX", 2));
    CaptureAnalyzer analyzer(path);
    analyzer.SetTuples(tuples);
    analyzer.Run();
    ASSERT_TRUE(analyzer.WriteTupleResults()) << analyzer.GetWriteError();
    // The decimal -1 summed as -1, the decimal mark left out as out of
    // range, the hexadecimal -1 as out of range or not found.
    EXPECT_EQ(analyzer.GetFunction(0)->GetValueCount() - analyzer.GetFunction(0)->GetLeftOutCount(), 2);
    EXPECT_EQ(SummaryLeftOutNote(analyzer, tuples),
              "SUM(Bytes) left out 1 value out of range. MAX(Code) left out 1 value out of range or not found.");
}

// A date or time not found is the word -1 a capture keeps for it: the one
// reading of stored words says so, the word 0 (the first second of 1970,
// midnight) is a value, and a found date of word -1 is held as itself.
TEST(ValueMarksOfDates, NotFoundIsTheWordACaptureKeeps)
{
    using value_marks::Meaning;
    using value_marks::MeaningOf;
    for (const int32_t type : {FF_DATE_MDY, FF_DATE_DMONY, FF_TIMESTAMP, FF_DATETIME_COMPACT, FF_TIME_HMS}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(MeaningOf(type, -1, value_marks::kMark, true), Meaning::kNotFound);
        EXPECT_EQ(MeaningOf(type, -1, value_marks::kMark, false), Meaning::kNotFound);
        EXPECT_EQ(MeaningOf(type, 0, value_marks::kMark, true), Meaning::kValue);
        EXPECT_EQ(MeaningOf(type, -1, value_marks::kHeldValue, true), Meaning::kValue);
    }
    EXPECT_EQ(MeaningOf(FF_IPV4, 0, value_marks::kMark, true), Meaning::kNotFound);

    value_marks::StoredValue stored;
    stored.word = 0;
    stored.known = true;
    FieldValue out;
    std::string buffer;
    EXPECT_TRUE(value_marks::FoundValueOf(FF_TIME_HMS, stored, out, buffer));   // midnight
    EXPECT_EQ(out.value, 0);
    stored.word = -1;
    EXPECT_FALSE(value_marks::FoundValueOf(FF_DATE_MDY, stored, out, buffer));

    FieldValue found;
    found.format = FF_TIMESTAMP;
    found.text = "-1";
    found.length = 2;
    found.value = -1;
    EXPECT_EQ(value_marks::KindOfFound(found, -1), value_marks::kHeldValue);
}
