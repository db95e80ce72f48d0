#include "console/frame/NavHistory.h"

void NavHistory::Visit(int slot)
{
    // Entries after the current one are discarded (all of them when m_pos is -1).
    const size_t keep = static_cast<size_t>(m_pos + 1);
    if (keep < m_entries.size())
        m_entries.resize(keep);
    m_entries.push_back(slot);
    m_pos = static_cast<int>(m_entries.size()) - 1;
}

NavHistory::Step NavHistory::At() const
{
    Step s;
    if (!m_entries.empty() && m_pos >= 0 && m_pos < static_cast<int>(m_entries.size()))
        s.slot = m_entries[static_cast<size_t>(m_pos)];
    return s;
}

NavHistory::Step NavHistory::Back()
{
    bool edge = false;
    if (m_pos < 2) {
        // From the second entry back to the first one, or already at the start:
        // the back button is disabled once the first entry is reached.
        edge = true;
        m_pos = 0;
    } else {
        --m_pos;
    }
    Step s = At();
    s.disableButton = edge;
    return s;
}

NavHistory::Step NavHistory::Forward()
{
    bool edge = false;
    ++m_pos;
    const int last = static_cast<int>(m_entries.size()) - 1;
    if (m_pos > last) {
        m_pos = last;
        edge = true;
    }
    Step s = At();
    s.disableButton = edge;
    return s;
}
