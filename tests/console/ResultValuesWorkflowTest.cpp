// From a fresh installation, by the analyst's clicks: a log whose lines hold an mm/dd/yyyy date
// (before 1970, in range, past 2038, 2106 and 2150), a byte count (past 32 bits on both sides and
// in range), a host and an address. Every view and rule over a result reads each value of a line
// from that line, and answers as awk over the same file:
//   - Select over the result's field values with a value file of dates or counts, each entry in
//     the field's own notation (an entry in another notation is refused with its line);
//   - the field-value list after those Selects, each value as the log holds it;
//   - data-mapping rules on the date and on the count, saved on the rule page, then the format
//     applied again: each row labelled as awk labels its line;
//   - a query's Data Mapping tab, row by row the matched lines, every cell from its own line;
//   - Save Fields to File from a Data Mapping tab: the file is what the tab shows, row by row.
//
// The places of the code that compare or show a value a run captured, and where each is tried:
//   ValueList::Load / Match (value files of queries and of the Select dialog)
//       -> ValueListTest, ComparisonEnginesTest (the table), the Select walk below
//   FilterConditions::UndecidedPastWord + ApplyFilterEngine::RunSelectMapping (a Select reads a
//       date past 2038 from its line)                      -> the Select walk below
//   FieldResultCache::ApplyMappingRules (mapping rules of a result's field values)
//       -> ComparisonEnginesTest (the table), the mapping walk below
//   FieldResultCache::FormatRows (the field-value list's texts, after a Select too)
//       -> ValueFormsWorkflowTest, the Select and mapping walks below
//   QueryRunner / QueryRunWriter records (the line each row names) -> QueryRunnerTest, the
//       query walk below
//   WriteFieldValuesFile (every save of field values: Save Fields to File, which
//       ShowSaveFieldsDlg opens over the Data Mapping view of a result tab,
//       LogResultTabs::OnSaveMatchedLines, and of a query, CQueryView::OnSaveMatchedLines)
//       -> FieldResultListCtrlTest, CSummaryTest, the save walk and the query walk below
// (The summaries' mapping job, DataMappingJob, maps tuples of a summary, which keep no line to
// read a value again from: a value past its word is mapped to "(out of range)" there.)

#include "tests/console/EntryMakers.h"

#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/values/ValueList.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/results/ui/CSaveFieldsDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>

using namespace fresh_install;

namespace {

const char* const kDays[] = {"04/06/2024", "06/05/2040", "12/10/2150", "11/15/2051", "10/26/2106",
                             "05/11/2107", "08/06/2150", "07/04/2039", "03/15/2031", "02/29/2036",
                             "07/20/1969", "12/31/1969", "06/30/2300", "06/30/2024"};
// (12 characters are the longest Decimal Value the split finds.)
const char* const kSizes[] = {"2147483648", "5000000000", "999999999999", "12", "-5000000000",
                              "0", "123456789012", "2147483647", "-2147483648"};
const char* const kHosts[] = {"fw1", "gw2", "db3"};
constexpr int kLines = 63;

// "Dec 13 10:00:07 gate svc[407]: done day=04/06/2024 size=2147483648 host=fw1 src=10.0.0.7"
std::string LogLine(int i)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "Dec 13 10:%02d:%02d", i / 60, i % 60);
    return std::string(stamp) + " gate svc[" + std::to_string(400 + i) + "]: done day=" + kDays[i % std::size(kDays)] +
           " size=" + kSizes[i % std::size(kSizes)] + " host=" + kHosts[i % std::size(kHosts)] + " src=10.0." +
           std::to_string(i / 50) + "." + std::to_string(i % 50 + 1);
}

