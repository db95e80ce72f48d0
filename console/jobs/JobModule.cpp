#include "console/jobs/JobModule.h"

#include "console/frame/ModuleServices.h"
#include "console/jobs/JobEngine.h"
#include "console/jobs/JobScheduler.h"

#include <memory>

namespace {

SystemSchedulerClock g_clock;
std::unique_ptr<JobEngine> g_engine;

}  // namespace

JobEngine* CurrentJobEngine()
{
    return g_engine.get();
}

void InstallJobModule()
{
    InstallDefaultJobStepServices();
    ModuleServices& m = Modules();
    m.createJobEngine = [] { g_engine = std::make_unique<JobEngine>(&g_clock); };
    m.deleteJobEngine = [] { g_engine.reset(); };
    m.isAnyJobRunning = [] { return g_engine && g_engine->IsAnyJobRunning(); };
}
