#include "console/results/count/OnThreads.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/results/TaskCrew.h"

namespace summary_count {

namespace {

std::mutex g_crewUse;                // held by the caller the crew works for
std::unique_ptr<TaskCrew> g_crew;    // under g_crewUse; made, and made larger, on demand

}  // namespace

void RunOnThreads(size_t parts, const std::function<void(size_t)>& part)
{
    if (parts == 0)
        return;
    if (parts == 1) {
        part(0);
        return;
    }
    std::unique_lock use(g_crewUse, std::try_to_lock);
    if (use.owns_lock()) {
        if (!g_crew || g_crew->Helpers() + 1 < parts)
            g_crew = std::make_unique<TaskCrew>(static_cast<unsigned>(parts - 1));
        // A crew the system gave fewer threads than asked for runs the parts
        // left over on the threads it has, one after the other.
        g_crew->Run(parts, part);
        return;
    }
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < parts; ++i)
        helpers.emplace_back([&part, i] { part(i); });
    part(0);
}

}  // namespace summary_count
