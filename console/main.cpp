// pilotdesk: the Tessaron console.
#include "console/PilotdeskModules.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/frame/PilotdeskGUIApp.h"
#include "console/frame/ui/PilotdeskShell.h"
#include "console/reports/ui/ReportsModule.h"

#include <QApplication>

int main(int argc, char** argv)
{
    ReportsModule::PrepareBrowser();   // before the application object
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaron"));
    RegisterModuleViews();

    // Locals are destroyed in reverse order, so the shell goes before the app object it was built
    // on, and the QApplication goes last.
    CPilotdeskGUIApp app;
    PilotdeskShell::Options options;
    options.arguments = application.arguments();
    PilotdeskShell shell(app, options);
    // The event loop is never entered on this path, but ExitInstance still runs, given the shell's
    // own exit code.
    if (shell.InitInstance() == PilotdeskShell::Start::Exit)
        return shell.ExitInstance(shell.ExitCode());
    SetMappingProgramFolder(app.InstallPath);
    const int code = QApplication::exec();
    return shell.ExitInstance(code);
}
