// The work of merge, split and unzip tools, on the running thread.

#include "console/tools/BlockCopy.h"
#include "console/tools/FileTool.h"
#include "console/tools/ZipExtractor.h"

#include "common/platform/ControlBytes.h"
#include "common/platform/FileOps.h"
#include "common/platform/PathName.h"
#include "common/platform/RegularFile.h"
#include "common/platform/StoredPath.h"
#include "console/results/TextCut.h"
#include "common/platform/AsciiLowered.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace tools_detail;

namespace {

// Read size of the line split: small enough that counting and writing a block stay in the cache.
constexpr std::size_t kLineBlock = std::size_t(128) << 10;

// The line feeds in [p, p + n): eight bytes at a time, each byte's "is a line feed" bit summed
// in its own 8-bit lane for at most 255 rounds, so that no lane overflows. The eight lanes
// (up to 8 x 255 together) are then added in 16-bit lanes, where their sum fits.
int64_t CountLineFeeds(const char* p, std::size_t n)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kHigh = 0x8080808080808080ULL, kFeeds = 0x0a0a0a0a0a0a0a0aULL;
    constexpr uint64_t kEvenBytes = 0x00ff00ff00ff00ffULL;
    int64_t count = 0;
    while (n >= 8) {
        uint64_t lanes = 0;
        for (int round = 0; round < 255 && n >= 8; ++round, p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            w ^= kFeeds;                                   // a line feed becomes a zero byte
            const uint64_t nonzero = ((w & kLow7) + kLow7) | w;
            lanes += (~nonzero & kHigh) >> 7;              // 1 in the lane of each zero byte
        }
        const uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
        count += static_cast<int64_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; n > 0; --n, ++p)
        count += *p == '\n';
    return count;
}

float Percent(int64_t part, int64_t whole)
{
    return whole > 0 ? static_cast<float>(part * 100 / whole) : 100.0f;
}

int ClampInt(int64_t value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// "<folder>/<name>" with one separator.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The text after the last '.' of the file name of `path`; empty without one.
std::string ExtensionOf(const std::string& path)
{
    const std::string name = ToolFileNamePart(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string PartName(const std::string& prefix, int index, const std::string& extension)
{
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index);
    return prefix + "_" + number + "." + extension;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The folder part of a file path ("" for a bare name: the current folder).
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ErrorText()
{
    return std::strerror(errno);
}

// Why the folder `folder` cannot be listed, for the person.
std::string FolderReadProblem(const std::string& folder)
{
    if (folder.empty())
        return "no folder was given";
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    return ec ? ec.message() : std::string("it could not be read to its end");
}

// A file name cut around its last run of digits: "g_002.log" is {"g_", "002", ".log"}.
struct NumberedName {
    std::string head, digits, tail;
};

std::optional<NumberedName> CutAtNumber(const std::string& name)
{
    const auto last = name.find_last_of("0123456789");
    if (last == std::string::npos)
        return std::nullopt;
    auto first = last;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1])))
        --first;
    return NumberedName{name.substr(0, first), name.substr(first, last + 1 - first), name.substr(last + 1)};
}

// a < b as numbers written in decimal digits, of any length.
bool NumberLess(const std::string& a, const std::string& b)
{
    const auto ia = std::min(a.find_first_not_of('0'), a.size());
    const auto ib = std::min(b.find_first_not_of('0'), b.size());
    const std::string_view va(a.data() + ia, a.size() - ia), vb(b.data() + ib, b.size() - ib);
    return va.size() != vb.size() ? va.size() < vb.size() : va < vb;
}

// a < b with each run of digits compared as a number, so that the numbered parts of one name
// come in the order of their numbers ("g_2.log" before "g_10.log"); names equal that way
// ("g_01.log", "g_1.log") keep the order of their bytes.
bool NumberedNameLess(const std::string& a, const std::string& b)
{
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie]))
                ++ie;
            while (je < b.size() && digit(b[je]))
                ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            if (NumberLess(na, nb) || NumberLess(nb, na))
                return NumberLess(na, nb);
            i = ie;
            j = je;
        } else if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        } else {
            ++i;
            ++j;
        }
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b;
}

// The files of the source folder a merge of "all files" takes, in the order it merges them.
// False when the folder cannot be read.
bool ListMergeFolder(const MergeToolParams& p, std::vector<std::string>& inputs)
{
    inputs.clear();
    const std::string& extension = p.inputFilesExtension;
    auto wanted = [&](const std::string& name) {
        return !p.withExtension || (name.size() >= extension.size() &&
                                    name.compare(name.size() - extension.size(), std::string::npos, extension) == 0);
    };
    std::vector<std::string> names;
    if (!ListFileNames(p.sourceDirectory, wanted, names))
        return false;
    // Nobody sees this list: numbered parts of one name are merged in the order of their numbers.
    std::sort(names.begin(), names.end(), NumberedNameLess);
    for (const std::string& name : names) {
        const std::string path = p.sourceDirectory + name;
        if (path == p.outputFile || SameFile(path, p.outputFile))
            continue;  // the output is never one of its own inputs
        inputs.push_back(path);
    }
    return true;
}

// The caption of the question asked before a tool deletes its sources.
constexpr const char* kDeleteSourcesCaption = "Delete Source File(s) After Processing";

