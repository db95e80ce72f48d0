// The View Graph dialog over a capture run with graph files and the real
// chart window: the fields of the run, the 30-graph limit, View and Save, a
// run cleared while the dialog is open, and the saved chart's graph files;
// View on a shown chart window paints the chart once.
#include "common/config/GodGlobals.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "common/platform/SettingsStore.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ChartWindowModel.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/ChartPane.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "console/results/ui/SummaryModule.h"
#include "tests/console/charts/ChartTestSupport.h"
#include "tests/support/ScratchResultFolder.h"
#include "tests/console/WalkSupport.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A chart window in a scratch result folder, the one View Graph opens its charts in, and the
// run (`set`) of a log format (`format`, its fields `defs`) that the test makes.
class ChartWindowTest : public ::testing::Test {
protected:
    explicit ChartWindowTest(const char* scratchName) : scratch{scratchName} {}
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "xdg").c_str(), 1);
        ::setenv("TESSARON_MACHINE_CONFIG", (scratch.path() / "machine.ini").c_str(), 1);
        std::ofstream(scratch.path() / "machine.ini") << "[SOFTWARE\\Tessaron\\Pilotdesk]\r\n";
        g_god.clear();
        CaptureSet::SetDefaultResultFolder(scratch.path());
        fs::create_directories(scratch.path() / "Charts");
        CViewChart::SetEnvironmentSource([this] { return ChartEnvironment{scratch.path(), &graphTree, nullptr}; });
        window = std::make_unique<CViewChart>();
        window->resize(1000, 700);
        window->OnInitialUpdate();
        CViewGraphDlg::SetChartWindowProvider([this] { return window.get(); });
    }
    void TearDown() override
    {
        CViewGraphDlg::SetChartWindowProvider({});
        window.reset();
        CViewChart::SetEnvironmentSource({});
        if (set)
            set->Clear();
        g_god.clear();
    }

    tess_test::ScratchResultFolder scratch;
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    GodNode graphTree;
    std::unique_ptr<CViewChart> window;
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> defs;
    std::unique_ptr<CaptureSet> set;
};

class ViewGraphTest : public ChartWindowTest {
protected:
    ViewGraphTest() : ChartWindowTest("viewgraph") {}
    void SetUp() override
    {
        ChartWindowTest::SetUp();
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->web");
        AddField("Host", FF_VARIABLE_STRING);
        AddField("Bytes", FF_DECIMAL);
        AddField("Empty", FF_HEXADECIMAL);
        set = std::make_unique<CaptureSet>();
        set->SetResultFolder(scratch.path());
        set->Start("Filter Result - 0");
        CaptureStream* stream = set->AddStream(&format, true);
        ASSERT_NE(stream, nullptr);
        for (int i = 0; i < 5; ++i)
            AddLine(*stream, i + 1, i % 2 ? "a" : "b", 100 * (i + 1));
        set->CloseFiles();
    }
    void AddField(const char* name, int fmt)
    {
        defs.push_back(std::make_unique<FieldDef>());
        std::snprintf(defs.back()->Name, sizeof defs.back()->Name, "%s", name);
        defs.back()->Format = fmt;
        if (defs.size() > 1)
            defs[defs.size() - 2]->next = defs.back().get();
        format.head = defs.front().get();
    }
    void AddLine(CaptureStream& stream, int32_t number, const char* host, int32_t bytes)
    {
        auto line = std::make_unique<ParsedLine>();
        line->event.eventTime = 1700000000 + 60 * number;
        line->count = 2;
        const std::string count = std::to_string(bytes);
        const char* texts[2] = {host, count.c_str()};
        const int32_t values[2] = {0, bytes};
        for (int i = 0; i < 2; ++i) {
            FieldValue& v = line->values[i];
            std::snprintf(v.Name, sizeof v.Name, "%s", defs[static_cast<size_t>(i)]->Name);
            v.format = defs[static_cast<size_t>(i)]->Format;
            v.text = texts[i];
            v.length = static_cast<int32_t>(std::strlen(texts[i]));
            v.value = values[i];
        }
        stream.AddEvent(line.get(), 2);
        stream.WriteRecord(number, line.get(), 2);
    }
    QStringList Column(QTreeWidget* list, int c) const
    {
        QStringList out;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            out << list->topLevelItem(r)->text(c);
        return out;
    }
};

