// From a fresh installation, by the analyst's clicks: a log of their own whose lines hold dates
// in several notations (mm/dd/yyyy, dd-MMM-yyyy, yyyy-mm-dd with a time of day, a compact
// yyyymmddhhmmss) in 2024, 2037, 2039, 2040, 2051, 2099 and 2150, some on the days the clocks
// change; hexadecimal codes with and without "0x" and past 32 bits; decimal counts past 32 bits,
// negative and empty; addresses above and below 128.0.0.0; and keys without a value on some
// lines. A format is defined from the first line (word mode), applied, and its field values,
// the summaries of the result tab and selections over the field values (operands typed as a
// person types them) compared with awk over the same file.

#include "tests/console/FreshInstallFixture.h"
#include "tests/support/TimeZoneGuard.h"

#include "console/filters/ui/CFieldDlg.h"
#include "console/filters/ui/CPredefinedFieldsDlg.h"
#include <QRadioButton>
#include "console/logs/ui/FieldListModel.h"
#include "console/filters/ui/CFilterConditionsDlg.h"
#include "console/frame/ui/AnalysisProgressDlg.h"
#include "console/logs/ui/HitLineListCtrl.h"
#include "console/logs/ui/LogResultTabs.h"
#include "console/logs/ui/PickedLineStrip.h"
#include "console/queries/ui/CQueryRunDlg.h"
#include "console/queries/values/ui/CStatementDlg.h"
#include "console/results/ui/CSummary.h"
#include "console/results/ui/CSummaryDlg.h"
#include "console/results/ui/FieldResultListCtrl.h"
#include "console/results/ui/ResultGridCtrl.h"

#include "console/charts/ChartModel.h"
#include "console/charts/ChartScale.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarkRuleDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartPane.h"

#include <cstring>
#include <ctime>

using namespace fresh_install;

namespace {

// A time of the log: year, month, day, hour, minute, second. Some fall on the days the clocks
// change in New York (10 March and 3 November 2024, 8 March 2037, 13 March 2039, 4 November
// 2040, 12 March 2051), one in the hour that does not exist, one in the hour that is twice.
struct Stamp {
    int y, mo, d, h, mi, s;
};
const Stamp kStamps[] = {{2024, 3, 10, 2, 30, 0}, {2024, 11, 3, 1, 30, 0}, {2037, 3, 8, 3, 0, 1},
                         {2039, 3, 13, 2, 15, 0}, {2040, 11, 4, 1, 45, 9}, {2051, 3, 12, 12, 0, 0},
                         {2099, 12, 31, 23, 59, 59}, {2150, 1, 1, 0, 0, 0}, {2024, 12, 25, 10, 0, 0}};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// "-": the key without a value.
const char* const kCodes[] = {"0x1F", "ff", "0xFFFFFFFF", "0x100000000", "0X7fffffff", "-", "0x80000000"};
const char* const kCounts[] = {"3000000000", "-5", "", "-2147483648", "42", "-5000000000", "x", "2147483647"};
const char* const kSources[] = {"192.168.1.7", "10.0.0.1", "127.255.255.255", "128.0.0.0", "255.255.255.255", "-"};
constexpr int kLines = 36;

std::string Two(int v)
{
    char t[8];
    std::snprintf(t, sizeof t, "%02d", v);
    return t;
}

std::string Day(const Stamp& s) { return Two(s.mo) + "/" + Two(s.d) + "/" + std::to_string(s.y); }
std::string When(const Stamp& s) { return Two(s.d) + "-" + kMonths[s.mo - 1] + "-" + std::to_string(s.y); }
std::string AtDate(const Stamp& s) { return std::to_string(s.y) + "-" + Two(s.mo) + "-" + Two(s.d); }
std::string AtTime(const Stamp& s) { return Two(s.h) + ":" + Two(s.mi) + ":" + Two(s.s); }
std::string Compact(const Stamp& s)
{
    return std::to_string(s.y) + Two(s.mo) + Two(s.d) + Two(s.h) + Two(s.mi) + Two(s.s);
}

// "ev day=03/10/2024 when=10-Mar-2024 at=2024-03-10 02:30:00 stamp=20240310023000 code=0x1F
// num=3000000000 src=192.168.1.7 user=u0"
std::string LogLine(int i)
{
    const Stamp& s = kStamps[i % std::size(kStamps)];
    return "ev day=" + Day(s) + " when=" + When(s) + " at=" + AtDate(s) + " " + AtTime(s) + " stamp=" + Compact(s) +
           " code=" + kCodes[i % std::size(kCodes)] + " num=" + kCounts[i % std::size(kCounts)] + " src=" +
           kSources[i % std::size(kSources)] + " user=u" + std::to_string(i % 4);
}

// awk over the log: "LINES <n>", then "COUNT <field> <key> <n>" for the keys COUNT gives (a code
// as hexadecimal digits, a count in its word or "(out of range)", an address as written), and
// "SELECT <field> <operator> <operand> <lines>" for the statements below (dates compared as
// yyyymmdd, addresses by their first byte, a count past its word by its sign; a line without
// the key keeps for none). A line without a value is counted under an empty key.
const char* const kAwk = R"AWK(
function hex(s,   i, n) {
    s = tolower(s); if (substr(s, 1, 2) == "0x") s = substr(s, 3); n = 0
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
{
    lines++
    match($0, /day=[0-9][0-9]\/[0-9][0-9]\/[0-9]+/); d = substr($0, RSTART + 4, RLENGTH - 4)
    ymd = substr(d, 7) substr(d, 1, 2) substr(d, 4, 2)
    if (ymd > "20381231") after2038++
    if (ymd >= "20510101") from2051++
    if (ymd < "20400101") before2040++
    if (match($0, / code=(0[xX])?[0-9A-Fa-f]+ /)) {
        h = hex(substr($0, RSTART + 6, RLENGTH - 7))
        if (h > 4294967295) code["(out of range)"]++; else code[sprintf("%x", h)]++
    } else code[""]++
    if (match($0, / num=-?[0-9]+ /)) {
        n = substr($0, RSTART + 5, RLENGTH - 6) + 0
        if (n < -2147483648 || n > 2147483647) num["(out of range)"]++; else num[sprintf("%.0f", n)]++
    } else num[""]++
    if (match($0, / src=[0-9.]+ /)) {
        a = substr($0, RSTART + 5, RLENGTH - 6); src[a]++
        split(a, q, "."); if (q[1] >= 128) high++
    } else src[""]++
    match($0, /when=[0-9][0-9]-[A-Za-z]+-[0-9]+/); w = substr($0, RSTART + 5, RLENGTH - 5)
    wy = substr(w, 8); wm = index("JanFebMarAprMayJunJulAugSepOctNovDec", substr(w, 4, 3))
    if (sprintf("%s%02d%s", wy, (wm + 2) / 3, substr(w, 1, 2)) < "20400101") when2040++
    match($0, /stamp=[0-9]+/); st = substr($0, RSTART + 6, RLENGTH - 6)
    if (st >= "20510101000000") stamp2051++
    if (match($0, / code=(0[xX])?[0-9A-Fa-f]+ /)) { if (hex(substr($0, RSTART + 6, RLENGTH - 7)) > 2147483647) codehigh++ }
    if (match($0, / num=-?[0-9]+ /)) { if (substr($0, RSTART + 5, RLENGTH - 6) + 0 < 0) numneg++ }
}
END {
    printf "LINES %d\n", lines
    for (k in code) printf "COUNT code %s %d\n", k, code[k]
    for (k in num) printf "COUNT num %s %d\n", k, num[k]
    for (k in src) printf "COUNT src %s %d\n", k, src[k]
    printf "SELECT day > 12/31/2038 %d\n", after2038
    printf "SELECT day >= 01/01/2051 %d\n", from2051
    printf "SELECT day < 01/01/2040 %d\n", before2040
    printf "SELECT when < 01-Jan-2040 %d\n", when2040
    printf "SELECT stamp >= 01/01/2051 00:00:00 %d\n", stamp2051
    printf "SELECT src >= 128.0.0.0 %d\n", high
    printf "SELECT code > 7fffffff %d\n", codehigh
    printf "SELECT num < 0 %d\n", numneg
}
)AWK";

struct AwkStatement {
    std::string field, op, operand;
    long long lines = 0;
};

struct AwkAnswer {
    long long lines = 0;
    std::map<std::string, std::map<std::string, long long>> counts;   // field -> key -> count
    std::vector<AwkStatement> statements;
};

AwkAnswer RunAwk(const std::string& log, std::string& error)
{
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QString::fromLatin1(kAwk), QString::fromStdString(log)});
    AwkAnswer a;
    if (!awk.waitForFinished(30000) || awk.exitCode() != 0) {
        error = awk.readAllStandardError().toStdString();
        return a;
    }
    std::istringstream in(awk.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what, field;
        words >> what;
        if (what == "LINES") {
            words >> a.lines;
        } else if (what == "COUNT") {
            words >> field;
            const std::string rest = line.substr(what.size() + field.size() + 2);
            const size_t last = rest.rfind(' ');
            a.counts[field][rest.substr(0, last)] += std::stoll(rest.substr(last + 1));
        } else if (what == "SELECT") {
            AwkStatement s;
            // The operand may hold a blank ("01/01/2051 00:00:00"): the count is the last word.
            words >> s.field >> s.op;
            std::string rest;
            std::getline(words, rest);
            const size_t last = rest.rfind(' ');
            s.operand = rest.substr(1, last - 1);
            s.lines = std::stoll(rest.substr(last + 1));
            a.statements.push_back(s);
        }
    }
    return a;
}

