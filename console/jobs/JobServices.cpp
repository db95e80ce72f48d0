#include "console/jobs/JobStepServices.h"

#include "console/filters/ApplyFilterEngine.h"
#include "console/queries/QueryRunner.h"
#include "console/tools/FileTool.h"

JobStepServices& JobServices()
{
    static JobStepServices services;
    return services;
}

void InstallDefaultJobStepServices()
{
    JobStepServices& s = JobServices();
    s.runTool = [](const std::string& name, std::atomic<int64_t>& total, std::atomic<int64_t>& current,
                   const std::function<bool()>& pause) {
        FileTool tool;
        if (!tool.Load(name))
            return false;
        int itemCount = 0;
        int item = 0;
        total = -1;
        const bool ok = tool.Run(&itemCount, &item, [&] {
            total = itemCount;
            current = item;
            return pause ? pause() : true;
        });
        return ok;
    };
    s.runQuery = [](const GodNode& query, CaptureSet& capture, ApplyControl& control, const GodNode* alerts,
                    std::atomic<int64_t>& current) -> int {
        (void)alerts;
        QueryRunOptions options;
        if (JobServices().installFolder)
            options.programFolder = JobServices().installFolder();
        options.resolveReferenceLog = JobServices().resolveReferenceLog;
        if (alerts && JobServices().makeAlertCheck) {
            auto make = JobServices().makeAlertCheck;
            options.makeAlerts = [make, alerts] { return make(*alerts); };
        }
        QueryRunner* self = nullptr;
        options.afterLine = [&control, &self](int64_t, bool) {
            if (!control.Checkpoint() && self)
                self->RequestStop();
        };
        QueryRunner runner(query, nullptr, &capture, -1, options);
        self = &runner;
        return runner.Run(&current);
    };
}
