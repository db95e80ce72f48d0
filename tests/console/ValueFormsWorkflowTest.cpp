// From a fresh installation, by the analyst's clicks: a log whose lines carry a hexadecimal
// code ("0x80070005", "0x1F", "0xFFFFFFFF", "0x0", ...) and a decimal byte count (values past
// 32 bits, -1, -2147483648 and ordinary ones). A log format is made on the Define page, the
// code picked and declared Hexadecimal Value, the count picked and declared Decimal Value;
// it is applied to the log, its field values read on the result tab, MAX, MIN, SUM, AVERAGE
// and COUNT made of both fields from the result tab's Summary button, and lines selected from
// the result tab by a statement on the count. Every value, number and line count is the one awk
// gives over the same file, and what a function left out is said.
//
// A second walk selects over a result's field values (Select on the Data Mapping view): a log
// whose lines hold a hexadecimal code (some past 32 bits), an mm/dd/yyyy date (some after
// 2038, 2050 and 2106), a byte count (some past 32 bits), an address, and keys without a value ("code=-",
// "bytes=x"). Each operand is typed into the Statement Edit as a person types it (slashes in
// dates, dots in addresses); each statement keeps the lines awk keeps, and the new tab shows
// the values of the lines it kept as the log holds them.

#include "tests/console/FreshInstallFixture.h"

#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/FieldListModel.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/ResultGridCtrl.h"
#include "console/results/ui/ResultGridModel.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QStyle>

using namespace fresh_install;

namespace {

const char* const kCodes[] = {"0x80070005", "0x1F", "0xFFFFFFFF", "0x0",
                              "0xc0000022", "0x7FFFFFFF", "0x80000000", "0x10"};
const char* const kCounts[] = {"3000000000", "-5000000000", "-1", "-2147483648", "0",
                               "512", "1500", "2147483647", "-43", "442512114"};
constexpr int kLineCount = 40;

// "Dec 13 10:00:07 gate svc[407]: request done code=0x80070005 bytes=3000000000 user=u7"
std::string LogLine(int i)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "Dec 13 10:%02d:%02d", i / 60, i % 60);
    return std::string(stamp) + " gate svc[" + std::to_string(400 + i) + "]: request done code=" +
           kCodes[i % std::size(kCodes)] + " bytes=" + kCounts[i % std::size(kCounts)] + " user=u" +
           std::to_string(i % 7);
}

// awk over the log. Each line of its answer is "<FUNCTION> <field> <result> <values> <left out>"
// for MIN to AVERAGE (a hexadecimal MIN and MAX written as hexadecimal digits, SUM with every
// digit, AVERAGE with 15 significant ones), "COUNT <field> <key> <count>", or "SELECT bytes
// <operator> <operand> <lines>" for the lines a statement on the count selects; a Decimal Value
// outside -2147483648..2147483647 is counted out of range: left out of MIN to AVERAGE, keyed
// "(out of range)" by COUNT, compared by its sign.
const char* const kAwkProgram = R"AWK(
function hex(s,   i, n) {
    s = tolower(substr(s, 3)); n = 0
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
{
    if (!match($0, /code=0[xX][0-9A-Fa-f]+/)) next
    h = hex(substr($0, RSTART + 5, RLENGTH - 5))
    if (!match($0, /bytes=-?[0-9]+/)) next
    d = substr($0, RSTART + 6, RLENGTH - 6) + 0
    if (d == -1) eqm1++
    if (d > 0) pos++
    if (d < 0) neg++
    if (d == -2147483648) eqmin++
    if (d >= -2147483648) gemin++
    if (d <= 2147483647) lemax++
    if (d < 3000000000) below3g++
    if (d > 4294967295 || d < -4294967295) past4g++
    hn++; hs += h
    if (hn == 1 || h > hmax) hmax = h
    if (hn == 1 || h < hmin) hmin = h
    hc[sprintf("%x", h)]++
    if (d < -2147483648 || d > 2147483647) { out++; dc["(out of range)"]++; next }
    dn++; ds += d
    if (dn == 1 || d > dmax) dmax = d
    if (dn == 1 || d < dmin) dmin = d
    dc[sprintf("%.0f", d)]++
}
END {
    printf "MAX code %x %d 0\nMIN code %x %d 0\n", hmax, hn, hmin, hn
    printf "SUM code %.0f %d 0\nAVERAGE code %.15g %d 0\n", hs, hn, hs / hn, hn
    printf "MAX bytes %.0f %d %d\nMIN bytes %.0f %d %d\n", dmax, dn, out, dmin, dn, out
    printf "SUM bytes %.0f %d %d\nAVERAGE bytes %.15g %d %d\n", ds, dn, out, ds / dn, dn, out
    printf "SELECT bytes = -1 %d\n", eqm1
    printf "SELECT bytes > 0 %d\nSELECT bytes < 0 %d\n", pos, neg
    printf "SELECT bytes = -2147483648 %d\n", eqmin
    printf "SELECT bytes >= -2147483648 %d\nSELECT bytes <= 2147483647 %d\n", gemin, lemax
    printf "SELECT bytes < 3000000000 %d\n", below3g
    printf "SELECT bytes NOT_BETWEEN -4294967295_AND_4294967295 %d\n", past4g
    for (k in hc) printf "COUNT code %s %d\n", k, hc[k]
    for (k in dc) printf "COUNT bytes %s %d\n", k, dc[k]
}
)AWK";