TEST_F(ViewGraphTest, ViewMakesANewChartOfTheChosenFields)
{
    CViewGraphDlg dlg(set.get());
    dlg.show();
    EXPECT_EQ(dlg.RunBox()->currentText(), "Filter Result - 0");
    EXPECT_EQ(dlg.FormatBox()->currentText(), "(NoType)->web");
    EXPECT_EQ(Column(dlg.FieldList(), 0), (QStringList{"[Filter Event]", "Host", "Bytes"}))
        << "a field without values is left out";
    EXPECT_EQ(Column(dlg.FieldList(), 1), (QStringList{"Event", "String", "Decimal"}));
    dlg.ShowEmpty()->click();
    EXPECT_EQ(dlg.FieldList()->topLevelItemCount(), 4);
    // A Hexadecimal field is labelled by its format.
    EXPECT_EQ(Column(dlg.FieldList(), 1), (QStringList{"Event", "String", "Decimal", "Hexadecimal"}));

    for (int i = 0; i < 8; ++i)
        dlg.OnAddAll();
    EXPECT_EQ(dlg.SelectedList()->topLevelItemCount(), CViewGraphDlg::kMaxFields);
    EXPECT_EQ(prompt.asked.back().text, "You can't have more than 30 fields in a graph");
    dlg.OnRemoveAll();
    dlg.FieldList()->setCurrentItem(dlg.FieldList()->topLevelItem(2));
    dlg.OnAdd();
    dlg.OnAdd();   // the next row: Bytes
    ASSERT_EQ(dlg.SelectedList()->topLevelItemCount(), 2);
    EXPECT_EQ(Column(dlg.SelectedList(), 2), (QStringList{"Bytes", "Empty"}));
    dlg.SelectedList()->setCurrentItem(dlg.SelectedList()->topLevelItem(1));
    dlg.OnRemove();

    dlg.OnView();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->name, "[New Chart]");
    ASSERT_EQ(chart->graphCount, 1);
    EXPECT_EQ(chart->graphs[0]->name, "Bytes");
    EXPECT_EQ(chart->splitCount, 1);
    EXPECT_EQ(chart->Split(1)->flags, 0x12);
    // A Decimal field's graph reads its values signed.
    EXPECT_EQ(chart->graphs[0]->order, WordOrder::Signed);
    EXPECT_EQ(ChartNumberOfKey(chart->SplitOrder(1), chart->Split(1)->minimum), 100);
    EXPECT_EQ(ChartNumberOfKey(chart->SplitOrder(1), chart->Split(1)->maximum), 500);
}

// The graph dialog of a captured result as the live collects and the
// signatures view open it: View starts the new chart running (following the
// data as it comes) only for a live collect's run mode.
TEST_F(ViewGraphTest, ViewOfALiveCollectsGraphRunsTheChart)
{
    for (const int runMode : {0, 1}) {
        SCOPED_TRACE(runMode);
        while (window->Charts().Count() > 0)
            window->CloseChart(0);
        const ModalHook previous = InstallModalHook([](QDialog& d) {
            auto* dlg = qobject_cast<CViewGraphDlg*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return 0;
            dlg->show();
            QTest::mouseClick(dlg->findChild<QPushButton*>("button1289"), Qt::LeftButton);   // Add All
            QTest::mouseClick(dlg->findChild<QPushButton*>("button1502"), Qt::LeftButton);   // View
            return dlg->result();
        });
        SummaryModule::ShowViewGraphOf(*set, nullptr, runMode);
        InstallModalHook(previous);
        CViewChartDrv* chart = window->CurrentChart();
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->name, "[New Chart]");
        EXPECT_EQ(window->IsRunning(*chart), runMode == 1);
        window->StopRun(*chart);
    }
}

TEST_F(ViewGraphTest, SaveChecksTheNameAndSkipsAClearedRun)
{
    CViewGraphDlg dlg(set.get());
    dlg.show();
    dlg.FieldList()->setCurrentItem(dlg.FieldList()->topLevelItem(2));
    dlg.OnAdd();
    dlg.OnSave();
    EXPECT_EQ(prompt.asked.back().text, "Please enter a Chart name");
    fs::create_directories(scratch.path() / "Charts" / "taken");
    dlg.NameBox()->setEditText("taken");
    dlg.OnSave();
    EXPECT_EQ(prompt.asked.back().text, "Chart \"taken\" already exists, please choose another name");
    dlg.NameBox()->setEditText("../escape");
    dlg.OnSave();
    EXPECT_EQ(prompt.asked.back().text, "Please enter a Chart name");

    dlg.NameBox()->setEditText("traffic");
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::exists(scratch.path() / "Charts" / "traffic"));

    // The run goes away while a second dialog is open: its rows are left out.
    CViewGraphDlg again(set.get());
    again.show();
    again.FieldList()->setCurrentItem(again.FieldList()->topLevelItem(2));
    again.OnAdd();
    set->Clear();
    set.reset();
    again.OnView();
    CViewChartDrv* chart = window->CurrentChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->graphCount, 0);
}

