/*
 * Keeps a log of alert entries in one text file and finds any of them through byte offsets held in
 * memory. Open hands out one shared object, whose constructor opens an existing file and has
 * BuildIndex record where its lines start. Append formats an entry, writes it at the end and adds
 * an offset; Read loads the bytes between two neighbouring offsets and gives the line to
 * ParseLine. These operations share one stream and its position, so they run under m_lock.
 * BuildIndex takes no lock itself: its callers hold it or are still constructing the object.
 */
#include "console/alerts/AlertLog.h"

#include "common/platform/FileOps.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// The weak pointer finds a living log without keeping it alive: once the last holder lets go the
// file closes, and the next Open makes a new object.
std::weak_ptr<AlertLog>& Instance()
{
    static std::weak_ptr<AlertLog> instance;
    return instance;
}

// Each tab, CR or LF becomes one blank, so "a\tb" is written as "a b". ParseLine counts tabs and
// BuildIndex counts LFs, and both rely on no field bringing its own.
void AppendField(std::string& out, std::string_view text)
{
    for (const char c : text)
        out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

void AppendNumber(std::string& out, int64_t n)
{
    // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code is not looked at.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// Leading digits as the C library's decimal conversion reads them.
int32_t LeadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t n = 0;
    // The bound ends the loop before n can overflow: the last step starts below 2^40, so n stays
    // under about 1.1e13. "12ab" gives 12 and "ab" gives 0.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < (int64_t{1} << 40))
        n = n * 10 + (text[i++] - '0');
    return static_cast<int32_t>(negative ? -n : n);
}

} // namespace

std::shared_ptr<AlertLog> AlertLog::Open(const std::filesystem::path& path)
{
    // Held over both the lookup and the creation, so two threads calling at once cannot each make
    // a log.
    std::lock_guard<std::mutex> hold(InstanceLock());
    if (auto existing = Instance().lock())
        return existing;
    std::shared_ptr<AlertLog> log(new AlertLog(path));
    Instance() = log;
    return log;
}

// m_path is declared before m_held and so is already set when Protect reads it; the order of the
// two members must stay.
AlertLog::AlertLog(std::filesystem::path path)
    : m_path(std::move(path)), m_held(ProtectedFiles::Protect(m_path, "the alerts log the console keeps"))
{
    std::error_code ec;
    if (m_path.has_parent_path())
        std::filesystem::create_directory(m_path.parent_path(), ec);
    // A log that is only looked at is not created: the first entry makes the file.
    if (std::filesystem::exists(m_path, ec))
        m_file = std::fopen(m_path.c_str(), "a+b");
    // Runs even without a file: the count is the size of m_offsets less one, so the first element
    // must be there.
    BuildIndex();
}

AlertLog::~AlertLog()
{
    if (m_file)
        std::fclose(m_file);
}

// Looks for LFs block by block. For "ab\ncd\nef" the offsets become 0, 3 and 6: two complete
// lines, while "ef", which has no LF yet, gets no entry.
void AlertLog::BuildIndex()
{
    m_offsets.assign(1, 0);
    if (!m_file)
        return;
    ::fseeko(m_file, 0, SEEK_SET);
    std::vector<char> block(1 << 20);
    int64_t position = 0;
    for (;;) {
        const size_t n = std::fread(block.data(), 1, block.size(), m_file);
        if (n == 0)
            break;
        const char* p = block.data();
        const char* end = p + n;
        while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            const char* at = static_cast<const char*>(nl);
            // position is the file offset of the block's first byte, so a line may span blocks;
            // the next line starts one past the LF.
            m_offsets.push_back(position + (at - block.data()) + 1);
            p = at + 1;
        }
        position += static_cast<int64_t>(n);
    }
    std::clearerr(m_file);
}

bool AlertLog::IsOpen() const
{
    // Append and Clear can open the file later from another thread, so even this test needs the
    // lock.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_file != nullptr;
}

int64_t AlertLog::GetCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int64_t>(m_offsets.size()) - 1;
}

std::string AlertLog::FormatLine(int64_t number, const AlertLogEntry& e)
{
    std::string out;
    out.reserve(256 + e.line.size() + e.trigger.size() + e.value.size());
    AppendNumber(out, number);
    // The tab goes before each field after the number, which gives the eleven tabs ParseLine asks
    // for.
    const auto field = [&out](std::string_view text) {
        out.push_back('\t');
        AppendField(out, text);
    };
    const auto number_field = [&out](int64_t n) {
        out.push_back('\t');
        AppendNumber(out, n);
    };
    field(e.alert);
    field(e.category);
    number_field(e.severity);
    field(e.date);
    field(e.generator);
    field(e.source);
    number_field(e.lineNumber);
    field(e.line);
    field(e.trigger);
    field(e.value);
    field(e.action);
    out += "\r\n";
    return out;
}

