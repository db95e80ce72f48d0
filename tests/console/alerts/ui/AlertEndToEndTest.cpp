// End to end: an alert defined on the rules view, a filter applied to a real
// nginx access log with the console's alert checks, and the alert log view
// paging through the entries the run wrote.

#include "support/TestPaths.h"
#include "tests/console/filters/ApplyTestSupport.h"

#include "common/logformat/FilterStore.h"
#include "console/alerts/AlertLog.h"
#include "console/alerts/ui/AlertsModule.h"
#include "console/alerts/ui/CAddActionDlg.h"
#include "console/alerts/ui/CAddConditionDlg.h"
#include "console/alerts/ui/CAlert.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/frame/ModuleServices.h"
#include "console/logs/HitLineList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <fstream>

using namespace apply_test;

namespace {

// Takes one alert from its definition to the paged log in a single test, so the stages depend on
// their order. The rules view saves the alert into the shared g_god tree, a filter run is given
// the checks factory that AlertsModule::Install makes available, and the hits are read back from
// Alerts.log in the scratch folder. The number of entries to expect is counted separately from the
// text of the access log, and the paging checks are measured against it. The tree, the installed
// prompt and CAlertRule's dialog runners are shared state, so the test resets them when it has
// finished with them.
TEST(AlertEndToEnd, AlertDefinedInTheViewFillsTheLogThatTheViewPages)
{
    Scratch scratch;
    ScriptedPrompt prompt;
    SetUpApplyConfiguration(prompt, scratch.path());
    setCurrentFilterSource(nullptr);
    OwnedFormat nginx;
    std::snprintf(nginx.format.Name, sizeof nginx.format.Name, "%s", "(NoType)->nginx");
    std::snprintf(nginx.format.WordSeparators, sizeof nginx.format.WordSeparators, " ");
    FieldDef& client = nginx.Add("Client", FF_IPV4);
    client.WordCount = 1;
    FieldDef& status = nginx.Add("Status", FF_DECIMAL);
    std::strcpy(status.Prefix, "\" ");
    ASSERT_TRUE(saveFilter(&nginx.format));
    for (auto& f : *g_god["Logs"]["Filters"].vec_list())
        f->set_right("superusers", 2);
    g_god.get("alert");
    g_god.get("process");

    // The alert: Status = 500, one action that only notes the hit.
    CAlertRule::SetConditionRunner([](CAddConditionDlg& d) {
        d.Operators()->setCurrentText("=");
        d.TextEdit(0)->setText("500");
        return d.OnOK();
    });
    // This runner returns nothing, so OnOK itself has to hand the action over. The enum value
    // doubles as the combo index, which ties the order of the entries to the AT_ constants.
    CAlertRule::SetActionRunner([](CAddActionDlg& d) {
        d.NameEdit()->setText("note");
        d.Type()->setCurrentIndex(AT_NO_ACTION);
        d.OnOK();
    });
    {
        AlertRuleContext c;
        c.root = &g_god;
        c.alertFile = scratch.path() / "tsr_alert.gcf";
        c.jobFile = scratch.path() / "tsr_job.gcf";
        CAlertRule rules(c, nullptr);
        rules.OnInitialUpdate();
        rules.OnClearAll();
        const auto formats = rules.Filters()->findItems("(NoType)->nginx", Qt::MatchExactly);
        ASSERT_EQ(formats.size(), 1);
        rules.Filters()->setCurrentItem(formats[0]);
        const auto fields = rules.Fields()->findItems("Status", Qt::MatchExactly);
        ASSERT_EQ(fields.size(), 1);
        // Making the field current is what opens the condition dialog, so the runner has already
        // played when this call returns and the row count can be checked at once.
        rules.Fields()->setCurrentItem(fields[0]);
        ASSERT_EQ(rules.Statements()->rowCount(), 1);
        rules.OnAddAction();
        rules.NameEdit()->setText("server errors");
        rules.OnSave();
        ASSERT_TRUE(IsAlertOn(g_god, "server errors")) << (prompt.asked.empty() ? "" : prompt.asked.back().text);
    }
    CAlertRule::SetConditionRunner([](CAddConditionDlg& d) { return d.exec() == QDialog::Accepted; });
    CAlertRule::SetActionRunner([](CAddActionDlg& d) { d.exec(); });

    // The filter run with the console's alert checks.
    AlertsModule::Install();
    auto factory = Modules().alertChecks();
    ASSERT_TRUE(factory);
    const std::string log = std::string(TESS_SOURCE_DIR) + "/tests/console/logs/data/nginx_access.log";
    int expected = 0;
    {
        std::ifstream in(log);
        // The pattern is the Status prefix followed by the value, so a line ending its request
        // with `" 500 ` adds 1, while a 500 elsewhere, such as a byte count, adds 0.
        for (std::string line; std::getline(in, line);)
            expected += line.find("\" 500 ") != std::string::npos;
    }
    HitLineList list;
    CaptureSet capture;
    ApplyRequest req;
    req.mode = APPLY_FILTER;
    req.display = true;
    req.itemName = "(NoType)->nginx";
    req.sourcePath = log;
    req.hitLines = &list;
    req.runId = list.CreateRun(MakeHitLineRunBase(scratch.path(), "filter", nullptr));
    req.capture = &capture;
    req.serial = true;
    req.makeAlerts = factory;
    {
        // The engine lives in this block only and is destroyed before the run is flushed and the
        // alert log is read.
        ApplyControl control;
        ApplyCounters counters;
        ApplyFilterEngine engine(req, control, counters);
        ASSERT_TRUE(engine.Run());
    }
    list.FlushRun(req.runId);
    capture.CloseFiles();

    const auto path = scratch.path() / "Alerts" / "Alerts.log";
    auto alertLog = AlertLog::Open(path);
    ASSERT_EQ(alertLog->GetCount(), expected);
    // Equal counts would also pass at zero, for instance if the access log could not be opened;
    // this rules that out.
    ASSERT_GT(expected, 100);
    {
        CAlert view(path, nullptr);
        view.resize(900, 500);
        view.OnInitialUpdate();
        view.show();
        const int rows = view.RowsPerPage();
        ASSERT_LT(rows, expected - 10);
        EXPECT_EQ(view.List()->rowCount(), rows);
        EXPECT_EQ(view.List()->item(0, 1)->text(), "server errors");
        view.ShowPage(expected - 10);
        EXPECT_EQ(view.List()->rowCount(), 10);
        // With 200 entries and 20 rows, position 190 plus a page would be 210, but the position
        // stops at 200, one past the last entry, and the page is empty.
        view.Scroll(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(view.Position(), expected);
        EXPECT_EQ(view.List()->rowCount(), 0);

        // Export asks for a file; Clear asks first and empties the log.
        prompt.files = {(scratch.path() / "copy.log").string()};
        view.OnExportLog();
        EXPECT_EQ(std::filesystem::file_size(scratch.path() / "copy.log"), std::filesystem::file_size(path));
        prompt.answers = {PROMPT_YES};
        view.OnClearLog();
        EXPECT_EQ(prompt.asked.back().text, "Are you sure you want to erase all alert log entries ?");
        EXPECT_EQ(alertLog->GetCount(), 0);
    }
    alertLog.reset();
    // The prompt is a local, so it is uninstalled before it goes out of scope.
    installPrompt(nullptr);
    g_god.clear();
}

} // namespace