// The text the field values show for a value of the log: its own text; a number past its word,
// "(out of range)"; a key without a value, nothing.
std::string ShownCode(const std::string& logged)
{
    if (logged == "-")
        return "";
    std::string digits = logged;
    if (digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    return std::stoull(digits, nullptr, 16) > 0xffffffffull ? "(out of range)" : logged;
}

std::string ShownCount(const std::string& logged)
{
    if (logged.empty() || logged == "x")
        return "";
    const long long v = std::stoll(logged);
    return v < INT32_MIN || v > INT32_MAX ? "(out of range)" : logged;
}

// The text the field values show for a number of the log: its own text, past 32 bits too; a key
// without a value, nothing.
std::string LoggedNumber(const std::string& logged)
{
    return logged.empty() || logged == "-" || logged == "x" ? std::string() : logged;
}

// The key COUNT, FIRST and LAST give a code: its hexadecimal digits, "(out of range)" past 32
// bits, nothing for a key without a value.
std::string CodeKey(const std::string& logged)
{
    const std::string shown = ShownCode(logged);
    if (shown.empty() || shown == "(out of range)")
        return shown;
    char text[16];
    std::snprintf(text, sizeof text, "%llx", std::stoull(logged, nullptr, 16));
    return text;
}

// The key of a line's event time (its day and time of day, a local time the clock skips read
// as the libc reads it), "(out of range)" from 2106 on, when an event's word cannot hold it.
std::string EventKey(const Stamp& s)
{
    std::tm t{};
    t.tm_year = s.y - 1900;
    t.tm_mon = s.mo - 1;
    t.tm_mday = s.d;
    t.tm_hour = s.h;
    t.tm_min = s.mi;
    t.tm_sec = s.s;
    t.tm_isdst = -1;
    const time_t at = std::mktime(&t);
    if (at < 1 || at > time_t(0xFFFFFFFEll))
        return "(out of range)";
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

int ColumnTitled(const QAbstractItemView* view, const QString& title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

class AnalystTimesWalk : public FreshInstall {
protected:
    // The walk's log, times.log in the installation's folder: its lines, LogLine(0) on.
    std::string WriteTimesLog()
    {
        const std::string log = m_root + "/times.log";
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLines; ++i)
            out << LogLine(i) << "\n";
        return log;
    }

    // `text` of the picked line dragged over, Add Field clicked; the dialog given the name, the
    // format and its sub format (by the arrow keys), Mandatory unticked.
    void AddField(CLogView& view, const std::string& text, const QString& name, const QString& format,
                  const QString& subFormat = {})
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
            if (!subFormat.isEmpty()) {
                QComboBox* sub = d.SubFormatBox();
                sub->setFocus();
                QTest::keyClick(sub, Qt::Key_Home);
                for (int i = 0; i < sub->count() && sub->currentText() != subFormat; ++i)
                    QTest::keyClick(sub, Qt::Key_Down);
                ASSERT_EQ(sub->currentText(), subFormat);
            }
            if (QCheckBox* mandatory = d.MandatoryBox(); mandatory->isChecked())
                QTest::mouseClick(mandatory, Qt::LeftButton, {}, QPoint(mandatory->height() / 2, mandatory->height() / 2));
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        EXPECT_TRUE(shown);
        m_script.clear();
    }

    // The log's first line picked on the Define page, its eight fields added (four dates in
    // their notations, a time of day, a code, a count and an address), the format saved as
    // "times" and applied to the log with its graphs.
    void DefineAndApply(CLogView** viewOut, const std::string& log)
    {
        ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(viewOut, log, 0, kLines));
        CLogView* view = *viewOut;
        ASSERT_EQ(std::string(view->Editor().PickedLine()), LogLine(0));
        const Stamp& s0 = kStamps[0];
        AddField(*view, Day(s0), QStringLiteral("day"), QStringLiteral("Date/Time"), QStringLiteral("mm dd yyyy"));
        AddField(*view, When(s0), QStringLiteral("when"), QStringLiteral("Date/Time"), QStringLiteral("dd MMM yyyy"));
        AddField(*view, AtDate(s0), QStringLiteral("atday"), QStringLiteral("Date/Time"), QStringLiteral("yyyy mm dd"));
        AddField(*view, AtTime(s0), QStringLiteral("attime"), QStringLiteral("Date/Time"), QStringLiteral("hh:mm:ss"));
        AddField(*view, Compact(s0), QStringLiteral("stamp"), QStringLiteral("Date/Time"), QStringLiteral("YYYYmmddHHmmss"));
        AddField(*view, "0x1F", QStringLiteral("code"), QStringLiteral("Hexadecimal Value"));
        AddField(*view, "3000000000", QStringLiteral("num"), QStringLiteral("Decimal Value"));
        AddField(*view, "192.168.1.7", QStringLiteral("src"), QStringLiteral("IP V4 Address"));
        ASSERT_EQ(view->Editor().FieldCount(), 8) << Texts();
        ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("times")));

        // ---- applied; every line matched.
        m_prompt.texts.clear();
        ApplyFromDefineTab(*view, [](CApplyFilterOptionsDlg& o) {
            if (!o.GraphBox()->isChecked())
                Click(o.GraphBox());
        });
    }


    // The items of `path` chosen in the chart's menu (a right click in its first split).
    bool ChooseInChart(CViewChart& window, const QStringList& path)
    {
        auto* pane = window.findChild<ChartPane*>();
        const CViewChartDrv* chart = window.CurrentChart();
        const ChartSplit* split = chart != nullptr ? chart->Split(1) : nullptr;
        if (pane == nullptr || split == nullptr)
            return false;
        m_watchdog.stop();
        const bool chosen =
            walk::ChooseInContextMenu(pane, QPoint(pane->width() / 2, int(split->top + split->bottom) / 2), path);
        m_watchdog.start();
        Settle();
        return chosen;
    }
};

