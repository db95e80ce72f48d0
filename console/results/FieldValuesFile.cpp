#include "console/results/FieldValuesFile.h"

#include "common/logformat/LogFormat.h"
#include "common/platform/FileOps.h"
#include "console/results/EventWord.h"
#include "console/results/FieldResultCache.h"
#include "console/results/ResultCellText.h"
#include "console/results/ResultGrid.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr const char* kEventName = "[Filter Event]";

// What a file holds of a shown cell: the value without the blank the list shows a number after
// (a cell of blanks, a value the line does not hold, is empty), and with the bytes that would
// break a line or a cell written as a collected line holds them ("#011" for a tab, "#012" LF,
// "#015" CR). A text keeps its own blanks.
std::string FileCell(const std::string& shown, bool number)
{
    if (shown.find_first_not_of(' ') == std::string::npos)
        return std::string();
    const size_t first = number && shown[0] == ' ' ? 1 : 0;
    std::string out;
    out.reserve(shown.size());
    for (size_t i = first; i < shown.size(); ++i) {
        switch (shown[i]) {
        case '\t': out += "#011"; break;
        case '\n': out += "#012"; break;
        case '\r': out += "#015"; break;
        default: out.push_back(shown[i]); break;
        }
    }
    return out;
}

// An event time as the summaries show it: "YYYY/MM/DD hh:mm:ss", "(out of range)" for one the
// capture does not hold, "Not found" for a line without one (a word 0 the held list does not
// note as the time 0).
std::string EventText(int32_t word, EventTimeHolds holds, bool timeZero = false)
{
    if (word == 0 && !timeZero)
        return "Not found";
    std::string text;
    if (!result_grid::AppendEventTime(text, static_cast<uint32_t>(word), holds))
        return "Not found";
    return text;
}

struct Combination {
    std::string cells;      // the chosen cells, tab-separated
    std::string line;       // the log's line it first shows on
    int64_t count = 0;
    int32_t first = 0;      // event words
    int32_t last = 0;
};

}  // namespace

std::vector<int32_t> FieldValuesColumns(const FieldResultCache& cache, const std::vector<std::string>& names)
{
    std::vector<int32_t> columns;
    const int32_t n = cache.ColumnCount();
    for (const std::string& name : names) {
        if (name == kEventName) {
            columns.push_back(kFieldValuesEventColumn);
            continue;
        }
        for (int32_t i = 0; i < n; ++i)
            if (cache.Column(i).name == name)
                columns.push_back(i + 1);
    }
    return columns;
}

std::vector<std::string> FieldValuesLines(FieldResultCache& cache, const FieldValuesChoice& choice)
{
    std::vector<Combination> combinations;
    // Which chosen columns show numbers (after a blank) rather than texts.
    std::vector<char> number(choice.columns.size(), 0);
    for (size_t i = 0; i < choice.columns.size(); ++i)
        if (choice.columns[i] > 0) {
            const int32_t format = cache.Column(choice.columns[i] - 1).format;
            number[i] = format != FF_VARIABLE_STRING && format != FF_FIXED_STRING;
        }
    std::unordered_map<std::string, size_t> seen;
    const int64_t rows = cache.GetRowCount();
    for (int64_t first = 0; first < rows; first += FieldResultCache::kCacheRows) {
        const int64_t last = std::min(rows, first + FieldResultCache::kCacheRows) - 1;
        // (A page of one row is loaded as a page of two: LoadRows takes first == last as none.)
        cache.LoadRows(first, std::max(last, first + 1));
        for (int64_t r = first; r <= last; ++r) {
            const int32_t event = cache.RawWord(r, 1);
            std::string cells;
            for (size_t i = 0; i < choice.columns.size(); ++i) {
                if (i > 0)
                    cells.push_back('\t');
                const int32_t column = choice.columns[i];
                cells += column == kFieldValuesEventColumn
                             ? EventText(event, choice.eventTimes, event == 0 && cache.EventIsTimeZero(r))
                             : FileCell(cache.WholeCellText(r, column), number[i] != 0);
            }
            const auto [at, added] = seen.try_emplace(cells, combinations.size());
            if (added) {
                Combination c;
                c.line = FileCell(cache.CellText(r, 0), true);
                c.first = c.last = event;
                combinations.push_back(std::move(c));
                combinations.back().cells = at->first;
            }
            Combination& c = combinations[at->second];
            ++c.count;
            c.first = EarlierEvent(c.first, event);
            c.last = LaterEvent(c.last, event);
        }
    }
    std::vector<std::string> lines;
    lines.reserve(combinations.size());
    for (const Combination& c : combinations) {
        std::string line;
        // Every cell after the first has its tab before it, after an empty first cell too.
        bool firstCell = true;
        const auto add = [&](const std::string& text) {
            if (!firstCell)
                line.push_back('\t');
            firstCell = false;
            line += text;
        };
        if (choice.options & ResultGrid::kExportLineNumber)
            add(c.line);
        if (!choice.columns.empty())
            add(c.cells);
        if (choice.options & ResultGrid::kExportResult)
            add(result_grid::IntText(c.count));
        if (choice.options & ResultGrid::kExportPercent)
            add(result_grid::FloatText(
                rows > 0 ? static_cast<float>(static_cast<double>(c.count) * 100.0 / static_cast<double>(rows)) : 0.0f,
                false));
        if (choice.options & ResultGrid::kExportFirst)
            add(EventText(c.first, choice.eventTimes));
        if (choice.options & ResultGrid::kExportLast)
            add(EventText(c.last, choice.eventTimes));
        lines.push_back(std::move(line));
    }
    return lines;
}

bool WriteFieldValuesFile(FieldResultCache& cache, const FieldValuesChoice& choice, const std::filesystem::path& path,
                          std::string* error, const RunInputs* inputs)
{
    AtomicFileWriter writer(path, 0644);
    writer.namedOutput(inputs);
    std::error_code ec;
    const auto fail = [&] {
        writer.abort();
        if (error != nullptr)
            *error = writer.refusal().empty() ? ec.message() : writer.refusal();
        return false;
    };
    if (!writer.open(ec))
        return fail();
    std::string out;
    for (const std::string& line : FieldValuesLines(cache, choice)) {
        out += line;
        out += "\r\n";
        if (out.size() >= (1u << 20)) {
            if (!writer.write(out, ec))
                return fail();
            out.clear();
        }
    }
    if ((!out.empty() && !writer.write(out, ec)) || !writer.commit(ec))
        return fail();
    return true;
}
