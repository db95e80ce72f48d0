#include "console/results/ResultGrid.h"

#include "console/results/CaptureFile.h"
#include "console/results/CaptureStream.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryFunction.h"
#include "console/results/TupleList.h"
#include "common/logformat/LogFormat.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxCellBytes = 199;
constexpr size_t kBlockBytes = size_t{4} << 20;

int OpenReadOnly(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t FileSize(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool IsKeyType(int32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 3 || type == 20 || type == 21;
}

std::string FloatText(float value, bool scientific)
{
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value,
                             scientific ? std::chars_format::scientific : std::chars_format::fixed, 2);
    if (res.ec != std::errc())
        return {};
    return std::string(buffer, res.ptr);
}

std::string IntText(int64_t value)
{
    char buffer[32];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, res.ptr);
}

void LowerAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The whole dictionary of a text key in memory, for the passes that visit
// every row (search, export, sort); null when its files are too large or
// unreadable, the passes then read through the field's reader.
struct DictionarySnapshot {
    std::vector<int32_t> position;   // by id: sorted position
    std::vector<int32_t> offset;     // by sorted position: offset in texts
    std::string texts;

    int32_t Count() const { return static_cast<int32_t>(position.size()) - 1; }
    bool TextOfPosition(int32_t p, std::string_view& text) const
    {
        if (p <= 0 || p >= static_cast<int32_t>(offset.size()))
            return false;
        const int64_t at = offset[static_cast<size_t>(p)];
        if (at < 0 || at >= static_cast<int64_t>(texts.size()))
            return false;
        const size_t length = static_cast<unsigned char>(texts[static_cast<size_t>(at)]);
        if (static_cast<size_t>(at) + 1 + length > texts.size())
            return false;
        text = std::string_view(texts).substr(static_cast<size_t>(at) + 1, length);
        return true;
    }
    bool TextOfId(int32_t id, std::string_view& text) const
    {
        if (id <= 0 || id > Count())
            return false;
        return TextOfPosition(position[static_cast<size_t>(id)], text);
    }

    static std::unique_ptr<DictionarySnapshot> Load(const std::string& basePath, size_t budget)
    {
        const int idx = OpenReadOnly(basePath + ".idx");
        if (idx < 0)
            return nullptr;
        const int str = OpenReadOnly(basePath + ".str");
        if (str < 0) {
            ::close(idx);
            return nullptr;
        }
        auto snap = std::make_unique<DictionarySnapshot>();
        bool ok = false;
        const int64_t idxSize = FileSize(idx), strSize = FileSize(str);
        if (idxSize >= 8 && strSize >= 0 && static_cast<uint64_t>(idxSize + strSize) <= budget) {
            std::string raw(static_cast<size_t>(idxSize), '\0');
            snap->texts.resize(static_cast<size_t>(strSize));
            if (capture_io::ReadAllAt(idx, raw.data(), raw.size(), 0) &&
                capture_io::ReadAllAt(str, snap->texts.data(), snap->texts.size(), 0)) {
                const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
                const size_t entries = raw.size() / 8;
                size_t count = 0;
                while (count + 1 < entries && capture_io::GetLE32(p + 8 * (count + 1)) != 0)
                    ++count;
                snap->position.assign(count + 1, 0);
                snap->offset.assign(count + 1, -1);
                for (size_t i = 1; i <= count; ++i) {
                    snap->position[i] = capture_io::GetLE32(p + 8 * i);
                    snap->offset[i] = capture_io::GetLE32(p + 8 * i + 4);
                }
                ok = true;
            }
        }
        ::close(idx);
        ::close(str);
        return ok ? std::move(snap) : nullptr;
    }
};

// Appends "YYYY/MM/DD hh:mm:ss" (or "YYYY/MM/DD") of a local time to `out`;
// false, appending nothing, when it cannot be converted. Every zone's offset
// is a whole number of minutes, so the text up to the minute is kept per
// minute (per thread, for the zone set when it was made) and only the
// seconds are written for each value.
bool AppendLocalDateTime(std::string& out, uint32_t value, bool withTime)
{
    struct Entry {
        int64_t minute = -1;
        long zone = 0;
        const char* names[2] = {nullptr, nullptr};
        char text[20] = {};
        size_t length = 0;
    };
    thread_local std::vector<Entry> cache(4096);
    const int64_t minute = value / 60;
    Entry& e = cache[static_cast<size_t>(minute) & 4095];
    if (e.minute != minute || e.zone != timezone || e.names[0] != tzname[0] || e.names[1] != tzname[1]) {
        const time_t t = static_cast<time_t>(value);
        struct tm tm {};
        if (::localtime_r(&t, &tm) == nullptr)
            return false;
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
        if (n != 17) {   // a year beyond four digits: no cache
            out += buffer;
            out += std::to_string(tm.tm_sec / 10) + std::to_string(tm.tm_sec % 10);
            return true;
        }
        std::memcpy(e.text, buffer, 17);
        e.length = 17;
        e.minute = minute;
        e.zone = timezone;
        e.names[0] = tzname[0];
        e.names[1] = tzname[1];
    }
    if (!withTime) {
        out.append(e.text, 10);
        return true;
    }
    const unsigned second = value % 60;
    out.append(e.text, e.length);
    out.push_back(static_cast<char>('0' + second / 10));
    out.push_back(static_cast<char>('0' + second % 10));
    return true;
}

