#pragma once
// The writer of a query run: takes, in line order, what the run decided for
// each line (its bytes, matched or not, its field marks, and for a matched
// line the values of each log format to capture) and writes the hit lines and
// the capture records on a thread of its own, so that the run's thread only
// reads, splits and evaluates. The files come out as a write on the run's
// own thread would have made them. (Runs that split ahead write through the
// ordered writers of SplitPipeline.h instead.)
//
// Thread-safety: Add*, Flush and Finish belong to the run's thread; the
// writer thread is joined by Finish (and by the destructor).

#include "common/logformat/LogFormat.h"
#include "console/filters/SplitPipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CaptureStream;
class HitLineList;

class QueryRunWriter {
public:
    // One log format whose values matched lines capture: its stream, the
    // number of its fields, and the header its records carry.
    struct Stream {
        CaptureStream* stream = nullptr;
        const LogFormat* format = nullptr;
        int fields = 0;
        LineEvent header;
    };

    // `hitLines` null or `run` -1: no hit lines.
    QueryRunWriter(HitLineList* hitLines, int32_t run, std::vector<Stream> streams);
    ~QueryRunWriter();
    QueryRunWriter(const QueryRunWriter&) = delete;
    QueryRunWriter& operator=(const QueryRunWriter&) = delete;

    // Starts a line: its bytes, its line number in the log (which its
    // records are written under), whether it matched and its field marks (as
    // AppendFieldMark writes them).
    void BeginLine(const char* text, size_t length, int32_t lineNumber, bool matched, std::string_view marks);
    // The values of stream `index` for the line begun last (`text` is the
    // pointer the values point into).
    void AddCapture(int index, const char* text, const ParsedLine& parsed, int32_t count);
    // Hands the lines so far to the writer thread.
    void Flush();
    // Writes everything left and joins the writer thread.
    void Finish();
    // Whether a write of the hit lines or of a capture file failed (checked
    // after each batch; any thread).
    bool WriteFailed() const { return m_failed.load(std::memory_order_relaxed); }

private:
    struct Line {
        uint32_t start = 0, length = 0;
        int32_t lineNumber = 0;
        bool matched = false;
        uint32_t marksStart = 0, marksLength = 0;
        uint32_t firstCapture = 0, captures = 0;
    };
    struct Batch {
        LineBatch values;            // line bytes in values.data, kept values per capture
        std::vector<Line> lines;
        std::vector<int> captureStream;   // stream index of each SplitLine of values.lines
        std::string marks;
        void Clear();
    };

    void Main();
    void Write(Batch& batch);

    HitLineList* m_hitLines;
    int32_t m_run;
    std::vector<Stream> m_streams;
    std::vector<std::unique_ptr<ParsedLine>> m_scratch;   // per stream, the writer's

    std::unique_ptr<Batch> m_current;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_queue;
    std::vector<std::unique_ptr<Batch>> m_free;
    int m_inFlight = 0;
    bool m_closing = false;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};