// The first and last column starts of the points the chart shows, and the lines they hold.
struct Shown {
    int64_t first = 0, last = 0;
    uint64_t lines = 0;
};
Shown ShownOf(const CViewChartDrv& chart)
{
    Shown s;
    const ChartGraph& g = *chart.graphs[0];
    for (int k = 0; k < g_chartColumns; ++k) {
        const GraphColumn& column = g.columns[size_t(k)];
        if (column.count == 0)
            continue;
        const int64_t start = chart.T - int64_t(g_chartColumns - k) * chart.step;
        if (s.first == 0)
            s.first = start;
        s.last = start;
        for (int32_t v = 0; v < column.count; ++v)
            s.lines += g.values[size_t(column.first + v)];
    }
    return s;
}

TEST_F(AnalystTimesWalk, DatesPast2038HexadecimalAndLargeNumbersShowSummarizeAndSelectAsAwk)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = WriteTimesLog();
    std::string awkError;
    const AwkAnswer awk = RunAwk(log, awkError);
    ASSERT_EQ(awk.lines, kLines) << awkError;
    ASSERT_EQ(awk.statements.size(), 8u);

    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineAndApply(&view, log));
    QTabBar* tabs = view->TabBar();
    const int resultTab = tabs->currentIndex();
    Click(view->Button(CLogView::IDC_MATCHED));
    ASSERT_EQ(view->HitLines()->model()->rowCount(), kLines) << Texts();

    // ---- the field values (Data Mapping): each as the log holds it.
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_TRUE(fields->isVisible());
    ASSERT_EQ(fields->model()->rowCount(), kLines);
    std::map<std::string, int> column;
    for (const char* name : {"day", "when", "atday", "attime", "stamp", "code", "num", "src"}) {
        column[name] = ColumnTitled(fields, QString::fromLatin1(name));
        ASSERT_GE(column[name], 0) << name;
    }
    for (int r = 0; r < kLines; ++r) {
        const Stamp& s = kStamps[r % std::size(kStamps)];
        auto cell = [&](const char* name) {
            return fields->model()->index(r, column[name]).data().toString().trimmed().toStdString();
        };
        fields->scrollTo(fields->model()->index(r, 0));
        SCOPED_TRACE("line " + std::to_string(r + 1) + ": " + LogLine(r));
        EXPECT_EQ(cell("day"), Day(s));
        EXPECT_EQ(cell("when"), When(s));
        EXPECT_EQ(cell("atday"), AtDate(s));
        EXPECT_EQ(cell("attime"), AtTime(s));
        EXPECT_EQ(cell("stamp"), Compact(s));
        // Numbers as the log holds them, past 32 bits too (where a key of a summary says
        // "(out of range)").
        EXPECT_EQ(cell("code"), LoggedNumber(kCodes[r % std::size(kCodes)]));
        EXPECT_EQ(cell("num"), LoggedNumber(kCounts[r % std::size(kCounts)]));
        const std::string src = kSources[r % std::size(kSources)];
        EXPECT_EQ(cell("src"), src == "-" ? "" : src);
    }

    // ---- Summary: COUNT, MIN, MAX, FIRST and LAST, each with Add All.
    int tuples = 0;
    Then<CSummaryDlg>([&tuples](CSummaryDlg& d) {
        Press(d, QStringLiteral("Add All"));
        for (const char* function : {"MAX", "MIN", "FIRST", "LAST"}) {
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
            Choose(d.FunctionBox(), QString::fromLatin1(function));
            Press(d, QStringLiteral("Add All"));
        }
        tuples = d.TupleListCtrl()->topLevelItemCount();
        Press(d, QStringLiteral("Generate"));
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) { EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000)); });
    Click(view->Button(CLogView::IDC_SUMMARY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
    ASSERT_NE(summaries, nullptr) << Texts();
    ResultGridCtrl* grid = summaries->Grid();
    ASSERT_EQ(tuples, 16) << Texts();
    std::set<std::string> seen;
    for (int t = 0; t < tuples; ++t) {
        if (t > 0)
            ToolbarCommand(115);   // Next
        QAbstractItemModel* model = grid->model();
        const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
        const std::string resultHeader = model->headerData(2, Qt::Horizontal).toString().toStdString();
        const std::string function = resultHeader.substr(0, resultHeader.find_first_of(" ("));
        const size_t from = keyHeader.starts_with("# ") ? 2 : 0;
        std::string field = keyHeader.substr(from, keyHeader.find(" Values") - from);
        SCOPED_TRACE(function + "(" + field + "): \"" + keyHeader + "\" | \"" + resultHeader + "\"");
        ASSERT_TRUE(seen.insert(function + " " + field).second) << "shown twice";
        const bool event = field.starts_with("[Filter ");
        // The key a line gives the field, in line order.
        auto keyOf = [&](int i) -> std::string {
            if (event)
                return EventKey(kStamps[i % std::size(kStamps)]);
            if (field == "code")
                return CodeKey(kCodes[i % std::size(kCodes)]);
            if (field == "num")
                return ShownCount(kCounts[i % std::size(kCounts)]);
            const std::string src = kSources[i % std::size(kSources)];
            return src == "-" ? "" : src;
        };
        auto cell = [&](int r, int c) { return model->index(r, c).data().toString().trimmed().toStdString(); };
        if (function == "COUNT") {
            std::map<std::string, long long> counted, wanted;
            for (int r = 0; r < model->rowCount(); ++r)
                counted[cell(r, 1)] += model->index(r, 2).data().toString().remove(',').toLongLong();
            for (int i = 0; i < kLines; ++i)
                ++wanted[keyOf(i)];
            EXPECT_EQ(counted, wanted);
            if (!event) {
                const auto a = awk.counts.find(field);
                ASSERT_NE(a, awk.counts.end());
                EXPECT_EQ(counted, a->second) << "awk";
            }
        } else if (function == "FIRST" || function == "LAST") {
            ASSERT_EQ(model->rowCount(), 10);
            for (int r = 0; r < 10; ++r)
                EXPECT_EQ(cell(r, 1), keyOf(function == "FIRST" ? r : kLines - 10 + r)) << "row " << r;
        } else {
            ASSERT_FALSE(event);
            ASSERT_TRUE(field == "code" || field == "num");
            // Left out: the values past 32 bits and the lines without a value.
            long long outOfRange = 0, notFound = 0;
            std::vector<long long> values;
            for (int i = 0; i < kLines; ++i) {
                const std::string key = keyOf(i);
                if (key.empty())
                    ++notFound;
                else if (key == "(out of range)")
                    ++outOfRange;
                else
                    values.push_back(field == "code" ? std::stoll(key, nullptr, 16) : std::stoll(key));
            }
            const long long best = function == "MAX" ? *std::max_element(values.begin(), values.end())
                                                     : *std::min_element(values.begin(), values.end());
            char text[32];
            std::snprintf(text, sizeof text, field == "code" ? "%llx" : "%lld", best);
            ASSERT_EQ(model->rowCount(), 1);
            EXPECT_EQ(cell(0, 1), std::to_string(values.size()));
            EXPECT_EQ(cell(0, 2), text);
            EXPECT_EQ(keyHeader, "# " + field + " Values (" + std::to_string(outOfRange + notFound) + " left out)");
            // The lines of 2150, whose events the capture does not hold, are left out of First
            // and Last Event, and said with the values left out.
            long long eventsOut = 0;
            for (int i = 0; i < kLines; ++i)
                eventsOut += EventKey(kStamps[i % std::size(kStamps)]) == "(out of range)";
            ASSERT_GT(eventsOut, 0);
            EXPECT_EQ(m_frame->StatusText(0).toStdString(),
                      function + "(" + field + ") left out " + std::to_string(outOfRange) +
                          " values out of range, " + std::to_string(notFound) + " not found and " +
                          std::to_string(eventsOut) + " events out of range from First and Last Event.");
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"COUNT [Filter event]", "COUNT code", "COUNT num", "COUNT src", "MAX code",
                                           "MAX num", "MIN code", "MIN num", "FIRST [Filter event]", "FIRST code",
                                           "FIRST num", "FIRST src", "LAST [Filter event]", "LAST code", "LAST num",
                                           "LAST src"}));

    // ---- Select over the field values: statements on the dates, typed as written in the log.
    for (const AwkStatement& c : awk.statements) {
        SCOPED_TRACE(c.field + " " + c.op + " " + c.operand);
        ASSERT_GT(c.lines, 0);
        ASSERT_LT(c.lines, kLines);
        auto* again = qobject_cast<CLogView*>(Select(kFilters));
        ASSERT_EQ(again, view);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(resultTab).center());
        Settle();
        if (!view->Button(CLogView::IDC_DATA_MAPPING)->isChecked())
            Click(view->Button(CLogView::IDC_DATA_MAPPING));
        const int tabsBefore = view->TabCount();
        Then<CFilterConditionsDlg>([&](CFilterConditionsDlg& d) {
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
            // The notation the operand is typed in, as the dialog's format line says it.
            const std::map<std::string, std::string> notations = {
                {"day", "Date (mm/dd/yyyy)"}, {"when", "Date (mm/dd/yyyy)"}, {"stamp", "Date (mm/dd/yyyy hh:mm:ss)"},
                {"src", "IP Address (A.B.C.D)"}, {"code", "Hexadecimal (FFFFFFFF or 0xFFFFFFFF)"}, {"num", "Decimal"}};
            EXPECT_EQ(d.FormatLine()->text().toStdString(), "Format: " + notations.at(c.field));
            Choose(d.Operators(), QString::fromStdString(c.op));
            Type(d.Text1(), QString::fromStdString(c.operand));
            EXPECT_EQ(d.Text1()->text().toStdString(), c.operand);
            Press(d, QStringLiteral("Add"));
        });
        ThenTheRunToItsEnd();
        Toolbar(QStringLiteral("Select"));
        ASSERT_TRUE(m_script.empty()) << Texts();
        ASSERT_EQ(view->TabCount(), tabsBefore + 1) << Texts();
        FieldResultListCtrl* kept = LogResultTabs::Of(*view).FieldResults();
        EXPECT_EQ(kept->model()->rowCount(), c.lines) << Texts();
    }
}