std::string BracketId(int32_t id)
{
    return "[" + IntText(id) + "]";
}

}  // namespace

std::string TemporaryResultPath(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream,
                                int32_t n, bool mapped, const char* extension)
{
    std::string name = "VF" + IntText(serial) + "-" + IntText(stream) + "_" + IntText(n) + (mapped ? "_x" : "") +
                       extension;
    return (resultFolder / "tmp" / name).string();
}

// ---------------------------------------------------------------- tuple entry

ResultTupleEntry::~ResultTupleEntry()
{
    CloseFile();
}

bool ResultTupleEntry::OpenFile(const std::string& path)
{
    CloseFile();
    filePath = path;
    fd = OpenReadOnly(path);
    if (fd < 0) {
        sizeNote = 0;
        return false;
    }
    const int64_t size = FileSize(fd);
    sizeNote = size > 0 ? size / 16 : 0;
    return true;
}

void ResultTupleEntry::CloseFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// ---------------------------------------------------------------- results

ResultGrid::ResultGrid(std::filesystem::path resultFolder) : m_resultFolder(std::move(resultFolder)) {}

ResultGrid::~ResultGrid() = default;

void ResultGrid::AddResult(const CaptureStream& stream, const std::string& sourceName, const TupleList& tuples,
                           const FieldMappedTest& isFieldMapped)
{
    auto source = std::make_unique<ResultSource>();
    source->name = "VF";
    source->sourceName = sourceName;
    source->filterName = stream.FieldList() != nullptr ? std::string(stream.FieldList()->Name) : std::string();
    source->fieldCount = stream.FieldCount();
    source->runSerial = stream.RunSerial();
    source->streamNumber = stream.StreamNumber();
    source->mapped = tuples.IsMapped();
    const bool mapped = source->mapped;
    for (int32_t slot = 0; slot <= stream.FieldCount(); ++slot) {
        const int32_t type = stream.SlotType(slot);
        if (!IsKeyType(type))
            continue;
        auto entry = std::make_unique<ResultFieldEntry>();
        entry->name = stream.SlotName(slot);
        for (int32_t k = 0; k < stream.FieldCount(); ++k) {
            const FieldDef* field = stream.Field(k);
            if (field != nullptr && entry->name == field->Name) {
                entry->fixedText = field->Value;
                break;
            }
        }
        entry->slot = slot;
        entry->basePath = TemporaryResultPath(m_resultFolder, source->runSerial, source->streamNumber, slot, false, "");
        entry->displayType = type;
        if (mapped && type != 20 && isFieldMapped && isFieldMapped(source->filterName, entry->name, sourceName))
            entry->displayType = 0;
        if (entry->displayType == 0) {
            auto reader = std::make_unique<DictionaryReader>();
            if (reader->Open(entry->basePath + (mapped ? "_x" : ""), true))
                entry->dictionary = std::move(reader);
        }
        source->fields.push_back(std::move(entry));
    }
    for (int32_t j = 0; j < tuples.GetCount(); ++j) {
        const TupleSpec& spec = tuples.GetTuple(j);
        auto tuple = std::make_unique<ResultTupleEntry>();
        for (int32_t i = 0; i < spec.GetFieldCount(); ++i)
            tuple->fieldIndexes.push_back(spec.GetFieldIndex(i));
        if (!tuple->fieldIndexes.empty())
            tuple->OpenFile(TemporaryResultPath(m_resultFolder, source->runSerial, source->streamNumber, j, mapped,
                                                ".bin"));
        tuple->functionName = spec.GetFunctionName();
        tuple->parameters = spec.GetParameters();
        const int32_t columns = tuple->KeyCount() + 5;
        for (int32_t c = 0; c < columns; ++c)
            tuple->layout.emplace_back(-1, c);
        source->tuples.push_back(std::move(tuple));
    }
    AddSource(std::move(source));
}

void ResultGrid::AddSource(std::unique_ptr<ResultSource> source)
{
    m_results.push_back(std::move(source));
    m_current = static_cast<int32_t>(m_results.size()) - 1;
    m_tuple = 0;
    ComputeTotal();
}

ResultSource* ResultGrid::CurrentSource()
{
    return Source(m_current);
}

const ResultSource* ResultGrid::CurrentSource() const
{
    if (m_current < 0 || m_current >= GetResultCount())
        return nullptr;
    return m_results[static_cast<size_t>(m_current)].get();
}

ResultSource* ResultGrid::Source(int32_t index)
{
    if (index < 0 || index >= GetResultCount())
        return nullptr;
    return m_results[static_cast<size_t>(index)].get();
}

void ResultGrid::SelectResult(int32_t index)
{
    if (m_results.empty())
        return;
    m_current = std::clamp(index, 0, GetResultCount() - 1);
    ComputeTotal();
}

int32_t ResultGrid::GetTupleCount() const
{
    const ResultSource* source = CurrentSource();
    return source != nullptr ? static_cast<int32_t>(source->tuples.size()) : 0;
}