// Deletes the sources of a run that went through, as "Delete Source File(s) After Processing"
// asks, through the one writer's rules (never a file the console shows, reads or keeps; asked
// about first when a person runs the tool). What was kept, and why, is said in the note returned;
// empty when every source was deleted.
std::string DeleteSources(const std::vector<std::string>& sources, ReplaceQuestion* question, const std::string& when)
{
    std::vector<std::string> kept;
    for (const std::string& source : sources) {
        std::string why;
        if (!RemoveNamedFile(source, why, question, kDeleteSourcesCaption, when))
            kept.push_back(source + " (" + why + ")");
    }
    if (kept.empty())
        return {};
    std::string note = kept.size() == sources.size()
                           ? std::string(sources.size() == 1 ? "The source file was not deleted:"
                                                             : "No source file was deleted:")
                           : std::to_string(kept.size()) + " of the " + std::to_string(sources.size()) +
                                 (kept.size() == 1 ? " source files was not deleted:" : " source files were not deleted:");
    const std::size_t shown = std::min<std::size_t>(kept.size(), 20);
    for (std::size_t i = 0; i < shown; ++i)
        note += "\n" + kept[i];
    if (shown < kept.size())
        note += "\n... and " + std::to_string(kept.size() - shown) + " more";
    return note;
}

// `note` added on a line of its own after `notes`.
void AddNote(std::string& notes, const std::string& note)
{
    if (!note.empty())
        notes += (notes.empty() ? "" : "\n") + note;
}

} // namespace

std::string MergeOrderNote(const std::vector<std::string>& inputs)
{
    // Groups of names alike but for their number, each in list order.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::string, std::string>>> groups;
    std::vector<std::pair<std::string, std::string>> order;  // the groups in the order they appear
    for (const std::string& path : inputs) {
        const std::string name = ToolFileNamePart(path);
        const auto cut = CutAtNumber(name);
        if (!cut)
            continue;
        const std::pair<std::string, std::string> key{FolderOf(path) + "/" + cut->head, cut->tail};
        auto& members = groups[key];
        if (members.empty())
            order.push_back(key);
        members.emplace_back(name, cut->digits);
    }
    std::string note;
    for (const auto& key : order) {
        const auto& members = groups[key];
        bool sorted = true;
        for (size_t i = 1; i < members.size() && sorted; ++i)
            sorted = !NumberLess(members[i].second, members[i - 1].second);
        if (sorted)
            continue;
        std::string names;
        const size_t shown = std::min<size_t>(members.size(), 12);
        for (size_t i = 0; i < shown; ++i)
            names += (i ? ", " : "") + members[i].first;
        if (shown < members.size())
            names += ", ... (" + std::to_string(members.size()) + " files)";
        if (!note.empty())
            note += "\n";
        note += "The files " + names +
                " differ only by their number and were merged in the order of the list, not in the order of "
                "their numbers: the output may hold them out of order.";
    }
    return note;
}

// ---------------------------------------------------------------- merge

bool FileTool::Merge(int* itemCount, int* item)
{
    MergeToolParams& p = m_merge;
    const std::string base = ToolsProgramFolder();
    if (p.allFiles && !ListMergeFolder(p, p.inputFiles)) {
        m_lastError = "Cannot read the folder : " + p.sourceDirectory;
        return false;
    }
    if (p.inputFiles.empty()) {
        m_lastError = p.allFiles ? "There is no file to merge in " + p.sourceDirectory
                                 : std::string("There is no file to merge");
        return false;
    }

    // An output name that holds a link (or anything but a regular file of one name) is refused
    // before anything is read or written.
    if (const std::string refusal = OutputNameRefusal(p.outputFile); !refusal.empty()) {
        m_lastError = "Cannot create the output file : " + p.outputFile + " (" + refusal + ")";
        return false;
    }
    // Size pass; an output that is one of the inputs is refused before it is opened.
    std::vector<std::string> inputs;
    int64_t total = 0;
    for (const std::string& listed : p.inputFiles) {
        inputs.push_back(MakeAbsolutePath(listed, base));
        std::string refusal;
        int fd = OpenRead(inputs.back(), &refusal);
        if (fd < 0) {
            m_lastError = WithOpenFailure("Cannot open the input file : " + inputs.back(), refusal, errno);
            return false;
        }
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0;
        const int error = errno;
        CloseFd(fd);
        if (!ok) {
            m_lastError = "Cannot open the input file : " + inputs.back() + " (" + std::strerror(error) + ")";
            return false;
        }
        if (IsSameFile(p.outputFile, st)) {
            m_lastError = "The output file would overwrite the input file " + inputs.back();
            return false;
        }
        total += st.st_size;
    }

    if (std::string problem = OutputFolderProblem(FolderOf(p.outputFile)); !problem.empty()) {
        m_lastError = problem;
        return false;
    }
    // Written beside its name and put in its place only once whole: a failure or a stop leaves
    // what was at the name as it was, and no part. None of the inputs is ever written over.
    std::optional<RunInputs> runInputs(std::in_place);
    for (const std::string& input : inputs)
        runInputs->add(input);
    AtomicFileWriter writer(p.outputFile, 0666);
    writer.namedOutput(&*runInputs, m_question.get());
    std::error_code ec;
    if (!writer.open(ec)) {
        m_lastError = "Cannot create the output file : " + writer.failureText(ec);
        return false;
    }
    const int out = writer.fd();
    BlockCopier copier;
    const int count = static_cast<int>(inputs.size());
    int64_t totalDone = 0;
    int in = -1;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        std::string refusal;
        in = OpenRead(inputs[i], &refusal);
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0) {
            m_lastError = WithOpenFailure("Cannot open the input file : " + inputs[i], refusal, errno);
            ok = false;
            break;
        }
        const int64_t size = st.st_size;
        ReportFile(p.inputFiles[i]);
        int64_t done = 0;
        for (;;) {
            if (!KeepGoing()) {
                ok = false;
                break;
            }
            const int64_t n = copier.Copy(in, out, kCopyBlock);
            if (n < 0) {
                m_lastError = "Cannot copy " + inputs[i] + " into " + p.outputFile + " (" + ErrorText() + ")";
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += n;
            totalDone += n;
            *itemCount = count;
            *item = i + 1;
            ReportProgress(i + 1, count, Percent(done, size), Percent(totalDone, total));
        }
        CloseFd(in);
    }
    CloseFd(in);
    if (ok && !writer.commit(ec)) {
        m_lastError = "Cannot write the output file : " + writer.failureText(ec);
        ok = false;
    }
    if (!ok) {
        writer.abort();
        return false;
    }
    // Only a list the person made can hold numbered parts out of the order of their numbers.
    m_notes = p.allFiles ? std::string() : MergeOrderNote(p.inputFiles);
    // The inputs are no longer read: only now may they be deleted.
    runInputs.reset();
    if (p.deleteSource)
        AddNote(m_notes, DeleteSources(inputs, m_question.get(), "after the merge"));
    if (p.allFiles)
        p.inputFiles.clear();
    if (p.addToFiles)
        AddToFilesPanel(ToolFileNamePart(p.outputFile), p.outputFile, p.addToFilesEquipment);
    return true;
}

