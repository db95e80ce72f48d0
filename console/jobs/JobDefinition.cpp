/*
 * Holds the job being edited on the definition page and writes it back through JobEngine. Load
 * copies a stored job into the step list, Remove and Move rearrange that copy, and nothing reaches
 * the engine until Save. Save goes through its checks and questions first, then removes the old
 * job, creates the new one, adds the steps in order and has the engine write the configuration.
 * `editing` and `loadedName` tell Save whether it modifies a loaded job or creates one.
 */
#include "console/jobs/JobDefinition.h"

#include "common/platform/Prompt.h"
#include "common/platform/StoredPath.h"
#include "console/frame/HistoryManager.h"
#include "console/frame/SharedHelpers.h"
#include "console/jobs/JobItemRules.h"
#include "console/jobs/JobStepServices.h"

void JobDefinition::Reset()
{
    steps.clear();
    editing = false;
    loadedName.clear();
}

bool JobDefinition::Load(JobEngine& engine, const std::string& name, std::string& comment,
                         bool& stopOnFailure, bool& deleteResultsOnFailure)
{
    if (!engine.JobExists(name))
        return false;
    // The form shows what the stored job names now.
    engine.FollowStoredSteps(name);
    // Built aside and moved in at the end. If the job disappears meanwhile, the count is -1 and
    // the loop does not run.
    std::vector<SubJob> loaded;
    const int count = engine.GetSubJobCount(name);
    for (int i = 0; i < count; ++i) {
        SubJob step;
        // GetSubJob also returns the progress counts of a run, which the form does not use.
        int64_t total = 0, current = 0;
        if (engine.GetSubJob(name, i, step.type, step.name, step.params, total, current))
            loaded.push_back(std::move(step));
    }
    comment = engine.GetJobComment(name);
    engine.GetJobOptions(name, stopOnFailure, deleteResultsOnFailure);
    steps = std::move(loaded);
    loadedName = name;
    editing = true;
    return true;
}

int JobDefinition::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(steps.size()))
        return -1;
    steps.erase(steps.begin() + index);
    if (steps.empty())
        return -1;
    // The selection stays at the same position, or moves to the new last step. With three steps,
    // removing index 2 selects 1 and removing index 0 selects 0.
    return index < static_cast<int>(steps.size()) ? index : static_cast<int>(steps.size()) - 1;
}

int JobDefinition::Move(int index, int delta)
{
    const int to = index + delta;
    if (index < 0 || index >= static_cast<int>(steps.size()) || to < 0 || to >= static_cast<int>(steps.size()))
        return -1;
    SubJob step = std::move(steps[static_cast<size_t>(index)]);
    steps.erase(steps.begin() + index);
    // `to` is the final position, counted after the step was taken out, so it holds for both
    // directions. Moving index 0 of A, B, C by 1 leaves B, C and inserts at 1, which gives B, A,
    // C.
    steps.insert(steps.begin() + to, std::move(step));
    return to;
}

std::array<std::string, 3> JobDefinition::RowTexts(const SubJob& step, const std::string& installPath)
{
    std::string params;
    for (size_t i = 0; i < step.params.size(); ++i) {
        if (i)
            params += ", ";
        // Only the shown text gets absolute paths; the step keeps its parameters as stored.
        params += MakeAbsolutePath(step.params[i], installPath);
    }
    return {GetSubJobKindName(step.type), step.name, params};
}

bool JobDefinition::Save(JobEngine& engine, const std::string& name, const std::string& comment, bool stopOnFailure,
                         bool deleteResultsOnFailure)
{
    if (!CheckNameField(name, "Job name"))
        return false;
    // A refusal is shown and recorded once as an attempt, whichever check found it.
    const auto refuse = [&](const std::string& refusal) {
        if (JobServices().history)
            JobServices().history(editing ? HIST_MODIFY_ATTEMPT : HIST_CREATE_ATTEMPT, "Jobs", name, std::string());
        promptMessage("Tessaron", refusal, PromptIcon::Warning);
        return false;
    };
    // Rights first: a profile that may not write the job is told so before anything else.
    if (const std::string refusal = JobChangeRefusal(name); !refusal.empty())
        return refuse(refusal);
    if (steps.empty()) {
        promptMessage("Tessaron", "A job must have at least one sub job", PromptIcon::Question);
        return false;
    }
    // Steps that cannot run together are said before anything is written.
    if (const std::string cannot = JobStepsRefusal(steps); !cannot.empty()) {
        promptMessage("Tessaron", cannot + "\nThe job \"" + name + "\" is not saved.", PromptIcon::Warning);
        return false;
    }
    const bool exists = engine.JobExists(name);
    // A stopping or paused run still reads its definition: only an idle job is replaced.
    if (exists && engine.GetJobStatus(name) != JOB_IDLE) {
        promptMessage("Tessaron", "Cannot edit a Job when it is running", PromptIcon::Error);
        return false;
    }
    // Writing a loaded job back under its own name needs no question. A loaded job saved under the
    // name of another existing job does, and the job it was loaded from stays in place because
    // only `name` is removed below.
    const bool same = editing && name == loadedName;
    if (exists && !same) {
        PromptRequest request;
        request.caption = "Tessaron";
        request.text = "Job \"" + name + "\" already exists, do you want to overwrite it ?";
        request.icon = PromptIcon::Error;
        request.buttons = PromptButtons::YesNo;
        request.defaultAnswer = PROMPT_NO;
        if (currentPrompt().ask(request) != PROMPT_YES)
            return false;
    }
    // The engine's store checks the rights again before it removes or writes anything.
    std::string refusal;
    // `editing` is passed as the quiet flag. A modified job is replaced without a Delete entry,
    // while a new job written over an existing one records the Delete before its Create.
    if (exists && !engine.RemoveJob(name, editing, &refusal)) {
        if (!refusal.empty())
            return refuse(refusal);
        promptMessage("Tessaron", "Cannot edit a Job when it is running", PromptIcon::Error);
        return false;
    }
    if (!engine.CreateJob(name, comment, stopOnFailure, deleteResultsOnFailure, &refusal) && !refusal.empty())
        return refuse(refusal);
    // The order of these calls is the order in which the steps run, since AddSubJob appends.
    for (const SubJob& step : steps)
        engine.AddSubJob(name, step.type, step.name, step.params);
    // Saved once written where the next start reads it.
    if (!engine.StoreJobs()) {
        promptMessage("Tessaron", "Cannot write the configuration: the job \"" + name + "\" is not saved.",
                      PromptIcon::Error);
        return false;
    }
    if (JobServices().history)
        JobServices().history(editing ? HIST_MODIFY : HIST_CREATE, "Jobs", name, std::string());
    return true;
}
