/*
 * Turns the state of a job into the line shown for it, in two halves. ReadJobStatus gathers a
 * JobStatusInfo from the engine and its scheduler, and FormatJobStatus makes the text from that
 * alone. JobStatusText chains the two. The values come from separate engine calls, so a job may
 * move on between them.
 */
#include "console/jobs/JobStatusText.h"

#include "console/jobs/JobEngine.h"
#include "console/jobs/JobScheduler.h"

#include <vector>

namespace {

bool Scheduled(const JobEngine& engine, const std::string& job)
{
    const JobScheduler* scheduler = engine.Scheduler();
    return scheduler && scheduler->IsJobScheduled(job);
}

} // namespace

std::string JobIdleText(bool scheduled)
{
    return scheduled ? "Stand by" : "Idle";
}

std::string FormatJobStatus(const JobStatusInfo& info)
{
    switch (info.status) {
    case JOB_IDLE:
        // rfind at position 0 tests the prefix only: "stopped at stage 2" gives "Idle - Last run
        // stopped at stage 2".
        if (info.lastFailure.empty())
            return JobIdleText(info.scheduled);
        // A run cut short by a stop says so ("stopped at stage ..."); any other ended in a failure.
        return JobIdleText(info.scheduled) +
               (info.lastFailure.rfind("stopped ", 0) == 0 ? " - Last run " : " - Last run failed ") + info.lastFailure;
    case JOB_PERFORMING: {
        if (info.stage < 0)
            return "Performing (unknown stage)";
        // Stage 1 of 3 steps at event 250 of 1000 gives "Performing (2/3 - Event # 250/1000) : "
        // and the kind and item.
        std::string text = "Performing (" + std::to_string(info.stage + 1) + "/" + std::to_string(info.stepCount) +
                           " - Event # " + std::to_string(info.eventCurrent);
        if (info.eventTotal > 0)
            text += "/" + std::to_string(info.eventTotal);
        return text + ") : " + info.kindName + " " + info.itemName;
    }
    case JOB_STOPPING: return "Stopping";
    case JOB_PAUSED: return "Paused";
    default: return "...";
    }
}

JobStatusInfo ReadJobStatus(const JobEngine& engine, const std::string& job)
{
    JobStatusInfo info;
    info.status = engine.GetJobStatus(job);
    if (info.status == JOB_IDLE) {
        info.scheduled = Scheduled(engine, job);
        info.lastFailure = engine.GetLastFailure(job);
    }
    if (info.status != JOB_PERFORMING)
        return info;
    info.stage = engine.GetJobStage(job);
    info.stepCount = engine.GetSubJobCount(job);
    if (info.stage < 0)
        return info;
    int32_t type = 0;
    std::vector<std::string> params;
    // When the engine no longer has the step, the kind name stays empty.
    if (engine.GetSubJob(job, info.stage, type, info.itemName, params, info.eventTotal, info.eventCurrent))
        info.kindName = GetSubJobKindName(type);
    return info;
}

std::string JobStatusText(const JobEngine& engine, const std::string& job)
{
    return FormatJobStatus(ReadJobStatus(engine, job));
}

std::string JobIdleText(const JobEngine& engine, const std::string& job)
{
    JobStatusInfo info;
    // The engine is not asked for the status, so the text is that of an idle job even while the
    // job runs.
    info.status = JOB_IDLE;
    info.scheduled = Scheduled(engine, job);
    info.lastFailure = engine.GetLastFailure(job);
    return FormatJobStatus(info);
}