void ResultGrid::RemoveResult(int32_t index)
{
    if (index < 0 || index >= GetResultCount())
        return;
    m_results.erase(m_results.begin() + index);
    if (index == m_current || m_current >= GetResultCount())
        m_order.clear();
}

const ResultTupleEntry* ResultGrid::CurrentTupleEntry() const
{
    const ResultSource* source = CurrentSource();
    if (source == nullptr || m_tuple < 0 || m_tuple >= static_cast<int32_t>(source->tuples.size()))
        return nullptr;
    return source->tuples[static_cast<size_t>(m_tuple)].get();
}

int32_t ResultGrid::KeyCount() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    return tuple != nullptr ? tuple->KeyCount() : 0;
}

int32_t ResultGrid::ColumnCount() const
{
    return CurrentTupleEntry() != nullptr ? KeyCount() + 5 : 0;
}

void ResultGrid::Reload()
{
    m_order.clear();
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr || tuple->fd < 0 || tuple->KeyCount() < 1) {
        ComputeTotal();
        return;
    }
    const int64_t size = FileSize(tuple->fd);
    const int64_t recordBytes = 4 * int64_t{tuple->KeyCount() + 3};
    int64_t rows = size > 0 ? size / recordBytes : 0;
    rows = std::min<int64_t>(rows, UINT32_MAX);
    m_order.resize(static_cast<size_t>(rows));
    for (size_t r = 0; r < m_order.size(); ++r)
        m_order[r] = static_cast<uint32_t>(r);
    ComputeTotal();
}

// ---------------------------------------------------------------- cells

std::string ResultGrid::HeaderText(int32_t column) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    if (tuple == nullptr)
        return {};
    const int32_t k = tuple->KeyCount();
    const bool perKey = SummaryFunctionIsPerKey(tuple->functionName);
    if (column == 0)
        return "Line #";
    if (column >= 1 && column <= k) {
        const int32_t index = tuple->fieldIndexes[static_cast<size_t>(column - 1)];
        std::string name;
        if (index >= 0 && index < static_cast<int32_t>(source->fields.size()))
            name = source->fields[static_cast<size_t>(index)]->name;
        return (perKey ? "" : "# ") + name + " Values";
    }
    if (column == k + 1) {
        std::string text = tuple->functionName;
        if (SummaryFunctionHasParameters(tuple->functionName) && !tuple->parameters.empty()) {
            text += "(";
            for (size_t i = 0; i < tuple->parameters.size(); ++i)
                text += (i > 0 ? ", " : "") + tuple->parameters[i].ToString();
            text += ")";
        }
        return text + (perKey ? " Results" : " Result");
    }
    if (column == k + 2)
        return "%";
    if (column == k + 3)
        return "First Event";
    if (column == k + 4)
        return "Last Event";
    return {};
}

bool ResultGrid::IsRightAligned(int32_t column) const
{
    const int32_t k = KeyCount();
    return column == 0 || column > k;
}

int32_t ResultGrid::DefaultWidth(int32_t column, int32_t keyCount)
{
    if (column == 0)
        return 75;
    if (column <= keyCount)
        return 150;
    if (column == keyCount + 1)
        return 120;
    if (column == keyCount + 2)
        return 70;
    return 150;
}

int32_t ResultGrid::ReadWordAt(int64_t recordWordOffset, int32_t word) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    unsigned char bytes[4];
    if (tuple == nullptr || tuple->fd < 0 || recordWordOffset < 0 ||
        !capture_io::ReadAllAt(tuple->fd, bytes, 4, 4 * (recordWordOffset + word)))
        return -1;
    return capture_io::GetLE32(bytes);
}

int32_t ResultGrid::ReadWord(int64_t row, int32_t word) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return ReadWordAt(int64_t{m_order[static_cast<size_t>(row)]} * (KeyCount() + 3), word);
}

const ResultFieldEntry* ResultGrid::KeyField(int32_t keyIndex) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    if (tuple == nullptr || keyIndex < 0 || keyIndex >= tuple->KeyCount())
        return nullptr;
    const int32_t index = tuple->fieldIndexes[static_cast<size_t>(keyIndex)];
    if (index < 0 || index >= static_cast<int32_t>(source->fields.size()))
        return nullptr;
    return source->fields[static_cast<size_t>(index)].get();
}

std::string ResultGrid::KeyText(int32_t value, int32_t keyIndex) const
{
    if (value == 0 || value == -1)
        return " ";
    const ResultFieldEntry* field = KeyField(keyIndex);
    if (field == nullptr || field->dictionary == nullptr)
        return BracketId(value);
    std::lock_guard lock(field->dictionaryLock);
    std::string_view text;
    if (!field->dictionary->ReadText(value, text))
        return BracketId(value);
    return std::string(text);
}

