// The field-result list over a capture file made by a CaptureSet: the texts
// of each value format, scrolling through a thousand rows, the data-mapping
// rules, and the source names the mapping compares.
#include "common/config/GodGlobals.h"
#include "common/logformat/LogFormat.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/FieldResultModel.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/FieldValuesFile.h"
#include "console/results/ResultGrid.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "tests/support/ScratchResultFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class Scratch : public tess_test::ScratchResultFolder {
public:
    Scratch() : ScratchResultFolder("fieldlist") {}
};

struct Fields {
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> defs;
    void Add(const char* name, int fmt)
    {
        defs.push_back(std::make_unique<FieldDef>());
        std::snprintf(defs.back()->Name, sizeof defs.back()->Name, "%s", name);
        defs.back()->Format = fmt;
        if (defs.size() > 1)
            defs[defs.size() - 2]->next = defs.back().get();
        format.head = defs.front().get();
    }
};

class FieldResultList : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_god.clear();
        std::snprintf(fields.format.Name, sizeof fields.format.Name, "(NoType)->fw");
        fields.Add("Host", FF_VARIABLE_STRING);
        fields.Add("Count", FF_DECIMAL);
        fields.Add("Source", FF_IPV4);
        fields.Add("Clock", FF_TIME_HMS);
        fields.Add("Tag", FF_FIXED_STRING);
        fields.Add("Flags", FF_HEXADECIMAL);
        set.SetResultFolder(scratch.path());
        set.Start("Filter Result - 0");
        stream = set.AddStream(&fields.format, false);
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override { g_god.clear(); }

    void AddLine(int32_t number, const std::string& host, int32_t count, uint32_t source, int32_t clock)
    {
        auto line = std::make_unique<ParsedLine>();
        line->event.eventTime = 1700000000 + number;
        line->count = 6;
        hosts.push_back(host);
        // An address of 0 stands for one the line does not hold: no text, as the split leaves it.
        const char* texts[6] = {hosts.back().c_str(), "42", source == 0 ? "" : "10.0.0.1", "01:00:00", "x", "ff"};
        const int32_t values[6] = {0, count, static_cast<int32_t>(source), clock, 0, 255};
        for (int i = 0; i < 6; ++i) {
            FieldValue& v = line->values[i];
            std::snprintf(v.Name, sizeof v.Name, "%s", fields.defs[static_cast<size_t>(i)]->Name);
            v.format = fields.defs[static_cast<size_t>(i)]->Format;
            v.text = texts[i];
            v.length = static_cast<int32_t>(std::strlen(texts[i]));
            v.value = values[i];
        }
        stream->AddEvent(line.get(), 6);
        stream->WriteRecord(number, line.get(), 6);
    }

    // Columns as the views insert them, then the file opened.
    void Open(FieldResultListCtrl& list)
    {
        set.CloseFiles();
        list.ClearColumns();
        list.DeleteAllColumns();
        list.InsertColumn(0, "Line #", 68, Qt::AlignRight);
        list.SetSourcePath("[FLE] /var/log/fw.log");
        list.SetResultName(fields.format.Name);
        int column = 1;
        for (const auto& f : fields.defs) {
            list.InsertColumn(column++, f->Name, 100);
            list.AddColumn({f->num_id, f->Format, f->Name});
        }
        list.OpenResult(stream->CapturePath().string());
        list.SetItemCount(list.GetRowCount());
    }

    std::vector<std::string> Row(FieldResultListCtrl& list, int row)
    {
        std::vector<std::string> cells;
        for (int c = 0; c < list.model()->columnCount(); ++c)
            cells.push_back(list.model()->index(row, c).data().toString().toStdString());
        return cells;
    }

    Scratch scratch;
    Fields fields;
    CaptureSet set;
    CaptureStream* stream = nullptr;
    std::deque<std::string> hosts;
};

TEST_F(FieldResultList, EachFormatHasItsText)
{
    AddLine(7, "web01", 42, 0x0A000001u, 3600);
    AddLine(9, "db-02", -3, 0, 86399);
    FieldResultListCtrl list;
    Open(list);
    ASSERT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), "Line #");
    EXPECT_EQ(list.model()->headerData(3, Qt::Horizontal).toString(), "Source");
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"7", "web01", " 42", "10.0.0.1", "01:00:00", "-", " ff"}));
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"9", "db-02", " -3", " ", "23:59:59", "-", " ff"}));
}

