#pragma once
// The context of one job run, owned by the run's thread, and the step
// handlers that work on it. Internal to the jobs room.

#include "console/jobs/JobEngine.h"
#include "console/jobs/JobLockWait.h"

#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"

#include <chrono>
#include <map>
#include <semaphore>
#include <memory>
#include <string>
#include <vector>

class CaptureSet;
struct ApplyEndNotes;

struct RunCapture {
    int32_t serial = -1;
    int32_t stream = 1;  // stream number of the format in the capture run
    std::string source;  // the file or collect that was read
};

struct JobEngine::Run {
    std::string job;
    JobSourceType sourceType = JOBSRC_NONE;
    std::string sourceName;
    // Who the run's history entries are recorded under: "task:<task>" for a run a scheduler task
    // started; empty for the logged-in user.
    std::string startedBy;
    std::vector<SubJob> steps;
    std::unique_ptr<GodNode> rules;   // private copy of process/Rule_List (null: none)
    std::unique_ptr<GodNode> alerts;  // private copy of alert/alerts (null: none)
    std::shared_ptr<std::atomic<int64_t>> eventTotal;
    std::shared_ptr<std::atomic<int64_t>> eventCurrent;
    std::shared_ptr<std::atomic<int32_t>> status;
    std::shared_ptr<ApplyControl> control;
    JobStepServices services;
    JobCollectManager* collects = nullptr;
    // Released by RunJob once the run's "Run" entry is recorded: the run's own entries follow it.
    std::shared_ptr<std::binary_semaphore> recorded = std::make_shared<std::binary_semaphore>(0);

    // The files the run's steps read, protected files until the run ends: no output of a later
    // step (a tool's) nor of any other command replaces one.
    std::vector<ProtectedFiles::Hold> sourceHolds;
    std::map<std::string, RunCapture> captures;    // by log format name
    std::map<std::string, std::string> summaries;  // definition name -> generated name
    std::vector<std::unique_ptr<CaptureSet>> ownedSets;
    std::vector<std::string> summariesMade;
    std::vector<std::string> reportsMade;
    std::vector<std::string> reportsToDelete;  // made, failed ones included
    std::string failText;                      // why the current step failed (optional history text)
    std::string stepNotes;                     // what the current step tells beside its success
};

// Records why the current step of `run` failed; returns false, so that a step
// can end with `return FailStep(run, "...")`.
inline bool FailStep(JobEngine::Run& run, std::string text)
{
    run.failText = std::move(text);
    return false;
}

// Keeps what an apply of the current step tells beside its counts (a log that
// changed while it was read, line ends that are not line feeds), for the
// history entry that ends the run.
void NoteStepEnd(JobEngine::Run& run, const ApplyEndNotes& notes);

// Runs one step (stage counted from 1); true on success. `generated` receives the name of a
// generated summary or report.
bool RunJobStep(JobEngine::Run& run, const SubJob& step, int stage, std::string& generated);

// The folder of results (ResultPath).
std::string JobResultFolder();
// A stored ".\" path made absolute on the installation folder.
std::string JobAbsolutePath(const JobEngine::Run& run, const std::string& path);