// The events charted from View Graph: Goto > Beginning shows the first line's event (10 March
// 2024), Goto > End the last one the chart can hold (31 December 2099); the lines of 2150, past
// what an event's time can hold, get no point.
TEST_F(AnalystTimesWalk, TheEventsChartFromTheirFirstToTheirLast)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = WriteTimesLog();
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineAndApply(&view, log));
    ASSERT_TRUE(m_script.empty()) << Texts();
    m_prompt.texts.clear();
    CViewChart* window = ViewGraphOf(*view, QStringLiteral("[Filter Event]"));
    ASSERT_NE(window, nullptr) << Texts();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    std::vector<int64_t> times;
    for (const Stamp& s : kStamps) {
        std::tm t{};
        t.tm_year = s.y - 1900, t.tm_mon = s.mo - 1, t.tm_mday = s.d, t.tm_hour = s.h, t.tm_min = s.mi, t.tm_sec = s.s;
        t.tm_isdst = -1;
        const int64_t at = std::mktime(&t);
        if (at <= 0xFFFFFFFEll)
            times.push_back(at);
    }
    const int64_t first = *std::min_element(times.begin(), times.end());
    const int64_t last = *std::max_element(times.begin(), times.end());
    // Opened on its points: the last one (31 December 2099, four lines) in the window.
    const Shown opened = ShownOf(*chart);
    EXPECT_GT(chart->T, last) << "opened before the last point";
    EXPECT_LE(chart->T - chart->Span(), last) << "opened after the data";
    EXPECT_GT(opened.lines, 0u) << "opened empty, the window ends at " << chart->T;
    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
    Shown begin = ShownOf(*chart);
    EXPECT_EQ(begin.first, ColumnStart(first, chart->step)) << "at the beginning, the window ends at " << chart->T;
    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("End")}));
    Shown end = ShownOf(*chart);
    EXPECT_EQ(end.last, ColumnStart(last, chart->step)) << "at the end, the window ends at " << chart->T;
    EXPECT_EQ(end.lines, 4u) << "the four lines of 31 December 2099 23:59:59";

    // Not yet: the four lines of 1 January 2150 are past what an event's time can hold and get
    // no point, yet neither the apply nor the chart says that lines were left out (COUNT of
    // [Filter Event] does, under "(out of range)"). Once the chart says it, this holds:
    //
    //   const std::vector<std::string> texts = window->ShownTexts();
    //   EXPECT_NE(std::find_if(texts.begin(), texts.end(),
    //                          [](const std::string& t) { return t.find("4 left out") != std::string::npos; }),
    //             texts.end());
}