bool AlertLog::ParseLine(std::string_view line, AlertLogEntry& out)
{
    if (line.empty())
        return false;
    std::string_view parts[12];
    size_t start = 0;
    // Cuts at the first eleven tabs; what follows the last of them, further tabs included, is the
    // action. parts[0], the entry number, is split off but not used.
    for (int k = 0; k < 11; ++k) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos)
            return false;
        parts[k] = line.substr(start, tab - start);
        start = tab + 1;
    }
    parts[11] = line.substr(start);
    AlertLogEntry e;
    e.alert = parts[1];
    e.category = parts[2];
    e.severity = LeadingNumber(parts[3]);
    e.date = parts[4];
    e.generator = parts[5];
    e.source = parts[6];
    e.lineNumber = LeadingNumber(parts[7]);
    e.line = parts[8];
    e.trigger = parts[9];
    e.value = parts[10];
    e.action = parts[11];
    out = std::move(e);
    return true;
}

bool AlertLog::Append(const AlertLogEntry& entry)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_file) {
        m_file = std::fopen(m_path.c_str(), "a+b");
        if (!m_file)
            return false;
        // If something else wrote the file since the constructor looked, its lines are indexed
        // before the new entry gets its number.
        BuildIndex();
    }
    const int64_t count = static_cast<int64_t>(m_offsets.size()) - 1;
    const std::string text = FormatLine(count + 1, entry);
    // The file is opened for appending: the line goes to the end whatever the
    // position; the last complete line may be followed by an incomplete one.
    ::fseeko(m_file, 0, SEEK_END);
    const int64_t start = ::ftello(m_file);
    if (start < 0)
        return false;
    // The end mark moves to the true end of the file. With the last LF at offset 5 and an
    // unfinished "ef" behind it, the mark goes from 6 to 8 and the new entry starts there.
    m_offsets.back() = start;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) {
        std::clearerr(m_file);
        return false;
    }
    // Reached only after a full write and flush. A failed append adds no offset, and the next one
    // asks for the end of the file again.
    m_offsets.push_back(start + static_cast<int64_t>(text.size()));
    return true;
}

bool AlertLog::Read(int64_t index, AlertLogEntry& out) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int64_t count = static_cast<int64_t>(m_offsets.size()) - 1;
    if (!m_file || index < 0 || index >= count)
        return false;
    const int64_t start = m_offsets[static_cast<size_t>(index)];
    const int64_t end = m_offsets[static_cast<size_t>(index) + 1];
    if (end <= start)
        return false;
    std::string line(static_cast<size_t>(end - start), '\0');
    if (::fseeko(m_file, start, SEEK_SET) != 0 || std::fread(line.data(), 1, line.size(), m_file) != line.size()) {
        std::clearerr(m_file);
        return false;
    }
    // The bytes between two offsets can include an unfinished piece behind the line, so the entry
    // ends at the first LF and not at the last byte.
    const size_t nl = line.find('\n');
    if (nl == std::string::npos)
        return false;
    line.resize(nl);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return ParseLine(line, out);
}

void AlertLog::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_file) {
        m_file = std::fopen(m_path.c_str(), "a+b");
        if (!m_file)
            return;
    }
    // Buffered output is written before the cut; left in the stream, it could land in the emptied
    // file later.
    std::fflush(m_file);
    if (::ftruncate(::fileno(m_file), 0) != 0)
        return;   // the log keeps its entries and their numbers
    ::fseeko(m_file, 0, SEEK_SET);
    m_offsets.assign(1, 0);
}

bool AlertLog::Export(const std::filesystem::path& destination, std::string* error) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_file) {
        if (error)
            *error = destination.string() + " (the alerts log is not open)";
        return false;
    }
    // The one writer of named outputs: written beside the name and renamed only when whole,
    // never over the alerts log itself, never through a link.
    RunInputs inputs;
    inputs.add(m_path);
    AtomicFileWriter writer(destination, 0644);
    writer.namedOutput(&inputs);
    std::error_code ec;
    bool ok = writer.open(ec);
    std::vector<char> block(65536);
    // pread reads the file itself and not the stream's buffer, so buffered bytes must be written
    // first. It also leaves the file position of m_file alone.
    std::fflush(m_file);
    const int in = ::fileno(m_file);
    off_t position = 0;
    while (ok) {
        const ssize_t n = ::pread(in, block.data(), block.size(), position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ec = std::error_code(errno, std::generic_category());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = writer.write(std::string_view(block.data(), static_cast<size_t>(n)), ec);
        position += n;
    }
    // Only a copy that reached the end of the log with every write accepted is committed;
    // otherwise the writer is aborted below.
    if (ok)
        ok = writer.commit(ec);
    if (!ok) {
        writer.abort();
        if (error)
            *error = writer.failureText(ec);
    }
    return ok;
}
