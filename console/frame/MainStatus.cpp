/*
 * Passes status texts to the one installed sink, which a mutex guards.
 */
#include "console/frame/MainStatus.h"

#include <mutex>

namespace {
std::mutex g_sinkMutex;
MainStatusSink g_sink;
} // namespace

void SetMainStatusText(const std::string& text, int pane, int style)
{
    MainStatusSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    // Called on the copy with the mutex released, so a sink may itself call InstallMainStatusSink
    // without deadlock.
    if (sink)
        sink(text, pane, style);
}

MainStatusSink InstallMainStatusSink(MainStatusSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    std::swap(sink, g_sink);
    return sink;
}
