// The chart window offscreen, used as a person does on a graph whose points lie in 2037, 2039,
// 2040 and 2100: the view, the Goto Value dialog typed into, the cursor slider moved by keys and
// a bookmark added at the cursor show each point at its own time, never at 01/19/2038 03:14:07.
#include "tests/support/TimeZoneGuard.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/BookmarkText.h"
#include "console/charts/ui/BookmarkItemModel.h"
#include "console/charts/ui/CBookmarkItemDlg.h"
#include "console/charts/ui/CBookmarkRuleDlg.h"
#include "console/charts/ui/CBookmarksDlg.h"
#include "console/charts/ui/CGotoDateDlg.h"
#include "console/charts/ui/CGotoValueDlg.h"
#include "console/charts/ui/CViewChart.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/EventWord.h"
#include "tests/console/charts/ChartTestSupport.h"
#include "console/charts/ChartScale.h"
#include "console/charts/ui/ChartPane.h"
#include "tests/console/WalkSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTimeEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace chart_test;

namespace {

// 12:00:00 UTC of 06/01/2037, 03/01/2039, 07/04/2040 and 01/01/2100.
constexpr int64_t k2037 = 2127470400, k2039 = 2182593600, k2040 = 2225016000, k2100 = 4102488000;

QPushButton* ButtonNamed(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

bool Shows(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class FarTimesView : public ::testing::Test {
protected:
    tess_test::ScratchResultFolder folder{"fartimesview"};
    ScriptedPrompt prompt;
    std::unique_ptr<PromptGuard> guard;
    std::unique_ptr<CViewChart> view;
    std::function<int(QDialog&)> onModal;
    ModalHook previousHook;
    std::unique_ptr<TimeZoneGuard> utc;

    void SetUp() override
    {
        utc = std::make_unique<TimeZoneGuard>("UTC");
        ::setenv("XDG_CONFIG_HOME", (folder.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (folder.path() / "machine.ini").c_str(), 1);
        std::ofstream(folder.path() / "machine.ini", std::ios::binary) << "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n";
        guard = std::make_unique<PromptGuard>(prompt);
        fs::create_directories(folder.path() / "Charts");
        CViewChart::SetEnvironmentSource([this] { return ChartEnvironment{folder.path(), nullptr, nullptr}; });
        previousHook = InstallModalHook([this](QDialog& d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
        view = std::make_unique<CViewChart>();
        view->resize(1000, 700);
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        InstallModalHook(previousHook);
        CViewChart::SetEnvironmentSource({});
        utc.reset();
    }
};

} // namespace

TEST_F(FarTimesView, APersonFindsMovesToAndBookmarksAPointOf2040)
{
    const fs::path grf = folder.path() / "far.grf";
    WriteGraph(grf, {{GraphEventWord(k2037), 37}, {GraphEventWord(k2039), 39}, {GraphEventWord(k2040), 40},
                     {GraphEventWord(k2100), 100}});
    CViewChartDrv* c = view->AddChart("");
    c->InitChart(0xFFFFFF, 12);   // a day a column
    c->AddSplit();
    c->splits[1]->flags = 0x12;
    ChartGraph* g = c->AddGraph("far", ORIGIN_LIST, grf.string(), GRAPH_DECIMAL);
    ASSERT_NE(g, nullptr);
    c->SetGraphStyle(g, 1, 0x0000FF, 2);
    view->UpdateLayout();

    // Opened on its latest data: the view ends in 2100.
    c->GotoLast(-1);
    c->Paint();
    std::vector<std::string> shown = view->ShownTexts();
    EXPECT_TRUE(Shows(shown, FormatChartTime(c->leftTime, "%d %b %Y"))) << ::testing::PrintToString(shown);
    EXPECT_EQ(FormatChartTime(c->leftTime, "%Y"), "2099");
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("2038"), std::string::npos) << text;

    // Goto Date (the goto bar's Goto): 07/04/2040 chosen, 12:00:00 typed, OK clicked: the cursor
    // stands on that day, its point under it.
    onModal = [](QDialog& d) {
        auto* date = dynamic_cast<CGotoDateDlg*>(&d);
        if (!date)
            return int(QDialog::Rejected);
        date->show();
        date->Calendar()->setSelectedDate(QDate(2040, 7, 4));
        date->TimeEdit()->setFocus();
        date->TimeEdit()->selectAll();
        QTest::keyClicks(date->TimeEdit(), "120000");
        QTest::mouseClick(date->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return date->result();
    };
    view->OnChartCommand(403, -1);
    onModal = nullptr;
    EXPECT_EQ(c->cursorTime, k2040 - 12 * 3600);
    EXPECT_EQ(Column(*g, c->cursorColumn), std::vector<uint32_t>{40});
    c->GotoLast(-1);

    // Goto Value: "40" typed and Goto clicked puts 2040's point under the cursor.
    {
        CGotoValueDlg value(*c, 0, true, view.get());
        value.show();
        QTest::keyClicks(value.DecimalEdit(), "40");
        QPushButton* go = ButtonNamed(value, QStringLiteral("Goto"));
        ASSERT_NE(go, nullptr);
        QTest::mouseClick(go, Qt::LeftButton);
    }
    EXPECT_EQ(c->cursorTime, k2040);
    EXPECT_EQ(Column(*g, c->cursorColumn), std::vector<uint32_t>{40});
    shown = view->ShownTexts();
    EXPECT_TRUE(Shows(shown, "Wed 04 Jul")) << ::testing::PrintToString(shown);

    // The cursor slider, moved a day back and forth by the arrow keys, follows the days of 2040.
    auto* slider = qobject_cast<QSlider*>(view->Control(CTRL_CURSOR_SLIDER));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(c->cursorTime, k2040 - 86400);
    c->Paint();
    EXPECT_TRUE(Shows(view->ShownTexts(), "Tue 03 Jul"));
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(c->cursorTime, k2040);

    // A bookmark added at the cursor from the Bookmarks dialog: its name typed, OK clicked.
    CBookmarksDlg bookmarks(*c, *g);
    bookmarks.show();
    onModal = [](QDialog& d) {
        auto* item = dynamic_cast<CBookmarkItemDlg*>(&d);
        if (!item)
            return int(QDialog::Rejected);
        item->show();
        item->ItemEdit()->clear();
        QTest::keyClicks(item->ItemEdit(), "july");
        QPushButton* ok = item->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        return item->result();
    };
    QPushButton* add = ButtonNamed(bookmarks, QStringLiteral("Add"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    const BookmarkStore::Collection* items = g->bookmarks.Items("default");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(GraphWordTime(items->begin()->second.time), k2040);
    BookmarkItemModel* model = bookmarks.ItemModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 1).data().toString(), "july");
    EXPECT_EQ(model->index(0, 2).data().toString(), "04/07/2040 12:00:00");

    // Goto on the item brings 2040 back under the cursor from anywhere.
    c->GotoLast(-1);
    bookmarks.Items()->selectRow(0);
    bookmarks.OnGoto();
    EXPECT_EQ(c->cursorTime, k2040);

    // A cursor past 02/07/2106 06:28:14 (a time no graph file holds) is said, not bookmarked.
    c->GotoTime(kLatestGraphTime + 1000 * int64_t(86400));
    ASSERT_GT(c->cursorTime, kLatestGraphTime);
    prompt.asked.clear();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text,
              "The cursor's time is out of range: a bookmark holds a time from 01/01/1970 to 02/07/2106 06:28:14 UTC");
    EXPECT_EQ(items->size(), 1u);
}

// A rule's dates past 2038 typed as a person types them are kept as the times they are; one past
// what a graph time holds is refused with words.
TEST_F(FarTimesView, ARuleTakesDatesPast2038TypedByKeys)
{
    const fs::path grf = folder.path() / "far.grf";
    WriteGraph(grf, {{GraphEventWord(k2037), 37}, {GraphEventWord(k2039), 39}, {GraphEventWord(k2040), 40},
                     {GraphEventWord(k2100), 100}});
    CViewChartDrv* c = view->AddChart("");
    c->InitChart(0xFFFFFF, 12);
    c->AddSplit();
    c->splits[1]->flags = 0x12;
    ChartGraph* g = c->AddGraph("far", ORIGIN_LIST, grf.string(), GRAPH_DECIMAL);
    ASSERT_NE(g, nullptr);
    c->SetGraphStyle(g, 1, 0x0000FF, 2);
    view->UpdateLayout();
    c->GotoLast(-1);

    CBookmarkRuleDlg rule;
    rule.SetGraph(*c, *g);
    rule.show();
    rule.ValueOperator()->setCurrentText(">=");
    rule.FirstValue()->clear();
    QTest::keyClicks(rule.FirstValue(), "0");
    rule.TimeBox()->setChecked(true);
    rule.TimeOperator()->setCurrentText(">");
    const auto type = [](QLineEdit* box, const char* text) {
        box->clear();
        QTest::keyClicks(box, text);
    };
    type(rule.Date(0), "03/01/2106");
    type(rule.Time(0), "00:00:00");
    rule.accept();
    ASSERT_FALSE(prompt.asked.empty()) << rule.Date(0)->text().toStdString() << " " << rule.Defined();
    EXPECT_EQ(prompt.asked.back().text, "First date must be from 01/01/1970 00:00:00 to 02/07/2106 06:28:14 UTC");
    EXPECT_FALSE(rule.Defined());
    type(rule.Date(0), "01/01/2039");
    rule.accept();
    ASSERT_TRUE(rule.Defined());
    EXPECT_EQ(GraphWordTime(rule.Rule().firstTime), 2177452800);
    EXPECT_EQ(RuleDateText(rule.Rule()), "> Sat Jan  1 00:00:00 2039");

    // Applied from the Bookmark Item dialog: the points of 2039, 2040 and 2100, at their dates.
    BookmarkStore& store = g->bookmarks;
    ASSERT_TRUE(ApplyRule(grf.string(), rule.Rule(), "late", "mark", store));
    std::vector<std::string> dates;
    for (const auto& [key, item] : *store.Items("late"))
        dates.push_back(BookmarkDateText(item.time));
    EXPECT_EQ(dates, (std::vector<std::string>{"01/03/2039 12:00:00", "04/07/2040 12:00:00", "01/01/2100 12:00:00"}));
}

namespace {

// The first and last times of the points the graphs show in the window (0, 0 when none).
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

// The items of `path` chosen by keys in the menu a right click in the middle of the first
// split opens.
bool ChooseInChartMenu(CViewChart& window, const QStringList& path)
{
    auto* pane = window.findChild<ChartPane*>();
    const CViewChartDrv* chart = window.CurrentChart();
    const ChartSplit* split = chart != nullptr ? chart->Split(1) : nullptr;
    if (pane == nullptr || split == nullptr)
        return false;
    const bool chosen =
        walk::ChooseInContextMenu(pane, QPoint(pane->width() / 2, int(split->top + split->bottom) / 2), path);
    QApplication::processEvents();
    return chosen;
}

} // namespace

// Goto > Beginning and Goto > End of the chart's menu, each chosen twice and in turns, show the
// first point (in the window's first column that holds any, the cursor on it) and the last (the
// axis ending just past it, never centuries later); Goto Date with a year typed in the
// calendar's header goes to that year.
TEST_F(FarTimesView, GotoBeginningEndAndATypedYearReachTheirPoints)
{
    const int64_t k1999 = 930830400;   // 12:00:00 UTC of 07/01/1999
    const fs::path grf = folder.path() / "far.grf";
    WriteGraph(grf, {{GraphEventWord(k1999), 1}, {GraphEventWord(k2037), 37}, {GraphEventWord(k2039), 39},
                     {GraphEventWord(k2040), 40}, {GraphEventWord(k2100), 100}});
    CViewChartDrv* c = view->AddChart("");
    c->InitChart(0xFFFFFF, 12);   // a day a column
    c->AddSplit();
    c->splits[1]->flags = 0x12;
    ChartGraph* g = c->AddGraph("far", ORIGIN_LIST, grf.string(), GRAPH_DECIMAL);
    ASSERT_NE(g, nullptr);
    c->SetGraphStyle(g, 1, 0x0000FF, 2);
    view->UpdateLayout();
    c->GotoLast(-1);

    const auto atBeginning = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto [first, last] = ShownSpan(*c);
        EXPECT_EQ(first, ColumnStart(k1999, c->step)) << "the window ends at " << FormatChartTime(c->T, "%Y/%m/%d");
        EXPECT_LE(c->T - c->Span(), k1999);
        EXPECT_EQ(c->cursorTime, ColumnStart(k1999, c->step));
        EXPECT_EQ(Column(*g, c->cursorColumn), std::vector<uint32_t>{1});
    };
    const auto atEnd = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto [first, last] = ShownSpan(*c);
        EXPECT_EQ(last, ColumnStart(k2100, c->step)) << "the window ends at " << FormatChartTime(c->T, "%Y/%m/%d");
        EXPECT_GT(c->T, k2100);
        EXPECT_LE(c->T, ColumnStart(k2100, c->step) + c->step) << FormatChartTime(c->T, "%Y/%m/%d");
        EXPECT_EQ(FormatChartTime(c->T - 1, "%Y"), "2100");
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
        atBeginning("Beginning, once");
        ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
        atBeginning("Beginning, twice");
        ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("End")}));
        atEnd("End, once");
        ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("End")}));
        atEnd("End, twice");
    }

    // Goto Date: the year 2040 typed in the calendar's header (its year button clicked, the
    // year typed, Return), OK clicked: the cursor stands in 2040, on the day of the month shown.
    onModal = [](QDialog& d) {
        auto* date = dynamic_cast<CGotoDateDlg*>(&d);
        if (!date)
            return int(QDialog::Rejected);
        date->show();
        QCalendarWidget* calendar = date->Calendar();
        auto* yearButton = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
        auto* yearEdit = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
        if (!yearButton || !yearEdit)
            return int(QDialog::Rejected);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, "2040");
        QTest::keyClick(yearEdit, Qt::Key_Return);
        EXPECT_EQ(calendar->selectedDate().year(), 2040) << calendar->selectedDate().toString().toStdString();
        QTest::mouseClick(date->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return date->result();
    };
    view->OnChartCommand(403, -1);
    onModal = nullptr;
    EXPECT_EQ(FormatChartTime(c->cursorTime, "%Y"), "2040");
}