std::string ResultGrid::FormatValue(int32_t value, int32_t type, int32_t keyIndex) const
{
    char buffer[64];
    switch (type) {
    case 0:
        return KeyText(value, keyIndex);
    case 1:
        return IntText(value);
    case 2:
        if (value == -1)
            return " ";
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
        return buffer;
    case 3: {
        if (value == 0)
            return " ";
        const auto u = static_cast<uint32_t>(value);
        char* p = buffer;
        for (int shift = 24; shift >= 0; shift -= 8) {
            p = std::to_chars(p, buffer + sizeof buffer, (u >> shift) & 0xFF).ptr;
            if (shift > 0)
                *p++ = '.';
        }
        return std::string(buffer, p);
    }
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
    case 7: case 12: case 21: {
        if (value == 0)
            return "Not found";
        const bool withTime = type == 7 || type == 12 || type == 21;
        std::string text;
        if (!AppendLocalDateTime(text, static_cast<uint32_t>(value), withTime))
            return "Not found";
        return text;
    }
    case 8: case 13: case 16:
        if (value == 0)
            return "Not found";
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", value / 3600, (value / 60) % 60, value % 60);
        return buffer;
    case 20: {
        const ResultFieldEntry* field = KeyField(keyIndex);
        return field != nullptr ? field->fixedText : std::string(" ");
    }
    case 24: {
        float f;
        std::memcpy(&f, &value, sizeof f);
        const bool small = std::isfinite(f) && std::trunc(f) >= -10000.0f && std::trunc(f) <= 10000.0f;
        if (std::isnan(f))
            return "nan";
        return FloatText(f, !small);
    }
    default:
        return {};
    }
}

bool ResultGrid::IsFloatFunction() const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr)
        return false;
    const std::string& f = tuple->functionName;
    return f == "SUM" || f == "SQUARE" || f == "ROOT" || f == "AVERAGE";
}

namespace {

// The percent cell: a COUNT or COUNTRATE row's share of the total, else 100
// divided by the number of rows.
std::string PercentOf(bool share, int64_t total, int64_t rows, int32_t resultWord)
{
    float percent;
    if (share)
        percent = total != 0 ? static_cast<float>(static_cast<double>(static_cast<uint32_t>(resultWord)) * 100.0 /
                                                  static_cast<double>(total))
                             : 99.99f;
    else
        percent = rows > 0 ? 100.0f / static_cast<float>(rows) : 0.0f;
    return FloatText(percent, false);
}

}  // namespace

std::string ResultGrid::PercentText(int32_t resultWord) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    return PercentOf(tuple != nullptr && SummaryFunctionIsPercent(tuple->functionName), GetTotal(), RowCount(),
                     resultWord);
}

std::string ResultGrid::GetCellText(int64_t row, int32_t column) const
{
    const int32_t k = KeyCount();
    std::string text;
    if (column == 0) {
        text = IntText(row + 1);
    } else if (column >= 1 && column <= k) {
        const ResultFieldEntry* field = KeyField(column - 1);
        text = FormatValue(ReadWord(row, column - 1), field != nullptr ? field->displayType : -1, column - 1);
    } else if (column == k + 1) {
        text = FormatValue(ReadWord(row, k), IsFloatFunction() ? 24 : 1, -1);
    } else if (column == k + 2) {
        text = PercentText(ReadWord(row, k));
    } else if (column == k + 3 || column == k + 4) {
        text = FormatValue(ReadWord(row, column - 2), 12, -1);
    }
    if (text.size() > kMaxCellBytes)
        text.resize(kMaxCellBytes);
    return text;
}

int64_t ResultGrid::GetTotal() const
{
    const ResultSource* source = CurrentSource();
    return source != nullptr ? source->total : 0;
}

bool ResultGrid::ReadRecords(const ResultTupleEntry& tuple, int64_t first, int64_t count,
                             std::vector<int32_t>& words) const
{
    const int32_t recordWords = tuple.KeyCount() + 3;
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(recordWords);
    words.resize(n);
    std::vector<unsigned char> bytes(n * 4);
    if (!capture_io::ReadAllAt(tuple.fd, bytes.data(), bytes.size(), first * recordWords * 4))
        return false;
    for (size_t i = 0; i < n; ++i)
        words[i] = capture_io::GetLE32(bytes.data() + 4 * i);
    return true;
}

void ResultGrid::ComputeTotal()
{
    ResultSource* source = CurrentSource();
    if (source == nullptr)
        return;
    source->total = 0;
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    if (tuple == nullptr || tuple->fd < 0 || m_order.empty())
        return;
    const int32_t k = tuple->KeyCount();
    const int64_t rows = RowCount();
    const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes) / (4 * (k + 3)));
    std::vector<int32_t> words;
    int64_t total = 0;
    for (int64_t first = 0; first < rows; first += perBlock) {
        const int64_t count = std::min(perBlock, rows - first);
        if (!ReadRecords(*tuple, first, count, words))
            break;
        for (int64_t i = 0; i < count; ++i)
            total += static_cast<uint32_t>(words[static_cast<size_t>(i * (k + 3) + k)]);
    }
    source->total = total;
}

// ---------------------------------------------------------------- row walker