TEST_F(FieldResultList, AThousandRowsScroll)
{
    for (int i = 1; i <= 1000; ++i)
        AddLine(i * 2, "h" + std::to_string(i % 7), i, 0x0A000000u + static_cast<uint32_t>(i), i);
    FieldResultListCtrl list;
    list.resize(400, 300);
    Open(list);
    ASSERT_EQ(list.GetRowCount(), 1000);
    EXPECT_FALSE(list.Cache().IsCached(500));
    ListCtrlShowRow(&list, 500);
    EXPECT_TRUE(list.Cache().IsCached(500));
    EXPECT_EQ(list.SelectedRow(), 500);
    EXPECT_EQ(Row(list, 500)[0], "1002");
    EXPECT_EQ(Row(list, 500)[2], " 501");
    EXPECT_EQ(Row(list, 999)[3], "10.0.3.232");
    ListCtrlShowRow(&list, 5000);   // clamped to the last row
    EXPECT_EQ(list.SelectedRow(), 999);
}

// A click on a row of a large result and keys typed into the list, and into its pinned "Line #"
// column: nothing is searched (the item views' type-ahead read every row after the current one on
// the window's thread), so no far row is read and the current row stays.
TEST_F(FieldResultList, TypingIntoALargeListReadsNoFarRow)
{
    const int rows = 3000;
    for (int i = 1; i <= rows; ++i)
        AddLine(i, i == rows ? "zeta" : "h" + std::to_string(i % 7), i, 0x0A000000u + static_cast<uint32_t>(i), i);
    FieldResultListCtrl list;
    list.resize(600, 300);
    Open(list);
    list.show();
    QApplication::processEvents();
    ASSERT_EQ(list.GetRowCount(), rows);
    const QModelIndex host = list.model()->index(1, 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(host).center());
    ASSERT_EQ(list.SelectedRow(), 1);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&list),
                                    static_cast<QAbstractItemView*>(list.PinnedLineNumbers())}) {
        for (const char* typed : {"z", "zeta", "3000"}) {
            SCOPED_TRACE(typed);
            QTest::keyClicks(view, QString::fromLatin1(typed));
            QApplication::processEvents();
            EXPECT_EQ(list.SelectedRow(), 1);
            for (int row : {1500, rows - 1})
                EXPECT_FALSE(list.Cache().IsCached(row)) << row;
            QTest::qWait(QApplication::keyboardInputInterval() + 50);  // the next keys start a new search
        }
    }
}

TEST_F(FieldResultList, MappingRulesReplaceMatchingValues)
{
    AddLine(1, "web01", 5, 1, 1);
    AddLine(2, "db-02", 50, 1, 1);
    auto rule = [](GodNode& r, const char* field, int type, int status, const char* header, const char* source) {
        r["filter"].set_str("(NoType)->fw");
        r["field"].set_str(field);
        r["source"].set_str(source);
        r["header"].set_str(header);
        r["type"].set_int(type);
        r["status"].set_int(status);
    };
    auto cond = [](GodNode& r, const char* op, const char* v1, const char* v2, const char* level) {
        GodNode& c = r["conds"].push_back();
        c["op"].set_str(op);
        c["val1"].set_str(v1);
        c["val2"].set_str(v2);
        c["level 0"].set_str(level);
    };
    GodNode& rules = g_god["process"]["Rule_List"];
    rule(rules["a host"], "Host", 0, 1, "ANY", "");
    cond(rules["a host"], "=", "web01", "", "Web server");
    cond(rules["a host"], "CONTAINS", "web", "", "never shown");   // the first condition that holds wins
    rule(rules["b count"], "Count", 1, 1, "LOG", "");
    cond(rules["b count"], "BETWEEN", "10", "100", "many");
    rule(rules["c off"], "Host", 0, 0, "ANY", "");
    cond(rules["c off"], "=", "db-02", "", "switched off");
    rule(rules["d other log"], "Host", 0, 1, "FILE", "/var/log/other.log");
    cond(rules["d other log"], "=", "db-02", "", "other log");
    rule(rules["e this log"], "Host", 0, 1, "FILE", "/var/log/fw.log");
    cond(rules["e this log"], "STARTS WITH", "db", "", "database");

    FieldResultListCtrl list;
    Open(list);
    EXPECT_EQ(Row(list, 0)[1], "Web server");
    EXPECT_EQ(Row(list, 0)[2], " 5");
    EXPECT_EQ(Row(list, 1)[1], "database");
    // "LOG" compares "[LOG] " and an empty name with the run's source: no match.
    EXPECT_EQ(Row(list, 1)[2], " 50");
}

