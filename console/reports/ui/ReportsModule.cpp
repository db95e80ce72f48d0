#include "console/reports/ui/ReportsModule.h"

#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/reports/ui/CReportDefineView.h"
#include "console/reports/ui/CMainReportView.h"

#include <QCoreApplication>

#include <unistd.h>

namespace ReportsModule {

void PrepareBrowser()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void Install()
{
    RegisterNavView<CMainReportView>("CMainReportView");
    // The definition being composed, which a log-off or a close would drop.
    Modules().unsavedWork["reports"] = [] { return CReportDefineView::UnsavedWork(); };
}

} // namespace ReportsModule
