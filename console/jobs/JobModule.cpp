/*
 * Connects the job engine to the rest of the console through two sets of hooks. InstallJobModule
 * fills the step services, which find folders and reference logs and download collector files, and
 * then the ModuleServices hooks, which make, free and query the engine. The hooks share the single
 * g_engine pointer and, apart from the one that creates it, all cope with its being null.
 */
#include "console/jobs/JobModule.h"
#include "console/jobs/JobLockWait.h"

#include "console/frame/ModuleServices.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobScheduler.h"
#include "console/logs/CollectorFiles.h"
#include "console/logs/LogFileRows.h"
#include "console/logs/NetworkDownload.h"
#include "common/config/ConfigSet.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"

#include <chrono>
#include <memory>
#include <optional>

namespace {

// Declared before g_engine, so it is destroyed after it: an engine still alive at exit keeps a
// valid clock.
SystemSchedulerClock g_clock;
std::unique_ptr<JobEngine> g_engine;

}  // namespace

JobEngine* CurrentJobEngine()
{
    // A borrowed pointer: it dangles once createJobEngine or deleteJobEngine has run again, so
    // fetch it anew instead of keeping it.
    return g_engine.get();
}

void InstallJobModule(std::function<ReferenceLogPlaces()> places)
{
    if (places) {
        JobStepServices& s = JobServices();
        s.installFolder = [places] { return places().install; };
        s.resultFolder = [places] { return places().result; };
        s.resolveReferenceLog = [places](const std::string& name) {
            // One snapshot serves both the search and the absolute path, so the two agree on the
            // folders. An empty result means not found and stays empty.
            const ReferenceLogPlaces p = places();
            const std::string file = ResolveReferenceLog(p, name);
            return file.empty() ? file : MakeAbsolutePath(file, p.install);
        };
        // A collector's file is downloaded as the reference logs view downloads it, into the
        // temporary folder (the LogFiles folder and its reference logs stay as they are).
        s.fetchNetworkLog = [places](const std::string& reference, std::string& error) -> std::string {
            const std::optional<NetworkLogName> name = ParseNetworkLogName(reference);
            if (!name) {
                error = "No collector file is named " + reference;
                return {};
            }
            CollectorFiles* link = CurrentCollectorFiles();
            if (!link) {
                error = "No collector link to download " + reference;
                return {};
            }
            DownloadRequest request;
            request.ip = name->ip;
            request.fileName = name->fileName;
            {
                // Held just to read the port and released before the download, which would
                // otherwise block the configuration for as long as the transfer takes.
                SyncHold hold(GodLock(), kGodLockWait);
                if (!hold.owns()) {
                    error = "The configuration is busy";
                    return {};
                }
                request.port = ReadTransferPort();
            }
            request.places = places();
            request.folder = request.places.result + "/tmp";
            request.consoleScratch = true;
            return FetchCollectorFile(*link, request, error);
        };
    }
    InstallDefaultJobStepServices();
    ModuleServices& m = Modules();
    // The new engine is built before the assignment frees the previous one, so both exist for a
    // moment.
    m.createJobEngine = [] { g_engine = std::make_unique<JobEngine>(&g_clock); };
    m.deleteJobEngine = [] { g_engine.reset(); };
    m.isAnyJobRunning = [] { return g_engine && g_engine->IsAnyJobRunning(); };
    m.runningJobs = [] { return g_engine ? g_engine->RunningJobs() : std::vector<std::string>{}; };
    m.stopAllJobs = [] {
        if (g_engine)
            g_engine->StopAllJobs();
    };
    m.jobStatus = [](const std::string& job) { return g_engine ? g_engine->GetJobStatus(job) : -1; };  // monitors
    m.jobLastFailure = [](const std::string& job) { return g_engine ? g_engine->GetLastFailure(job) : std::string(); };
}
