// The View Graph dialog over a capture run with graph files and the real
// chart window: the fields of the run, the 30-graph limit, View and Save, a
// run cleared while the dialog is open, and the saved chart's graph files.
#include "common/config/GodGlobals.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "console/charts/ChartModel.h"
#include "console/charts/ChartTable.h"
#include "console/charts/ui/CViewChart.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/ui/CViewGraphDlg.h"
#include "tests/support/ScratchResultFolder.h"

#include <QComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ViewGraphTest : public ::testing::Test {
protected:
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

        std::snprintf(format.Name, sizeof format.Name, "(NoType)->web");
        AddField("Host", FF_VARIABLE_STRING);
        AddField("Bytes", FF_DECIMAL);
        AddField("Empty", FF_DECIMAL);
        set = std::make_unique<CaptureSet>();
        set->SetResultFolder(scratch.path());
        set->Start("Filter Result - 0");
        CaptureStream* stream = set->AddStream(&format, true);
        ASSERT_NE(stream, nullptr);
        for (int i = 0; i < 5; ++i)
            AddLine(*stream, i + 1, i % 2 ? "a" : "b", 100 * (i + 1));
        set->CloseFiles();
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

    tess_test::ScratchResultFolder scratch{"viewgraph"};
    ScriptedPrompt prompt;
    PromptGuard guard{prompt};
    GodNode graphTree;
    std::unique_ptr<CViewChart> window;
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> defs;
    std::unique_ptr<CaptureSet> set;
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
    EXPECT_EQ(chart->Split(1)->minimum, 100u);
    EXPECT_EQ(chart->Split(1)->maximum, 500u);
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

}  // namespace