// awk over the log: "LINE <n> <day> <size> <host> <src> <day label> <size label>" for each line,
// the labels of the mapping rules below (day > 01/01/2100 FUTURE, else > 01/01/2030 NEAR, else
// < 01/01/1971 OLD, which 1969 dates hold whether the split reads them as the times they are
// or as 1970's first day; size > 2147483647 BIG, else < -2147483648 NEG; else the value itself), and,
// when `key` is given, "COUNT <n>": the lines whose `key` is one of the values in `list` (dates
// compared as yyyymmdd, counts as numbers).
const char* const kAwk = R"AWK(
function val(key) { if (!match($0, " " key "=[^ ]+")) return "-"; return substr($0, RSTART + length(key) + 2, RLENGTH - length(key) - 2) }
function ymd(t) { return (substr(t, 7, 4) substr(t, 1, 2) substr(t, 4, 2)) + 0 }
function norm(k, v) { return k == "day" ? ymd(v) : v + 0 }
BEGIN { n = split(list, w, " "); for (i = 1; i <= n; i++) want[norm(key, w[i])] = 1 }
{
    d = val("day"); s = val("size"); h = val("host"); a = val("src")
    dl = d; y = ymd(d)
    if (y > 21000101) dl = "FUTURE"; else if (y > 20300101) dl = "NEAR"; else if (y < 19710101) dl = "OLD"
    sl = s
    if (s + 0 > 2147483647) sl = "BIG"; else if (s + 0 < -2147483648) sl = "NEG"
    printf "LINE %d %s %s %s %s %s %s\n", NR, d, s, h, a, dl, sl
    if (key != "" && (norm(key, val(key)) in want)) count++
}
END { printf "COUNT %d\n", count }
)AWK";

struct AwkLine {
    int number = 0;
    std::string day, size, host, src, dayLabel, sizeLabel;
};

// The lines awk reads and, with `key`, its count of the lines whose value is in `list`.
std::vector<AwkLine> RunAwk(const std::string& log, const std::string& key, const std::string& list, int& count,
                            std::string& error)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QStringLiteral("-v"), QString::fromStdString("key=" + key), QStringLiteral("-v"),
                                      QString::fromStdString("list=" + list), QString::fromLatin1(kAwk),
                                      QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return {};
    }
    std::vector<AwkLine> lines;
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string what;
        words >> what;
        if (what == "COUNT") {
            words >> count;
            continue;
        }
        AwkLine l;
        words >> l.number >> l.day >> l.size >> l.host >> l.src >> l.dayLabel >> l.sizeLabel;
        lines.push_back(l);
    }
    return lines;
}

// The column of `view` whose header starts with `title`, -1 when none.
int ColumnTitled(const QAbstractItemView* view, const QString& title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString().startsWith(title))
            return c;
    return -1;
}

std::string Cell(const QAbstractItemView* view, int row, int column)
{
    return view->model()->index(row, column).data().toString().trimmed().toStdString();
}

class ResultValuesWorkflow : public EntryMakers {
protected:
    void SetUp() override
    {
        EntryMakers::SetUp();
        m_log = m_root + "/values.log";
        std::ofstream out(m_log, std::ios::binary);
        for (int i = 0; i < kLines; ++i)
            out << LogLine(i) << "\n";
    }