// The event time of a line of the fixture (1700000000 + its number) as the summaries write it:
// its format gives a time of day and no date (Clock), so "hh:mm:ss" alone (TZ=UTC in the tests).
std::string EventOf(int32_t number)
{
    const time_t t = 1700000000 + number;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &tm);
    return buffer;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> FileLines(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line ends with CR LF: " << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Save Fields to File from the field-value list, as a person does it: the fields named in
// `fields` clicked and added one by one (all of them by "Add All >>>" when empty), the options
// in `options` ticked by clicks, Save clicked and `path` chosen. Whether the dialog closed.
bool SaveFieldsByClicks(CaptureSet& set, FieldResultListCtrl& list, const std::vector<QString>& fields, int options,
                        const std::filesystem::path& path)
{
    CSaveFieldsDlg dlg(set, list.Cache());
    dlg.show();
    QApplication::processEvents();
    if (fields.empty()) {
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("button1289")), Qt::LeftButton);   // Add All
    } else {
        QTreeWidget* offered = dlg.FieldList();
        for (const QString& field : fields) {
            QTreeWidgetItem* row = nullptr;
            for (int r = 0; r < offered->topLevelItemCount(); ++r)
                if (offered->topLevelItem(r)->text(0) == field)
                    row = offered->topLevelItem(r);
            EXPECT_NE(row, nullptr) << field.toStdString();
            if (row == nullptr)
                return false;
            offered->scrollToItem(row);
            QTest::mouseClick(offered->viewport(), Qt::LeftButton, {}, offered->visualItemRect(row).center());
            QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("button1288")), Qt::LeftButton);
        }
    }
    for (int bit = 1; bit <= 16; bit <<= 1)
        if (options & bit) {
            QCheckBox* box = dlg.Option(bit);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
            EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        }
    const FileDialogHook before = InstallFileDialogHook(
        [&](const FileDialogRequest&) { return std::optional<QString>(QString::fromStdString(path.string())); });
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    InstallFileDialogHook(before);
    return dlg.result() == QDialog::Accepted;
}

// Save > Add All with "Line #" ticked: the file is the list, row for row in its order and cell for
// cell as it shows them: "Line #" the number of the log's line (not a count of the rows), a value
// the line does not hold as the list shows it (blank), a text the list shows cut written whole, a
// tab inside a value written as a collected line holds it, and the event of each line. Then one
// field with its count, share and first and last events: one line per value, where it first shows.
TEST_F(FieldResultList, SaveFieldsWritesTheListAsItShowsIt)
{
    const std::string longHost = "h" + std::string(260, 'o') + "st";
    AddLine(7, "web01", 42, 0x0A000001u, 3600);
    AddLine(9, "db-02", -3, 0, 86399);
    AddLine(12, longHost, 5, 0x0A000002u, 1);
    AddLine(13, "web01", 42, 0x0A000001u, 7200);
    AddLine(20, "tab\there", 6, 0x0A000003u, 2);
    FieldResultListCtrl list;
    list.resize(600, 300);
    Open(list);
    ASSERT_EQ(list.model()->rowCount(), 5);
    ASSERT_LT(Row(list, 2)[1].size(), longHost.size()) << "the list shows the long host cut";

    const std::filesystem::path all = scratch.path() / "all.log";
    ASSERT_TRUE(SaveFieldsByClicks(set, list, {}, ResultGrid::kExportLineNumber, all));
    std::vector<std::string> expected;
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        const std::vector<std::string> shown = Row(list, r);
        // Line #, [Filter Event], Host, Count, Source, Flags (the clock and the fixed string are
        // not offered).
        std::string host = r == 2 ? longHost : r == 4 ? std::string("tab#011here") : shown[1];
        expected.push_back(shown[0] + "\t" + EventOf(std::stoi(shown[0])) + "\t" + host + "\t" + Trimmed(shown[2]) +
                           "\t" + Trimmed(shown[3]) + "\t" + Trimmed(shown[6]));
    }
    EXPECT_EQ(FileLines(all), expected);
    EXPECT_EQ(expected[0], "7\t" + EventOf(7) + "\tweb01\t42\t10.0.0.1\tff");
    EXPECT_EQ(expected[1], "9\t" + EventOf(9) + "\tdb-02\t-3\t\tff");

    const std::filesystem::path hosts = scratch.path() / "hosts.log";
    ASSERT_TRUE(SaveFieldsByClicks(set, list, {QStringLiteral("Host")},
                                   ResultGrid::kExportLineNumber | ResultGrid::kExportResult |
                                       ResultGrid::kExportPercent | ResultGrid::kExportFirst | ResultGrid::kExportLast,
                                   hosts));
    EXPECT_EQ(FileLines(hosts), (std::vector<std::string>{
                                    "7\tweb01\t2\t40.00\t" + EventOf(7) + "\t" + EventOf(13),
                                    "9\tdb-02\t1\t20.00\t" + EventOf(9) + "\t" + EventOf(9),
                                    "12\t" + longHost + "\t1\t20.00\t" + EventOf(12) + "\t" + EventOf(12),
                                    "20\ttab#011here\t1\t20.00\t" + EventOf(20) + "\t" + EventOf(20),
                                }));
    // The list still shows its rows after the save read them all.
    EXPECT_EQ(Row(list, 0)[1], "web01");
    EXPECT_EQ(Row(list, 4)[0], "20");
}

