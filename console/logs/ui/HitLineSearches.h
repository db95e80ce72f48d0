#pragma once
// The searches, line seeks and saves of a hit-line list as the progress
// dialogs run them (HitLineOperations), on the list's engine (thread-safe).
// A stop of the dialog's worker ends a search at its next step.

#include "console/frame/ProgressOperations.h"
#include "console/logs/HitLineList.h"

class HitLineSearches : public HitLineOperations {
public:
    explicit HitLineSearches(HitLineList& list) : m_list(list) {}

    bool GetProgressCounters(ProgressCounterRefs& out) override
    {
        HitLineProgress p;
        if (!m_list.GetProgressCounters(p))
            return false;
        out.done = p.state;
        out.current = p.progress;
        out.total = p.total;
        return out.valid();
    }
    void FindTextForward(const std::string& text, int mode, bool fromEdge, std::stop_token stop) override
    {
        std::stop_callback halt(stop, [this] { m_list.SetSearchState(kSearchDone); });
        m_list.FindTextForward(text, mode, fromEdge);
    }
    void FindTextBackward(const std::string& text, int mode, bool fromEdge, std::stop_token stop) override
    {
        std::stop_callback halt(stop, [this] { m_list.SetSearchState(kSearchDone); });
        m_list.FindTextBackward(text, mode, fromEdge);
    }
    void SeekLine(int64_t line, std::stop_token stop) override
    {
        std::stop_callback halt(stop, [this] { m_list.SetSearchState(kSearchDone); });
        m_list.SeekLine(line);
    }
    void SaveLines(const std::string& path, int setKey, std::stop_token stop) override
    {
        (void)setKey;   // the list saves the matched lines of the shown run
        std::stop_callback halt(stop, [this] { m_list.SetSearchState(kSearchDone); });
        m_list.SaveLines(path, m_list.ShownRun());
    }

private:
    HitLineList& m_list;
};
