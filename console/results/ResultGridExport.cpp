// The result grid's export: the rows in display order written as a text
// file of tab-separated cells, each text key the whole value it stands for.

#include "console/results/ResultGrid.h"

#include "common/platform/FileOps.h"

#include "console/results/ResultFileIo.h"
#include "console/results/ResultRowWalker.h"
#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace result_grid;

namespace {

// Writes the control bytes that would break a row or a column of the export as a collected
// line holds them ("#" and three octal digits, as rsyslog writes them): TAB "#011", LF "#012",
// CR "#015". Cell text from `from` on is rewritten in place; other bytes stay as they are.
void EscapeCellBreaks(std::string& out, size_t from)
{
    if (out.find_first_of("\t\n\r", from) == std::string::npos)
        return;
    std::string cell = out.substr(from);
    out.resize(from);
    for (const char c : cell) {
        switch (c) {
        case '\t': out += "#011"; break;
        case '\n': out += "#012"; break;
        case '\r': out += "#015"; break;
        default: out.push_back(c); break;
        }
    }
}

}  // namespace

bool ResultGrid::ExportText(const std::filesystem::path& path, int32_t flags, std::string* error,
                            const RunInputs* inputs)
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    // Written beside the chosen name and put in its place only once whole (a full disk leaves
    // nothing); a link at the chosen name is refused, never followed (nor a pipe, a device, a folder).
    AtomicFileWriter writer(path, 0644);
    writer.namedOutput(inputs);
    std::error_code ec;
    if (!writer.open(ec)) {
        if (error != nullptr)
            *error = writer.refusal().empty() ? ec.message() : writer.refusal();
        return false;
    }
    const int fd = writer.fd();
    m_exporting = true;
    bool ok = true;
    if (tuple != nullptr && source != nullptr) {
        const int32_t k = tuple->KeyCount();
        std::vector<int32_t> columns;
        if (flags & kExportLineNumber)
            columns.push_back(0);
        for (int32_t c = 1; c <= k; ++c)
            columns.push_back(c);
        if (flags & kExportResult)
            columns.push_back(k + 1);
        if (flags & kExportPercent)
            columns.push_back(k + 2);
        if (flags & kExportFirst)
            columns.push_back(k + 3);
        if (flags & kExportLast)
            columns.push_back(k + 4);
        RowWalker walker(*this, *tuple, *source, m_order);
        walker.SetResultType(ResultDisplayType());
        walker.WriteWholeValues();
        walker.percent = [share = SummaryFunctionIsPercent(tuple->functionName), total = GetTotal(),
                          rows = RowCount()](int32_t word) { return PercentOf(share, total, rows, word); };
        const int64_t rows = RowCount();
        const int64_t perBlock = 65536;
        std::string out;
        for (int64_t first = 0; first < rows && ok; first += perBlock) {
            const int64_t count = std::min(perBlock, rows - first);
            walker.Load(first, count);
            for (int64_t r = first; r < first + count; ++r) {
                for (size_t i = 0; i < columns.size(); ++i) {
                    if (i > 0)
                        out.push_back('\t');
                    const size_t cell = out.size();
                    walker.AppendCell(r, columns[i], out);
                    EscapeCellBreaks(out, cell);
                }
                out += "\r\n";
            }
            ok = WriteAll(fd, out.data(), out.size());
            out.clear();
        }
    }
    if (!ok)
        ec = std::error_code(errno, std::generic_category());
    if (!ok || !writer.commit(ec)) {
        writer.abort();
        ok = false;
        if (error != nullptr)
            *error = writer.refusal().empty() ? ec.message() : writer.refusal();
    }
    m_exporting = false;
    return ok;
}
