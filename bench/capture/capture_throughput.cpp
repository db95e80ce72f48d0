// Capture throughput: 5 million matched lines of a 10-field log format through
// AddEvent and WriteRecord, with 10, 10,000 and 1,000,000 distinct texts in one
// field, graphs on and off. Each configuration runs in a child process so that
// its peak memory is its own. Prints lines per second, bytes written and peak
// memory.
//
// Usage: capture_throughput [lines [distinct graphs]]   (default: 5000000 lines,
//        every configuration; with distinct and graphs (0/1) only that one)

#include "console/results/CaptureSet.h"

#include "common/logformat/LogFormat.h"
#include "BenchSupport.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One row of the benchmark's log format; RunOne copies the three members into a FieldDef,
// separator becoming its ListSeparator.
struct Field {
    const char* name;
    int32_t format;
    char separator;
};

// The position in this table is the index into line->values that RunOne fills, and the count 10 is
// repeated in the calls to AddEvent and WriteRecord, so a change here has to be carried through
// there.
const Field kFields[10] = {
    {"host", FF_VARIABLE_STRING, 0}, {"user", FF_VARIABLE_STRING, 0}, {"src", FF_IPV4, 0},
    {"bytes", FF_DECIMAL, 0},        {"status", FF_DECIMAL, 0},       {"stamp", FF_TIMESTAMP, 0},
    {"tags", FF_VARIABLE_STRING, ','}, {"port", FF_DECIMAL, 0},       {"code", FF_HEXADECIMAL, 0},
    {"kind", FF_FIXED_STRING, 0},
};

// Builds the format and the input texts outside the timed part, then feeds `lines` generated
// events to one stream and prints one result row. `distinct` is the divisor that picks the host,
// so it must be at least 1.
void RunOne(int64_t lines, int32_t distinct, bool graphs)
{
    capture_bench::Scratch scratch;
    LogFormat format;
    std::strcpy(format.Name, "Bench->Ten");
    // Owns the nodes that format.head and the next pointers only point at. Growth of the vector
    // moves the unique_ptrs, not the FieldDefs, so the links stay valid.
    std::vector<std::unique_ptr<FieldDef>> defs;
    for (const Field& f : kFields) {
        auto d = std::make_unique<FieldDef>();
        std::strcpy(d->Name, f.name);
        d->Format = f.format;
        d->ListSeparator = f.separator;
        if (!defs.empty())
            defs.back()->next = d.get();
        defs.push_back(std::move(d));
    }
    format.head = defs.front().get();

    // The host text is made in the line's own buffer, as a line read from a
    // log would hold it (no table of a million strings to chase).
    char hostBuffer[64];
    // Writes the host text for k and returns a view of hostBuffer, which the next call overwrites.
    // For k = 200, 1583800 % 1000003 gives "host-583797.example.net".
    auto host = [&](uint32_t k) {
        char* p = hostBuffer;
        std::memcpy(p, "host-", 5);
        p = std::to_chars(p + 5, hostBuffer + 40, k * 7919u % 1000003u).ptr;
        std::memcpy(p, ".example.net", 12);
        return std::string_view(hostBuffer, static_cast<size_t>(p + 12 - hostBuffer));
    };
    std::vector<std::string> users(50);
    for (int i = 0; i < 50; ++i)
        users[static_cast<size_t>(i)] = "user" + std::to_string(i);
    std::vector<std::string> tags(20);
    // Two items joined by the separator of the "tags" field: i = 7 gives "tag7,t1", as 21 % 20 is
    // 1.
    for (int i = 0; i < 20; ++i)
        tags[static_cast<size_t>(i)] = "tag" + std::to_string(i) + ",t" + std::to_string(i * 3 % 20);
    const std::string kind = "fixed";

    CaptureSet set;
    set.SetResultFolder(scratch.path());
    set.Start("Filter Result - 1");
    CaptureStream* stream = set.AddStream(&format, graphs);
    if (!stream) {
        std::fprintf(stderr, "AddStream failed: %s\n", set.LastError().c_str());
        return;
    }
    auto line = std::make_unique<ParsedLine>();
    auto text = [&](int i, const std::string& s) {
        line->values[i].text = s.data();
        line->values[i].length = static_cast<int32_t>(s.size());
    };
    // The number travels in value; the text is the same three bytes, "fix", for every numeric
    // field, so no formatting cost enters the loop.
    auto number = [&](int i, int32_t v) {
        line->values[i].text = kind.data();
        line->values[i].length = 3;
        line->values[i].value = v;
    };
    // The fixed seed gives each configuration the same sequence of random numbers.
    std::mt19937 rng(42);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t n = 1; n <= lines; ++n) {
        const uint32_t r = rng();
        // Ten lines share a second: n = 10 to 19 all get 1700000001.
        line->event.eventTime = 1'700'000'000 + n / 10;
        const std::string_view h = host(r % static_cast<uint32_t>(distinct));
        line->values[0].text = h.data();
        line->values[0].length = static_cast<int32_t>(h.size());
        text(1, users[(r >> 8) % 50]);
        number(2, static_cast<int32_t>(0x0A000000u + (r >> 4) % 1000));
        number(3, static_cast<int32_t>(r % 100000));
        number(4, static_cast<int32_t>(200 + (r >> 12) % 10));
        number(5, static_cast<int32_t>(line->event.eventTime));
        text(6, tags[(r >> 16) % 20]);
        number(7, static_cast<int32_t>((r >> 3) % 65536));
        number(8, static_cast<int32_t>(r >> 20));
        text(9, kind);
        stream->AddEvent(line.get(), 10);
        stream->WriteRecord(static_cast<int32_t>(n), line.get(), 10);
    }
    // Closing is inside the timed part, and comes before the files are measured.
    set.CloseFiles();
    const double seconds = capture_bench::Seconds(start);
    const uint64_t bytes = scratch.BytesIn(scratch.path() / "tmp");
    std::printf("%-8s distinct=%-8d lines=%-9lld %8.2f s %12.0f lines/s %10.1f MiB written %8.1f MiB peak\n",
                graphs ? "graphs" : "plain", distinct, static_cast<long long>(lines), seconds,
                static_cast<double>(lines) / seconds, static_cast<double>(bytes) / 1048576.0, capture_bench::PeakMiB());
    // The child ends with _Exit, which need not flush stdio, so a row still buffered could be
    // lost.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("capture_throughput");
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 5'000'000;
    // A single configuration runs in this process, without a fork.
    if (argc > 3) {
        RunOne(lines, std::atoi(argv[2]), std::atoi(argv[3]) != 0);
        return 0;
    }
    for (bool graphs : {false, true}) {
        for (int32_t distinct : {10, 10'000, 1'000'000}) {
            const pid_t child = ::fork();
            if (child == 0) {
                RunOne(lines, distinct, graphs);
                std::_Exit(0);
            }
            // Waiting here keeps the configurations from running side by side and distorting each
            // other's times.
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
    return 0;
}
