#pragma once
// The frames of COUNTRATE: frames start every `step` seconds from the first
// value's time and are `frame` seconds long; an event counts in every frame
// it falls in.

#include <cstdint>
#include <vector>

namespace summary_function {

class RateFrames {
public:
    void Setup(uint32_t frame, uint32_t step)
    {
        m_frame = frame;
        m_step = step;
    }
    void Clear();
    // Whether the first frame has started (at the first value's time).
    bool Started() const { return m_frameStart != 0; }
    void Start(uint32_t t);
    // Whether an event at `t` lies in the frames (not before the first).
    bool Covers(uint32_t t) const { return t >= m_frameStart; }
    // Counts a matching event at `t` (not before the open frame's start):
    // `count` becomes the open frame's count. False when no frame can hold
    // the event any more (past the last representable second).
    bool Add(uint32_t t, int32_t& count);

    // The rows of the frames, each as `row(count, first, last)` while `ok()`:
    // the closed frames, the open frame, then each later frame its events
    // reach into.
    template <class Row, class Ok>
    void ForEachRow(Row&& row, Ok&& ok) const;

private:
    // A closed frame, `repeat` times in a row (frames without events that a
    // late event closes at once are kept as one entry).
    struct FrameRow {
        int32_t count = 0;
        int32_t first = 0;
        int32_t last = 0;
        uint64_t repeat = 1;
    };

    void CloseFrame();
    void OpenNextFrame(std::vector<uint32_t>& later, uint64_t start, int32_t& count, uint32_t& firstTime,
                       uint32_t& lastTime) const;

    uint32_t m_frame = 0;
    uint32_t m_step = 0;
    // The open frame is counted as its events come (count, first, last);
    // `m_pending` holds its events that fall in a later frame too (those at
    // or past its start + step).
    uint32_t m_frameStart = 0;
    int32_t m_frameCount = 0;
    uint32_t m_frameFirst = 0;
    uint32_t m_frameLast = 0;
    std::vector<uint32_t> m_pending;
    std::vector<FrameRow> m_frames;
};

template <class Row, class Ok>
void RateFrames::ForEachRow(Row&& row, Ok&& ok) const
{
    for (const FrameRow& frame : m_frames)
        for (uint64_t r = 0; r < frame.repeat && ok(); ++r)
            row(frame.count, frame.first, frame.last);
    if (m_frameStart != 0 && m_frameCount > 0) {
        row(m_frameCount, static_cast<int32_t>(m_frameFirst), static_cast<int32_t>(m_frameLast));
        std::vector<uint32_t> later = m_pending;
        for (uint64_t start = uint64_t{m_frameStart} + m_step; !later.empty() && ok(); start += m_step) {
            int32_t count = 0;
            uint32_t firstTime = 0, lastTime = 0;
            OpenNextFrame(later, start, count, firstTime, lastTime);
            row(count, static_cast<int32_t>(firstTime), static_cast<int32_t>(lastTime));
        }
    }
}

}  // namespace summary_function
