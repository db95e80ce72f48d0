/*
 * Joins the administration views and the import/export dialog to the running application. The
 * functions that read the application's state fall back to empty values, or to a scratch tree,
 * when there is no application, so callers need not test for it. RegisterAdminViews binds the view
 * names and the command that leads to RunImportExport with its access checks.
 */
#include "console/admin/ui/AdminUi.h"

#include "console/admin/ImportExportModel.h"
#include "console/admin/ui/CImportExportDlg.h"
#include "console/admin/ui/CServices.h"
#include "console/admin/ui/CSysConfigView.h"
#include "console/admin/ui/CSysView.h"
#include "console/admin/ui/CWinconsoleView.h"
#include "common/platform/Prompt.h"
#include "console/frame/CommandIds.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/frame/ui/NameText.h"

namespace {

GodNode& ScratchUsersTree()
{
    // Static, so the reference stays valid after the call; every call hands out the same tree,
    // with whatever was put in it before.
    static GodNode tree;
    return tree;
}

} // namespace

AdminSession CurrentAdminSession()
{
    if (!HasApp())
        return AdminSession{ScratchUsersTree(), {}, {}, kDefaultPasswordIterations, {}};
    CPilotdeskGUIApp& app = theApp();
    // The save callback holds the application by reference, so the session must not be used after
    // the application is gone.
    return AdminSession{app.m_usersTree, app.m_login, [&app] { return app.SaveUsersFile(); },
                        app.m_passwordIterations, {}};
}

std::string CurrentUsersFile()
{
    return HasApp() ? theApp().UsersFilePath() : std::string();
}

std::string CurrentMainConfigFile()
{
    // The set of configuration files may be absent even when the application exists, so both are
    // tested.
    if (!HasApp() || !theApp().m_configSet)
        return {};
    return theApp().m_configSet->mainFilePath().string();
}

std::string CurrentConfigFolder()
{
    return HasApp() ? theApp().ConfigPath : std::string();
}

void RegisterAdminViews()
{
    RegisterNavView<CSysView>("CSysView");
    RegisterNavView<CWinconsoleView>("CWinconsoleView");
    RegisterNavView<CSysConfigView>("CSysConfigView");
    RegisterNavView<CServices>("CServices");
    RegisterFrameCommand(cmd::ID_IMPORT_EXPORT, RunImportExport);
}

void RunImportExport()
{
    AdminSession session = CurrentAdminSession();
    // Refused before the dialog opens, in the words of every other refusal, and recorded.
    if (HasApp() && !IsSuperuser(session)) {
        CPilotdeskGUIApp& app = theApp();
        if (app.m_history)
            app.m_history->AddEntry(HIST_MODIFY_ATTEMPT, "Configuration", "Import/Export");
        promptMessage(app.m_appName, "Your profile \"" + app.m_profile +
                                         "\" does not allow importing or exporting the configuration.",
                      PromptIcon::Warning);
        return;
    }
    // This check also covers a run without an application, where the superuser test above is
    // skipped.
    if (!CheckImportExportAccess(session))
        return;
    CImportExportDlg dialog(nullptr);
    RunModal(dialog);
}
