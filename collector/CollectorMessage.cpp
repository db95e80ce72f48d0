/*
 * Cuts received bytes into messages at each NUL, keeping an unfinished one for the next call, and
 * renders the status flags as text.
 */
#include "collector/CollectorMessage.h"

void CommandFramer::Feed(std::string_view bytes, std::vector<std::string>& out, std::vector<std::size_t>* oversizedAt)
{
    while (!bytes.empty()) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, nul);
        if (!m_discarding) {
            // With a bound of 10 and 8 bytes held, 2 more fit, while 3 drop the message, counted
            // here once.
            if (m_partial.size() + piece.size() > m_max) {
                m_partial.clear();
                m_discarding = true;
                ++m_oversized;
            } else {
                m_partial.append(piece);
            }
        }
        if (nul == std::string_view::npos)
            return;
        if (!m_discarding)
            out.push_back(std::move(m_partial));
        else if (oversizedAt)
            oversizedAt->push_back(out.size());
        // The move above leaves m_partial unspecified, so it is emptied explicitly.
        m_partial.clear();
        m_discarding = false;
        bytes.remove_prefix(nul + 1);
    }
}

std::string StatusFlags::Text() const
{
    std::string s = "STATUS:";
    for (bool b : {running, configured, saving, forwarding, configReplaced, checksumMatches})
        s += b ? '1' : '0';
    return s;
}
