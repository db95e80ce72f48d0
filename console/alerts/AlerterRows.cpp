/*
 * Keeps a bounded list of firings per alert and routes calls to the one installed sink. A map
 * holds the tabs while a separate vector remembers first-firing order, so both must change
 * together.
 */
#include "console/alerts/AlerterRows.h"

#include <algorithm>
#include <atomic>

bool AlerterRows::Add(AlerterRow row)
{
    auto [it, created] = m_tabs.try_emplace(row.alert);
    if (created)
        m_order.push_back(row.alert);
    Tab& tab = it->second;
    tab.rows.push_front(std::move(row));
    ++tab.total;
    // Only rows are dropped, not the total, so numbers stay right: with 3 kept after 5 firings,
    // the rows are numbered 5, 4, 3.
    while (tab.rows.size() > m_kept)
        tab.rows.pop_back();
    return created;
}

void AlerterRows::Merge(AlerterRows&& newer)
{
    for (const std::string& alert : newer.m_order) {
        Tab& from = newer.m_tabs[alert];
        auto [it, created] = m_tabs.try_emplace(alert);
        if (created)
            m_order.push_back(alert);
        Tab& to = it->second;
        // Walks from oldest to newest so the newest ends up in front: 4,3 merged into 2,1 pushes
        // 3, then 4, giving 4,3,2,1.
        for (auto r = from.rows.rbegin(); r != from.rows.rend(); ++r)
            to.rows.push_front(std::move(*r));
        to.total += from.total;
        while (to.rows.size() > m_kept)
            to.rows.pop_back();
    }
    newer.Clear();
}

const AlerterRows::Tab* AlerterRows::Find(const std::string& alert) const
{
    const auto it = m_tabs.find(alert);
    return it == m_tabs.end() ? nullptr : &it->second;
}

void AlerterRows::Drop(const std::string& alert)
{
    m_tabs.erase(alert);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), alert), m_order.end());
}

void AlerterRows::Clear()
{
    m_tabs.clear();
    m_order.clear();
}

namespace {

class DroppingAlerter : public AlerterSink {
public:
    void AddRow(AlerterRow) override {}
    void Popup() override {}
    void Hide() override {}
    void NotifyPending(int64_t) override {}
};

DroppingAlerter g_dropping;
std::atomic<AlerterSink*> g_sink{&g_dropping};

} // namespace

AlerterSink& currentAlerter()
{
    return *g_sink.load();
}

AlerterSink* installAlerter(AlerterSink* sink)
{
    // Null becomes the dropping sink, so currentAlerter can dereference without a check. A thread
    // may still hold the previous sink's reference after the exchange.
    AlerterSink* previous = g_sink.exchange(sink ? sink : &g_dropping);
    // The dropping sink is reported as null, which can be passed back here to restore it.
    return previous == &g_dropping ? nullptr : previous;
}

void ShowAlerter()
{
    currentAlerter().Popup();
}

void HideAlerter()
{
    currentAlerter().Hide();
}

void AlerterAfterRun(bool ended)
{
    if (ended)
        ShowAlerter();
    else
        HideAlerter();
}
