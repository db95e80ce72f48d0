/*
 * Registers the tools view by name and supplies the install folder, or an empty string while no
 * app exists.
 */
#include "console/tools/ui/ToolsModule.h"

#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/tools/FileTool.h"
#include "console/tools/ui/CMainToolsView.h"

void ToolsModule::Install()
{
    RegisterNavView<CMainToolsView>("CMainToolsView");
    SetToolsProgramFolderSource([] { return HasApp() ? theApp().InstallPath : std::string(); });
}