// ---------------------------------------------------------------- split

namespace {

// The parts of one split: their paths, the check against the input, and their writing. Each
// part is written under a temporary name beside its own and closed once whole, so one file at a
// time is open; the parts are put in place together once all are whole. A failure or a stop
// leaves no file of the run, and whatever was at the parts' names before stays as it was.
class PartSet {
public:
    // `question` (may be null) is asked, once for all the parts, before the parts replace the files
    // at their names.
    PartSet(const SplitToolParams& p, const std::string& inputPath, const struct stat& input, ReplaceQuestion* question)
        : m_folder(p.outputDirectory), m_prefix(p.outputNamePrefix), m_extension(ExtensionOf(p.inputFile)),
          m_input(input), m_question(question)
    {
        m_inputs.add(input, inputPath);
    }
    ~PartSet() { RemoveAll(); }
    PartSet(const PartSet&) = delete;
    PartSet& operator=(const PartSet&) = delete;

    // The parts' names are single path components.
    bool NamesValid() const { return CheckPathComponent(PartName(m_prefix, 0, m_extension)) == PathNameProblem::None; }
    std::string PathOf(int index) const { return JoinPath(m_folder, PartName(m_prefix, index, m_extension)); }
    // Starts part `index` (the next one): the descriptor its bytes go to, or -1 when it would be
    // the input, its name holds what no part may replace or it cannot be created, with the cause
    // in `error`.
    int Create(int index, std::string& error)
    {
        RemoveOpen();
        const std::string path = PathOf(index);
        // A link at the part's name is refused (never followed), and so is a file with other
        // names, before any other test.
        if (const std::string refusal = OutputNameRefusal(path); !refusal.empty()) {
            error = "Cannot create the part " + path + " (" + refusal + ")";
            return -1;
        }
        if (IsSameFile(path, m_input)) {
            error = "The part " + path + " would overwrite the input file";
            return -1;
        }
        m_open = std::make_unique<AtomicFileWriter>(path, 0666);
        m_open->namedOutput(&m_inputs);
        std::error_code ec;
        if (!m_open->open(ec)) {
            error = "Cannot create the part " + m_open->failureText(ec);
            m_open.reset();
            return -1;
        }
        return m_open->fd();
    }
    // Ends the part being written: it is whole on disk under its temporary name, closed. False
    // (the cause in `error`) when its last bytes could not be written.
    bool Complete(std::string& error)
    {
        if (!m_open)
            return false;
        std::error_code ec;
        if (!m_open->finish(ec)) {
            error = "Cannot write the part " + m_open->failureText(ec);
            m_open.reset();
            return false;
        }
        m_whole.push_back(m_open->releaseFinished().string());
        m_open.reset();
        return true;
    }
    // Puts every whole part in its place, the first first. The names are all checked before
    // any is replaced; a part that cannot be put in place is said in `error`, and then no part
    // of the run is left: a file that was at a part's name is kept aside (a second name for it
    // in the same folder) before the part replaces it, and put back when the run does not go
    // through. `step` is called before each part is put in place with its index; false stops
    // the run there as a failure that leaves `error` empty (a cancel). `left` then says what
    // the run left at the parts' names.
    bool PlaceAll(std::string& error, std::string& left, const std::function<bool(std::size_t)>& step)
    {
        RemoveOpen();
        for (std::size_t k = 0; k < m_whole.size(); ++k) {
            const std::string path = PathOf(static_cast<int>(k));
            std::string refusal = OutputNameRefusal(path);
            if (refusal.empty() && IsSameFile(path, m_input))
                refusal = "it is the input file of this split";
            if (!refusal.empty()) {
                error = "Cannot create the part " + path + " (" + refusal + ")";
                RemoveAll();
                return false;
            }
        }
        // One question names every file the parts would replace, before any is replaced.
        if (m_question) {
            std::vector<std::filesystem::path> names;
            for (std::size_t k = 0; k < m_whole.size(); ++k)
                names.emplace_back(PathOf(static_cast<int>(k)));
            if (!m_question->AskReplace(names)) {
                error = "No part was put in place: the answer was No to replacing the files at the parts' names, "
                        "which are kept as they were";
                RemoveAll();
                return false;
            }
        }
        std::vector<Placed> placed;
        placed.reserve(m_whole.size());
        bool ok = true;
        for (std::size_t k = 0; k < m_whole.size(); ++k) {
            if (step && !step(k)) {
                ok = false;
                break;
            }
            const std::string path = PathOf(static_cast<int>(k));
            // What appeared at the name since the check is refused before anything is kept aside.
            if (const std::string refusal = OutputNameRefusal(path, true); !refusal.empty()) {
                error = "Cannot create the part " + path + " (" + refusal + ")";
                ok = false;
                break;
            }
            Placed entry;
            std::string keepError;
            std::filesystem::path kept;
            const bool keptAside = KeepAside(path, kept, keepError);
            entry.kept = kept.string();
            if (!keptAside) {
                error = "Cannot keep the file " + path + " aside before its part replaces it (" + keepError + ")";
                ok = false;
                break;
            }
            AtomicFileWriter writer(path);
            writer.namedOutput(&m_inputs, m_question);
            writer.adoptFinished(std::exchange(m_whole[k], std::string()));
            std::error_code ec;
            if (!writer.commit(ec)) {
                error = "Cannot create the part " + writer.failureText(ec);
                if (!entry.kept.empty())
                    RemoveFile(entry.kept);   // the file is still at its name, as it was
                ok = false;
                break;
            }
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) {
                entry.device = st.st_dev;
                entry.inode = st.st_ino;
            }
            placed.push_back(std::move(entry));
        }
        if (ok) {
            for (const Placed& entry : placed)
                if (!entry.kept.empty())
                    RemoveFile(entry.kept);
            m_whole.clear();
            return true;
        }
        RemoveAll();
        left = PutBack(placed);
        return false;
    }
    // The number of parts made whole and not yet in place.
    int WholeCount() const { return static_cast<int>(m_whole.size()); }
    // True when the input's own name is that of one of the parts in the output folder
    // (a part would then overwrite it).
    bool InputIsAPart(const std::string& inputPath) const
    {
        const std::string name = ToolFileNamePart(inputPath);
        const std::string head = m_prefix + "_";
        const std::string tail = "." + m_extension;
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        if (digits.size() < 3 || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        return IsSameFile(PathOf(std::stoi(digits)), m_input);
    }
    // Drops the part being written and every whole part not yet in place.
    void RemoveAll()
    {
        RemoveOpen();
        for (const std::string& temp : m_whole)
            if (!temp.empty())
                RemoveFile(temp);
        m_whole.clear();
    }

private:
    // A part put in place: the second name of the file it replaced (empty when there was none)
    // and the part's own file, so that only the part itself is taken away again.
    struct Placed {
        std::string kept;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Takes the parts of `placed` away again, each file they replaced put back at its name, and
    // says what is left at the parts' names.
    std::string PutBack(const std::vector<Placed>& placed) const
    {
        std::size_t restored = 0;
        std::vector<std::string> notBack;     // files that stay under their second name
        std::vector<std::string> partsLeft;   // parts that could not be taken away
        for (std::size_t k = placed.size(); k-- > 0;) {
            const Placed& entry = placed[k];
            const std::string path = PathOf(static_cast<int>(k));
            if (!entry.kept.empty()) {
                if (::rename(entry.kept.c_str(), path.c_str()) == 0) {
                    ++restored;
                    continue;
                }
                notBack.push_back(path + " (kept as " + entry.kept + ": " + ErrorText() + ")");
                continue;
            }
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || st.st_dev != entry.device || st.st_ino != entry.inode)
                continue;   // no longer the part: whatever is there now is left alone
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                partsLeft.push_back(path + " (" + ErrorText() + ")");
        }
        if (!placed.empty()) {
            std::error_code ec;
            SyncToDisk(m_folder.empty() ? std::string(".") : m_folder, ec);
        }
        auto listed = [](const std::vector<std::string>& paths) {
            std::string text;
            const std::size_t shown = std::min<std::size_t>(paths.size(), 20);
            for (std::size_t i = 0; i < shown; ++i)
                text += "\n" + paths[i];
            if (shown < paths.size())
                text += "\n... and " + std::to_string(paths.size() - shown) + " more";
            return text;
        };
        std::string text;
        if (notBack.empty() && partsLeft.empty()) {
            text = "No part of this split is left; every file that was at the parts' names is as it was";
            if (restored > 0)
                text += " (" + std::to_string(restored) + (restored == 1 ? " was" : " were") +
                        " put back after a part had replaced " + (restored == 1 ? "it" : "them") + ")";
            return text + ".";
        }
        if (!notBack.empty())
            text = std::to_string(notBack.size()) + (notBack.size() == 1 ? " file that was" : " files that were") +
                   " at the parts' names could not be put back; each is kept under a second name beside it:" +
                   listed(notBack);
        if (!partsLeft.empty())
            text += std::string(text.empty() ? "" : "\n") + std::to_string(partsLeft.size()) +
                    (partsLeft.size() == 1 ? " part of this split is" : " parts of this split are") +
                    " left and could not be removed:" + listed(partsLeft);
        return text;
    }

    void RemoveOpen()
    {
        if (m_open)
            m_open->abort();
        m_open.reset();
    }

    std::string m_folder, m_prefix, m_extension;
    struct stat m_input;
    RunInputs m_inputs;
    ReplaceQuestion* m_question = nullptr;
    std::unique_ptr<AtomicFileWriter> m_open;  // the part being written
    std::vector<std::string> m_whole;           // the temporary files of the whole parts, in order
};

// Puts the whole parts in place and adds them to the reference logs when asked. Each part put
// in place is reported as progress; a cancel stops the placing (and puts back what it replaced).
// `left` says what a run that did not go through left at the parts' names.
bool PlaceParts(PartSet& parts, const SplitToolParams& p, std::string& error, std::string& left, FileTool& tool)
{
    const int count = parts.WholeCount();
    const auto step = [&tool, count](std::size_t k) {
        if (tool.CancelAsked())
            return false;
        tool.ReportProgress(static_cast<int>(k) + 1, count, 100, 100);
        return true;
    };
    if (!parts.PlaceAll(error, left, step))
        return false;
    if (p.addToFiles)
        for (int k = 0; k < count; ++k)
            AddToFilesPanel(ToolFileNamePart(parts.PathOf(k)), parts.PathOf(k), p.addToFilesEquipment);
    return true;
}

// PlaceParts for a run: what a run that did not go through left is said after its cause in
// `error`, or in `summary` when it has none (a cancel).
bool PlaceSplit(PartSet& parts, const SplitToolParams& p, std::string& error, std::string& summary, FileTool& tool)
{
    std::string left;
    if (PlaceParts(parts, p, error, left, tool))
        return true;
    if (!left.empty()) {
        if (!error.empty())
            error += "\n" + left;
        else
            summary = left;
    }
    return false;
}

// Opens the split's input and sets up its parts: the open descriptor, or -1 (nothing left
// open, the cause in `error`) when the input cannot be read, the parts' names are not
// valid, the output folder cannot take them or a part would overwrite the input.
int OpenSplitInput(const SplitToolParams& p, std::optional<PartSet>& parts, std::string& error,
                   ReplaceQuestion* question)
{
    const std::string input = MakeAbsolutePath(p.inputFile, ToolsProgramFolder());
    std::string refusal;
    int in = OpenRead(input, &refusal);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        error = WithOpenFailure("Cannot open the input file : " + input, refusal, errno);
        CloseFd(in);
        return -1;
    }
    parts.emplace(p, input, st, question);
    if (!parts->NamesValid()) {
        error = "The prefix " + p.outputNamePrefix + " does not give parts a file name";
        CloseFd(in);
        return -1;
    }
    if (std::string problem = OutputFolderProblem(p.outputDirectory); !problem.empty()) {
        error = problem;
        CloseFd(in);
        return -1;
    }
    if (parts->InputIsAPart(input)) {
        error = "A part would overwrite the input file " + input;
        CloseFd(in);
        return -1;
    }
    return in;
}

} // namespace