namespace {

// Reads the records of rows in display order in blocks (one read when the
// rows are consecutive records, else one per record) and formats their cells
// with the dictionaries held in memory where they fit.
class RowWalker {
public:
    RowWalker(const ResultGrid& grid, const ResultTupleEntry& tuple, const ResultSource& source,
              const std::vector<uint32_t>& order)
        : m_grid(grid), m_tuple(tuple), m_order(&order), m_k(tuple.KeyCount())
    {
        for (int32_t c = 0; c < m_k; ++c) {
            const int32_t index = tuple.fieldIndexes[static_cast<size_t>(c)];
            const ResultFieldEntry* field =
                index >= 0 && index < static_cast<int32_t>(source.fields.size())
                    ? source.fields[static_cast<size_t>(index)].get()
                    : nullptr;
            m_types.push_back(field != nullptr ? field->displayType : -1);
            std::unique_ptr<DictionarySnapshot> snap;
            if (field != nullptr && field->displayType == 0 && field->dictionary != nullptr)
                snap = DictionarySnapshot::Load(field->basePath + (source.mapped ? "_x" : ""), size_t{512} << 20);
            m_dicts.push_back(std::move(snap));
        }
    }

    // Loads the rows from `first` (at most a block); false on a read error.
    bool Load(int64_t first, int64_t count)
    {
        const size_t recordWords = static_cast<size_t>(m_k + 3);
        m_first = first;
        m_count = count;
        m_words.resize(static_cast<size_t>(count) * recordWords);
        m_valid.assign(static_cast<size_t>(count), 0);
        int64_t i = 0;
        m_runs = 0;
        std::vector<unsigned char> bytes;
        while (i < count) {
            // The longest run of consecutive records from row first + i.
            int64_t run = 1;
            uint32_t start = static_cast<uint32_t>(first + i);
            if (m_order == nullptr) {
                run = count - i;
            } else {
                const std::vector<uint32_t>& order = *m_order;
                start = order[static_cast<size_t>(first + i)];
                while (i + run < count && order[static_cast<size_t>(first + i + run)] == start + run)
                    ++run;
            }
            ++m_runs;
            bytes.resize(static_cast<size_t>(run) * recordWords * 4);
            const bool ok = m_tuple.fd >= 0 &&
                            capture_io::ReadAllAt(m_tuple.fd, bytes.data(), bytes.size(),
                                                  int64_t{start} * static_cast<int64_t>(recordWords) * 4);
            for (int64_t r = 0; r < run; ++r) {
                int32_t* out = &m_words[static_cast<size_t>(i + r) * recordWords];
                for (size_t w = 0; w < recordWords; ++w)
                    out[w] = ok ? capture_io::GetLE32(bytes.data() + (static_cast<size_t>(r) * recordWords + w) * 4)
                                : -1;
            }
            i += run;
        }
        return true;
    }

    int32_t Word(int64_t row, int32_t w) const
    {
        return m_words[static_cast<size_t>(row - m_first) * static_cast<size_t>(m_k + 3) + static_cast<size_t>(w)];
    }

    // The cell as ResultGrid::GetCellText gives it, appended to `out`.
    void AppendCell(int64_t row, int32_t column, std::string& out)
    {
        const size_t before = out.size();
        if (column >= 1 && column <= m_k) {
            const int32_t value = Word(row, column - 1);
            const DictionarySnapshot* snap = m_dicts[static_cast<size_t>(column - 1)].get();
            std::string_view text;
            if (m_types[static_cast<size_t>(column - 1)] == 0 && snap != nullptr && value != 0 && value != -1 &&
                snap->TextOfId(value, text))
                out.append(text);
            else if (m_types[static_cast<size_t>(column - 1)] == 1)
                out += IntText(value);
            else
                out += m_grid.FormatValue(value, m_types[static_cast<size_t>(column - 1)], column - 1);
        } else if (column == 0) {
            out += IntText(row + 1);
        } else if (column == m_k + 1 && !m_float) {
            out += IntText(Word(row, m_k));
        } else if ((column == m_k + 3 || column == m_k + 4) && Word(row, column - 2) != 0 &&
                   AppendLocalDateTime(out, static_cast<uint32_t>(Word(row, column - 2)), true)) {
            // the event time, written in place
        } else {
            // Result as float, percent and times: the grid's own texts from the words.
            out += CellFromWords(row, column);
        }
        if (out.size() - before > kMaxCellBytes)
            out.resize(before + kMaxCellBytes);
    }

    // From now on rows are the records in file order, not the grid's rows.
    void UseFileOrder() { m_order = nullptr; }
    // The reads the last Load needed.
    int64_t LastReads() const { return m_runs; }
    void SetFloat(bool isFloat) { m_float = isFloat; }
    bool IsFloat() const { return m_float; }
    std::function<std::string(int32_t result)> percent;
    int32_t KeyCount() const { return m_k; }
    int32_t TypeOf(int32_t key) const { return m_types[static_cast<size_t>(key)]; }
    const DictionarySnapshot* SnapshotOf(int32_t key) const { return m_dicts[static_cast<size_t>(key)].get(); }

private:
    std::string CellFromWords(int64_t row, int32_t column)
    {
        if (column == m_k + 1)
            return m_grid.FormatValue(Word(row, m_k), 24, -1);
        if (column == m_k + 2)
            return percent(Word(row, m_k));
        return m_grid.FormatValue(Word(row, column - 2), 12, -1);
    }

