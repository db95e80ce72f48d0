#include "console/logs/ui/ReferenceLogsModule.h"

#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/logs/ui/CLogFiles.h"
#include "console/logs/ui/CLogNewDlg.h"

#include <QApplication>

#include <chrono>
#include <optional>

namespace {

// The reference-log folders read under "godlock" (waiting 10 s at most): the
// hooks below are also called from worker threads.
std::optional<ReferenceLogPlaces> PlacesUnderLock()
{
    SyncHold hold(GodLock(), std::chrono::seconds(10));
    if (!hold.owns())
        return std::nullopt;
    return CurrentReferenceLogPlaces();
}

}  // namespace

void ReferenceLogsModule::Install()
{
    RegisterNavView<CLogFiles>("CLogFiles");
    RegisterNavView<CFilterGroup>("CFilterGroup");
    Modules().signatureListChanged = [] { CFilterGroup::MarkListChanged(); };
    // File tools call this on their threads: the folders are read under "godlock", the list
    // file has a lock of its own.
    Modules().saveReferenceLogs = [](const std::string& name, const std::string& file, const std::string& equipment,
                                     const std::string& comment, bool jobStep) {
        const auto places = PlacesUnderLock();
        return places && SaveReferenceLogs(*places, name, file, equipment, comment,
                                           jobStep ? ReferenceLogWriter::Job : ReferenceLogWriter::Console);
    };
    Modules().referenceLogRefusal = [](const std::string& name) { return ReferenceLogChangeRefusal(name); };
    Modules().listReferenceLogs = [] {
        const auto places = PlacesUnderLock();
        return places ? ListReferenceLogs(*places) : std::vector<std::string>{};
    };
    Modules().resolveReferenceLog = [](const std::string& name) {
        const auto places = PlacesUnderLock();
        return places ? ResolveReferenceLog(*places, name) : std::string();
    };
    Modules().offerReferenceLog = [](const std::string& path, const std::string& comment) {
        ShowLogNewDialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                           : QApplication::activeWindow(),
                         &path, comment);
    };
}