    // The log format "vals" made on the Define page from the log's first line: day (mm dd yyyy),
    // size (Decimal Value), host (Variable String) and src (IP V4 Address).
    void DefineTheFormat(CLogView** view)
    {
        ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(view, m_log, 0, kLines));
        ASSERT_EQ(std::string((*view)->Editor().PickedLine()), LogLine(0));
        const auto addField = [&](const std::string& text, const QString& name, const QString& format,
                                  const QString& subFormat) {
            const std::string line((*view)->Editor().PickedLine());
            const size_t at = line.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            DragOverPicked((*view)->Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
            bool shown = false;
            Then<CFieldDlg>([&](CFieldDlg& d) {
                shown = true;
                Type(d.NameBox(), name);
                if (subFormat.isEmpty()) {
                    if (!format.isEmpty())
                        Choose(d.FormatBox(), format);
                } else {
                    d.FormatBox()->setFocus();
                    QTest::keyClick(d.FormatBox(), Qt::Key_Home);
                    ASSERT_EQ(d.FormatBox()->currentText(), format);
                    QComboBox* sub = d.SubFormatBox();
                    QTest::keyClick(sub, Qt::Key_Home);
                    for (int i = 0; i < sub->count() && sub->currentText() != subFormat; ++i)
                        QTest::keyClick(sub, Qt::Key_Down);
                    ASSERT_EQ(sub->currentText(), subFormat);
                }
                Press(d, QStringLiteral("OK"));
            });
            Click((*view)->Button(CLogView::IDC_ADD_FIELD));
            EXPECT_TRUE(shown);
            m_script.clear();
        };
        addField("04/06/2024", QStringLiteral("day"), QStringLiteral("Date/Time"), QStringLiteral("mm dd yyyy"));
        addField("2147483648", QStringLiteral("size"), QStringLiteral("Decimal Value"), {});
        addField("fw1", QStringLiteral("host"), {}, {});
        addField("10.0.0.1", QStringLiteral("src"), QStringLiteral("IP V4 Address"), {});
        ASSERT_EQ((*view)->Editor().FieldCount(), 4) << Texts();
        ASSERT_EQ((*view)->FieldModel()->Rows()[2].format, "Variable String");
        ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(**view, QStringLiteral("vals")));
    }

    // The result tab `tab` clicked and its Data Mapping button down: its field-value list.
    FieldResultListCtrl* FieldValuesOf(CLogView& view, int tab)
    {
        QTabBar* tabs = view.TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        Settle();
        if (!view.Button(CLogView::IDC_DATA_MAPPING)->isChecked())
            Click(view.Button(CLogView::IDC_DATA_MAPPING));
        FieldResultListCtrl* fields = LogResultTabs::Of(view).FieldResults();
        EXPECT_TRUE(fields != nullptr && fields->isVisible());
        return fields;
    }

    // Select on the toolbar with the statement "<field> = [file]" of the value file `file`, run to
    // its end; the dialog's OK given. Returns whether a new tab was added.
    bool SelectWithValueFile(CLogView& view, const std::string& field, const std::string& file)
    {
        const int tabsBefore = view.TabCount();
        Then<CFilterConditionsDlg>([&](CFilterConditionsDlg& d) {
            Press(d, QStringLiteral("Reset All"));
            QTableWidget* list = d.FieldList();
            const auto named = list->findItems(QString::fromStdString(field), Qt::MatchExactly);
            ASSERT_EQ(named.size(), 1);
            list->scrollToItem(named[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(named[0]).center());
            Press(d, QStringLiteral("Set Statement"));
            Press(d, QStringLiteral("OK"));
        });
        Then<CStatementDlg>([&](CStatementDlg& d) {
            Choose(d.Operators(), QStringLiteral("="));
            Type(d.FileEdit(), QString::fromStdString(file));
            Press(d, QStringLiteral("Add"));
        });
        ThenTheRunToItsEnd();
        Toolbar(QStringLiteral("Select"));
        m_script.clear();
        return view.TabCount() == tabsBefore + 1;
    }

    // Expects every row of `fields` to show its line's values as the log holds them (or the
    // labels awk gives, with `labelled`).
    void ExpectRowsFromTheirLines(FieldResultListCtrl* fields, const std::vector<AwkLine>& awk, bool labelled,
                                  const std::string& what)
    {
        const int day = ColumnTitled(fields, QStringLiteral("day"));
        const int size = ColumnTitled(fields, QStringLiteral("size"));
        const int host = ColumnTitled(fields, QStringLiteral("host"));
        const int src = ColumnTitled(fields, QStringLiteral("src"));
        ASSERT_TRUE(day > 0 && size > 0 && host > 0 && src > 0) << what;
        for (int r = 0; r < fields->model()->rowCount(); ++r) {
            fields->scrollTo(fields->model()->index(r, 0));
            const int line = std::atoi(Cell(fields, r, 0).c_str());
            ASSERT_TRUE(line >= 1 && line <= static_cast<int>(awk.size())) << what << ", row " << r;
            const AwkLine& a = awk[static_cast<size_t>(line - 1)];
            EXPECT_EQ(Cell(fields, r, day), labelled ? a.dayLabel : a.day) << what << ", line " << line;
            EXPECT_EQ(Cell(fields, r, size), labelled ? a.sizeLabel : a.size) << what << ", line " << line;
            EXPECT_EQ(Cell(fields, r, host), a.host) << what << ", line " << line;
            EXPECT_EQ(Cell(fields, r, src), a.src) << what << ", line " << line;
        }
    }

    // Save on the toolbar over the field values shown: Save Fields to File, the fields named
    // clicked and added one by one (all by "Add All >>>" when none is named), the options ticked
    // by clicks ("Line #" 1, "Count" 2, "Percent" 4, "First Event" 8, "Last Event" 16), Save,
    // the file `path` chosen; the file offered as a reference log is declined. The file's lines.
    std::vector<std::string> SaveFieldValues(const std::string& path, int options,
                                             const std::vector<QString>& named = {})
    {
        bool shown = false;
        Then<CSaveFieldsDlg>([&](CSaveFieldsDlg& d) {
            shown = true;
            if (named.empty())
                Press(d, QStringLiteral("Add All >>>"));
            QTreeWidget* offered = d.FieldList();
            for (const QString& field : named) {
                const auto rows = offered->findItems(field, Qt::MatchExactly, 0);
                ASSERT_EQ(rows.size(), 1) << field.toStdString();
                offered->scrollToItem(rows[0]);
                QTest::mouseClick(offered->viewport(), Qt::LeftButton, {}, offered->visualItemRect(rows[0]).center());
                Press(d, QStringLiteral("Add >>"));
            }
            for (int bit = 1; bit <= 16; bit <<= 1)
                if (options & bit) {
                    QCheckBox* box = d.Option(bit);
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
                    ASSERT_TRUE(box->isChecked()) << box->text().toStdString();
                }
            m_nextFile = path;
            Press(d, QStringLiteral("Save"));
        });
        Then<QDialog>([](QDialog& offer) { Press(offer, QStringLiteral("Cancel")); });
        ToolbarCommand(32851);   // Save matched results: over field values, Save Fields to File
        m_script.clear();
        EXPECT_TRUE(shown) << Texts();
        std::vector<std::string> lines;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    std::string m_log;
};

// Filter result -> Data Mapping -> Select -> a field -> a value file -> Add -> OK: the lines awk
// keeps, for dates past 2038, 2106 and 2150, before 1970 and in range, and counts past 32 bits;
// an entry in another notation is refused with its line. The field-value list the Selects ran
// over shows each value as the log holds it afterwards.
TEST_F(ResultValuesWorkflow, ValueFilesOfDatesAndCountsSelectTheLinesAwkSelects)
{
    int unused = 0;
    std::string awkError;
    const std::vector<AwkLine> lines = RunAwk(m_log, "", "", unused, awkError);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines)) << awkError;
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineTheFormat(&view));
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    const int resultTab = view->TabBar()->currentIndex();
    FieldResultListCtrl* fields = FieldValuesOf(*view, resultTab);
    ASSERT_EQ(fields->model()->rowCount(), kLines);

    // (field, the value file's entries, each in the field's notation)
    struct Case {
        std::string field;
        std::vector<std::string> entries;
    } cases[] = {
        {"day", {"06/05/2040", "12/10/2150", "11/15/2051"}},   // past 2038
        {"day", {"04/06/2024"}},                                 // in range
        {"day", {"07/20/1969", "12/31/1969"}},                   // before 1970
        {"day", {"10/26/2106", "06/30/2300", "03/15/2031"}},   // past 2106, and in range
        {"size", {"2147483648", "123456789012", "12"}},           // past 32 bits, and in range
        {"size", {"-5000000000", "-2147483648", "0"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& e : c.entries)
            list += (list.empty() ? "" : " ") + e;
        SCOPED_TRACE(c.field + " = [" + list + "]");
        int expected = -1;
        RunAwk(m_log, c.field, list, expected, awkError);
        ASSERT_GT(expected, 0) << awkError;
        const std::string file = m_root + "/entries" + std::to_string(++k) + ".txt";
        {
            std::ofstream out(file, std::ios::binary);
            for (const std::string& e : c.entries)
                out << e << "\n";
        }
        ASSERT_NO_FATAL_FAILURE(FieldValuesOf(*view, resultTab));
        m_prompt.texts.clear();
        ASSERT_TRUE(SelectWithValueFile(*view, c.field, file)) << Texts();
        EXPECT_TRUE(m_prompt.texts.empty()) << Texts();
        FieldResultListCtrl* kept = LogResultTabs::Of(*view).FieldResults();
        ASSERT_TRUE(kept->isVisible());
        EXPECT_EQ(kept->model()->rowCount(), expected) << Texts();
        ExpectRowsFromTheirLines(kept, lines, false, "the Select's tab");
    }

    // A file of dates written yyyy/mm/dd for the mm/dd/yyyy field: refused, with its line and words.
    const std::string other = m_root + "/other.txt";
    std::ofstream(other, std::ios::binary) << "04/06/2024\n2024/04/06\n";
    ASSERT_NO_FATAL_FAILURE(FieldValuesOf(*view, resultTab));
    m_prompt.texts.clear();
    const bool added = SelectWithValueFile(*view, "day", other);
    EXPECT_NE(Texts().find("line 2: \"2024/04/06\""), std::string::npos) << Texts();
    if (added) {
        EXPECT_EQ(LogResultTabs::Of(*view).FieldResults()->model()->rowCount(), 0) << Texts();
    }

    // The list the Selects ran over: each value as its line holds it ("06/30/2300", "5000000000").
    fields = FieldValuesOf(*view, resultTab);
    ASSERT_EQ(fields->model()->rowCount(), kLines);
    ExpectRowsFromTheirLines(fields, lines, false, "the result's field values after the Selects");
}

