#include "console/collectors/ui/CollectorsUi.h"

#include "common/net/IcmpPing.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/NavViewRegistry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace CollectorsUi {

void Install()
{
    CollectorsModule::InstallHooks();
    RegisterNavView<CCollectorView>("CCollectorView");
    RegisterNavView<CLogCollect>("CLogCollect");
    // Without ICMP rights the echoes fail; one status-bar line says so (states then come from
    // the collector links). The sink may be called from any thread.
    SetIcmpLogSink([](const std::string& line) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [line] {
                if (CMainFrame* frame = CMainFrame::Instance())
                    frame->SetStatusText(line, 0);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace CollectorsUi
