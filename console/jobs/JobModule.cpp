#include "console/jobs/JobModule.h"

#include "console/frame/ModuleServices.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobScheduler.h"
#include "common/platform/StoredPath.h"

#include <memory>

namespace {

SystemSchedulerClock g_clock;
std::unique_ptr<JobEngine> g_engine;

}  // namespace

JobEngine* CurrentJobEngine()
{
    return g_engine.get();
}

void InstallJobModule(std::function<ReferenceLogPlaces()> places)
{
    if (places) {
        JobStepServices& s = JobServices();
        s.installFolder = [places] { return places().install; };
        s.resolveReferenceLog = [places](const std::string& name) {
            const ReferenceLogPlaces p = places();
            const std::string file = ResolveReferenceLog(p, name);
            return file.empty() ? file : MakeAbsolutePath(file, p.install);
        };
    }
    InstallDefaultJobStepServices();
    ModuleServices& m = Modules();
    m.createJobEngine = [] { g_engine = std::make_unique<JobEngine>(&g_clock); };
    m.deleteJobEngine = [] { g_engine.reset(); };
    m.isAnyJobRunning = [] { return g_engine && g_engine->IsAnyJobRunning(); };
    m.jobStatus = [](const std::string& job) { return g_engine ? g_engine->GetJobStatus(job) : -1; };  // monitors
}