// The chart window counting its paints: each paint that draws copies the
// memory bitmap to the window once.
class CountingChartWindow : public CViewChart {
public:
    void CopyMemoryToWindow(const ChartRect& rect) override
    {
        ++copies;
        CViewChart::CopyMemoryToWindow(rect);
    }
    int copies = 0;
};

class ViewGraphPaintTest : public ViewGraphTest {
protected:
    void SetUp() override
    {
        ViewGraphTest::SetUp();
        auto counting = std::make_unique<CountingChartWindow>();
        counting->resize(1000, 700);
        counting->OnInitialUpdate();
        counter = counting.get();
        window = std::move(counting);
        // Declared graphs beside the run's slots: a Decimal and an Event one
        // over the same hours, large enough to fill every column.
        std::vector<chart_test::Point> decimal, event;
        for (int i = 0; i < 6000; ++i) {
            decimal.push_back({1700000000 + 3 * i, 40 + (i * 37) % 5000});
            if (i % 4 == 0)
                event.push_back({1700000000 + 3 * i + 1, 1 + i % 7});
        }
        chart_test::WriteGraph(scratch.path() / "load.grf", decimal);
        chart_test::WriteGraph(scratch.path() / "hits.grf", event);
        GodNode& list = g_god["graph"]["Graph_List"];
        list["load"]["File"].set_str((scratch.path() / "load.grf").string());
        list["load"]["Type"].set_int(1);
        list["hits"]["File"].set_str((scratch.path() / "hits.grf").string());
        list["hits"]["Type"].set_int(0);
    }

    // Everything the chart and its window keep of a View besides the picture.
    std::string StateOf(const CViewChartDrv& c) const
    {
        std::ostringstream out;
        out << "T " << c.T << " left " << c.leftTime << " latest " << c.latestTime << " cursor " << c.cursorColumn
            << '/' << c.cursorX << '/' << c.cursorTime << '/' << c.cursorMoved << " selected " << c.selectedSplit
            << " total " << c.totalHeight << " plot " << c.plotRight << 'x' << c.plotBottom << " running "
            << c.running << '\n';
        for (int i = 1; i <= c.splitCount; ++i) {
            const ChartSplit& s = *c.splits[size_t(i)];
            out << "split " << i << ' ' << s.flags << ' ' << s.pos << ' ' << s.top << ' ' << s.bottom << ' '
                << s.minimum << ' ' << s.maximum << ' ' << s.firstVisible << ' ' << s.lastScroll << '\n';
        }
        for (int i = 0; i < c.graphCount; ++i) {
            const ChartGraph& g = *c.graphs[size_t(i)];
            out << "graph " << i << ' ' << g.name << ' ' << g.split << ' ' << g.legendY << " [" << g.legendText
                << "] " << g.largest << ' ' << g.smallest << ' ' << g.endOfData << " ids " << g.knownIds
                << " cache " << g.cachedCount << ' ' << g.firstCached << ' ' << g.cacheLargest << '\n';
            for (int k = 0; k < g_chartColumns; ++k)
                out << g.columns[size_t(k)].count << ',';
            out << '\n';
        }
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            const QRect r = w->geometry();
            out << w->metaObject()->className() << ' ' << r.x() << ',' << r.y() << ',' << r.width() << ','
                << r.height() << ' ' << w->isHidden();
            if (const auto* slider = qobject_cast<const QAbstractSlider*>(w))
                out << ' ' << slider->minimum() << ".." << slider->maximum() << '@' << slider->value() << '/'
                    << slider->pageStep();
            out << '\n';
        }
        return out.str();
    }

    struct Viewed {
        QImage picture;
        std::string state;
        int copiesOnView = 0;
    };
    // Views the run's fields and the declared graphs on the window, shown or
    // hidden (then shown after).
    Viewed View(bool shown, int runMode)
    {
        while (window->Charts().Count() > 0)
            window->CloseChart(0);
        if (shown)
            window->show();
        else
            window->hide();
        CViewGraphDlg dlg(set.get());
        dlg.SetOptions(runMode, false);
        dlg.show();
        dlg.OnAddAll();
        dlg.OnChartsMode();
        dlg.OnAddAll();
        EXPECT_EQ(dlg.SelectedList()->topLevelItemCount(), 5);
        counter->copies = 0;
        dlg.OnView();
        Viewed out;
        out.copiesOnView = counter->copies;
        window->show();
        CViewChartDrv* chart = window->CurrentChart();
        if (chart == nullptr) {
            ADD_FAILURE() << "no chart";
            return out;
        }
        EXPECT_EQ(chart->graphCount, 5);
        EXPECT_FALSE(chart->holdPaint);
        out.picture = window->WindowPicture();
        out.state = StateOf(*chart);
        window->StopRun(*chart);
        return out;
    }

    CountingChartWindow* counter = nullptr;
};