// Queries over the log file on the same format, one statement each (dates past 2038 and 2050 in
// the notation the statement dialog gives, an address, a code past 31 bits, a negative count):
// the run window's matched and unmatched lines are awk's, and its result tab shows the matched.
TEST_F(AnalystTimesWalk, QueriesOverTheLogMatchTheLinesAwkSelects)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = WriteTimesLog();
    std::string awkError;
    const AwkAnswer awk = RunAwk(log, awkError);
    ASSERT_EQ(awk.statements.size(), 8u) << awkError;
    CLogView* filters = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineAndApply(&filters, log));
    ASSERT_TRUE(m_script.empty()) << Texts();

    int n = 0;
    for (const AwkStatement& c : awk.statements) {
        SCOPED_TRACE(c.field + " " + c.op + " " + c.operand);
        const QString name = QStringLiteral("q%1").arg(++n);
        auto* view = qobject_cast<CQueryView*>(Select(kRequester));
        ASSERT_NE(view, nullptr);
        if (view->CurrentTab() != 0) {
            QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(tabs, nullptr);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            Settle();
        }
        Toolbar(QStringLiteral("New"));
        Type(view->NameEdit(), name);
        QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search by keys
        Choose(view->SourceTypeCombo(), QStringLiteral("FILE"));
        m_nextFile = log;
        Press(*view, QStringLiteral("Browse"));
        QListWidget* formats = view->FilterList();
        const auto times = formats->findItems(QStringLiteral("times"), Qt::MatchEndsWith);
        ASSERT_EQ(times.size(), 1);
        ClickItem(formats, times.front()->text());
        QListWidget* fields = nullptr;
        QString field;
        for (QListWidget* l : view->findChildren<QListWidget*>())
            if (l != formats && l->isVisible())
                for (int i = 0; i < l->count(); ++i)
                    if (l->item(i)->text() == QString::fromStdString(c.field) ||
                        l->item(i)->text().endsWith(QString::fromStdString(" " + c.field))) {
                        fields = l;
                        field = l->item(i)->text();
                    }
        ASSERT_NE(fields, nullptr);
        EXPECT_TRUE(WithOwnModal([&] { ClickItem(fields, field); },
                                 [&](QDialog& d) {
                                     auto* statement = qobject_cast<CStatementDlg*>(&d);
                                     ASSERT_NE(statement, nullptr);
                                     Choose(statement->Operators(), QString::fromStdString(c.op));
                                     Type(statement->Text1(), QString::fromStdString(c.operand));
                                     Press(d, QStringLiteral("Add"));
                                 }))
            << "the statement dialog did not show";
        ASSERT_EQ(view->StatementList()->rowCount(), 1) << Texts();
        Toolbar(QStringLiteral("Save"));
        if (view->CurrentTab() != 0) {
            QTabBar* tabs = view->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            Settle();
        }
        const int row = RowOf(view->QueryList(), name);
        ASSERT_GE(row, 0) << Texts();
        QTest::mouseClick(view->QueryList()->viewport(), Qt::LeftButton, {},
                          view->QueryList()->visualRect(view->QueryList()->model()->index(row, 0)).center());
        Settle();
        CQueryRunDlg* run = RunQueryToItsEnd(*view);
        ASSERT_NE(run, nullptr);
        const auto* matched = run->findChild<QLineEdit*>("1526");
        const auto* unmatched = run->findChild<QLineEdit*>("1528");
        ASSERT_NE(matched, nullptr);
        ASSERT_NE(unmatched, nullptr);
        EXPECT_EQ(matched->text().remove(',').toLongLong(), c.lines) << Texts();
        EXPECT_EQ(unmatched->text().remove(',').toLongLong(), kLines - c.lines) << Texts();
        Click(run->findChild<QPushButton*>("2"));
        Settle();
        ASSERT_TRUE(view->HitLines()->isVisible()) << Texts();
        EXPECT_EQ(view->HitLines()->model()->rowCount(), c.lines) << Texts();
    }
}

// The codes charted from View Graph, and bookmarks on "= ffffffff" typed in the field's notation:
// one on each line holding 0xFFFFFFFF whose time a bookmark can hold (the line of 2150 cannot),
// listed in time order, each one's Goto putting the cursor on its point's column.
TEST_F(AnalystTimesWalk, BookmarksOnACodeStandOnTheirPoints)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = WriteTimesLog();
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(DefineAndApply(&view, log));
    ASSERT_TRUE(m_script.empty()) << Texts();
    CViewChart* window = ViewGraphOf(*view, QStringLiteral("code"));
    ASSERT_NE(window, nullptr) << Texts();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    // The times of the lines holding 0xFFFFFFFF that a bookmark can hold, in time order, and
    // their texts in the bookmarks' list (day first).
    std::vector<int64_t> marked;
    for (int i = 0; i < kLines; ++i)
        if (std::string(kCodes[i % std::size(kCodes)]) == "0xFFFFFFFF") {
            const Stamp& s = kStamps[i % std::size(kStamps)];
            std::tm t{};
            t.tm_year = s.y - 1900, t.tm_mon = s.mo - 1, t.tm_mday = s.d, t.tm_hour = s.h, t.tm_min = s.mi, t.tm_sec = s.s;
            t.tm_isdst = -1;
            const int64_t at = std::mktime(&t);
            if (at <= 0xFFFFFFFEll)
                marked.push_back(at);
        }
    std::sort(marked.begin(), marked.end());
    ASSERT_EQ(marked.size(), 4u);
    std::vector<std::string> wantTexts, texts;
    for (int64_t at : marked) {
        const time_t t = static_cast<time_t>(at);
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
        wantTexts.push_back(text);
    }
    std::vector<int64_t> landed;
    Then<CBookmarksDlg>([&](CBookmarksDlg& d) {
        Press(d, QStringLiteral("Add"));
        ClickItem(d.Classes(), QStringLiteral("default"));
        Settle();
        QTableView* list = d.Items();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            texts.push_back(list->model()->index(r, 2).data().toString().toStdString());
            const QModelIndex at = list->model()->index(r, 1);
            list->scrollTo(at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
            Press(d, QStringLiteral("Goto"));
            landed.push_back(int64_t(chart->cursorTime));
            // The bookmark's point in the window, in the cursor's column.
            if (r >= int(marked.size()))
                continue;
            const int column = int(g_chartColumns - (chart->T - ColumnStart(marked[size_t(r)], chart->step)) / chart->step);
            EXPECT_TRUE(column >= 0 && column < g_chartColumns && chart->graphs[0]->columns[size_t(column)].count > 0)
                << "no point in the column of bookmark " << r + 1;
        }
        Press(d, QStringLiteral("Close"));
    });
    Then<CBookmarkItemDlg>([](CBookmarkItemDlg& d) {
        Press(d, QStringLiteral("Define Rule Items"));
        Type(d.ItemEdit(), QStringLiteral("high"));
        Press(d, QStringLiteral("OK"));
    });
    Then<CBookmarkRuleDlg>([](CBookmarkRuleDlg& d) {
        QComboBox* op = d.ValueOperator();
        op->setFocus();
        QTest::keyClick(op, Qt::Key_Home);
        while (op->currentText() != QStringLiteral("=") && op->currentIndex() + 1 < op->count())
            QTest::keyClick(op, Qt::Key_Down);
        Type(d.FirstValue(), QStringLiteral("ffffffff"));
        Press(d, QStringLiteral("OK"));
    });
    Toolbar(QStringLiteral("Bookmarks"));
    ASSERT_TRUE(m_script.empty()) << Texts();
    EXPECT_EQ(texts, wantTexts);
    ASSERT_EQ(landed.size(), marked.size());
    for (size_t k = 0; k < marked.size(); ++k)
        EXPECT_EQ(landed[k], ColumnStart(marked[k], chart->step)) << "bookmark " << k + 1;
    // Not yet: the fifth line holding 0xFFFFFFFF, of 1 January 2150, is past what a chart's
    // point can hold and gets no bookmark, and neither the rule nor the list says so. Once they
    // do, the words shown name one line left out.
}

