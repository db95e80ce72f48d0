// From a fresh installation, by the analyst's clicks: a log format made on the Define page (a
// date, a time of day and a hexadecimal code picked from a line), applied to a log of 2024 with
// its graphs, and the code charted from the result tab's View Graph. The chart opens on its
// data: the first column that holds points is in the window, the last one too, and the data
// spreads over the window; Goto > Beginning and Goto > End of the chart's menu reach its first
// and last points.

#include "tests/console/FreshInstallFixture.h"

#include "console/charts/ChartModel.h"
#include "console/charts/ChartScale.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartPane.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarkRuleDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/filters/ui/CFieldDlg.h"
#include "console/logs/ui/PickedLineStrip.h"

#include <QMenu>
#include <QTableView>

#include <ctime>

using namespace fresh_install;

namespace {

// The local time of a date and time of day.
int64_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// The items of `path` chosen with the keyboard in the menu a right click in the middle of the
// chart's first split opens (a submenu opened with the Right key): false when one is not offered.
bool ChooseInChartMenu(CViewChart& window, const QStringList& path)
{
    auto* pane = window.findChild<ChartPane*>();
    const CViewChartDrv* chart = window.CurrentChart();
    const ChartSplit* split = chart != nullptr ? chart->Split(1) : nullptr;
    if (pane == nullptr || split == nullptr)
        return false;
    const QPoint at(pane->width() / 2, int(split->top + split->bottom) / 2);
    const bool chosen = walk::ChooseInContextMenu(pane, at, path);
    Settle();
    return chosen;
}

class ChartOpeningWorkflow : public FreshInstall {
protected:
    // ChooseInChartMenu, the fixture's closing of stray windows held meanwhile (it would close
    // the menu).
    bool ChooseInChart(CViewChart& window, const QStringList& path)
    {
        m_watchdog.stop();
        const bool chosen = ChooseInChartMenu(window, path);
        m_watchdog.start();
        return chosen;
    }

    // `text` at `at` of the picked line dragged over, Add Field clicked; the dialog given the
    // name and the format (a date or time as "Date/Time" and its sub format), Mandatory
    // unticked, its proposed prefix kept.
    void AddField(CLogView& view, size_t at, const std::string& text, const QString& name, const QString& format)
    {
        DragOverPicked(view.Strip(), static_cast<int>(at), static_cast<int>(at + text.size() - 1));
        Then<CFieldDlg>([&](CFieldDlg& d) {
            EXPECT_EQ(d.ValueEdit()->text().toStdString(), text);
            Type(d.NameBox(), name);
            const bool dated = format.contains(QLatin1Char(':')) || format.contains(QLatin1String("yyyy"));
            Choose(d.FormatBox(), dated ? QStringLiteral("Date/Time") : format);
            if (dated) {
                // The sub format by the arrow keys (its names start alike: "mm dd yyyy", "MMM dd").
                QComboBox* sub = d.SubFormatBox();
                const int wanted = sub->findText(format);
                ASSERT_GE(wanted, 0) << format.toStdString();
                sub->setFocus();
                QTest::keyClick(sub, Qt::Key_Home);
                for (int i = 0; i < wanted; ++i)
                    QTest::keyClick(sub, Qt::Key_Down);
                ASSERT_EQ(sub->currentText(), format);
            }
            if (d.MandatoryBox()->isChecked())
                QTest::mouseClick(d.MandatoryBox(), Qt::LeftButton, {}, QPoint(4, d.MandatoryBox()->height() / 2));
            Press(d, QStringLiteral("OK"));
        });
        Click(view.Button(CLogView::IDC_ADD_FIELD));
        m_script.clear();
    }

    // The log opened on the Define page, its first line picked, the fields of `picks` (text,
    // name, format) added, the format saved as `name` and applied to the log with its graphs.
    CLogView* DefineAndApply(const std::string& log, const std::string& name,
                             const std::vector<std::tuple<std::string, QString, QString>>& picks)
    {
        CLogView* view = nullptr;
        OpenAndPickLine(&view, log);
        if (view == nullptr)
            return nullptr;
        const std::string first(view->Editor().PickedLine());
        size_t from = 0;
        for (const auto& [text, field, format] : picks) {
            const size_t at = first.find(text, from);
            EXPECT_NE(at, std::string::npos) << text;
            AddField(*view, at, text, field, format);
            from = at + text.size();
        }
        EXPECT_EQ(view->Editor().FieldCount(), int(picks.size())) << Texts();
        SaveDefinedFormat(*view, QString::fromStdString(name));
        ApplyFromDefineTab(*view, [](CApplyFilterOptionsDlg& o) {
            if (!o.GraphBox()->isChecked())
                Click(o.GraphBox());
        });
        return view;
    }


