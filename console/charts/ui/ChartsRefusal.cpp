/*
 * Gates a change on its refusal text: empty lets it proceed, otherwise history comes first, then
 * the prompt.
 */
#include "console/charts/ui/ChartsRefusal.h"

#include "common/platform/Prompt.h"
#include "console/frame/HistoryManager.h"

bool RefuseChartsChange(const ChartEnvironment& env, const std::string& refusal, int attempt, const char* module,
                        const std::string& item)
{
    if (refusal.empty())
        return false;
    // Without a history, the warning still appears.
    if (env.history)
        env.history->AddEntry(attempt, module, item.c_str());
    promptMessage("Tessaron", refusal, PromptIcon::Warning);
    return true;
}
