// Reading a column record by record: the records of a graph file taken one
// at a time through the graph's buffer of positioned reads (while a writer
// may append), folded into a column's result by the graph mode
// (AggregateColumn), and a column's values put into the value buffer and kept
// as a period when its records are final (FillColumn, which first tries the
// fast way through a column). The reference every faster way must match.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

using namespace chart_reading;

bool CViewChartDrv::ReadRecord(ChartGraph& g)
{
    // The usual case: a whole record in the buffer.
    const int64_t at = g.position - g.bufferStart;
    if (at >= 0 && at + 8 <= g.bufferLength) {
        int32_t rec[2];
        std::memcpy(rec, g.readBuffer.data() + at, 8);
        if (const int64_t t = GraphWordTime(rec[0]); t > 0) {
            g.recordTime = t;
            g.recordValue = static_cast<uint32_t>(rec[1]);
            g.pending = true;
            g.position += 8;
            return true;
        }
    }
    return ReadRecordFromFile(g);
}

bool CViewChartDrv::ReadRecordFromFile(ChartGraph& g)
{
    if (g.dataFd < 0) {
        g.pending = false;
        g.endOfData = true;
        return false;
    }
    int64_t avail = g.bufferStart + g.bufferLength - g.position;
    // An empty slot in the buffer may have been filled since the buffer was
    // read: it is looked at again in the file before the data ends there.
    for (bool fresh = false; !fresh;) {
        if (g.position < g.bufferStart || avail < 8 || g.bufferLength == 0) {
            // What the writer could no longer change before the read (see FillColumn).
            if (keepPeriods)
                g.bufferFinal = FileSizeOf(g.dataFd) - kWriterView;
            ssize_t n = ::pread(g.dataFd, g.readBuffer.data(), g.readBuffer.size(), g.position);
            g.bufferStart = g.position;
            g.bufferLength = n > 0 ? n : 0;
            ChartKeysOfRecords(g.order, reinterpret_cast<int32_t*>(g.readBuffer.data()), size_t(g.bufferLength / 8));
            avail = g.bufferLength;
            fresh = true;
        } else {
            int32_t time;
            std::memcpy(&time, g.readBuffer.data() + (g.position - g.bufferStart), 4);
            if (GraphWordTime(time) > 0)
                break;
            g.bufferLength = 0;
        }
    }
    if (avail >= 8) {
        int32_t rec[2];
        std::memcpy(rec, g.readBuffer.data() + (g.position - g.bufferStart), 8);
        g.recordTime = GraphWordTime(rec[0]);
        // Time 0 is never written: it is a slot of a growing file that the
        // writer has not filled with its 0xFF bytes yet (GraphWordTime).
        if (g.recordTime > 0) {
            g.recordValue = static_cast<uint32_t>(rec[1]);
            g.pending = true;
            g.position += 8;
            return true;
        }
    }
    // An empty slot or a record still being written: read it again next time,
    // from the file rather than from the buffer.
    g.bufferLength = 0;
    g.pending = false;
    g.endOfData = true;
    return false;
}

bool CViewChartDrv::AggregateColumn(ChartGraph& g)
{
    if (m_seen.empty())
        m_seen.resize(1);
    FillState f{T, latestTime, &m_seen[0]};
    const bool more = AggregateColumn(g, f);
    latestTime = f.latest;
    return more;
}

bool CViewChartDrv::AggregateColumn(ChartGraph& g, FillState& f)
{
    if (!g.pending && !ReadRecord(g)) {
        g.endOfData = true;
        return false;
    }
    const ChartSplit* s = Split(g.split);
    int64_t start = f.T + (s ? s->timeShift : 0);
    int64_t end = start + step;
    g.lastTime = std::max(g.lastTime, g.recordTime);
    f.latest = std::max(f.latest, g.lastTime);
    if (g.recordTime >= end) {
        g.columnResult = kNoValue;
        g.columnHasResult = false;
        return true;
    }
    ModeFold fold(graphMode, g.type);
    // The default mode of a graph of values takes the column's first value alone.
    const bool first = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    for (;;) {
        if (!g.pending && !ReadRecord(g)) {
            g.endOfData = true;
            break;
        }
        int64_t time = g.recordTime;
        if (time < start) {
            g.pending = false;
            f.early = true;
            continue;
        }
        if (time >= end)
            break;
        g.pending = false;
        fold.Add(g.recordValue);
        g.lastTime = std::max(g.lastTime, time);
        if (first)
            break;
    }
    g.columnHasResult = fold.Any();
    if (!fold.Any()) {
        g.columnResult = kNoValue;
    } else {
        g.columnResult = fold.Result();
        NoteExtremes(g, g.columnResult, g.columnResult, f.T);
    }
    f.latest = std::max(f.latest, g.lastTime);
    return true;
}