// Predefined Fields on a line of the same values between ';' (its proposed separator), as it
// proposes them: the typed values it finds are the line's date, time of day, compact date and
// time, count (ten digits: a Time Stamp) and address, each whole and none across a ';'
// ("3000000000;192" is no compact date: its month and day would be 00). Applied, the date and
// time fields of every line matched show as the log holds them.
TEST_F(AnalystTimesWalk, PredefinedFieldsOfASeparatedLineAreItsOwnValues)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = m_root + "/separated.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            const Stamp& s = kStamps[i % std::size(kStamps)];
            out << Day(s) << ";" << AtTime(s) << ";" << Compact(s) << ";" << kCodes[i % std::size(kCodes)] << ";"
                << kCounts[i % std::size(kCounts)] << ";" << kSources[i % std::size(kSources)] << "\n";
        }
    }
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLines));
    Then<CPredefinedFieldsDlg>([](CPredefinedFieldsDlg& d) {
        EXPECT_EQ(d.FieldSeparatorBox()->currentText(), QStringLiteral(";"));
        Press(d, QStringLiteral("OK"));
    });
    Click(view->Button(CLogView::IDC_PREDEF));
    ASSERT_TRUE(m_script.empty()) << Texts();
    std::vector<std::string> proposed;
    for (const auto& r : view->FieldModel()->Rows())
        proposed.push_back(r.name + " [" + r.value + "]");
    const Stamp& s0 = kStamps[0];
    ASSERT_EQ(proposed, (std::vector<std::string>{"Date [" + Day(s0) + "]", "Time [" + AtTime(s0) + "]",
                                                  "Date 3 [" + Compact(s0) + "]", "Date 4 [3000000000]",
                                                  "IPV4 [192.168.1.7]"}));
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("separated")));
    m_prompt.texts.clear();
    ApplyFromDefineTab(*view);
    Click(view->Button(CLogView::IDC_MATCHED));
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_TRUE(fields->isVisible());
    ASSERT_GT(fields->model()->rowCount(), 0);
    for (int r = 0; r < fields->model()->rowCount(); ++r) {
        fields->scrollTo(fields->model()->index(r, 0));
        const int line = fields->model()->index(r, 0).data().toString().trimmed().toInt();
        ASSERT_GE(line, 1);
        ASSERT_LE(line, kLines);
        const Stamp& s = kStamps[(line - 1) % std::size(kStamps)];
        std::vector<std::string> shown;
        for (int c : {1, 2, 3, 5})
            shown.push_back(fields->model()->index(r, c).data().toString().trimmed().toStdString());
        EXPECT_EQ(shown, (std::vector<std::string>{Day(s), AtTime(s), Compact(s), kSources[(line - 1) % std::size(kSources)]}))
            << "line " << line;
    }
    // Not yet: the Time Stamp field (mandatory, as proposed) also takes "100000000" out of the
    // code "0x100000000" and "2147483648" out of the count "-2147483648" or "5000000000" out of
    // "-5000000000", so that 14 lines match where awk finds 8 whose fifth value is a time stamp
    // (ten digits) and whose sixth an address. Once a time stamp is read only as a whole value:
    //
    //   QProcess awk;
    //   awk.start("awk", {"-F;", "$5 ~ /^[0-9]{10}$/ && $6 ~ /^[0-9.]+$/ { n++ } END { print n + 0 }", log});
    //   EXPECT_EQ(view->HitLines()->model()->rowCount(), 8);
}

// The same line in separator mode (its radio clicked, ';' as proposed): one field a column, each
// of the format its first value has, and every matched line's columns shown as the log holds them.
TEST_F(AnalystTimesWalk, SeparatorModeFieldsShowTheirColumnsAsTheLogHoldsThem)
{
    TimeZoneGuard zone("America/New_York");
    const std::string log = m_root + "/separated.log";
    std::vector<std::vector<std::string>> columns;
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            const Stamp& s = kStamps[i % std::size(kStamps)];
            columns.push_back({Day(s), AtTime(s), Compact(s), kCodes[i % std::size(kCodes)],
                               kCounts[i % std::size(kCounts)], kSources[i % std::size(kSources)]});
            out << columns.back()[0];
            for (size_t c = 1; c < columns.back().size(); ++c)
                out << ";" << columns.back()[c];
            out << "\n";
        }
    }
    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, kLines));
    Then<CPredefinedFieldsDlg>([](CPredefinedFieldsDlg& d) {
        QRadioButton* separator = d.ModeRadio(PREDEF_SEPARATOR);
        QTest::mouseClick(separator, Qt::LeftButton, {}, QPoint(6, separator->height() / 2));
        EXPECT_EQ(d.FieldSeparatorBox()->currentText(), QStringLiteral(";"));
        Press(d, QStringLiteral("OK"));
    });
    Click(view->Button(CLogView::IDC_PREDEF));
    ASSERT_TRUE(m_script.empty()) << Texts();
    std::vector<std::string> proposed;
    for (const auto& r : view->FieldModel()->Rows())
        proposed.push_back(r.format + " [" + r.value + "]");
    ASSERT_EQ(proposed, (std::vector<std::string>{"mm dd yyyy [03/10/2024]", "hh:mm:ss [02:30:00]",
                                                  "YYYYmmddHHmmss [20240310023000]", "Variable String [0x1F]",
                                                  "Time Stamp [3000000000]", "IP V4 Address [192.168.1.7]"}));
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("columns")));
    ApplyFromDefineTab(*view);
    Click(view->Button(CLogView::IDC_MATCHED));
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_TRUE(fields->isVisible());
    ASSERT_GT(fields->model()->rowCount(), 0);
    for (int r = 0; r < fields->model()->rowCount(); ++r) {
        fields->scrollTo(fields->model()->index(r, 0));
        const int line = fields->model()->index(r, 0).data().toString().trimmed().toInt();
        ASSERT_GE(line, 1);
        ASSERT_LE(line, kLines);
        for (int c : {0, 1, 2, 3, 5})
            EXPECT_EQ(fields->model()->index(r, c + 1).data().toString().trimmed().toStdString(),
                      columns[size_t(line - 1)][size_t(c)])
                << "line " << line << ", column " << c + 1;
    }
    // Not yet: the fifth column, a Time Stamp as its first value says, shows "2147483648" for
    // the log's "-2147483648" and "5000000000" for "-5000000000" (the sign skipped as no digit),
    // where the cell should be the log's text or the line refused for a value that is no time.
    //
    //   const std::string count = columns[size_t(line - 1)][4];
    //   EXPECT_TRUE(shown5 == count || shown5.empty()) << "line " << line;
}

}  // namespace