// A graph whose first point is on 01/01/1970 (05:00:00): Goto > Beginning shows it, twice in a
// row, and never jumps to the end of the data instead; Goto > End shows the last point.
TEST_F(FarTimesView, GotoBeginningShowsAPointOfTheFirstDayOf1970)
{
    const int64_t k1970 = 5 * 3600;
    const fs::path grf = folder.path() / "first.grf";
    WriteGraph(grf, {{GraphEventWord(k1970), 70}, {GraphEventWord(k2040), 40}});
    CViewChartDrv* c = view->AddChart("");
    c->InitChart(0xFFFFFF, 12);   // a day a column
    c->AddSplit();
    c->splits[1]->flags = 0x12;
    ChartGraph* g = c->AddGraph("first", ORIGIN_LIST, grf.string(), GRAPH_DECIMAL);
    ASSERT_NE(g, nullptr);
    c->SetGraphStyle(g, 1, 0x0000FF, 2);
    view->UpdateLayout();
    c->GotoLast(-1);
    for (const char* when : {"once", "twice"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
        EXPECT_EQ(ShownSpan(*c).first, ColumnStart(k1970, c->step)) << FormatChartTime(c->T, "%Y/%m/%d");
        EXPECT_EQ(Column(*g, c->cursorColumn), std::vector<uint32_t>{70});
    }
    ASSERT_TRUE(ChooseInChartMenu(*view, {QStringLiteral("Goto"), QStringLiteral("End")}));
    EXPECT_EQ(ShownSpan(*c).second, ColumnStart(k2040, c->step));
}