// Data Mapping -> New -> a rule on the date and one on the count -> Save -> the format applied
// again -> Data Mapping: each line labelled as awk labels it (past 2038, 2106 and 2150, before
// 1970, counts past 32 bits on both sides), every other value shown as the log holds it.
TEST_F(ResultValuesWorkflow, MappingRulesOnDatesAndCountsLabelTheLinesAsAwk)
{
    int unused = 0;
    std::string awkError;
    const std::vector<AwkLine> lines = RunAwk(m_log, "", "", unused, awkError);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines)) << awkError;
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineTheFormat(&view));

    struct Condition {
        QString op, operand, label;
    };
    const auto newRule = [&](const QString& name, const QString& field, const std::vector<Condition>& conditions) {
        auto* rules = qobject_cast<CRules*>(Select(kMapping));
        ASSERT_NE(rules, nullptr);
        Toolbar(QStringLiteral("New"));
        QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
        CRulesDefine* page = rules->Define();
        ASSERT_NE(page, nullptr);
        page->runConditionDialog = [this](CDataMapConditionDlg& d) { return Drive(d) == QDialog::Accepted; };
        Choose(page->FromCombo(), QStringLiteral("ANY"));
        Choose(page->FilterCombo(), QStringLiteral("(NoType)->vals"));
        Choose(page->FieldCombo(), field);
        for (const Condition& c : conditions) {
            Then<CDataMapConditionDlg>([&c](CDataMapConditionDlg& d) {
                Choose(d.Operators(), c.op);
                Type(d.Text1(), c.operand);
                Type(d.OutputEdit(), c.label);
                Press(d, QStringLiteral("Add"));
                Press(d, QStringLiteral("OK"));
            });
            Press(*page, QStringLiteral("Add Data Condition"));
            ASSERT_TRUE(m_script.empty()) << Texts();
        }
        page->runConditionDialog = nullptr;
        ASSERT_EQ(page->ConditionList()->rowCount(), static_cast<int>(conditions.size())) << Texts();
        Type(page->NameEdit(), name);
        Toolbar(QStringLiteral("Save"));
        ASSERT_GE(RowOf(rules->List(), name), 0) << Texts();
    };
    ASSERT_NO_FATAL_FAILURE(newRule(QStringLiteral("days"), QStringLiteral("day"),
                                    {{QStringLiteral(">"), QStringLiteral("01/01/2100"), QStringLiteral("FUTURE")},
                                     {QStringLiteral(">"), QStringLiteral("01/01/2030"), QStringLiteral("NEAR")},
                                     {QStringLiteral("<"), QStringLiteral("01/01/1971"), QStringLiteral("OLD")}}));
    ASSERT_NO_FATAL_FAILURE(newRule(QStringLiteral("sizes"), QStringLiteral("size"),
                                    {{QStringLiteral(">"), QStringLiteral("2147483647"), QStringLiteral("BIG")},
                                     {QStringLiteral("<"), QStringLiteral("-2147483648"), QStringLiteral("NEG")}}));

    // The format applied again from its Define page, its field values shown.
    ASSERT_EQ(qobject_cast<CLogView*>(Select(kFilters)), view);
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    FieldResultListCtrl* fields = FieldValuesOf(*view, view->TabBar()->currentIndex());
    ASSERT_EQ(fields->model()->rowCount(), kLines);
    EXPECT_EQ(fields->model()->headerData(ColumnTitled(fields, QStringLiteral("day")), Qt::Horizontal).toString(),
              QStringLiteral("day (mapped)"));
    ExpectRowsFromTheirLines(fields, lines, true, "the mapped field values");
}