// A log whose lines are dated 12/31/1969 23:59:59, 03/10/2024 14:00:35 and 03/01/2107 in every
// notation (mm/dd/yyyy, dd-MMM-yyyy, yyyy-mm-dd with a time of day, a compact stamp), and lines
// that give no date at all, defined from a line of 2024 and applied in Los Angeles: the field
// values show each date as the log holds it (never an empty cell); COUNT of the addresses shows
// "(out of range)" as the First and Last Event of the lines of 1969 and 2107 and "Not found"
// for the lines without a date, never a time of 1970 nor today's date; the events' chart has a
// point for the lines of 2024 only.
TEST_F(AnalystTimesWalk, DatesOf1969AreOutOfRangeAsThoseAfter2106)
{
    TimeZoneGuard zone("America/Los_Angeles");
    struct Kind {
        const char* day;
        const char* when;
        const char* at;
        const char* stamp;
        const char* src;
        int lines;
    };
    const Kind kinds[] = {
        {"03/10/2024", "10-Mar-2024", "2024-03-10 14:00:35", "20240310140035", "10.0.0.24", 5},
        {"12/31/1969", "31-Dec-1969", "1969-12-31 23:59:59", "19691231235959", "10.0.0.69", 4},
        {"03/01/2107", "01-Mar-2107", "2107-03-01 06:07:08", "21070301060708", "10.0.0.7", 3},
        {nullptr, nullptr, nullptr, nullptr, "10.0.0.99", 2},
    };
    const std::string log = m_root + "/far.log";
    std::vector<std::string> lines;
    {
        std::ofstream out(log, std::ios::binary);
        for (int round = 0; round < 5; ++round)
            for (const Kind& k : kinds) {
                if (round >= k.lines)
                    continue;
                const std::string line =
                    k.day != nullptr ? std::string("ev day=") + k.day + " when=" + k.when + " at=" + k.at +
                                           " stamp=" + k.stamp + " src=" + k.src + " user=u"
                                     : std::string("ev src=") + k.src + " user=u";
                out << line << "\n";
                lines.push_back(line);
            }
    }
    const int total = int(lines.size());

    CLogView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, total));
    ASSERT_EQ(std::string(view->Editor().PickedLine()), lines[0]);
    AddField(*view, "03/10/2024", QStringLiteral("day"), QStringLiteral("Date/Time"), QStringLiteral("mm dd yyyy"));
    AddField(*view, "10-Mar-2024", QStringLiteral("when"), QStringLiteral("Date/Time"), QStringLiteral("dd MMM yyyy"));
    AddField(*view, "2024-03-10", QStringLiteral("atday"), QStringLiteral("Date/Time"), QStringLiteral("yyyy mm dd"));
    AddField(*view, "14:00:35", QStringLiteral("attime"), QStringLiteral("Date/Time"), QStringLiteral("hh:mm:ss"));
    AddField(*view, "20240310140035", QStringLiteral("stamp"), QStringLiteral("Date/Time"), QStringLiteral("YYYYmmddHHmmss"));
    AddField(*view, "10.0.0.24", QStringLiteral("src"), QStringLiteral("IP V4 Address"));
    ASSERT_EQ(view->Editor().FieldCount(), 6) << Texts();
    ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("far")));
    ApplyFromDefineTab(*view, [](CApplyFilterOptionsDlg& o) {
        if (!o.GraphBox()->isChecked())
            Click(o.GraphBox());
    });
    ASSERT_TRUE(m_script.empty()) << Texts();

    // ---- the field values: each date as the log holds it.
    Click(view->Button(CLogView::IDC_DATA_MAPPING));
    FieldResultListCtrl* fields = LogResultTabs::Of(*view).FieldResults();
    ASSERT_EQ(fields->model()->rowCount(), total) << Texts();
    std::map<std::string, int> column;
    for (const char* name : {"day", "when", "stamp", "src"}) {
        column[name] = ColumnTitled(fields, QString::fromLatin1(name));
        ASSERT_GE(column[name], 0) << name;
    }
    for (int r = 0; r < total; ++r) {
        SCOPED_TRACE(lines[size_t(r)]);
        fields->scrollTo(fields->model()->index(r, 0));
        auto cell = [&](const char* name) {
            return fields->model()->index(r, column[name]).data().toString().trimmed().toStdString();
        };
        auto logged = [&](const char* key) {
            const size_t at = lines[size_t(r)].find(std::string(key) + "=");
            return at == std::string::npos ? std::string()
                                           : lines[size_t(r)].substr(at + std::strlen(key) + 1,
                                                                     lines[size_t(r)].find(' ', at) - at - std::strlen(key) - 1);
        };
        EXPECT_EQ(cell("day"), logged("day"));
        EXPECT_EQ(cell("when"), logged("when"));
        EXPECT_EQ(cell("stamp"), logged("stamp"));
    }

    // ---- Summary: COUNT of every field (Add All); the addresses' First and Last Event.
    Then<CSummaryDlg>([](CSummaryDlg& d) {
        Press(d, QStringLiteral("Add All"));
        Press(d, QStringLiteral("Generate"));
    });
    Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) { EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000)); });
    Click(view->Button(CLogView::IDC_SUMMARY));
    ASSERT_TRUE(m_script.empty()) << Texts();
    auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
    ASSERT_NE(summaries, nullptr) << Texts();
    ResultGridCtrl* grid = summaries->Grid();
    std::map<std::string, std::pair<std::string, std::string>> events;   // address -> First, Last Event
    for (int t = 0; t < 8 && events.empty(); ++t) {
        if (t > 0)
            ToolbarCommand(115);   // Next
        QAbstractItemModel* model = grid->model();
        const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
        if (keyHeader.find("src") == std::string::npos)
            continue;
        auto cell = [&](int r, int c) { return model->index(r, c).data().toString().trimmed().toStdString(); };
        for (int r = 0; r < model->rowCount(); ++r)
            events[cell(r, 1)] = {cell(r, 4), cell(r, 5)};
    }
    const std::map<std::string, std::pair<std::string, std::string>> wanted = {
        {"10.0.0.24", {"2024/03/10 14:00:35", "2024/03/10 14:00:35"}},
        {"10.0.0.69", {"(out of range)", "(out of range)"}},
        {"10.0.0.7", {"(out of range)", "(out of range)"}},
        {"10.0.0.99", {"Not found", "Not found"}},
    };
    EXPECT_EQ(events, wanted);

    // ---- the events' chart: the five lines of 2024, and no other point.
    CViewChart* window = ViewGraphOf(*view, QStringLiteral("[Filter Event]"));
    ASSERT_NE(window, nullptr) << Texts();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    for (const char* where : {"Beginning", "Beginning", "End"}) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QString::fromLatin1(where)}));
        const Shown shown = ShownOf(*chart);
        EXPECT_EQ(shown.lines, 5u);
        EXPECT_EQ(FormatChartTime(shown.first, "%Y"), "2024");
        EXPECT_EQ(shown.first, shown.last);
    }
}

