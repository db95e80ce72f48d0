// The dictionary texts LENGTH and COUNTRATE look at.

#include "console/results/SummaryFunctionTexts.h"

#include <algorithm>
#include <string_view>

namespace summary_function {

void DictionaryTexts::Reset(const std::string& basePath)
{
    m_basePath = basePath;
    m_dictionary.Close();
    m_tried = m_open = false;
    m_lengths.clear();
    m_matches.clear();
}

bool DictionaryTexts::Open()
{
    // A failed open is remembered too: later look-ups get false at once, without trying the
    // dictionary again, until Reset.
    if (!m_tried) {
        m_tried = true;
        m_open = !m_basePath.empty() && m_dictionary.Open(m_basePath, true);
    }
    return m_open;
}

int32_t DictionaryTexts::Length(int32_t id)
{
    if (!Open() || id <= 0)
        return 0;
    if (id < kCachedIds) {
        // Grows to at least id + 1 entries, or to double the size if that is more: with 10
        // entries, id 12 gives max(13, 20) = 20. New entries are -1, not yet read.
        if (static_cast<size_t>(id) >= m_lengths.size())
            m_lengths.resize(std::max<size_t>(id + 1, m_lengths.size() * 2), -1);
        int16_t& cached = m_lengths[id];
        if (cached < 0)
            cached = static_cast<int16_t>(std::max(0, m_dictionary.ReadTextLength(id)));
        return cached;
    }
    return std::max(0, m_dictionary.ReadTextLength(id));
}

int DictionaryTexts::Matches(int32_t id, const std::string& text)
{
    if (!Open())
        return -1;
    if (id <= 0)
        return 0;
    uint8_t* cached = nullptr;
    if (id < kCachedIds) {
        if (static_cast<size_t>(id) >= m_matches.size())
            m_matches.resize(std::max<size_t>(id + 1, m_matches.size() * 2), 0);
        cached = &m_matches[id];
        // The cache is kept by id alone, so an answer holds only for the text it was first
        // compared with; a caller that changes the text has to call Reset first.
        if (*cached != 0)
            return *cached == 1;
    }
    std::string_view stored;
    const bool readable = m_dictionary.ReadText(id, stored);
    const bool match = readable && stored == text;
    // A text not (yet) readable is asked again next time.
    if (cached != nullptr && readable)
        *cached = match ? 1 : 2;
    return match;
}

}  // namespace summary_function
