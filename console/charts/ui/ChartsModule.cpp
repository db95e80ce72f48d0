/*
 * Registers the module's three views by name and command 10344, which opens the default profile
 * dialog. The dialog's parent is looked up when the command runs, not when Install does.
 */
#include "console/charts/ui/ChartsModule.h"

#include "common/platform/SettingsStore.h"
#include "console/charts/ui/CDefaultProfileDlg.h"
#include "console/charts/ui/CGraphLV.h"
#include "console/charts/ui/CViewChart.h"
#include "console/charts/ui/CViewview.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"

void ChartsModule::Install()
{
    RegisterNavView<CGraphLV>("CGraphLV");
    RegisterNavView<CViewChart>("CViewChart");
    RegisterNavView<CViewview>("CViewview");
    RegisterFrameCommand(10344, [] {
        CDefaultProfileDlg dialog(SettingsStore(), CMainFrame::Instance());
        RunModal(dialog);
    });
}
