/*
 * Holds the windows of query runs and tells by name whether one is running. The latest QueryRuns
 * constructed puts itself in g_registered, which IsQueryRunning asks until that object is
 * destroyed.
 */
#include "console/queries/ui/QueryRuns.h"

#include "console/queries/ui/CQueryRunDlg.h"

#include <algorithm>

namespace {
QueryRuns* g_registered = nullptr;
}

QueryRuns::QueryRuns()
{
    g_registered = this;
}

QueryRuns::~QueryRuns()
{
    // An older object destroyed after a newer one was built must leave the newer registration in
    // place.
    if (g_registered == this)
        g_registered = nullptr;
    PruneRuns(false);
}

CQueryRunDlg* QueryRuns::Add(std::unique_ptr<CQueryRunDlg> run)
{
    m_runs.push_back(std::move(run));
    return m_runs.back().get();
}

void QueryRuns::PruneRuns(bool finishedOnly)
{
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                [finishedOnly](const std::unique_ptr<CQueryRunDlg>& r) {
                                    return !finishedOnly || !r->IsRunning();
                                }),
                 m_runs.end());
}

bool QueryRuns::IsRunning(const std::string& name) const
{
    for (const auto& r : m_runs)
        if (r->IsRunning() && r->QueryName() == name)
            return true;
    return false;
}

bool IsQueryRunning(const std::string& name)
{
    return g_registered && g_registered->IsRunning(name);
}