// What awk says of one function over one field.
struct AwkAnswer {
    std::string result;                  // MIN to AVERAGE
    long long values = 0;
    long long leftOut = 0;
    std::map<std::string, long long> counts;   // COUNT: key -> count
};
using AwkAnswers = std::map<std::pair<std::string, std::string>, AwkAnswer>;   // {function, field}

// What awk selects: the lines whose count compares with an operand.
struct AwkSelection {
    std::string op, operand;
    long long lines = 0;
};

AwkAnswers RunAwk(const std::string& log, std::vector<AwkSelection>& selections, std::string& error)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QString::fromLatin1(kAwkProgram), QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return {};
    }
    AwkAnswers answers;
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string function, field;
        words >> function >> field;
        AwkAnswer& a = answers[{function, field}];
        if (function == "SELECT") {
            // "SELECT bytes <operator> <operand> <lines>"
            std::string op, operand;
            long long lines = 0;
            words >> op >> operand >> lines;
            answers.erase({function, field});
            selections.push_back({op, operand, lines});
        } else if (function == "COUNT") {
            // The key may hold a blank ("(out of range)"): the count is the last word.
            const std::string rest = line.substr(function.size() + field.size() + 2);
            const size_t last = rest.rfind(' ');
            a.counts[rest.substr(0, last)] += std::stoll(rest.substr(last + 1));
        } else {
            words >> a.result >> a.values >> a.leftOut;
        }
    }
    return answers;
}

// The text the field-value list shows for a value of the log: the log's own text, a Decimal
// Value past its word too.
std::string ShownCount(const std::string& logged)
{
    return logged;
}

// The column of `view` whose header reads `title`, -1 when none.
int ColumnTitled(const QAbstractItemView* view, const QString& title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// Expects the text of every row of `column` to show whole in the column (no "…").
void ExpectColumnFitsItsTexts(QTableView* view, int column, const std::string& what)
{
    const QFontMetrics metrics(view->font());
    // The room an item view leaves for a cell's text (QCommonStyle: the focus frame's margin
    // and one pixel, on either side).
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QString text = view->model()->index(r, column).data().toString();
        EXPECT_LE(metrics.horizontalAdvance(text) + margins, view->horizontalHeader()->sectionSize(column))
            << what << ": \"" << text.toStdString() << "\" is cut in column " << column;
    }
}

