#pragma once
// The refusal of a change to a saved chart, a graph or bookmarks, shown and recorded once as
// its attempt. UI thread.

#include "console/charts/ChartTable.h"

#include <string>

// When `refusal` is not empty: records `attempt` (HIST_*_ATTEMPT) of `item` under the history
// module `module`, shows the refusal (caption "Tessaron", warning icon) and returns true.
// Returns false, doing nothing, when it is empty.
bool RefuseChartsChange(const ChartEnvironment& env, const std::string& refusal, int attempt, const char* module,
                        const std::string& item);
