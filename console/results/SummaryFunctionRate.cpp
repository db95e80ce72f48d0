// The frames of COUNTRATE.

#include "console/results/SummaryFunctionRate.h"

#include <climits>

namespace summary_function {

void RateFrames::Clear()
{
    m_frameStart = 0;
    m_frameCount = 0;
    m_frameFirst = m_frameLast = 0;
    m_pending.clear();
    m_frames.clear();
}

void RateFrames::Start(uint32_t t)
{
    m_frameStart = t;
    m_frameCount = 0;
    m_frameFirst = m_frameLast = 0;
}

void RateFrames::CloseFrame()
{
    m_frames.push_back({m_frameCount, static_cast<int32_t>(m_frameFirst), static_cast<int32_t>(m_frameLast), 1});
    const uint64_t next = uint64_t{m_frameStart} + m_step;
    // Past the last representable second no later event can close the frame.
    m_frameStart = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    OpenNextFrame(m_pending, next, m_frameCount, m_frameFirst, m_frameLast);
}

// The frame from `start`: the pending events are all in it (each lies in
// the frame before, at or past its start + step); those before start + step
// lie in no later frame and leave `later`.
void RateFrames::OpenNextFrame(std::vector<uint32_t>& later, uint64_t start, int32_t& count, uint32_t& firstTime,
                               uint32_t& lastTime) const
{
    count = 0;
    firstTime = lastTime = 0;
    const uint64_t stepEnd = start + m_step;
    auto kept = later.begin();
    for (auto it = later.begin(); it != later.end(); ++it) {
        if (count == 0 || *it < firstTime)
            firstTime = *it;
        if (count == 0 || *it > lastTime)
            lastTime = *it;
        ++count;
        if (*it >= stepEnd)
            *kept++ = *it;
    }
    later.erase(kept, later.end());
}

bool RateFrames::Add(uint32_t t, int32_t& count)
{
    while (uint64_t{t} >= uint64_t{m_frameStart} + m_frame) {
        if (m_frameCount == 0 && m_pending.empty()) {
            // Frames without events up to t: one entry for all of them.
            const uint64_t frames = (uint64_t{t} - m_frameStart - m_frame) / m_step + 1;
            if (!m_frames.empty() && m_frames.back().count == 0 && m_frames.back().first == 0 &&
                m_frames.back().last == 0)
                m_frames.back().repeat += frames;
            else
                m_frames.push_back({0, 0, 0, frames});
            const uint64_t start = uint64_t{m_frameStart} + frames * m_step;
            if (start > UINT32_MAX) {  // past the last representable second
                m_frameStart = UINT32_MAX;
                return false;
            }
            m_frameStart = static_cast<uint32_t>(start);
            continue;
        }
        CloseFrame();
    }
    // (Frames apart by more than their length leave gaps no frame covers.)
    if (t >= m_frameStart) {
        if (uint64_t{t} >= uint64_t{m_frameStart} + m_step)
            m_pending.push_back(t);  // in the next frame too
        if (m_frameCount == 0 || t < m_frameFirst)
            m_frameFirst = t;
        if (m_frameCount == 0 || t > m_frameLast)
            m_frameLast = t;
        ++m_frameCount;
    }
    count = m_frameCount;
    return true;
}

}  // namespace summary_function