class ValueFormsWorkflow : public FreshInstall {
protected:
    // Select on the toolbar, its statement dialog scripted before, run to its end: one more
    // tab, shown, whose title starts with `title`.
    void SelectToANewTab(CLogView& view, int tabsBefore, const QString& title)
    {
        ThenTheRunToItsEnd();
        Toolbar(QStringLiteral("Select"));
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_EQ(view.TabCount(), tabsBefore + 1) << Texts();
        QTabBar* tabs = view.TabBar();
        EXPECT_TRUE(tabs->tabText(tabs->currentIndex()).startsWith(title)) << tabs->tabText(tabs->currentIndex()).toStdString();
    }

    // The text `text` of the picked line dragged over, Add Field clicked, and the field dialog
    // given the name `name` and the format `format` from its Format list.
    void AddField(CLogView& view, const std::string& text, const QString& name, const QString& format)
    {
        const std::string line(view.Editor().PickedLine());
        const size_t at = line.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        DragOverPicked(view.Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
        bool shown = false;
        Then<CFieldDlg>([&](CFieldDlg& d) {
            shown = true;
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), text);
            Type(d.NameBox(), name);
            Choose(d.FormatBox(), format);
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        EXPECT_TRUE(shown);
        m_script.clear();
    }
};

// ---- Select over a result's field values -------------------------------------------------

// "-" and "x": the key without a value.
const char* const kSelectCodes[] = {"0x80070005", "0x0", "0xFFFFFFFF", "0x100000000", "0x1F", "-"};
const char* const kSelectDays[] = {"12/25/2024", "01/22/2040", "03/15/2024", "-", "07/04/2024", "05/31/2024",
                                   "01/01/2030", "06/30/2051", "02/01/2150"};
const char* const kSelectCounts[] = {"3000000000", "5", "x", "0", "-7", "-5000000000", "512", "-1"};
const char* const kSelectSources[] = {"192.168.1.7", "10.0.0.1", "0.0.0.0", "192.168.0.0", "-"};
constexpr int kSelectLines = 42;

// "Dec 13 10:00:07 gate svc[407]: done code=0x80070005 day=12/25/2024 bytes=3000000000 src=10.0.0.1 user=u1".
std::string SelectLine(int i)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "Dec 13 11:%02d:%02d", i / 60, i % 60);
    return std::string(stamp) + " gate svc[" + std::to_string(500 + i) + "]: done code=" +
           kSelectCodes[i % std::size(kSelectCodes)] + " day=" + kSelectDays[i % std::size(kSelectDays)] +
           " bytes=" + kSelectCounts[i % std::size(kSelectCounts)] + " src=" +
           kSelectSources[i % std::size(kSelectSources)] + " user=u" + std::to_string(i % 5);
}

// The first line holding every key, to pick the fields from.
int FullSelectLine()
{
    for (int i = 0; i < kSelectLines; ++i)
        if (SelectLine(i).find("code=0x8") != std::string::npos && SelectLine(i).find("day=12/") != std::string::npos &&
            SelectLine(i).find("bytes=30") != std::string::npos && SelectLine(i).find("src=192.168.1.7") != std::string::npos)
            return i;
    return -1;
}