TEST_F(ViewGraphPaintTest, ViewOnTheShownWindowPaintsOnceAndShowsWhatViewingHiddenShows)
{
    struct Case {
        const char* name;
        bool atEnd;
        int runMode;
    } cases[] = {
        {"at the last data", true, 0},
        {"at the first data", false, 0},
        {"run mode", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartProfile profile;
        profile.atEnd = c.atEnd;
        ASSERT_TRUE(SaveChartProfile(SettingsStore(), profile));
        const Viewed shown = View(true, c.runMode);
        const Viewed hidden = View(false, c.runMode);
        ASSERT_FALSE(shown.picture.isNull());
        EXPECT_EQ(shown.copiesOnView, 1) << "the shown chart is painted once";
        EXPECT_GT(hidden.copiesOnView, 1) << "hidden, the chart paints as it is built";
        EXPECT_EQ(shown.state, hidden.state);
        EXPECT_TRUE(shown.picture == hidden.picture);
    }
}

}  // namespace

namespace {

// The items of `path` chosen with the keyboard in the menu a right click at `at` on the chart
// opens (a submenu opened with the Right key): false when one is not offered.
bool ChooseInChartMenu(CViewChart& window, QPoint at, const QStringList& path)
{
    return walk::ChooseInContextMenu(window.findChild<ChartPane*>(), at, path);
}

// Local time of a date and time.
int32_t Local(int year, int month, int day, int hour = 0, int minute = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int32_t>(std::mktime(&t));
}

// A chart made with View Graph over a run of a log, as a person makes it: the field's row
// clicked, Add, View, in the real chart window.
class ChartOpeningTest : public ChartWindowTest {
protected:
    struct Field {
        const char* name;
        int format;
    };
    struct Line {
        int32_t time;
        std::vector<std::pair<std::string, int32_t>> values;   // text and value of each field
    };
    ChartOpeningTest() : ChartWindowTest("chartopening") {}
    void SetUp() override
    {
        ChartWindowTest::SetUp();
        window->show();
    }
    // The run of `lines` under a format of `fields`.
    void Run(const std::vector<Field>& fields, const std::vector<Line>& lines)
    {
        format = LogFormat{};
        defs.clear();
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->log");
        for (const Field& f : fields) {
            defs.push_back(std::make_unique<FieldDef>());
            std::snprintf(defs.back()->Name, sizeof defs.back()->Name, "%s", f.name);
            defs.back()->Format = f.format;
            if (defs.size() > 1)
                defs[defs.size() - 2]->next = defs.back().get();
        }
        format.head = defs.front().get();
        if (set)
            set->Clear();
        set = std::make_unique<CaptureSet>();
        set->SetResultFolder(scratch.path());
        set->Start("Filter Result - 0");
        CaptureStream* stream = set->AddStream(&format, true);
        ASSERT_NE(stream, nullptr);
        int32_t number = 0;
        for (const Line& l : lines) {
            auto line = std::make_unique<ParsedLine>();
            line->event.eventTime = l.time;
            line->count = static_cast<int32_t>(l.values.size());
            for (size_t i = 0; i < l.values.size(); ++i) {
                FieldValue& v = line->values[i];
                std::snprintf(v.Name, sizeof v.Name, "%s", defs[i]->Name);
                v.format = defs[i]->Format;
                v.text = l.values[i].first.c_str();
                v.length = static_cast<int32_t>(l.values[i].first.size());
                v.value = l.values[i].second;
            }
            stream->AddEvent(line.get(), line->count);
            stream->WriteRecord(++number, line.get(), line->count);
        }
        set->CloseFiles();
    }
    // View Graph of `field`, by clicks; the chart made.
    CViewChartDrv* ViewGraphOf(const QString& field)
    {
        CViewGraphDlg dlg(set.get());
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTreeWidget* fields = dlg.FieldList();
        QTreeWidgetItem* row = nullptr;
        for (int r = 0; r < fields->topLevelItemCount(); ++r)
            if (fields->topLevelItem(r)->text(0) == field)
                row = fields->topLevelItem(r);
        if (row == nullptr) {
            ADD_FAILURE() << "no field " << field.toStdString();
            return nullptr;
        }
        fields->scrollToItem(row);
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, fields->visualItemRect(row).center());
        for (const char* text : {"Add >>", "View"})
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == QString::fromLatin1(text))
                    QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        return window->CurrentChart();
    }
};

