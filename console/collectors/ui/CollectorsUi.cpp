#include "console/collectors/ui/CollectorsUi.h"

#include "common/net/IcmpPing.h"
#include "console/collectors/CollectorsModule.h"
#include "console/collectors/ui/CCollectorView.h"
#include "console/collectors/ui/CLogCollect.h"
#include "console/collectors/HostStatusCache.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/CMainFrame.h"
#include "console/frame/ui/ModalRunner.h"
#include "console/frame/ui/WaitProgressDlg.h"
#include "console/frame/ui/NavViewRegistry.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>

namespace CollectorsUi {

void Install()
{
    CollectorsModule::InstallHooks();
    RegisterNavView<CCollectorView>("CCollectorView");
    RegisterNavView<CLogCollect>("CLogCollect");
    // At exit the cache's echoes under way end first, behind the closing wait dialog.
    Modules().deleteHostStatusCache = [] {
        std::shared_ptr<HostStatusCache> cache = CollectorsModule::TakeHostStatusCache();   // no new reader gets it
        if (!cache)
            return;
        WaitProgressDlg wait(CMainFrame::Instance());
        std::thread watcher([&] {
            cache->Shutdown();
            wait.SetDone();
        });
        RunModal(wait);
        watcher.join();
    };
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
