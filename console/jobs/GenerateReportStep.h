#pragma once
// The Generate Report step of a job run: a private copy of a report definition,
// its diagram and table items pointed at the summaries of the same run, handed
// to the report generator in its job mode.

#include "console/jobs/JobRun.h"

#include <map>
#include <string>

// Generates the report definition `step.name` under a name made of the job, the stage and the
// time, which `generated` receives (also when the step fails once the name is made). True when
// the generator ended with its report.
bool GenerateReportStep(JobEngine::Run& run, const SubJob& step, int stage, std::string& generated);

// Rewrites the items of a report definition copy to the summaries the run made; false with
// status -1 and its message when an item's summary is missing.
bool PointReportAtSummaries(GodNode& definition, const std::map<std::string, std::string>& summaries,
                            const std::string& resultFolder, ReportGenerationStatus& status);