    // A hexadecimal code on lines dated 1 to 3 June of `year`, charted and walked (below).
    void HexadecimalChartOpensOnItsPoints(int year);
};

// The first and last times of the points the chart's graphs show in the window (0, 0 when none).
std::pair<int64_t, int64_t> ShownSpan(const CViewChartDrv& chart)
{
    int64_t first = 0, last = 0;
    for (int g = 0; g < chart.graphCount; ++g)
        for (int k = 0; k < g_chartColumns; ++k)
            if (chart.graphs[size_t(g)]->columns[size_t(k)].count > 0) {
                const int64_t start = chart.T - int64_t(g_chartColumns - k) * chart.step;
                if (first == 0 || start < first)
                    first = start;
                last = std::max(last, start);
            }
    return {first, last};
}

// A hexadecimal code on lines dated 1 to 3 June 2024 (an mm/dd/yyyy date and a time of day),
// charted from View Graph: the chart opens on the 2024 points, never on the current date;
// Goto > Beginning shows the first point in the window's first column that holds any, Goto
// > End the last point in its last.
void ChartOpeningWorkflow::HexadecimalChartOpensOnItsPoints(int year)
{
    SCOPED_TRACE("lines of " + std::to_string(year));
    const std::string log = m_root + "/codes" + std::to_string(year) + ".log";
    std::vector<int64_t> times;
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 60; ++i) {
            const int day = 1 + i / 20, hour = 8 + (i % 20) / 2, minute = 7 * (i % 8);
            char line[128];
            std::snprintf(line, sizeof line, "06/%02d/%d %02d:%02d:%02d gate svc: code=%x size=%d\n", day, year, hour,
                          minute, i % 60, i % 7 == 3 ? 0xffffffffu : 0x1f + 3 * i, i);
            out << line;
            times.push_back(Local(year, 6, day, hour, minute, i % 60));
        }
    }
    CLogView* view = DefineAndApply(log, "codes" + std::to_string(year),
                                    {{"06/01/" + std::to_string(year), QStringLiteral("day"), QStringLiteral("mm dd yyyy")},
                                     {"08:00:00", QStringLiteral("time"), QStringLiteral("hh:mm:ss")},
                                     {"1f", QStringLiteral("code"), QStringLiteral("Hexadecimal Value")}});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(m_script.empty()) << Texts();
    CViewChart* window = ViewGraphOf(*view, QStringLiteral("code"));
    ASSERT_NE(window, nullptr) << Texts();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->graphCount, 1);
    const int64_t first = *std::min_element(times.begin(), times.end());
    const int64_t last = *std::max_element(times.begin(), times.end());

    auto [shownFirst, shownLast] = ShownSpan(*chart);
    EXPECT_GT(shownLast, 0) << "opened empty, the window ends at " << chart->T << " step " << chart->step;
    EXPECT_LE(chart->T - chart->Span(), last) << "opened after the data";
    EXPECT_GT(chart->T, last) << "opened before the last point";

    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
    std::tie(shownFirst, shownLast) = ShownSpan(*chart);
    EXPECT_LE(shownFirst, first) << "at the beginning, the window ends at " << chart->T;
    EXPECT_GT(shownFirst + chart->step, first) << "at the beginning, the window ends at " << chart->T;
    EXPECT_LE(chart->T - chart->Span(), first);

    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("End")}));
    std::tie(shownFirst, shownLast) = ShownSpan(*chart);
    EXPECT_GT(chart->T, last);
    EXPECT_LE(shownLast, last);
    EXPECT_GT(shownLast + chart->step, last) << "at the end, the window ends at " << chart->T;

    // Bookmarks > Add > Define Rule Items: "= ffffffff" typed in the field's notation marks the
    // lines holding ffffffff (every seventh, from the fourth); the first one's Goto shows its
    // point in the window, in the cursor's column.
    std::vector<int64_t> marked;
    for (int i = 3; i < 60; i += 7)
        marked.push_back(times[size_t(i)]);
    int64_t landedAt = 0;
    Then<CBookmarksDlg>([&](CBookmarksDlg& d) {
        Press(d, QStringLiteral("Add"));
        ClickItem(d.Classes(), QStringLiteral("default"));
        Settle();
        QTableView* items = d.Items();
        ASSERT_EQ(items->model()->rowCount(), int(marked.size()));
        const QModelIndex first = items->model()->index(0, 1);
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(first).center());
        Press(d, QStringLiteral("Goto"));
        landedAt = int64_t(chart->cursorTime);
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
    EXPECT_GT(chart->T, marked[0]) << "the bookmark is after the window";
    EXPECT_LE(chart->T - chart->Span(), marked[0]) << "the bookmark is before the window";
    EXPECT_EQ(landedAt, ColumnStart(marked[0], chart->step)) << "the cursor is not on the bookmark's column";
    const int column = int(g_chartColumns - (chart->T - ColumnStart(marked[0], chart->step)) / chart->step);
    ASSERT_GE(column, 0);
    ASSERT_LT(column, g_chartColumns);
    EXPECT_GT(chart->graphs[0]->columns[size_t(column)].count, 0) << "no point in the bookmark's column";
}