std::vector<std::string> TabCells(const std::string& line)
{
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        cells.push_back(line.substr(from, tab - from));
    cells.push_back(line.substr(from));
    return cells;
}

// Filter result -> Data Mapping -> Save -> Add All, "Line #" ticked -> Save: the file is the tab's
// list row for row in its order, "Line #" the log's line, each value as the list shows it (sizes
// past 32 bits with every digit, never "(out of range)"). From the tab of a Select that kept some
// lines: "Line #" the line each value first shows on and "Count" its lines, as awk counts them.
// The file of one field reads back as a value file with every value, past 32 bits too.
TEST_F(ResultValuesWorkflow, SaveFieldsWritesWhatTheDataMappingTabShows)
{
    int unused = 0;
    std::string awkError;
    const std::vector<AwkLine> lines = RunAwk(m_log, "", "", unused, awkError);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines)) << awkError;
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineTheFormat(&view));
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    const int resultTab = view->TabBar()->currentIndex();
    FieldResultListCtrl* fields = FieldValuesOf(*view, resultTab);
    ASSERT_EQ(fields->model()->rowCount(), kLines);

    // ---- Save > Add All, Line # ticked > Save.
    std::vector<std::string> saved = SaveFieldValues(m_root + "/all.log", 1);
    const int size = ColumnTitled(fields, QStringLiteral("size"));
    const int host = ColumnTitled(fields, QStringLiteral("host"));
    const int src = ColumnTitled(fields, QStringLiteral("src"));
    ASSERT_TRUE(size > 0 && host > 0 && src > 0);
    ASSERT_EQ(saved.size(), static_cast<size_t>(kLines)) << Texts();
    for (int r = 0; r < kLines; ++r) {
        fields->scrollTo(fields->model()->index(r, 0));
        const std::vector<std::string> cells = TabCells(saved[static_cast<size_t>(r)]);
        // Line #, [Filter Event], size, host, src (the date field is not offered).
        ASSERT_EQ(cells.size(), 5u) << saved[static_cast<size_t>(r)];
        const AwkLine& a = lines[static_cast<size_t>(r)];
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(cells[0], Cell(fields, r, 0));
        EXPECT_EQ(cells[0], std::to_string(a.number));
        // The event is the line's date (the format's date field, without a time of day), written
        // as the summaries write it; a date the capture holds no event for as out of range.
        const int year = std::stoi(a.day.substr(6, 4)), month = std::stoi(a.day.substr(0, 2)),
                  day = std::stoi(a.day.substr(3, 2));
        const bool held = year >= 1970 && (year < 2106 || (year == 2106 && (month < 2 || (month == 2 && day < 7))));
        EXPECT_EQ(cells[1], held ? a.day.substr(6, 4) + "/" + a.day.substr(0, 2) + "/" + a.day.substr(3, 2)
                                 : std::string("(out of range)"));
        EXPECT_EQ(cells[2], Cell(fields, r, size));
        EXPECT_EQ(cells[2], a.size);
        EXPECT_EQ(cells[3], Cell(fields, r, host));
        EXPECT_EQ(cells[4], Cell(fields, r, src));
    }

    // ---- a Select keeping the lines of three sizes past 32 bits, then Save from its tab: each
    // size with the line it first shows on and its count.
    const std::string entries = m_root + "/big.txt";
    std::ofstream(entries, std::ios::binary) << "5000000000\n999999999999\n-5000000000\n";
    ASSERT_TRUE(SelectWithValueFile(*view, "size", entries)) << Texts();
    FieldResultListCtrl* kept = LogResultTabs::Of(*view).FieldResults();
    ASSERT_TRUE(kept->isVisible());
    std::vector<std::string> expected;   // "<first line>\t<size>\t<count>" in the order of the lines
    std::map<std::string, int> counts;
    for (const AwkLine& a : lines)
        if (a.size == "5000000000" || a.size == "999999999999" || a.size == "-5000000000")
            if (counts[a.size]++ == 0)
                expected.push_back(std::to_string(a.number) + "\t" + a.size);
    for (std::string& e : expected)
        e += "\t" + std::to_string(counts[TabCells(e)[1]]);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_GT(counts["5000000000"], 1);
    saved = SaveFieldValues(m_root + "/big.log", 1 | 2, {QStringLiteral("size")});
    EXPECT_EQ(saved, expected);
    // The tab's own rows: the first shows the first line kept.
    EXPECT_EQ(TabCells(saved.front())[0], Cell(kept, 0, 0));

    // ---- the size alone, read back as a value file of the field.
    SaveFieldValues(m_root + "/sizes.log", 0, {QStringLiteral("size")});
    ValueList list;
    list.type = FF_DECIMAL;
    list.mode = VL_EQUAL;
    list.fromFile = true;
    list.text1 = m_root + "/sizes.log";
    std::string message;
    ASSERT_EQ(list.Load(&message), ValueList::LoadStatus::Ok) << message;
    EXPECT_EQ(list.NumberValues(), (std::vector<int64_t>{5000000000, 999999999999, -5000000000}));
}


