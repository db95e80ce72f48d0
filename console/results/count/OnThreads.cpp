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
size_t g_crewParts = 0;              // under g_crewUse; the parts g_crew was made for
thread_local bool t_inPart = false;  // this thread runs a part for the crew

}  // namespace

void RunOnThreads(size_t parts, const std::function<void(size_t)>& part)
{
    if (parts == 0)
        return;
    if (parts == 1) {
        part(0);
        return;
    }
    // A part that asks for threads itself is given threads of its own: the
    // crew is busy with the parts it belongs to.
    std::unique_lock use(g_crewUse, std::defer_lock);
    if (!t_inPart && use.try_lock()) {
        if (!g_crew || g_crewParts < parts) {
            g_crew = std::make_unique<TaskCrew>(static_cast<unsigned>(parts - 1));
            g_crewParts = parts;
        }
        // A crew the system gave fewer threads than asked for runs the parts
        // left over on the threads it has, one after the other.
        g_crew->Run(parts, [&part](size_t i) {
            t_inPart = true;
            part(i);
            t_inPart = false;
        });
        return;
    }
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < parts; ++i)
        helpers.emplace_back([&part, i] { part(i); });
    part(0);
}

}  // namespace summary_count