    const ResultGrid& m_grid;
    const ResultTupleEntry& m_tuple;
    const std::vector<uint32_t>* m_order;   // null: rows are records
    int32_t m_k;
    bool m_float = false;
    std::vector<int32_t> m_types;
    std::vector<std::unique_ptr<DictionarySnapshot>> m_dicts;
    std::vector<int32_t> m_words;
    std::vector<char> m_valid;
    int64_t m_first = 0;
    int64_t m_count = 0;
    int64_t m_runs = 0;
};

}  // namespace

// ---------------------------------------------------------------- export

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

bool ResultGrid::ExportText(const std::filesystem::path& path, int32_t flags, std::string* error)
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error != nullptr)
            *error = std::strerror(errno);
        return false;
    }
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
        walker.SetFloat(IsFloatFunction());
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
    if (::close(fd) != 0)
        ok = false;
    if (!ok && error != nullptr)
        *error = std::strerror(errno);
    m_exporting = false;
    return ok;
}

// ---------------------------------------------------------------- search

namespace {

// What the cells of a column can hold, as the grid writes them: their
// characters (empty when any may occur) and the longest run of decimal
// digits (0 when unbounded).
struct CellShape {
    std::string_view alphabet;
    size_t digits = 0;
};

// The shape of `column` of a tuple of `keyCount` keys whose key `column`
// (from 1) has display type `keyType`.
CellShape ShapeOfColumn(int32_t column, int32_t keyCount, int32_t keyType, bool floatResult)
{
    static constexpr std::string_view kSigned = "-0123456789";                   // 32-bit: 10 digits
    static constexpr std::string_view kDateTime = " /:0123456789Notfund";       // YYYY/MM/DD hh:mm:ss, "Not found"
    static constexpr std::string_view kFloat = "+-.0123456789aefin";            // also "nan", "inf"
    if (column == 0)
        return {"0123456789", 0};
    if (column > keyCount) {
        if (column == keyCount + 1)
            return floatResult ? CellShape{kFloat, 5} : CellShape{kSigned, 10};   // "-10000.00" or "1.23e+04"
        if (column == keyCount + 2)
            return {kFloat, 12};   // a 32-bit word times 100 over a positive total, fixed
        return {kDateTime, 4};
    }
    switch (keyType) {
    case 1:
        return {kSigned, 10};
    case 2:
        return {" 0123456789abcdef", 8};
    case 3:
        return {" .0123456789", 3};
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
    case 7: case 12: case 21:
        return {kDateTime, 4};
    case 8: case 13: case 16:
        return {" -:0123456789Notfund", 6};   // hours of a 32-bit count of seconds
    default:
        return {};
    }
}

// The longest run of decimal digits in `text`.
size_t LongestDigitRun(std::string_view text)
{
    size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace


bool ResultGrid::MatchWords(const std::string& rowText, const std::string& searchText, int32_t wordMode)
{
    if (wordMode <= 1 || wordMode > 4)
        return rowText.find(searchText) != std::string::npos;
    int found = 0, words = 0;
    size_t start = 0;
    while (true) {
        const size_t end = searchText.find(' ', start);
        const std::string_view word = std::string_view(searchText).substr(start, end == std::string::npos
                                                                                      ? std::string::npos
                                                                                      : end - start);
        ++words;
        if (rowText.find(word) != std::string::npos)
            ++found;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (wordMode == 2)
        return found == words;
    if (wordMode == 3)
        return found > 0;
    return found == 0;
}

int64_t ResultGrid::SearchText(int32_t job, const ResultSearchSettings& settings, int64_t selectedRow,
                               ResultProgress* progress) const
{
    const ResultTupleEntry* tuple = CurrentTupleEntry();
    const ResultSource* source = CurrentSource();
    const int64_t count = RowCount();
    const int32_t cols = ColumnCount();
    int64_t s = selectedRow;
    if (job == 1 || job == 3)
        s = -1;
    else if (job == 4)
        s = count;
    if (progress != nullptr) {
        progress->found = kSearchCancelled;
        progress->finished = 0;
        progress->total = count;
        progress->current = 0;
    }
    auto cancelled = [&] { return progress != nullptr && progress->finished.load() == 1; };
    auto finish = [&](int64_t row) {
        if (progress != nullptr) {
            progress->found = row;
            progress->finished = 1;
        }
        return row;
    };
    if (tuple == nullptr || source == nullptr || count == 0)
        return finish(-1);

    if (settings.mode != 2) {
        // Row numbers: column 0 is the row number from 1.
        int64_t wanted = -1;
        const std::string& t = settings.text;
        if (!t.empty() && t.size() < 20 && t[0] != '0' &&
            std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            std::from_chars(t.data(), t.data() + t.size(), wanted);
        if (wanted >= 1 && wanted - 1 > s && wanted - 1 < count)
            return finish(wanted - 1);
        return finish(-1);
    }

    std::string needle = settings.text;
    if (!settings.caseSensitive)
        LowerAscii(needle);
    const bool forwards = job == 1 || job == 2 || job == 3;
    RowWalker walker(*this, *tuple, *source, m_order);
    walker.SetFloat(IsFloatFunction());
    walker.percent = [share = SummaryFunctionIsPercent(tuple->functionName), total = GetTotal(),
                      rows = RowCount()](int32_t word) { return PercentOf(share, total, rows, word); };
    const int64_t perBlock = m_searchBlockRows;
    std::string rowText;
    const int32_t firstColumn = forwards ? 1 : 0;

    // Words without blanks can only occur inside one cell (cells are joined by
    // blanks), so each cell is tested alone, and a text key's cell through the
    // words found in each dictionary text, computed once per text.
    std::vector<std::string> words;
    bool byCell = settings.wordMode >= 1 && settings.wordMode <= 4;
    if (byCell) {
        if (settings.wordMode == 1) {
            byCell = needle.find(' ') == std::string::npos;
            words = {needle};
        } else {
            size_t start = 0;
            for (size_t end; (end = needle.find(' ', start)) != std::string::npos; start = end + 1)
                words.push_back(needle.substr(start, end - start));
            words.push_back(needle.substr(start));
            byCell = words.size() <= 64;
        }
    }
    uint64_t emptyBits = 0;
    for (size_t i = 0; i < words.size() && i < 64; ++i)
        if (words[i].empty())
            emptyBits |= uint64_t{1} << i;
    const uint64_t all = words.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << words.size()) - 1;
    auto wordsIn = [&](std::string_view cell) {
        uint64_t mask = 0;
        for (size_t i = 0; i < words.size(); ++i)
            if (!words[i].empty() && cell.find(words[i]) != std::string_view::npos)
                mask |= uint64_t{1} << i;
        return mask;
    };
    std::vector<std::vector<uint64_t>> idMasks(static_cast<size_t>(walker.KeyCount()));
    if (byCell) {
        for (int32_t key = 0; key < walker.KeyCount(); ++key) {
            const DictionarySnapshot* snap = walker.TypeOf(key) == 0 ? walker.SnapshotOf(key) : nullptr;
            if (snap == nullptr)
                continue;
            std::vector<uint64_t>& masks = idMasks[static_cast<size_t>(key)];
            masks.assign(static_cast<size_t>(snap->Count()) + 1, 0);
            std::string text;
            for (int32_t id = 1; id <= snap->Count(); ++id) {
                std::string_view view;
                if (snap->TextOfId(id, view))
                    text.assign(view.data(), view.size());
                else
                    text = BracketId(id);
                if (text.size() > kMaxCellBytes)
                    text.resize(kMaxCellBytes);
                if (!settings.caseSensitive)
                    LowerAscii(text);
                masks[static_cast<size_t>(id)] = wordsIn(text);
            }
            if (cancelled())
                return kSearchCancelled;
        }
    }
    const int32_t k = walker.KeyCount();
    // A word holding a character, or a run of digits longer than, no cell of
    // a column can hold is never found there: such columns are left out of
    // the test.
    std::vector<int32_t> tested;
    for (int32_t c = firstColumn; c < cols && byCell; ++c) {
        const int32_t type = c >= 1 && c <= k ? walker.TypeOf(c - 1) : -1;
        uint64_t possible = 0;
        if (type == 20) {
            // A Fixed String shows one text whatever its word.
            std::string text = FormatValue(0, 20, c - 1);
            if (text.size() > kMaxCellBytes)
                text.resize(kMaxCellBytes);
            if (!settings.caseSensitive)
                LowerAscii(text);
            possible = wordsIn(text);
        } else if (const CellShape shape = ShapeOfColumn(c, k, type, walker.IsFloat()); shape.alphabet.empty()) {
            possible = all;
        } else {
            bool holds[256] = {};
            for (const char ch : shape.alphabet) {
                const char folded = settings.caseSensitive || ch < 'A' || ch > 'Z' ? ch : static_cast<char>(ch - 'A' + 'a');
                holds[static_cast<unsigned char>(folded)] = true;
            }
            for (size_t i = 0; i < words.size() && i < 64; ++i)
                if (std::all_of(words[i].begin(), words[i].end(),
                                [&](char ch) { return holds[static_cast<unsigned char>(ch)]; }) &&
                    (shape.digits == 0 || LongestDigitRun(words[i]) <= shape.digits))
                    possible |= uint64_t{1} << i;
        }
        if ((possible & ~emptyBits) != 0)
            tested.push_back(c);
    }
    if (byCell && tested.empty()) {
        // No column can hold a word: every row has only the empty words.
        const bool match = settings.wordMode == 3 ? emptyBits != 0
                           : settings.wordMode == 4 ? emptyBits == 0
                                                    : emptyBits == all;
        if (!match)
            return finish(-1);
        const int64_t row = forwards ? s + 1 : std::min(s, count) - 1;
        return finish(row >= 0 && row < count ? row : -1);
    }
    std::string cell;
    // Every cell but the row number is a function of one word of its record:
    // the words found in it are kept per value in a cache per column.
    auto wordOfColumn = [k](int32_t c) { return c <= k ? c - 1 : c <= k + 2 ? k : c - 2; };
    struct CacheEntry {
        int64_t value = INT64_MIN;
        uint64_t mask = 0;
    };
    std::vector<std::vector<CacheEntry>> caches(static_cast<size_t>(cols));
    uint32_t cacheSize = 64;   // a power of two, up to 128 Ki entries and not beyond the rows
    while (cacheSize < (uint32_t{1} << 17) && cacheSize < count)
        cacheSize *= 2;
    auto testByCell = [&](int64_t r) {
        uint64_t mask = emptyBits;
        for (const int32_t c : tested) {
            const std::vector<uint64_t>* masks = c >= 1 && c <= k ? &idMasks[static_cast<size_t>(c - 1)] : nullptr;
            const int32_t value = c >= 1 ? walker.Word(r, wordOfColumn(c)) : 0;
            if (masks != nullptr && !masks->empty() && value >= 1 && value < static_cast<int32_t>(masks->size())) {
                mask |= (*masks)[static_cast<size_t>(value)];
            } else {
                CacheEntry* entry = nullptr;
                if (c >= 1) {
                    auto& cache = caches[static_cast<size_t>(c)];
                    if (cache.empty())
                        cache.resize(cacheSize);
                    entry = &cache[static_cast<uint32_t>(value) & (cacheSize - 1)];
                }
                if (entry != nullptr && entry->value == value) {
                    mask |= entry->mask;
                } else {
                    cell.clear();
                    walker.AppendCell(r, c, cell);
                    if (!settings.caseSensitive)
                        LowerAscii(cell);
                    const uint64_t found = wordsIn(cell);
                    mask |= found;
                    if (entry != nullptr) {
                        entry->value = value;
                        entry->mask = found;
                    }
                }
            }
            if (settings.wordMode == 3 && mask != 0)
                return true;
            if (settings.wordMode == 4 && mask != 0)
                return false;
            if (settings.wordMode <= 2 && mask == all)
                return true;
        }
        if (settings.wordMode == 3)
            return mask != 0;
        if (settings.wordMode == 4)
            return mask == 0;
        return mask == all;
    };
    auto test = [&](int64_t r) {
        if (byCell)
            return testByCell(r);
        rowText.clear();
        for (int32_t c = firstColumn; c < cols; ++c) {
            rowText.push_back(' ');
            walker.AppendCell(r, c, rowText);
        }
        if (!settings.caseSensitive)
            LowerAscii(rowText);
        return MatchWords(rowText, needle, settings.wordMode);
    };
    // Rows far from file order need a read each. When the first block shows
    // that, the records are tested once each in file order instead, and the
    // remaining rows look their record's answer up. Only the row number
    // depends on more than the record; it must not be tested then.
    const bool recordsDecide = byCell ? tested.empty() || tested.front() != 0 : firstColumn != 0;
    std::vector<uint64_t> matches;
    auto scattered = [&](int64_t blockRows, int64_t rowsLeft) {
        return recordsDecide && rowsLeft > 0 && walker.LastReads() * 8 > blockRows;
    };
    auto testRecords = [&] {   // false when cancelled
        const uint32_t records = *std::max_element(m_order.begin(), m_order.end()) + 1;
        matches.assign((size_t{records} + 63) / 64, 0);
        walker.UseFileOrder();
        for (int64_t first = 0; first < records; first += perBlock) {
            const int64_t n = std::min<int64_t>(perBlock, records - first);
            walker.Load(first, n);
            for (int64_t r = first; r < first + n; ++r)
                if (test(r))
                    matches[static_cast<size_t>(r) >> 6] |= uint64_t{1} << (r & 63);
            if (progress != nullptr)
                progress->current = std::min<int64_t>(count, std::max<int64_t>(progress->current, first + n));
            if (cancelled())
                return false;
        }
        return true;
    };
    auto matchesRow = [&](int64_t r) {
        const uint32_t record = m_order[static_cast<size_t>(r)];
        return (matches[record >> 6] >> (record & 63)) & 1;
    };
    if (forwards) {
        for (int64_t first = s + 1; first < count; first += perBlock) {
            const int64_t n = std::min(perBlock, count - first);
            walker.Load(first, n);
            for (int64_t r = first; r < first + n; ++r)
                if (test(r))
                    return finish(r);
            if (progress != nullptr)
                progress->current = first + n;
            if (cancelled())
                return kSearchCancelled;  // `found` still says so
            if (scattered(n, count - first - n)) {
                if (!testRecords())
                    return kSearchCancelled;
                for (int64_t r = first + n; r < count; ++r)
                    if (matchesRow(r))
                        return finish(r);
                return finish(-1);
            }
        }
    } else {
        for (int64_t end = std::min(s, count); end > 0; end -= perBlock) {
            const int64_t first = std::max<int64_t>(0, end - perBlock);
            walker.Load(first, end - first);
            for (int64_t r = end - 1; r >= first; --r)
                if (test(r))
                    return finish(r);
            if (progress != nullptr)
                progress->current = count - first;
            if (cancelled())
                return kSearchCancelled;  // `found` still says so
            if (scattered(end - first, first)) {
                if (!testRecords())
                    return kSearchCancelled;
                for (int64_t r = first - 1; r >= 0; --r)
                    if (matchesRow(r))
                        return finish(r);
                return finish(-1);
            }
        }
    }
    return finish(-1);
}
