#include "console/logs/ui/ReferenceLogsModule.h"

#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/platform/NamedSync.h"
#include "console/frame/ModuleServices.h"
#include "console/frame/ui/NavViewRegistry.h"
#include "console/logs/LogsConfig.h"
#include "console/logs/ReferenceLogList.h"
#include "console/logs/ui/CFilterGroup.h"
#include "console/logs/ui/CLogFiles.h"
#include "console/logs/ui/CLogNewDlg.h"

#include <QApplication>

#include <chrono>
#include <optional>
#include <set>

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
    // The pickers of reference logs list those the profile logged in may view.
    Modules().listReferenceLogs = [] {
        const auto places = PlacesUnderLock();
        std::vector<std::string> names;
        if (!places)
            return names;
        const auto logs = ListReferenceLogEquipment(*places);
        SyncHold hold(GodLock(), std::chrono::seconds(10));
        if (!hold.owns())
            return names;
        const std::string profile = confCurrentProfile();
        for (const auto& [name, equipment] : logs)
            if (ReferenceLogShownTo(g_god, profile, name, equipment))
                names.push_back(name);
        return names;
    };
    // The history pages read reference logs as the pickers and Logs > Files do. A name two logs
    // share is hidden when either is.
    Modules().hiddenReferenceLogs = [](const GodNode& root, const std::string& profile) {
        std::set<std::string> hidden;
        for (const auto& [name, equipment] : ListReferenceLogEquipment(CurrentReferenceLogPlaces()))
            if (!ReferenceLogShownTo(root, profile, name, equipment))
                hidden.insert(name);
        return hidden;
    };
    Modules().resolveReferenceLog = [](const std::string& name) {
        const auto places = PlacesUnderLock();
        return places ? ResolveReferenceLog(*places, name) : std::string();
    };
    Modules().referenceLogsFromEquipment = [](const std::string& equipment) {
        const auto places = PlacesUnderLock();
        return places ? ReferenceLogsFromEquipment(*places, equipment) : std::vector<std::string>{};
    };
    Modules().equipmentDeleted = [](const std::string& equipment) {
        const auto places = PlacesUnderLock();
        if (!places)
            return;
        bool written = false;
        for (const std::string& name : UndefineReferenceLogEquipment(*places, equipment, &written))
            if (written)
                logsconf::AddHistory(2, "LogFile_List", name);
    };
    Modules().offerReferenceLog = [](const std::string& path, const std::string& comment) {
        ShowLogNewDialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                           : QApplication::activeWindow(),
                         &path, comment);
    };
}