// awk's count of the lines a statement keeps: "<field> <operator> <operand> <lines>" for each
// statement below; a line without the key keeps for none. Dates compare as yyyymmdd, addresses
// as their 32-bit numbers.
const char* const kSelectAwk = R"AWK(
function hex(s,   i, n) {
    s = tolower(substr(s, 3)); n = 0
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
{
    hc = match($0, / code=0[xX][0-9A-Fa-f]+/); if (hc) h = hex(substr($0, RSTART + 6, RLENGTH - 6))
    dc = match($0, / day=[0-9][0-9]\/[0-9][0-9]\/[0-9][0-9][0-9][0-9]/)
    if (dc) { t = substr($0, RSTART + 5, 10); d = (substr(t, 7, 4) substr(t, 1, 2) substr(t, 4, 2)) + 0 }
    bc = match($0, / bytes=-?[0-9]+/); if (bc) b = substr($0, RSTART + 7, RLENGTH - 7) + 0
    sc = match($0, / src=[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+/)
    if (sc) { split(substr($0, RSTART + 5, RLENGTH - 5), o, "."); a = ((o[1] * 256 + o[2]) * 256 + o[3]) * 256 + o[4] }
    if (hc && h == 0) n["code = 0"]++
    if (hc && h > 0) n["code > 0"]++
    if (hc && h == 4294967295) n["code = ffffffff"]++
    if (hc && h >= 2147483648) n["code >= 0x80000000"]++
    if (dc && d == 20241225) n["day = 12/25/2024"]++
    if (dc && d < 20240601) n["day < 06/01/2024"]++
    if (dc && d > 20300101) n["day > 01/01/2030"]++
    if (dc && d > 20500101) n["day > 01/01/2050"]++
    if (dc && d < 21000101) n["day < 01/01/2100"]++
    if (bc && b < 5) n["bytes < 5"]++
    if (bc && b == 0) n["bytes = 0"]++
    if (bc && b > 100) n["bytes > 100"]++
    if (bc && b == -1) n["bytes = -1"]++
    if (bc && b < -1) n["bytes < -1"]++
    if (sc && a >= 3232235520) n["src >= 192.168.0.0"]++
    if (sc && a == 0) n["src = 0.0.0.0"]++
}
END {
    split("code = 0|code > 0|code = ffffffff|code >= 0x80000000|day = 12/25/2024|day < 06/01/2024|" \
          "day > 01/01/2030|day > 01/01/2050|day < 01/01/2100|bytes < 5|bytes = 0|bytes > 100|bytes = -1|bytes < -1|" \
          "src >= 192.168.0.0|src = 0.0.0.0", k, "|")
    for (i = 1; i in k; i++) printf "%s %d\n", k[i], n[k[i]]
}
)AWK";

struct AwkStatement {
    std::string field, op, operand;
    long long lines = 0;
};

std::vector<AwkStatement> RunSelectAwk(const std::string& log, std::string& error)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QString::fromLatin1(kSelectAwk), QString::fromStdString(log)});
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return {};
    }
    std::vector<AwkStatement> out;
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        AwkStatement s;
        std::istringstream words(line);
        words >> s.field >> s.op >> s.operand >> s.lines;
        out.push_back(s);
    }
    return out;
}