namespace {

// The bytes of each part of a split of a file of `size` bytes; 0 with `byLines` for a split by
// lines; -1 for a kind of split that does not exist. `p.argument` is 1 or more.
int64_t SplitChunk(const SplitToolParams& p, int64_t size, bool& byLines)
{
    const int64_t argument = p.argument;
    byLines = false;
    if (p.splitType == 0 && p.splitSubtype == 0)
        return size / argument + 1;
    if (p.splitType == 0 && p.splitSubtype == 1) {
        byLines = true;
        return 0;
    }
    if (p.splitType == 1 && p.splitSubtype >= 0 && p.splitSubtype <= 2)
        return argument << (10 * (p.splitSubtype + 1));
    if (p.splitType == 1 && p.splitSubtype == 3)
        return argument >= 100 ? size + 1 : argument * size / 100 + 1;
    return -1;
}

// The paths of the parts a split by size of a file of `size` bytes makes, as far as they can be
// told before it runs; none for a split by lines.
std::vector<std::string> ForeseenParts(const SplitToolParams& p, int64_t size)
{
    bool byLines = false;
    int64_t chunk = p.argument >= 1 ? SplitChunk(p, size, byLines) : -1;
    std::vector<std::string> parts;
    if (chunk <= 0 || byLines)
        return parts;
    if (chunk >= size)
        chunk = size + 1;
    const int64_t count = size / chunk + 1;
    for (int64_t k = 0; k < count && k < 1000000; ++k)
        parts.push_back(JoinPath(p.outputDirectory, PartName(p.outputNamePrefix, static_cast<int>(k),
                                                              ExtensionOf(p.inputFile))));
    return parts;
}

bool IsRegularName(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

FileTool::ForeseenFiles FileTool::Foresee() const
{
    ForeseenFiles files;
    const std::string base = ToolsProgramFolder();
    std::vector<std::string> outputs, sources;
    bool deletes = false;
    switch (m_type) {
    case TOOL_MERGE: {
        outputs.push_back(m_merge.outputFile);
        std::vector<std::string> listed = m_merge.inputFiles;
        if (m_merge.allFiles && !ListMergeFolder(m_merge, listed))
            listed.clear();
        for (const std::string& input : listed)
            sources.push_back(MakeAbsolutePath(input, base));
        deletes = m_merge.deleteSource;
        break;
    }
    case TOOL_SPLIT: {
        const std::string input = MakeAbsolutePath(m_split.inputFile, base);
        struct stat st {};
        if (::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            outputs = ForeseenParts(m_split, st.st_size);
        sources.push_back(input);
        deletes = m_split.deleteSource;
        break;
    }
    case TOOL_UNZIP: {
        std::vector<std::string> archives;
        if (m_unzip.allFiles) {
            auto isZip = [](const std::string& name) {
                return name.size() >= 4 && EqualNoCase(std::string_view(name).substr(name.size() - 4), ".zip");
            };
            std::vector<std::string> names;
            if (ListFileNames(m_unzip.sourceDirectory, isZip, names))
                for (const std::string& name : names)
                    archives.push_back(m_unzip.sourceDirectory + name);
        } else {
            archives = m_unzip.inputFiles;
        }
        std::set<std::string> names;
        for (const std::string& archive : archives) {
            sources.push_back(MakeAbsolutePath(archive, base));
            ZipExtractor::Foresee(sources.back(), m_unzip.outputDirectory, names, outputs);
        }
        deletes = m_unzip.deleteSource;
        break;
    }
    default: break;
    }
    // What the run reads is no output of it: the writer refuses it, it is not asked about.
    {
        RunInputs inputs;   // held only while the outputs are looked at
        for (const std::string& source : sources)
            inputs.add(source);
        for (const std::string& output : outputs)
            if (IsRegularName(output) && NamedOutputRefusal(output, &inputs).empty())
                files.replaced.push_back(output);
    }
    if (deletes)
        for (const std::string& source : sources) {
            if (std::string why = RemovalRefusal(source); !why.empty())
                files.kept.emplace_back(source, std::move(why));
            else if (IsRegularName(source))
                files.deleted.push_back(source);
        }
    return files;
}

bool FileTool::Split(int* itemCount, int* item)
{
    const SplitToolParams& p = m_split;
    if (p.argument < 1) {
        // It would divide by zero or make empty parts without end.
        m_lastError = "The number or size of the parts must be 1 or more";
        return false;
    }
    const std::string input = MakeAbsolutePath(p.inputFile, ToolsProgramFolder());
    std::string refusal;
    int fd = OpenRead(input, &refusal);
    if (fd < 0) {
        m_lastError = WithOpenFailure("Cannot open the input file : " + input, refusal, errno);
        return false;
    }
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    const int error = errno;
    CloseFd(fd);
    if (!statOk) {
        m_lastError = "Cannot open the input file : " + input + " (" + std::strerror(error) + ")";
        return false;
    }
    const int64_t size = st.st_size;
    bool byLines = false;
    const int64_t chunk = SplitChunk(p, size, byLines);
    if (chunk < 0) {
        m_lastError = "Unknown kind of split";
        return false;
    }
    const bool ok = byLines ? SplitByLines(itemCount, item) : SplitBySize(chunk, size, itemCount, item);
    if (ok && p.deleteSource)
        AddNote(m_notes, DeleteSources({input}, m_question.get(), "after the split"));
    // A run that ended without a cause was stopped: said so, with what it left.
    if (!ok && m_lastError.empty())
        m_summary = "The split was cancelled." +
                    (m_summary.empty() ? std::string(" No part of it is left; every file that was at the parts' "
                                                     "names is as it was.")
                                       : "\n" + m_summary);
    return ok;
}

bool FileTool::SplitBySize(int64_t chunk, int64_t size, int* itemCount, int* item)
{
    const SplitToolParams& p = m_split;
    std::optional<PartSet> parts;
    int in = OpenSplitInput(p, parts, m_lastError, m_question.get());
    if (in < 0)
        return false;
    if (chunk >= size)
        chunk = size + 1;
    const int foreseen = ClampInt(size / chunk + 1);
    // A link at the name of any part is refused before a part is written.
    for (int k = 0; k < foreseen; ++k)
        if (const std::string refusal = OutputNameRefusal(parts->PathOf(k)); !refusal.empty()) {
            m_lastError = "Cannot create the part " + parts->PathOf(k) + " (" + refusal + ")";
            CloseFd(in);
            return false;
        }
    ReportProgress(1, foreseen, 0, 0);

    BlockCopier copier;
    bool ok = true;
    for (int k = 0; ok; ++k) {
        int out = parts->Create(k, m_lastError);
        if (out < 0) {
            ok = false;
            break;
        }
        const std::string path = parts->PathOf(k);
        ReportFile(path);
        int64_t partBytes = 0;
        bool ended = false;
        while (partBytes < chunk) {
            if (!KeepGoing()) {
                ok = false;
                break;
            }
            const int64_t n =
                copier.Copy(in, out, static_cast<std::size_t>(std::min<int64_t>(chunk - partBytes, kCopyBlock)));
            if (n < 0) {
                m_lastError = "Cannot copy the input into the part " + path + " (" + ErrorText() + ")";
                ok = false;
                break;
            }
            if (n == 0) {
                ended = true;
                break;
            }
            partBytes += n;
            *itemCount = foreseen;
            *item = k + 1;
            const int64_t partPercent = partBytes * 100 / chunk;
            ReportProgress(k + 1, foreseen, static_cast<float>(partPercent),
                           static_cast<float>((int64_t(k) * 100 + partPercent) / foreseen));
        }
        if (ok && !parts->Complete(m_lastError))
            ok = false;
        if (ended)
            break;
    }
    CloseFd(in);
    const int made = parts->WholeCount();
    if (!ok || !PlaceSplit(*parts, p, m_lastError, m_summary, *this))
        return false;
    // A number of files asked for is met only where the file's size allows it: parts of
    // size / number + 1 bytes may be fewer.
    if (p.splitType == 0 && p.splitSubtype == 0 && made != p.argument)
        m_notes = std::to_string(p.argument) + " files were asked for and " + std::to_string(made) +
                  (made == 1 ? " was" : " were") + " made: each part but the last holds " + std::to_string(chunk) +
                  " bytes (the file's " + std::to_string(size) + " bytes divided by " + std::to_string(p.argument) +
                  ", plus one), and " + std::to_string(made) + (made == 1 ? " part holds" : " parts hold") +
                  " the whole file.";
    return true;
}

bool FileTool::SplitByLines(int* itemCount, int* item)
{
    const SplitToolParams& p = m_split;
    *itemCount = -1;
    std::optional<PartSet> parts;
    int in = OpenSplitInput(p, parts, m_lastError, m_question.get());
    if (in < 0)
        return false;
    ReportProgress(1, 1, 0, 0);

    const int64_t perPart = p.argument;
    BlockCopier copier;
    char* const buffer = copier.Buffer();
    int index = 0;        // the part being written, or the next one
    int out = -1;         // open part, -1 between parts
    int64_t lines = 0;    // complete lines in the open part
    bool ok = true;
    auto completePart = [&]() {
        out = -1;
        if (!parts->Complete(m_lastError))
            return false;
        ReportFile(parts->PathOf(index));
        ++index;
        lines = 0;
        return true;
    };
    while (ok) {
        if (!KeepGoing()) {
            ok = false;
            break;
        }
        ssize_t n;
        do {
            n = ::read(in, buffer, kLineBlock);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_lastError = "Cannot read the input file : " + p.inputFile + " (" + ErrorText() + ")";
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const char* pos = buffer;
        const char* const end = buffer + n;
        while (ok && pos < end) {
            if (out < 0 && (out = parts->Create(index, m_lastError)) < 0) {
                ok = false;
                break;
            }
            // Up to the line end that completes the part, or to the end of the block.
            const char* cut = pos;
            bool complete = false;
            // A block that cannot complete the part goes whole, counted in one pass.
            const int64_t newlines = CountLineFeeds(pos, static_cast<std::size_t>(end - pos));
            if (lines + newlines < perPart) {
                lines += newlines;
                cut = end;
            }
            while (cut < end) {
                const void* nl = std::memchr(cut, '\n', static_cast<std::size_t>(end - cut));
                if (!nl) {
                    cut = end;
                    break;
                }
                cut = static_cast<const char*>(nl) + 1;
                if (++lines >= perPart) {
                    complete = true;
                    break;
                }
            }
            if (!WriteAll(out, pos, static_cast<std::size_t>(cut - pos))) {
                m_lastError = "Cannot write the part " + parts->PathOf(index) + " (" + ErrorText() + ")";
                ok = false;
                break;
            }
            pos = cut;
            if (complete && !completePart())
                ok = false;
        }
        *item = index + (out >= 0 ? 1 : 0);
        if (ok)
            ReportProgress(*item, *item, static_cast<float>(lines * 100) / static_cast<float>(perPart), 0);
    }
    if (ok && out < 0 && index == 0)
        ok = (out = parts->Create(0, m_lastError)) >= 0;  // an empty input gives one empty part
    if (ok && out >= 0)
        ok = completePart();
    CloseFd(in);
    return ok && PlaceSplit(*parts, p, m_lastError, m_summary, *this);
}

// ---------------------------------------------------------------- unzip

namespace {

// The longest entry name a box shows: a longer one is cut, with the digest of the whole name so
// that names cut alike still read apart.
constexpr std::size_t kShownEntryBytes = 120;

// A name as the end box shows it: its control bytes written "#ooo", those below 0x20 and 0x7F
// as well as the C1 controls UTF-8 writes as two bytes (0xC2 0x80 to 0xC2 0x9F, among them the
// 8-bit escape of terminals, 0xC2 0x9B), so that no byte of the name acts on what shows it; cut
// when long.
std::string ShownName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    const auto c1 = [&](std::size_t i) {
        return i + 1 < name.size() && static_cast<unsigned char>(name[i]) == 0xC2 &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::size_t n = c1(i) ? 2 : 1;
        if (n == 2 || control_bytes::IsControl(static_cast<unsigned char>(name[i])))
            control_bytes::AppendEscapedIf(shown, name.substr(i, n), [](unsigned char) { return true; });
        else
            shown += name[i];
        i += n - 1;
    }
    CutTextMarked(shown, kShownEntryBytes);
    return shown;
}

// An entry name as the end box shows it (ShownName).
std::string ShownEntryName(const std::string& entry)
{
    return ShownName(entry);
}

// A file name as the end box shows it (ShownName of the name of the path).
std::string ShownFileName(const std::string& path)
{
    return ShownName(ToolFileNamePart(path));
}

// At most this many entries are listed under each heading; the rest are counted.
constexpr std::size_t kListedEntries = 20;

// What the end of an unzip says about the entries kept under another name than their own,
// grouped by why; the names are shown with their control bytes written "#ooo".
std::string UnzipRenamingNote(const std::vector<ZipExtractor::Renaming>& renamed)
{
    using Reason = ZipExtractor::Renaming::Reason;
    struct Group {
        Reason reason;
        const char* one;   // the heading for one entry
        const char* many;  // for several, after their count
    };
    static const Group groups[] = {
        {Reason::SameName, "An entry had the file name of an earlier entry and was kept under another name:",
         " entries had the file name of an earlier entry and were kept under other names:"},
        {Reason::UnsafeName,
         "An entry had a name no file can take (\".\", \"..\", a '/' at its end, '\\' or control bytes) and was "
         "kept under another name:",
         " entries had names no file can take (\".\", \"..\", a '/' at their end, '\\' or control bytes) and were "
         "kept under other names:"},
        {Reason::LeavesFolder,
         "An entry had a name that leads out of the folder (\"..\" or an absolute name) and was kept in it under "
         "its last part:",
         " entries had names that lead out of the folder (\"..\" or absolute names) and were kept in it under "
         "their last parts:"},
    };
    std::string note;
    for (const Group& group : groups) {
        std::vector<const ZipExtractor::Renaming*> members;
        for (const auto& r : renamed)
            if (r.reason == group.reason)
                members.push_back(&r);
        if (members.empty())
            continue;
        if (!note.empty())
            note += "\n";
        note += members.size() == 1 ? std::string(group.one) : std::to_string(members.size()) + group.many;
        const size_t shown = std::min(members.size(), kListedEntries);
        for (size_t i = 0; i < shown; ++i)
            note += "\n" + ShownEntryName(members[i]->entry) + " as " + ShownFileName(members[i]->path);
        if (shown < members.size())
            note += "\n... and " + std::to_string(members.size() - shown) + " more";
    }
    return note;
}

// "1 entry was written" / "12 entries were written", and how many were not.
std::string UnzipCountText(std::size_t written, std::size_t failed)
{
    std::string text = std::to_string(written) + (written == 1 ? " entry was written" : " entries were written");
    if (failed == 0)
        return text + ".";
    return text + ", " + std::to_string(failed) + (failed == 1 ? " was not:" : " were not:");
}

// The entries that were not written, one a line, each with why.
std::string UnzipFailureList(const std::vector<ZipExtractor::Failure>& failed)
{
    std::string list;
    const size_t shown = std::min(failed.size(), kListedEntries);
    for (size_t i = 0; i < shown; ++i)
        list += (i ? "\n\"" : "\"") + ShownEntryName(failed[i].entry) + "\" " + failed[i].reason;
    if (shown < failed.size())
        list += "\n... and " + std::to_string(failed.size() - shown) + " more";
    return list;
}

// What the end of an unzip says about the files that were in the output folder before it and
// that entries replaced.
std::string UnzipReplacedNote(const std::vector<std::string>& replaced)
{
    if (replaced.empty())
        return {};
    std::string note = replaced.size() == 1
                           ? std::string("A file already in the output folder was replaced:")
                           : std::to_string(replaced.size()) + " files already in the output folder were replaced:";
    const size_t shown = std::min(replaced.size(), kListedEntries);
    for (size_t i = 0; i < shown; ++i)
        note += "\n" + ShownFileName(replaced[i]);
    if (shown < replaced.size())
        note += "\n... and " + std::to_string(replaced.size() - shown) + " more";
    return note;
}

} // namespace

bool FileTool::Unzip(int* itemCount, int* item)
{
    UnzipToolParams& p = m_unzip;
    if (p.allFiles) {
        p.inputFiles.clear();
        auto isZip = [](const std::string& name) {
            return name.size() >= 4 && EqualNoCase(std::string_view(name).substr(name.size() - 4), ".zip");
        };
        std::vector<std::string> names;
        if (!ListFileNames(p.sourceDirectory, isZip, names)) {
            m_lastError = "Cannot read the folder : " + p.sourceDirectory + " (" + FolderReadProblem(p.sourceDirectory) + ")";
            return false;
        }
        for (const std::string& name : names)
            p.inputFiles.push_back(p.sourceDirectory + name);
    }
    if (p.inputFiles.empty()) {
        m_lastError = p.allFiles ? "There is no archive (a .zip file) to unzip in " + p.sourceDirectory
                                 : std::string("There is no archive to unzip");
        return false;
    }

    const std::string base = ToolsProgramFolder();
    ZipExtractor extractor([this] { return KeepGoing(); });
    // Every archive of the run, known before the first is read: no entry replaces one of them.
    RunInputs archives;
    for (const std::string& archive : p.inputFiles)
        archives.add(MakeAbsolutePath(archive, base));
    extractor.SetRunInputs(&archives);
    extractor.SetReplaceQuestion(m_question.get());
    std::vector<std::string> produced;
    const int count = static_cast<int>(p.inputFiles.size());
    *itemCount = count;
    int current = 0;
    // Progress moves with the bytes written: the current archive's share of what its entries
    // declare, and the archives done before it.
    extractor.SetProgress([&](std::uint64_t done, std::uint64_t total) {
        const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
        ReportProgress(current + 1, count, static_cast<float>(share * 100.0),
                       static_cast<float>((current + share) * 100.0 / count));
    });
    std::vector<std::string> archiveErrors;  // archives that could not be read
    std::vector<std::string> extracted;      // archives every entry holding data was written from
    std::vector<std::string> replacing;      // those of them whose entries replaced files
    bool stopped = false;
    for (int i = 0; i < count && !stopped; ++i) {
        current = i;
        *item = i + 1;
        const std::string& archive = p.inputFiles[i];
        ReportFile(archive);
        ReportProgress(i + 1, count, 0, static_cast<float>(i * 100.0 / count));
        const std::string path = MakeAbsolutePath(archive, base);
        const std::size_t failedBefore = extractor.Failed().size();
        const std::size_t keptBefore = extractor.KeptCount();
        if (!extractor.Extract(path, p.outputDirectory, produced)) {
            if (extractor.Error().empty())
                stopped = true;   // cancelled: no more archives
            else
                archiveErrors.push_back(extractor.Error());
            continue;
        }
        if (extractor.Failed().size() == failedBefore)
            (extractor.KeptCount() == keptBefore ? extracted : replacing).push_back(path);
    }
    const bool ok = !stopped && archiveErrors.empty() && extractor.Failed().empty();
    // A run that did not go through puts back every file its entries replaced; one that did drops
    // the second names those files were kept under.
    const std::string putBack = ok ? std::string() : extractor.PutBackReplaced();
    if (ok)
        extractor.DropKept();
    m_notes = UnzipRenamingNote(extractor.Renamed());
    if (ok)
        AddNote(m_notes, UnzipReplacedNote(extractor.Replaced()));
    std::string error;
    if (stopped) {
        // What a cancel leaves: the entries written before it at names that were free are there,
        // every file an entry replaced is back (said after), the rest was not written.
        const std::size_t written = extractor.WrittenCount();
        m_summary = "The unzip was cancelled: " + std::to_string(written) +
                    (written == 1 ? " entry was written" : " entries were written") +
                    " before the cancel; no archive was deleted after it.";
        if (!putBack.empty())
            m_summary += "\n" + putBack;
    } else {
        m_summary = UnzipCountText(extractor.WrittenCount(), extractor.Failed().size());
    }
    error = UnzipFailureList(extractor.Failed());
    for (const std::string& archiveError : archiveErrors)
        error += (error.empty() ? "" : "\n") + archiveError;
    // An archive read whole is deleted as asked; after a run that did not go through, only one
    // whose entries replaced no file: the files they replaced were put back, and the archive is
    // then all that holds those entries.
    if (ok)
        extracted.insert(extracted.end(), replacing.begin(), replacing.end());
    if (!stopped && !ok) {
        if (!putBack.empty())
            error += (error.empty() ? "" : "\n") + putBack;
        if (p.deleteSource && extracted.empty())
            error += std::string(error.empty() ? "" : "\n") + "No archive was deleted.";
        else if (p.deleteSource && !replacing.empty()) {
            error += std::string(error.empty() ? "" : "\n") +
                     "Not deleted, as the files their entries had replaced were put back:";
            for (const std::string& archive : replacing)
                error += "\n" + archive;
        }
    }
    m_lastError = error;
    // The archives are no longer read: only now may they be deleted.
    archives = RunInputs();
    if (!stopped && p.deleteSource && !extracted.empty())
        AddNote(m_notes, DeleteSources(extracted, m_question.get(), "after the unzip"));
    if (p.allFiles)
        p.inputFiles.clear();
    // The files written are there, also when other entries were not: they are added as asked.
    if (p.addToFiles)
        for (const std::string& path : produced)
            AddToFilesPanel(ToolFileNamePart(path), path, p.addToFilesEquipment);
    return ok;
}