void CViewChartDrv::AutofitSplit(ChartGraph& g, ChartSplit* s)
{
    if (!s || !(s->flags & SPLIT_AUTOFIT))
        return;
    if (!(s->flags & SPLIT_KEEP_MIN) && g.smallest < s->minimum)
        s->minimum = g.smallest;
    if (!(s->flags & SPLIT_KEEP_MAX) && g.largest > s->maximum) {
        s->maximum = g.largest;
        if (g.split == selectedSplit)
            SelectSplit(g.split);
    }
}

bool CViewChartDrv::NextValue(ChartGraph& g, FillState& f, int64_t start, int64_t end)
{
    // AggregateColumn of a column of several values, shorter for the usual
    // case: the next record lies in the column and is its next value.
    if (!g.pending && !ReadRecord(g)) {
        g.endOfData = true;
        return false;
    }
    const int64_t time = g.recordTime;
    if (time < start || time >= end)
        return AggregateColumn(g, f);
    g.pending = false;
    g.lastTime = std::max(g.lastTime, time);
    f.latest = std::max(f.latest, g.lastTime);
    const uint32_t v = g.recordValue;
    g.columnResult = v;
    g.columnHasResult = true;
    NoteExtremes(g, v, v, f.T);
    return true;
}

bool CViewChartDrv::FillColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, int64_t fileSize, FillState& f)
{
    f.seen->NewColumn();
    const bool multi = graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT;
    // Kept: where the reader stood, the latest time this column reads, its results.
    const bool keep = keepPeriods;
    const int64_t startPos = NextRecordOffset(g);
    const int64_t lastBefore = g.lastTime;
    // Records taken from a buffer read while the writer could still change
    // them are not kept: the buffer read first bounds what may be.
    int64_t finalLimit = g.bufferLength > 0 || g.pending ? g.bufferFinal : std::numeric_limits<int64_t>::max();
    if (keep)
        g.lastTime = std::numeric_limits<int64_t>::min();
    bool any = false;
    bool whole = true;
    bool anyResult = false;
    uint32_t high = 0, low = 0;
    int64_t firstEndPos = -1, firstLast = 0;
    uint32_t firstResult = 0;
    // The chart reading everything (the reference) takes every value through AggregateColumn.
    const bool shortcut = multi && keep;
    const int64_t columnStart = f.T + (s ? s->timeShift : 0), columnEnd = columnStart + step;
    FastOutcome fast;
    f.early = false;
    const bool fastDone = keep && f.records && FastColumn(g, s, c, f, columnStart, columnEnd, fast);
    if (fastDone || fast.stopped) {
        // Stopped: taken up to the end of the final records, the rest read below.
        any = true;
        whole = fast.whole;
        anyResult = fast.anyResult;
        high = fast.high;
        low = fast.low;
        firstEndPos = fast.firstEndPos;
        firstLast = fast.firstLast;
        firstResult = fast.firstResult;
        f.early = fast.early;
        // Every byte it used was read from the final part of the file.
        if (fastDone)
            finalLimit = f.records->Limit();
    } else {
        f.seen->NewColumn();
    }
    while (!fastDone && (shortcut ? NextValue(g, f, columnStart, columnEnd) : AggregateColumn(g, f))) {
        if (!any && multi) {
            firstEndPos = NextRecordOffset(g);
            firstLast = g.lastTime;
            firstResult = g.columnResult;
        }
        any = true;
        if (!g.columnHasResult)
            break;
        const uint32_t v = g.columnResult;
        if (!anyResult) {
            high = low = v;
            anyResult = true;
        } else {
            high = std::max(high, v);
            low = std::min(low, v);
        }
        AutofitSplit(g, s);
        bool seen = multi ? f.seen->Seen(v) : c.count > 0;
        if (!seen) {
            if (g.valueCount >= static_cast<int32_t>(g.values.size())) {
                if (g.values.size() > size_t(valueBufferLimit)) {
                    // A full buffer keeps a column's first value in a place
                    // kept for it and cuts the column there; a column of one
                    // result is then whole.
                    if (c.count == 0 && TakeFirstValuePlace(g, size_t(g.valueCount))) {
                        g.values[size_t(g.valueCount++)] = v;
                        ++c.count;
                        if (!multi)
                            break;
                    }
                    whole = false;
                    break;
                }
                GrowValues(g, g.values.size() * 2, valueBufferLimit);
            }
            g.values[size_t(g.valueCount++)] = v;
            ++c.count;
        }
        if (!multi)
            break;
    }
    if (!keep)
        return any;
    const int64_t read = g.lastTime;
    g.lastTime = std::max(lastBefore, read);
    // Reading folds the graph's latest time into the chart's once it has read a record.
    if (any)
        f.latest = std::max(f.latest, g.lastTime);
    // Only a period whose records, and the record after it, lie before the
    // part of the file the writer may still rewrite is kept.
    const int64_t endPos = NextRecordOffset(g);
    finalLimit = std::min({finalLimit, g.bufferFinal, fileSize - kWriterView});
    if (any && whole && g.pending && read != std::numeric_limits<int64_t>::min() && endPos - startPos >= kKeptBytes &&
        endPos + 8 <= finalLimit) {
        PeriodSummary p;
        p.startPos = startPos;
        p.endPos = endPos;
        p.lastTime = read;
        p.high = high;
        p.low = low;
        p.anyResult = anyResult;
        p.inOrder = !f.early;
        p.values.assign(g.values.begin() + c.first, g.values.begin() + c.first + c.count);
        if (multi && anyResult && firstEndPos >= startPos && firstEndPos <= endPos) {
            int32_t rec[2] = {0, 0};
            if (firstEndPos == endPos || (::pread(g.dataFd, rec, 8, firstEndPos) == 8 && GraphWordTime(rec[0]) > 0)) {
                p.firstEndPos = firstEndPos;
                p.firstLast = firstLast;
                p.secondTime = GraphWordTime(rec[0]);
            }
        }
        c.periodStart = f.T + (s ? s->timeShift : 0);
        c.periodStep = step;
        c.periodMode = graphMode;
        c.periodId = g.periods.Store(c.periodStart, step, graphMode, std::move(p));
    } else if (any && !whole && multi && anyResult && firstEndPos >= startPos && firstEndPos <= finalLimit) {
        // Cut by a full value buffer: kept with its first value only, for the
        // next time the buffer is full here, and its end, where reading the
        // next column skips to.
        const int64_t end = f.T + (s ? s->timeShift : 0) + step;
        const int64_t endAt = FirstRecordFrom(g, firstEndPos, end, fileSize - kWriterView);
        int32_t rec[2] = {0, 0};
        if (endAt - startPos >= kKeptBytes &&
            (endAt == firstEndPos || (::pread(g.dataFd, rec, 8, firstEndPos) == 8 && GraphWordTime(rec[0]) > 0))) {
            PeriodSummary p;
            p.startPos = startPos;
            p.endPos = endAt;
            p.anyResult = true;
            p.truncated = true;
            p.firstEndPos = firstEndPos;
            p.firstLast = firstLast;
            p.secondTime = GraphWordTime(rec[0]);
            p.values.push_back(firstResult);
            g.periods.Store(end - step, step, graphMode, std::move(p));
        }
    }
    return any;
}

int64_t CViewChartDrv::FirstRecordFrom(const ChartGraph& g, int64_t from, int64_t time, int64_t limit) const
{
    // The offset of the first record at or after `from` whose time is at or
    // after `time`; -1 when an empty slot or the end of the file comes first,
    // or when it lies at or past `limit`.
    // Kept from one call to the next: memory written already.
    thread_local std::vector<int32_t> chunk(16384);
    for (int64_t at = from; at + 8 <= limit;) {
        const int64_t want = std::min<int64_t>(int64_t(chunk.size()) * 4, (limit - at) & ~int64_t(7));
        const ssize_t n = ::pread(g.dataFd, chunk.data(), size_t(want), at);
        if (n < 8)
            return -1;
        const int64_t records = n / 8;
        for (int64_t i = 0; i < records; ++i) {
            const int64_t t = GraphWordTime(chunk[size_t(2 * i)]);
            if (t <= 0)
                return -1;
            if (t >= time)
                return at + i * 8 + 8 <= limit ? at + i * 8 : -1;
        }
        at += records * 8;
    }
    return -1;
}
