#include "console/alerts/ui/AlertsModule.h"

#include "common/config/GodGlobals.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlertSnapshot.h"
#include "console/alerts/PopupQueue.h"
#include "console/alerts/ui/CAlert.h"
#include "console/alerts/ui/CAlertAction.h"
#include "console/alerts/ui/CAlertFunction.h"
#include "console/alerts/ui/CAlertRule.h"
#include "console/alerts/ui/CAlerterDlg.h"
#include "console/alerts/ui/PopupMessageDlg.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/results/CaptureSet.h"

#include <QApplication>
#include <QMainWindow>

namespace {

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

} // namespace

void AlertsModule::Install()
{
    installAlerter(&AlertersPoster::Instance());
    RegisterNavView<CAlert>("CAlert");
    RegisterNavView<CAlertAction>("CAlertAction");
    RegisterNavView<CAlertFunction>("CAlertFunction");
    RegisterNavView<CAlertRule>("CAlertRule");
    auto* presenter = new PopupPresenter;
    presenter->setParent(QCoreApplication::instance());
    ModuleServices& m = Modules();
    m.rebuildAlerter = [] { RebuildAlerter(MainWindow()); };
    m.destroyAlerter = [] { DestroyAlerter(); };
    m.alertChecks = []() -> std::function<std::unique_ptr<AlertCheck>()> {
        // Copied here, on the GUI thread, when the run is set up.
        const bool app = HasApp() && !theApp().ResultPath.empty();
        auto snapshot = std::make_shared<AlertSnapshot>(
            TakeAlertSnapshot(g_god, app ? theApp().ResultPath : CaptureSet::DefaultResultFolder().string(),
                              app ? theApp().InstallPath : std::string()));
        // Without an alert that may hold (one switched on with a rule) the run
        // checks no line: an engine would never act on one.
        if (!snapshot->MayHold()) {
            ClearDisabledPopupActions();   // what an engine does at its start
            return nullptr;
        }
        return [snapshot]() -> std::unique_ptr<AlertCheck> { return std::make_unique<AlertEngine>(*snapshot); };
    };
}