// A query over the log -> its Data Mapping tab: the rows are the matched lines, in order, and every
// cell of a row comes from that one line. Save there -> Add All, Line # ticked -> Save: the file is
// that list, "Line #" the lines the query matched, each size as the list shows it.
TEST_F(ResultValuesWorkflow, AQuerysDataMappingTabShowsEachMatchedLineWhole)
{
    int unused = 0;
    std::string awkError;
    const std::vector<AwkLine> lines = RunAwk(m_log, "", "", unused, awkError);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines)) << awkError;
    std::vector<int> matched;   // awk's lines whose host is gw2
    for (const AwkLine& l : lines)
        if (l.host == "gw2")
            matched.push_back(l.number);
    ASSERT_FALSE(matched.empty());
    CLogView* filters = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineTheFormat(&filters));

    // The query: WHERE host = gw2, over the log file, saved and run from the list.
    auto* view = qobject_cast<CQueryView*>(Select(kRequester));
    ASSERT_NE(view, nullptr);
    Toolbar(QStringLiteral("New"));
    Type(view->NameEdit(), QStringLiteral("gateways"));
    QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
    Choose(view->SourceTypeCombo(), QStringLiteral("FILE"));
    m_nextFile = m_log;
    Press(*view, QStringLiteral("Browse"));
    QListWidget* formats = view->FilterList();
    const auto vals = formats->findItems(QStringLiteral("vals"), Qt::MatchEndsWith);
    ASSERT_EQ(vals.size(), 1);
    ClickItem(formats, vals.front()->text());
    QListWidget* fieldList = nullptr;
    for (QListWidget* l : view->findChildren<QListWidget*>())
        if (l != formats && l->isVisible() && !l->findItems(QStringLiteral("host"), Qt::MatchContains).isEmpty())
            fieldList = l;
    ASSERT_NE(fieldList, nullptr);
    const QString host = fieldList->findItems(QStringLiteral("host"), Qt::MatchContains).front()->text();
    EXPECT_TRUE(WithOwnModal([&] { ClickItem(fieldList, host); },
                             [](QDialog& d) {
                                 auto* statement = qobject_cast<CStatementDlg*>(&d);
                                 ASSERT_NE(statement, nullptr);
                                 Choose(statement->Operators(), QStringLiteral("="));
                                 Type(statement->Text1(), QStringLiteral("gw2"));
                                 Press(d, QStringLiteral("Add"));
                             }))
        << "the statement dialog did not show";
    ASSERT_EQ(view->StatementList()->rowCount(), 1) << Texts();
    Toolbar(QStringLiteral("Save"));
    if (view->CurrentTab() != 0) {
        QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        Settle();
    }
    const int row = RowOf(view->QueryList(), QStringLiteral("gateways"));
    ASSERT_GE(row, 0) << Texts();
    QTest::mouseClick(view->QueryList()->viewport(), Qt::LeftButton, {},
                      view->QueryList()->visualRect(view->QueryList()->model()->index(row, 0)).center());
    Settle();
    CQueryRunDlg* run = RunQueryToItsEnd(*view);
    ASSERT_NE(run, nullptr);
    const auto* matchedEdit = run->findChild<QLineEdit*>("1526");
    ASSERT_NE(matchedEdit, nullptr);
    EXPECT_EQ(matchedEdit->text().remove(',').toInt(), static_cast<int>(matched.size())) << Texts();
    Click(run->findChild<QPushButton*>("2"));
    Settle();

    // Its Data Mapping tab: row r is the r-th matched line, each cell that line's value.
    QPushButton* mapping = nullptr;
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Data Mapping") && b->isVisible())
            mapping = b;
    ASSERT_NE(mapping, nullptr) << Texts();
    Click(mapping);
    Settle();
    FieldResultListCtrl* fields = view->FieldResults();
    ASSERT_TRUE(fields->isVisible()) << Texts();
    ASSERT_EQ(fields->model()->rowCount(), static_cast<int>(matched.size()));
    for (int r = 0; r < fields->model()->rowCount(); ++r)
        EXPECT_EQ(std::atoi(Cell(fields, r, 0).c_str()), matched[static_cast<size_t>(r)]) << "row " << r;
    ExpectRowsFromTheirLines(fields, lines, false, "the query's Data Mapping tab");

    const std::vector<std::string> saved = SaveFieldValues(m_root + "/gateways.log", 1);
    const int size = ColumnTitled(fields, QStringLiteral("size"));
    ASSERT_GT(size, 0);
    ASSERT_EQ(saved.size(), matched.size()) << Texts();
    for (size_t r = 0; r < saved.size(); ++r) {
        const std::vector<std::string> cells = TabCells(saved[r]);
        ASSERT_EQ(cells.size(), 5u) << saved[r];
        EXPECT_EQ(cells[0], std::to_string(matched[r])) << "row " << r;
        EXPECT_EQ(cells[2], Cell(fields, static_cast<int>(r), size)) << "row " << r;
        EXPECT_EQ(cells[2], lines[static_cast<size_t>(matched[r] - 1)].size) << "row " << r;
    }
}

} // namespace