// A value a mapping rule rewrites is saved as the list shows it: its label.
TEST_F(FieldResultList, SaveFieldsWritesMappedValuesAsTheirLabels)
{
    AddLine(3, "web01", 5, 1, 1);
    AddLine(4, "db-02", 50, 1, 1);
    GodNode& rule = g_god["process"]["Rule_List"]["a count"];
    rule["filter"].set_str("(NoType)->fw");
    rule["field"].set_str("Count");
    rule["source"].set_str("");
    rule["header"].set_str("ANY");
    rule["type"].set_int(FF_DECIMAL);
    rule["status"].set_int(1);
    GodNode& cond = rule["conds"].push_back();
    cond["op"].set_str("BETWEEN");
    cond["val1"].set_str("10");
    cond["val2"].set_str("100");
    cond["level 0"].set_str("many");
    FieldResultListCtrl list;
    Open(list);
    ASSERT_EQ(Row(list, 1)[2], "many");
    const std::filesystem::path out = scratch.path() / "counts.log";
    FieldValuesChoice choice;
    choice.columns = FieldValuesColumns(list.Cache(), {"Count"});
    choice.options = ResultGrid::kExportLineNumber;
    std::string error;
    ASSERT_TRUE(WriteFieldValuesFile(list.Cache(), choice, out, &error)) << error;
    EXPECT_EQ(FileLines(out), (std::vector<std::string>{"3\t5", "4\tmany"}));
}

TEST(NormalizeSourceNameTest, ByHeader)
{
    EXPECT_EQ(NormalizeSourceName("COLLECT", "live", "/opt/t"), "");
    EXPECT_EQ(NormalizeSourceName("ANY", "x", "/opt/t"), "");
    EXPECT_EQ(NormalizeSourceName("LOG", "fw logs", "/opt/t"), "fw logs");
    EXPECT_EQ(NormalizeSourceName("FILE", "/var/log/a.log", "/opt/t"), "/var/log/a.log");
}

TEST(FieldResultCacheTest, ValueTexts)
{
    EXPECT_EQ(FieldResultCache::FormatValue(-1, 1), " ");
    EXPECT_EQ(FieldResultCache::FormatValue(-1, 3), "255.255.255.255");
    EXPECT_EQ(FieldResultCache::FormatValue(3600, 8), "01:00:00");
    EXPECT_EQ(FieldResultCache::FormatValue(7, 20), "-");
    EXPECT_EQ(FieldResultCache::FormatValue(7, 18), "");
    EXPECT_EQ(FieldResultCache::FormatValue(86400 * 365, 4), "1971/01/01");   // TZ=UTC in the tests
}

} // namespace
