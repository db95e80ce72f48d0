// The fast way through a column (FastColumn). A column whose records all
// lie in the part of the graph file the writer can no longer change is read
// straight from memory, one tight loop per graph mode, or taken from the
// records read ahead up to the end of that part; the column, the reader and
// the chart come out exactly as reading every value through AggregateColumn
// leaves them, and everything unusual (an empty slot, the end of what is
// final, a record the reader holds that the file no longer does) is left to
// that reading. A column of distinct values in which the final records end
// after a value is read fast up to there and by that reading from there on.
#include "console/charts/ChartModel.h"

#include "console/charts/ChartReading.h"
#include "console/charts/ColumnScan.h"
#include "console/charts/FinalRecordReader.h"

#include <algorithm>

using namespace chart_reading;
using namespace column_scan;

bool CViewChartDrv::FastColumn(ChartGraph& g, ChartSplit* s, GraphColumn& c, FillState& f, int64_t start,
                               int64_t end, FastOutcome& out)
{
    FinalRecordReader& src = *f.records;
    if (!ReaderOnFinalRecords(g, src))
        return false;
    Scan o;
    o.at = NextRecordOffset(g);
    int32_t added = 0;
    // What the values taken did to the graph and the chart, and what the
    // column found, for the caller.
    const auto took = [&] {
        g.valueCount += added;
        c.count += added;
        g.lastTime = std::max(g.lastTime, o.fold);
        f.latest = std::max(f.latest, g.lastTime);
        if (o.anyResult) {
            NoteExtremes(g, o.high, o.low, f.T);
            AutofitSplit(g, s);
        }
        out.whole = o.whole;
        out.anyResult = o.anyResult;
        out.high = o.high;
        out.low = o.low;
        out.firstEndPos = o.firstEndPos;
        out.firstLast = o.firstLast;
        out.firstResult = o.firstResult;
        out.early = o.early;
    };
    if (graphMode == GRAPH_MODE_DEFAULT && g.type != GRAPH_EVENT) {
        // The value buffer grows as reading grows it: doubled when a value
        // finds it full, never past the limit.
        struct Sink {
            ChartGraph& g;
            size_t limit;
            size_t count;
            int32_t& added;
            bool Add(uint32_t v)
            {
                if (count >= g.values.size()) {
                    if (g.values.size() > limit) {
                        // No room: the column ends here, keeping its first
                        // value in a place kept for it when one is left.
                        if (added == 0 && TakeFirstValuePlace(g, count)) {
                            g.values[count++] = v;
                            ++added;
                        }
                        return false;
                    }
                    GrowValues(g, g.values.size() * 2, static_cast<int32_t>(limit));
                }
                g.values[count++] = v;
                ++added;
                return true;
            }
            uint32_t* Room(size_t n) { return count + n <= g.values.size() ? g.values.data() + count : nullptr; }
            size_t Free() const { return g.values.size() - count; }
            void Commit(size_t k)
            {
                count += k;
                added += static_cast<int32_t>(k);
            }
        } sink{g, size_t(valueBufferLimit), size_t(g.valueCount), added};
        // Read ahead up to the end of the final records: taken as reading
        // them takes them when the value buffer, grown as reading grows it,
        // holds them all; the rest is read record by record, as below.
        const StoppedScan* scan = f.ahead ? f.ahead->Stopped(f.T) : nullptr;
        if (scan && scan->startPos == o.at) {
            const size_t need = size_t(g.valueCount) + scan->values.size();
            size_t capacity = g.values.size();
            while (capacity < need && capacity <= size_t(valueBufferLimit))
                capacity *= 2;
            const size_t room = capacity == g.values.size() ? capacity : ReadingCapacity(capacity, valueBufferLimit);
            if (room >= need) {
                if (capacity != g.values.size())
                    GrowValues(g, capacity, valueBufferLimit);
                std::copy(scan->values.begin(), scan->values.end(), g.values.begin() + g.valueCount);
                added = static_cast<int32_t>(scan->values.size());
                f.seen->NewColumn();
                for (uint32_t v : scan->values)
                    f.seen->Seen(v);
                o.at = scan->at;
                o.fold = scan->fold;
                o.result = scan->result;
                o.high = scan->high;
                o.low = scan->low;
                o.anyResult = true;
                o.firstEndPos = scan->firstEndPos;
                o.firstLast = scan->firstLast;
                o.firstResult = scan->firstResult;
                o.early = scan->early;
                g.position = scan->at;
                g.pending = false;
                g.recordTime = scan->lastTime;
                g.recordValue = static_cast<uint32_t>(scan->lastValue);
                g.columnResult = scan->result;
                g.bufferLength = 0;
                took();
                ++g.aheadColumns;
                out.stopped = true;
                return false;
            }
        }
        if (!ScanValues(src, f.seen, start, end, o, sink, true))
            return false;
        if (o.stopped) {
            // The rest of the column is read record by record (FillColumn),
            // as after the last record taken here.
            const int32_t* r = nullptr;
            if (src.At(o.at - 8, r) == 0)
                return false;
            g.position = o.at;
            g.pending = false;
            g.recordTime = GraphWordTime(r[0]);
            g.recordValue = static_cast<uint32_t>(r[1]);
            g.columnResult = o.result;
            g.bufferLength = 0;
            took();   // a value was taken: ScanValues stops only after one
            out.stopped = true;
            return false;
        }
    } else {
        if (!ScanResult(src, graphMode, g.type, start, end, o))
            return false;
        if (o.anyResult) {
            if (g.valueCount >= static_cast<int32_t>(g.values.size())) {
                if (g.values.size() <= size_t(valueBufferLimit))
                    GrowValues(g, g.values.size() * 2, valueBufferLimit);
                else if (!TakeFirstValuePlace(g, size_t(g.valueCount)))
                    o.whole = false;
            }
            if (o.whole) {
                g.values[size_t(g.valueCount)] = o.result;
                added = 1;
            }
        }
        o.firstEndPos = -1;
    }

    // What reading the column did to the graph and the chart.
    g.position = o.at + (o.pending ? 8 : 0);
    g.pending = o.pending;
    g.recordTime = o.lastTime;
    g.recordValue = static_cast<uint32_t>(o.lastValue);
    g.columnResult = o.result;
    g.bufferLength = 0;
    g.bufferFinal = src.Limit();
    took();
    ++g.fastColumns;
    return true;
}
