// The alerts module as the console installs it: a run set up with active
// alerts gets an engine whose firings reach the Alerter through the poster.

#include "common/config/GodGlobals.h"
#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"
#include "console/alerts/AlertDefinition.h"
#include "console/alerts/ui/AlertsModule.h"
#include "console/alerts/ui/CAlerterDlg.h"
#include "console/frame/ModuleServices.h"
#include "console/results/CaptureSet.h"

#include <QApplication>
#include <QTabBar>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(AlertsModule, ARunSetUpWithActiveAlertsFillsTheAlerter)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tess-alerts-module-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CaptureSet::SetDefaultResultFolder(folder);
    AlertsModule::Install();
    // Goes through the module services and not straight to the dialog's functions, so it also
    // proves that Install() has set the hook.
    Modules().rebuildAlerter();
    ASSERT_NE(TheAlerter(), nullptr);

    g_god.clear();
    g_god.set_right("superusers", 2);
    g_god.set_user("superusers");
    EXPECT_FALSE(Modules().alertChecks());   // no alerts: no check
    GodNode& a = g_god["alert"]["alerts"]["root login"];
    a["source"].set_str("[ANY] ");
    a["status"].set_str("On");
    // Switched on but without a rule, it never holds: still no check, so a
    // run hands no line to one.
    a["rules"].make_vec();
    EXPECT_FALSE(Modules().alertChecks());
    GodNode& r = a["rules"].push_back();
    r["oper"].set_int(0);
    r["opc"].set_int(0);
    r["fun"].set_str("VALUE");
    // The path is the format's name followed by the value's name; it must agree with
    // "(NoType)->sshd" and "User" in the parsed line below, or the rule has nothing to compare.
    r["name"].set_str("(NoType)->sshd->User");
    r["type"].set_int(0);
    r["cond"].set_int(RC_EQUAL);
    r["arg1"].set_str("root");
    r["cpc"].set_int(0);
    GodNode& c = a["actions"].push_back();
    c["name"].set_str("note");
    c["notify"].set_int(1);
    c["type"].set_int(AT_NO_ACTION);

    // Taken while the alert is still "On". The factory must work from what it captured here, since
    // the configuration changes before it is called.
    auto factory = Modules().alertChecks();
    ASSERT_TRUE(factory);
    g_god["alert"]["alerts"]["root login"]["status"].set_str("Off");   // the run keeps its copy
    {
        std::unique_ptr<AlertCheck> check = factory();
        LogFormat format;
        std::snprintf(format.Name, sizeof format.Name, "(NoType)->sshd");
        auto pl = std::make_unique<ParsedLine>();
        pl->event.moduleName = "Filters";
        pl->event.itemName = format.Name;
        pl->event.sourceText = "[FLE] /var/log/auth.log";
        pl->event.lineNumber = 3;
        std::snprintf(pl->values[0].Name, sizeof pl->values[0].Name, "User");
        pl->values[0].text = "root";
        pl->values[0].length = 4;
        pl->count = 1;
        const char* line = "Accepted password for root\n";
        // 27 is the length of the line with its newline: 26 characters of text and one "\n". The
        // Alerter is expected to show the text without the newline.
        check->CheckEvent(&format, line, 27, 1, pl.get());
    }
    // The firing reaches the dialog through the poster, so the GUI thread must process its events
    // before the tab can be looked for.
    QApplication::processEvents();
    CAlerterDlg* alerter = TheAlerter();
    ASSERT_EQ(alerter->Tabs()->count(), 1);
    EXPECT_EQ(alerter->Tabs()->tabText(0), "root login");
    EXPECT_EQ(alerter->CellText(0, 5), "Accepted password for root");
    // The test never calls Popup() itself, so the window has to be brought up by the check.
    EXPECT_TRUE(alerter->isVisible());
    EXPECT_TRUE(std::filesystem::exists(folder / "Alerts" / "Alerts.log"));
    Modules().destroyAlerter();
    EXPECT_EQ(TheAlerter(), nullptr);
    // Leaves no sink installed once the dialog is gone, so a later test starts without this one's
    // Alerter.
    installAlerter(nullptr);
    g_god.clear();
    std::filesystem::remove_all(folder);
}

} // namespace