TEST_F(ValueFormsWorkflow, ASelectOverTheFieldValuesKeepsTheLinesAwkKeeps)
{
    const std::string log = m_root + "/select.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kSelectLines; ++i)
            out << SelectLine(i) << "\n";
    }
    std::string awkError;
    const std::vector<AwkStatement> statements = RunSelectAwk(log, awkError);
    ASSERT_EQ(statements.size(), 16u) << awkError;
    const int full = FullSelectLine();
    ASSERT_GE(full, 0);

    // ---- the log format: code, day, bytes and src picked from a line holding all four, none
    // of them mandatory.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, full, kSelectLines));
    ASSERT_EQ(std::string(view->Editor().PickedLine()), SelectLine(full));
    const auto addField = [&](const std::string& text, const QString& name, const QString& format,
                              const QString& subFormat) {
        const std::string line(view->Editor().PickedLine());
        const size_t at = line.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        DragOverPicked(view->Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
        bool shown = false;
        Then<CFieldDlg>([&](CFieldDlg& d) {
            shown = true;
            Type(d.NameBox(), name);
            if (subFormat.isEmpty()) {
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
            if (QCheckBox* mandatory = d.MandatoryBox(); mandatory->isChecked())   // on its box
                QTest::mouseClick(mandatory, Qt::LeftButton, {},
                                  QPoint(mandatory->height() / 2, mandatory->height() / 2));
            ASSERT_FALSE(d.MandatoryBox()->isChecked());
            Press(d, QStringLiteral("OK"));
        });
        Click(view->Button(CLogView::IDC_ADD_FIELD));
        EXPECT_TRUE(shown);
        m_script.clear();
    };
    addField("0x80070005", QStringLiteral("code"), QStringLiteral("Hexadecimal Value"), {});
    addField("12/25/2024", QStringLiteral("day"), QStringLiteral("Date/Time"), QStringLiteral("mm dd yyyy"));
    addField("3000000000", QStringLiteral("bytes"), QStringLiteral("Decimal Value"), {});
    addField("192.168.1.7", QStringLiteral("src"), QStringLiteral("IP V4 Address"), {});
    ASSERT_EQ(view->Editor().FieldCount(), 4) << Texts();
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("picks")));

    // ---- applied to the log, every objective ticked as offered.
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view));
    QTabBar* tabs = view->TabBar();
    const int resultTab = tabs->currentIndex();
    Click(view->Button(CLogView::IDC_MATCHED));
    ASSERT_EQ(view->HitLines()->model()->rowCount(), kSelectLines) << Texts();

    // ---- each statement: the field values shown (Data Mapping), Select, one statement.
    for (const AwkStatement& c : statements) {
        SCOPED_TRACE(c.field + " " + c.op + " " + c.operand);
        ASSERT_GT(c.lines, 0);   // every statement keeps some lines and leaves others
        ASSERT_LT(c.lines, kSelectLines);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(resultTab).center());
        Settle();
        if (!view->Button(CLogView::IDC_DATA_MAPPING)->isChecked())
            Click(view->Button(CLogView::IDC_DATA_MAPPING));
        FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
        ASSERT_TRUE(fields->isVisible());
        ASSERT_EQ(fields->model()->rowCount(), kSelectLines);
        const int tabsBefore = view->TabCount();
        Then<CFilterConditionsDlg>([&](CFilterConditionsDlg& d) {
            // The statement of the last select is still there: Reset All first.
            Press(d, QStringLiteral("Reset All"));
            QTableWidget* list = d.FieldList();
            const auto named = list->findItems(QString::fromStdString(c.field), Qt::MatchExactly);
            ASSERT_EQ(named.size(), 1);
            list->scrollToItem(named[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(named[0]).center());
            Press(d, QStringLiteral("Set Statement"));
            Press(d, QStringLiteral("OK"));
        });
        Then<CStatementDlg>([&](CStatementDlg& d) {
            Choose(d.Operators(), QString::fromStdString(c.op));
            // Every operand typed as its format line says, with its slashes and dots.
            Type(d.Text1(), QString::fromStdString(c.operand));
            EXPECT_EQ(d.Text1()->text().toStdString(), c.operand);
            Press(d, QStringLiteral("Add"));
        });
        ASSERT_NO_FATAL_FAILURE(SelectToANewTab(*view, tabsBefore, QStringLiteral("Select Data Mapping")));
        FieldResultListCtrl* kept = LogResultTabs::Of(*view).FieldResults();
        ASSERT_TRUE(kept->isVisible());
        EXPECT_EQ(kept->model()->rowCount(), c.lines) << Texts();
        // The new tab shows each kept line's values as the log holds them.
        const int lineColumn = 0;
        const int codeColumn = ColumnTitled(kept, QStringLiteral("code"));
        const int dayColumn = ColumnTitled(kept, QStringLiteral("day"));
        const int bytesColumn = ColumnTitled(kept, QStringLiteral("bytes"));
        const int srcColumn = ColumnTitled(kept, QStringLiteral("src"));
        ASSERT_GE(srcColumn, 0);
        ASSERT_GE(codeColumn, 0);
        ASSERT_GE(dayColumn, 0);
        ASSERT_GE(bytesColumn, 0);
        for (int r = 0; r < kept->model()->rowCount(); ++r) {
            kept->scrollTo(kept->model()->index(r, 0));
            const int line = kept->model()->index(r, lineColumn).data().toString().trimmed().toInt();
            ASSERT_GE(line, 1);
            ASSERT_LE(line, kSelectLines);
            const std::string code = kSelectCodes[(line - 1) % std::size(kSelectCodes)];
            const std::string day = kSelectDays[(line - 1) % std::size(kSelectDays)];
            const std::string shownCode = kept->model()->index(r, codeColumn).data().toString().trimmed().toStdString();
            // Each as the log holds it ("0xFFFFFFFF", "12/25/2024", a valid "01/22/2040"), a number
            // past its word too ("0x100000000").
            const std::string wantCode = code == "-" ? "" : code;
            EXPECT_EQ(shownCode, wantCode) << "line " << line;
            const std::string bytes = kSelectCounts[(line - 1) % std::size(kSelectCounts)];
            EXPECT_EQ(kept->model()->index(r, bytesColumn).data().toString().trimmed().toStdString(),
                      bytes == "x" ? "" : ShownCount(bytes))
                << "line " << line;
            const std::string shownDay = kept->model()->index(r, dayColumn).data().toString().trimmed().toStdString();
            EXPECT_EQ(shownDay, day == "-" ? "" : day) << "line " << line;
            const std::string src = kSelectSources[(line - 1) % std::size(kSelectSources)];
            EXPECT_EQ(kept->model()->index(r, srcColumn).data().toString().trimmed().toStdString(), src == "-" ? "" : src)
                << "line " << line;
        }
    }
}