// The first second of 1970 as a log writes it in the zone it was written in (00:00:00 in UTC,
// 05:30:00 in Asia/Kolkata) is a date like any other: COUNT over the event shows it as that time,
// apart from the line without a date ("Not found"), the line of 1969 ("(out of range)") and the
// lines of 2024. An address whose lines are dated 1969 and 2024 shows its 2024 event as its First
// and Last Event, and the summary says in words that the event of 1969 was left out of them.
class TimeZeroWalk : public AnalystTimesWalk {
protected:
    void Walk(const char* zoneName, const char* firstSecond)
    {
        TimeZoneGuard zone(zoneName);
        const std::vector<std::string> lines = {
            std::string("ev day=01/01/1970 at=") + firstSecond + " src=10.0.0.70",
            std::string("ev day=01/01/1970 at=") + firstSecond + " src=10.0.0.70",
            "ev at=12:00:00 src=10.0.0.99",
            "ev day=12/31/1969 at=20:32:28 src=10.0.0.7",
            "ev day=04/25/2024 at=20:32:28 src=10.0.0.7",
            "ev day=01/02/2024 at=08:00:00 src=10.0.0.24",
        };
        const std::string log = m_root + "/epoch.log";
        {
            std::ofstream out(log, std::ios::binary);
            for (const std::string& line : lines)
                out << line << "\n";
        }
        CLogView* view = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenAndPickLine(&view, log, 0, int(lines.size())));
        ASSERT_EQ(std::string(view->Editor().PickedLine()), lines[0]);
        AddField(*view, "01/01/1970", QStringLiteral("day"), QStringLiteral("Date/Time"), QStringLiteral("mm dd yyyy"));
        AddField(*view, firstSecond, QStringLiteral("at"), QStringLiteral("Date/Time"), QStringLiteral("hh:mm:ss"));
        AddField(*view, "10.0.0.70", QStringLiteral("src"), QStringLiteral("IP V4 Address"));
        ASSERT_EQ(view->Editor().FieldCount(), 3) << Texts();
        ASSERT_NO_FATAL_FAILURE(SaveDefinedFormat(*view, QStringLiteral("epoch")));
        ApplyFromDefineTab(*view, [](CApplyFilterOptionsDlg&) {});
        ASSERT_TRUE(m_script.empty()) << Texts();

        // ---- Summary: COUNT of the event and of every field (Add All).
        Then<CSummaryDlg>([](CSummaryDlg& d) {
            Press(d, QStringLiteral("Add All"));
            Press(d, QStringLiteral("Generate"));
        });
        Then<AnalysisProgressDlg>([](AnalysisProgressDlg& p) { EXPECT_TRUE(PumpUntil([&] { return !p.isVisible(); }, 60000)); });
        Click(view->Button(CLogView::IDC_SUMMARY));
        ASSERT_TRUE(m_script.empty()) << Texts();
        auto* summaries = qobject_cast<CSummary*>(m_frame->RightView());
        ASSERT_NE(summaries, nullptr) << Texts();
        ResultGridCtrl* grid = summaries->Grid();
        const std::string shown1970 = std::string("1970/01/01 ") + firstSecond;
        std::map<std::string, long long> eventCounts;
        std::map<std::string, std::pair<std::string, std::string>> srcEvents;   // address -> First, Last Event
        std::string srcFirstHeader, srcLastHeader, srcStatus;
        for (int t = 0; t < 4; ++t) {
            if (t > 0)
                ToolbarCommand(115);   // Next
            QAbstractItemModel* model = grid->model();
            const std::string keyHeader = model->headerData(1, Qt::Horizontal).toString().toStdString();
            auto cell = [&](int r, int c) { return model->index(r, c).data().toString().trimmed().toStdString(); };
            if (keyHeader.starts_with("[Filter ")) {
                for (int r = 0; r < model->rowCount(); ++r)
                    eventCounts[cell(r, 1)] += model->index(r, 2).data().toString().remove(',').toLongLong();
            } else if (keyHeader.starts_with("src")) {
                for (int r = 0; r < model->rowCount(); ++r)
                    srcEvents[cell(r, 1)] = {cell(r, 4), cell(r, 5)};
                srcFirstHeader = model->headerData(4, Qt::Horizontal).toString().toStdString();
                srcLastHeader = model->headerData(5, Qt::Horizontal).toString().toStdString();
                srcStatus = m_frame->StatusText(0).toStdString();
            }
        }
        const std::map<std::string, long long> wantedCounts = {
            {shown1970, 2}, {"Not found", 1}, {"(out of range)", 1}, {"2024/04/25 20:32:28", 1},
            {"2024/01/02 08:00:00", 1}};
        EXPECT_EQ(eventCounts, wantedCounts);
        ASSERT_EQ(srcEvents.size(), 4u) << Texts();
        EXPECT_EQ(srcEvents["10.0.0.7"], std::make_pair(std::string("2024/04/25 20:32:28"), std::string("2024/04/25 20:32:28")));
        EXPECT_EQ(srcEvents["10.0.0.24"], std::make_pair(std::string("2024/01/02 08:00:00"), std::string("2024/01/02 08:00:00")));
        EXPECT_EQ(srcEvents["10.0.0.99"], std::make_pair(std::string("Not found"), std::string("Not found")));
        EXPECT_EQ(srcFirstHeader, "First Event (1 out of range left out)");
        EXPECT_EQ(srcLastHeader, "Last Event (1 out of range left out)");
        EXPECT_EQ(srcStatus, "COUNT(src) left out 1 event out of range from First and Last Event.");
    }
};

TEST_F(TimeZeroWalk, TheFirstSecondOf1970IsADateInUtc)
{
    Walk("UTC", "00:00:00");
}

TEST_F(TimeZeroWalk, TheFirstSecondOf1970IsADateInKolkata)
{
    Walk("Asia/Kolkata", "05:30:00");
}