// A chart opens on its data: its first shown column holds the first data, the last data is
// shown too, and the data spreads over most of the window, not over its last few columns; Goto
// > Beginning comes back to the same place. A week of a log that gives dates alone (its days
// over the window, at a scale finer than a day, which zooming in no further keeps), and a
// hexadecimal field of a log of 2024 (never the current date, never empty).
TEST_F(ChartOpeningTest, AChartOpensOnItsData)
{
    std::vector<Line> week, hex;
    for (int day = 4; day <= 10; ++day)
        for (int i = 0; i <= day - 4; ++i) {
            char date[16];
            std::snprintf(date, sizeof date, "03/%02d/2024", day);
            week.push_back({Local(2024, 3, day), {{date, Local(2024, 3, day)}, {std::to_string(100 * day + i), 100 * day + i}}});
        }
    for (int i = 0; i < 25; ++i) {
        const int32_t t = Local(2024, 6, 1, 10) + 9 * i;
        char code[16];
        std::snprintf(code, sizeof code, "%x", 0x10 + 7 * i);
        hex.push_back({t, {{std::to_string(t), t}, {code, 0x10 + 7 * i}}});
    }
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::vector<Line> lines;
        const char* field;
    };
    const Case cases[] = {
        {"a week of dates alone", {{"day", FF_DATE_MDY}, {"Bytes", FF_DECIMAL}}, week, "Bytes"},
        {"a hexadecimal field of 2024", {{"when", FF_TIMESTAMP}, {"code", FF_HEXADECIMAL}}, hex, "code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (window->Charts().Count() > 0)
            window->CloseChart(0);
        ASSERT_NO_FATAL_FAILURE(Run(c.fields, c.lines));
        CViewChartDrv* chart = ViewGraphOf(QString::fromLatin1(c.field));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->graphCount, 1);
        const ChartGraph& graph = *chart->graphs[0];
        const int64_t first = c.lines.front().time, last = c.lines.back().time;
        auto onItsData = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_GT(graph.columns[0].count, 0) << "T " << chart->T << " step " << chart->step;
            EXPECT_LE(chart->T - chart->Span(), first);
            EXPECT_GT(chart->T, last);
            EXPECT_GE(2 * (last - first), chart->Span()) << chart->step;
        };
        onItsData("opened");
        auto* pane = window->findChild<ChartPane*>();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(ChooseInChartMenu(*window, QPoint(pane->width() / 2, pane->height() / 3),
                                      {QStringLiteral("Goto"), QStringLiteral("Beginning")}));
        onItsData("at the beginning");
        // Zooming in refuses where the days would no longer fit; out and in again comes back.
        auto* zoomIn = window->findChild<QPushButton*>(QStringLiteral("ZoomIn"));
        ASSERT_NE(zoomIn, nullptr);
        if (chart->EventTimes() == EventTimeHolds::DateOnly) {
            const int scale = chart->scaleIndex;
            EXPECT_LT(scale, kDayScale);
            prompt.asked.clear();
            QTest::mouseClick(zoomIn, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(chart->scaleIndex, scale);
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.asked[0].text, "The logs of the chart give dates alone: at this scale its days fill the "
                                            "chart, it cannot zoom in further");
        }
    }
}

}  // namespace