TEST_F(ChartOpeningWorkflow, AHexadecimalChartOpensOnItsPoints)
{
    HexadecimalChartOpensOnItsPoints(2024);
}

// The same on logs of 2040 and 2099: past 2038, the chart opens on the points, Goto reaches the
// first and last, and the bookmarks stand on their own points.
TEST_F(ChartOpeningWorkflow, AChartOfALogOf2040OpensOnItsPoints)
{
    HexadecimalChartOpensOnItsPoints(2040);
}

TEST_F(ChartOpeningWorkflow, AChartOfALogOf2099OpensOnItsPoints)
{
    HexadecimalChartOpensOnItsPoints(2099);
}

// A log of dates alone, 10 to 16 December 2024 (one line on the 10th, two on the 11th ... seven on
// the 16th), its date picked as mm dd yyyy and [Filter Event] charted from View Graph: the chart
// opens at a scale finer than a day at which the week fills the window, from the first day's
// column, each day's lines in one column of that day (a point of a log of dates alone stands at
// the apply's time of day, as its event time does); zoom in says why it cannot go finer,
// zoom out and in again comes back; Goto > End and Goto > Beginning show the whole week.
TEST_F(ChartOpeningWorkflow, ADateOnlyChartOpensOnItsWeek)
{
    const std::string log = m_root + "/week.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int day = 10; day <= 16; ++day)
            for (int i = 0; i < day - 9; ++i)
                out << "12/" << day << "/2024 gate svc: code=" << std::hex << 16 * day + i << std::dec << "\n";
    }
    CLogView* view = DefineAndApply(log, "week", {{"12/10/2024", QStringLiteral("day"), QStringLiteral("mm dd yyyy")},
                                                  {"a0", QStringLiteral("code"), QStringLiteral("Hexadecimal Value")}});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(m_script.empty()) << Texts();
    CViewChart* window = ViewGraphOf(*view, QStringLiteral("[Filter Event]"));
    ASSERT_NE(window, nullptr) << Texts();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->EventTimes(), EventTimeHolds::DateOnly);

    // The days shown: the local date of each column with lines, and its lines.
    auto daysShown = [&] {
        std::vector<std::string> days;
        const ChartGraph& g = *chart->graphs[0];
        for (int k = 0; k < g_chartColumns; ++k) {
            const GraphColumn& column = g.columns[size_t(k)];
            if (column.count == 0)
                continue;
            const time_t start = static_cast<time_t>(chart->T - int64_t(g_chartColumns - k) * chart->step);
            struct tm local {};
            localtime_r(&start, &local);
            char text[32];
            std::strftime(text, sizeof text, "%d %b", &local);
            uint64_t lines = 0;
            for (int32_t v = 0; v < column.count; ++v)
                lines += g.values[size_t(column.first + v)];
            days.push_back(std::string(text) + ": " + std::to_string(lines));
        }
        return days;
    };
    const std::vector<std::string> week = {"10 Dec: 1", "11 Dec: 2", "12 Dec: 3", "13 Dec: 4",
                                           "14 Dec: 5", "15 Dec: 6", "16 Dec: 7"};
    const int opened = chart->scaleIndex;
    EXPECT_LT(opened, kDayScale);
    EXPECT_GE(chart->Span(), 7 * 86400);
    EXPECT_LT(chart->Span(), 3 * 7 * 86400) << "the week in a third of the window or less";
    EXPECT_EQ(daysShown(), week) << "opened";
    EXPECT_GE(chart->T - chart->Span(), Local(2024, 12, 10, 0, 0, 0)) << "the first day's column first";
    EXPECT_LT(chart->T - chart->Span(), Local(2024, 12, 11, 0, 0, 0)) << "the first day's column first";
    const std::vector<std::string> texts = window->ShownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kChartScales[opened].name), texts.end());

    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("End")}));
    EXPECT_EQ(daysShown(), week) << "at the end";
    ASSERT_TRUE(ChooseInChart(*window, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
    EXPECT_EQ(daysShown(), week) << "at the beginning";

    auto* zoomIn = window->findChild<QPushButton*>(QStringLiteral("ZoomIn"));
    auto* zoomOut = window->findChild<QPushButton*>(QStringLiteral("ZoomOut"));
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);
    m_prompt.texts.clear();
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    Settle();
    ASSERT_EQ(m_prompt.texts.size(), 1u) << Texts();
    EXPECT_EQ(m_prompt.texts[0], "The logs of the chart give dates alone: at this scale its days fill the chart, it "
                                 "cannot zoom in further");
    EXPECT_EQ(chart->scaleIndex, opened);
    QTest::mouseClick(zoomOut, Qt::LeftButton);
    Settle();
    EXPECT_EQ(chart->scaleIndex, opened + 1);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    Settle();
    EXPECT_EQ(chart->scaleIndex, opened);

}

}  // namespace
