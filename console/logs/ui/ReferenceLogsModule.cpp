#include "console/logs/ui/ReferenceLogsModule.h"

#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/logs/ui/CLogFiles.h"
#include "console/logs/ui/CLogNewDlg.h"

#include <chrono>

void ReferenceLogsModule::Install()
{
    RegisterNavView<CLogFiles>("CLogFiles");
    RegisterNavView<CFilterGroup>("CFilterGroup");
    Modules().signatureListChanged = [] { CFilterGroup::MarkListChanged(); };
    // File tools call this on their threads: the folders are read under "godlock", the list
    // file has a lock of its own.
    Modules().saveReferenceLogs = [](const std::string& name, const std::string& file, const std::string& equipment,
                                     const std::string& comment) {
        ReferenceLogPlaces places;
        {
            SyncHold hold(GodLock(), std::chrono::seconds(10));
            if (!hold.owns())
                return false;
            places = CurrentReferenceLogPlaces();
        }
        return SaveReferenceLogs(places, name, file, equipment, comment);
    };
}