TEST_F(ValueFormsWorkflow, AHexadecimalAndALargeDecimalFieldShowAndSummarizeAsAwk)
{
    const std::string log = m_root + "/codes.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLineCount; ++i)
            out << LogLine(i) << "\n";
    }
    std::string awkError;
    std::vector<AwkSelection> selections;
    const AwkAnswers awk = RunAwk(log, selections, awkError);
    ASSERT_EQ(awk.size(), 10u) << awkError;
    ASSERT_EQ(selections.size(), 8u) << awkError;

    // ---- the log format, on the Define page: the code and the count picked from the first line.
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLineCount));
    ASSERT_EQ(std::string(view->Editor().PickedLine()), LogLine(0));
    AddField(*view, "0x80070005", QStringLiteral("code"), QStringLiteral("Hexadecimal Value"));
    AddField(*view, "3000000000", QStringLiteral("bytes"), QStringLiteral("Decimal Value"));
    ASSERT_EQ(view->Editor().FieldCount(), 2) << Texts();
    ASSERT_EQ(view->FieldModel()->Rows()[0].format, "Hexadecimal Value");
    ASSERT_EQ(view->FieldModel()->Rows()[1].format, "Decimal Value");
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("codes")));
    ASSERT_NE(view->Editor().Name().find("codes"), std::string::npos) << Texts();

    // ---- applied to the log from the Define tab's Apply, every objective ticked as offered.
    m_prompt.texts.clear();
    ASSERT_NO_FATAL_FAILURE(ApplyFromDefineTab(*view, [&log](CApplyFilterOptionsDlg& o) {
        EXPECT_EQ(o.LogFileEdit()->text().toStdString(), log);
        for (QCheckBox* box : {o.DisplayBox(), o.SummaryBox(), o.MappingBox(), o.GraphBox()})
            EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    }));
    // Every line matched: no line was refused for a value it holds.
    Click(view->Button(CLogView::IDC_MATCHED));
    EXPECT_EQ(view->HitLines()->model()->rowCount(), kLineCount) << Texts();

    // ---- the field values of the result tab (its Data Mapping button): each as the log holds it.
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(fields->isVisible());
    const int codeColumn = ColumnTitled(fields, QStringLiteral("code"));
    const int bytesColumn = ColumnTitled(fields, QStringLiteral("bytes"));
    ASSERT_GE(codeColumn, 0);
    ASSERT_GE(bytesColumn, 0);
    ASSERT_EQ(fields->model()->rowCount(), kLineCount);
    for (int r = 0; r < kLineCount; ++r) {
        const QModelIndex code = fields->model()->index(r, codeColumn);
        const QModelIndex bytes = fields->model()->index(r, bytesColumn);
        fields->scrollTo(code);
        EXPECT_EQ(code.data().toString().trimmed().toStdString(), kCodes[r % std::size(kCodes)])
            << "line " << r + 1 << ": " << LogLine(r);
        EXPECT_EQ(bytes.data().toString().trimmed().toStdString(), ShownCount(kCounts[r % std::size(kCounts)]))
            << "line " << r + 1 << ": " << LogLine(r);
    }
    ExpectColumnFitsItsTexts(fields, codeColumn, "the field values");
    ExpectColumnFitsItsTexts(fields, bytesColumn, "the field values");

    // ---- Summary from the result tab: COUNT, MAX, MIN, SUM and AVERAGE, each with Add All.
    int tuples = 0;
    std::vector<std::string> labels;
    Then<CSummaryDlg>([&tuples, &labels](CSummaryDlg& d) {
        EXPECT_EQ(d.FunctionBox()->currentText(), QStringLiteral("COUNT"));
        Press(d, QStringLiteral("Add All"));
        for (const char* function : {"MAX", "MIN", "SUM", "AVERAGE"}) {
            QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
            Choose(d.FunctionBox(), QString::fromLatin1(function));
            Press(d, QStringLiteral("Add All"));
        }
        tuples = d.TupleListCtrl()->topLevelItemCount();
        for (int i = 0; i < tuples; ++i)
            labels.push_back(d.TupleListCtrl()->topLevelItem(i)->text(0).toStdString());
        Press(d, QStringLiteral("Generate"));
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) {
        EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000));
    });
    // Summary pressed where the person stands: on the field values of the Data Mapping button.
    Click(view->Button(CLogView::IDC_SUMMARY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    // (Add All of COUNT takes the events' times too.)
    ASSERT_EQ(labels, (std::vector<std::string>{"COUNT([Filter Event])", "COUNT(code)", "COUNT(bytes)", "MAX(code)",
                                                "MAX(bytes)", "MIN(code)", "MIN(bytes)", "SUM(code)", "SUM(bytes)",
                                                "AVERAGE(code)", "AVERAGE(bytes)"}))
        << Texts();
    auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
    ASSERT_NE(summaries, nullptr) << Texts();
    ResultGridCtrl* grid = summaries->Grid();
    ASSERT_TRUE(grid->isVisible());

    // ---- each tuple, stepped through with the result toolbar's Next.
    std::set<std::pair<std::string, std::string>> seen;
    for (int t = 0; t < tuples; ++t) {
        if (t > 0)
            ToolbarCommand(115);   // Next
        QAbstractItemModel* model = grid->model();
        const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
        const std::string resultHeader = model->headerData(2, Qt::Horizontal).toString().toStdString();
        const std::string function = resultHeader.substr(0, resultHeader.find(' '));
        const std::string field = keyHeader.substr(keyHeader.starts_with("# ") ? 2 : 0,
                                                   keyHeader.find(" Values") - (keyHeader.starts_with("# ") ? 2 : 0));
        SCOPED_TRACE(function + "(" + field + "), headers \"" + keyHeader + "\" | \"" + resultHeader + "\"");
        ASSERT_TRUE(seen.insert({function, field}).second) << "shown twice";
        if (field.starts_with("[Filter "))   // the events' times
            continue;
        const auto answer = awk.find({function, field});
        ASSERT_NE(answer, awk.end());
        const AwkAnswer& a = answer->second;
        const QString status = m_frame->StatusText(0);
        if (function == "COUNT") {
            std::map<std::string, long long> counted;
            for (int r = 0; r < model->rowCount(); ++r)
                counted[model->index(r, 1).data().toString().trimmed().toStdString()] +=
                    model->index(r, 2).data().toString().remove(',').toLongLong();
            EXPECT_EQ(counted, a.counts);
            EXPECT_EQ(keyHeader, field + " Values");
            // The keys of the codes in the order of the values they are (80000000 after 7fffffff).
            if (field == "code") {
                for (int r = 1; r < model->rowCount(); ++r)
                    EXPECT_LT(std::stoull(model->index(r - 1, 1).data().toString().trimmed().toStdString(), nullptr, 16),
                              std::stoull(model->index(r, 1).data().toString().trimmed().toStdString(), nullptr, 16))
                        << "row " << r;
            }
        } else {
            ASSERT_EQ(model->rowCount(), 1);
            EXPECT_EQ(model->index(0, 1).data().toString().remove(',').toLongLong(), a.values);
            EXPECT_EQ(model->index(0, 2).data().toString().trimmed().toStdString(), a.result);
            if (a.leftOut > 0) {
                const std::string words =
                    "left out " + std::to_string(a.leftOut) + (a.leftOut == 1 ? " value" : " values") + " out of range";
                EXPECT_EQ(keyHeader, "# " + field + " Values (" + std::to_string(a.leftOut) + " left out)");
                EXPECT_EQ(status.toStdString(), function + "(" + field + ") " + words + ".");
            } else {
                EXPECT_EQ(keyHeader, "# " + field + " Values");
                EXPECT_FALSE(status.contains(QStringLiteral("left out")))
                    << "the status bar says, for a tuple that left nothing out: " << status.toStdString();
            }
        }
        for (int column : {1, 2})
            ExpectColumnFitsItsTexts(grid, column, "the summary");
    }
    EXPECT_EQ(seen.size(), awk.size() + 1);

    // ---- Select on the result tab: a statement on the count, the lines selected counted. An
    // operand past 32 bits is taken as the number it is (the Select compares the log's values).
    // The last tuple left values out, and said so; the log's results shown in its place no longer do.
    ASSERT_TRUE(m_frame->StatusText(0).contains(QStringLiteral("left out"))) << m_frame->StatusText(0).toStdString();
    auto* again = qobject_cast<CLogView*>(Select(kFilters));
    ASSERT_EQ(again, view);
    EXPECT_FALSE(m_frame->StatusText(0).contains(QStringLiteral("left out"))) << m_frame->StatusText(0).toStdString();
    QTabBar* tabs = view->TabBar();
    const int resultTab = tabs->currentIndex();
    ASSERT_TRUE(tabs->tabText(resultTab).startsWith(QStringLiteral("Filter Result"))) << tabs->tabText(resultTab).toStdString();
    Click(view->Button(CLogView::IDC_ALL_LINES));
    for (const AwkSelection& c : selections) {
        SCOPED_TRACE("bytes " + c.op + " " + c.operand);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(resultTab).center());
        Settle();
        const int tabsBefore = view->TabCount();
        Then<CFilterConditionsDlg>([&](CFilterConditionsDlg& d) {
            QTableWidget* list = d.FieldList();
            const auto named = list->findItems(QStringLiteral("bytes"), Qt::MatchExactly);
            ASSERT_EQ(named.size(), 1);
            list->scrollToItem(named[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(named[0]).center());
            Press(d, QStringLiteral("Set Statement"));
            Press(d, QStringLiteral("OK"));
        });
        Then<CStatementDlg>([&](CStatementDlg& d) {
            // "NOT_BETWEEN low_AND_high": the operator and both operands.
            const std::string op = c.op == "NOT_BETWEEN" ? "NOT BETWEEN" : c.op;
            const size_t and_ = c.operand.find("_AND_");
            Choose(d.Operators(), QString::fromStdString(op));
            Type(d.Text1(), QString::fromStdString(c.operand.substr(0, and_)));
            if (and_ != std::string::npos)
                Type(d.Text2(), QString::fromStdString(c.operand.substr(and_ + 5)));
            m_prompt.texts.clear();
            Press(d, QStringLiteral("Add"));
            EXPECT_EQ(d.result(), QDialog::Accepted) << "the operand was refused: " << Texts();
        });
        ASSERT_NO_FATAL_FAILURE(SelectToANewTab(*view, tabsBefore, QStringLiteral("Select Result")));
        EXPECT_EQ(view->HitLines()->model()->rowCount(), c.lines) << Texts();
    }
}

}  // namespace
