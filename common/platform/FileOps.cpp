/*
 * Writes, replaces, renames, reads and deletes files so that a target holds either its old content
 * or all of the new. New content goes to a temporary file beside the target, is synced, and then
 * takes the target's name by rename. A registry shared by the whole process, under one mutex,
 * lists protected files and folders; named outputs are checked against it and against the run's
 * own inputs on opening and again just before the rename. Questions to the user remember consent
 * by device and inode, so the second check asks again only about a file not yet agreed to.
 */
#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Must be called before any clean-up, since a close or unlink in between may overwrite errno.
std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

// The process id separates processes and the counter separates calls within one; the low 24 bits
// of the clock tell apart names left by an earlier process with the same id. First call in process
// 812 with ticks ending in 1a2b3c: ".tmp-812-0-1a2b3c".
std::string tempSuffix()
{
    static std::atomic<unsigned long> counter{0};
    unsigned long n = counter.fetch_add(1, std::memory_order_relaxed);
    auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[64];
    std::snprintf(buf, sizeof buf, ".tmp-%d-%lx-%llx", static_cast<int>(getpid()), n, ticks & 0xffffffULL);
    return buf;
}

// A rename changes the folder, not the file, so the folder itself has to be synced for the new
// name to survive a crash. An empty path is the parent of a bare file name and means the current
// folder.
void syncFolder(const fs::path& folder)
{
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);   // best effort: some file systems refuse fsync on folders
        ::close(dfd);
    }
}

} // namespace

namespace {

// One protected file or folder. A file is matched by canonical name, by inode or by both; a folder
// is matched by canonical name alone, so its `known` stays false.
struct ProtectedEntry {
    unsigned long long id = 0;
    bool folder = false;
    bool subfolders = true;   // a folder's files at any depth, or only those directly in it
    ProtectedFiles::Kind kind = ProtectedFiles::Kind::InUse;
    std::string what;
    fs::path path;        // as given, made absolute
    fs::path canonical;   // links and dots resolved (as far as the path exists)
    std::string label;    // what names a file known by its inode only
    bool known = false;   // dev and ino are those of the file when it was protected
    dev_t dev = 0;
    ino_t ino = 0;
};

// The mutex guards both the list and the next id. Ids start at 1, because a Hold with id 0 holds
// nothing.
struct ProtectedRegistry {
    std::mutex mutex;
    std::vector<ProtectedEntry> entries;
    unsigned long long next = 1;
};

// A local static is built on first use, and by one thread, so protecting a file works even during
// static initialisation.
ProtectedRegistry& Registry()
{
    static ProtectedRegistry registry;
    return registry;
}

// Resolves the part of the path that exists and tidies the rest as text, so a file not yet created
// can still be compared: with /a/link leading to /b, "/a/link/new.txt" becomes "/b/new.txt". When
// resolving fails the tidied text is used instead.
fs::path CanonicalOf(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return path.lexically_normal();
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

// True when `path` lies under `folder` (both canonical), or with `deep` false directly in it.
bool IsUnder(const fs::path& path, const fs::path& folder, bool deep)
{
    if (!deep)
        return path.has_filename() && path.parent_path() == folder;
    // Compared component by component, not as strings, so that "/data/logs/x" does not count as
    // lying under "/data/log".
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break;   // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    // Components must be left over: a folder does not lie under itself.
    return p != path.end();
}

// The file under `folder` that is the file `st` (another name of it), or empty.
std::string NameUnder(const fs::path& folder, bool deep, const struct stat& st)
{
    std::error_code ec;
    // The count bounds the walk, which Refusal runs with the registry locked.
    int seen = 0;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && ++seen < 200000; it.increment(ec)) {
        // The setting lasts for the current entry only, so it is repeated on each step.
        if (!deep)
            it.disable_recursion_pending();
        struct stat est {};
        // lstat, so that a symbolic link in the folder does not count as a name of the file;
        // device and inode together identify it.
        if (::lstat(it->path().c_str(), &est) == 0 && S_ISREG(est.st_mode) && est.st_dev == st.st_dev &&
            est.st_ino == st.st_ino)
            return it->path().string();
    }
    return {};
}

// The id is drawn and the entry stored under one lock, so ids stay unique. It is copied out first
// because the entry is moved from.
unsigned long long AddProtected(ProtectedEntry entry)
{
    ProtectedRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    entry.id = registry.next++;
    const unsigned long long id = entry.id;
    registry.entries.push_back(std::move(entry));
    return id;
}

} // namespace

// The protection held so far ends before the other's is taken over. Clearing the other's id leaves
// one owner, so the entry is removed once; without the self-assignment test a Hold would drop its
// own entry.
ProtectedFiles::Hold& ProtectedFiles::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

// Clearing the id at the end makes a second call do nothing.
void ProtectedFiles::Hold::release()
{
    if (m_id == 0)
        return;
    ProtectedRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.entries.begin(); it != registry.entries.end(); ++it)
        if (it->id == m_id) {
            registry.entries.erase(it);
            break;
        }
    m_id = 0;
}

// An existing file goes to the overload that also records its inode. A missing one is registered
// by name alone, and a file created there later is still found, since Refusal looks at the name
// afresh.
ProtectedFiles::Hold ProtectedFiles::Protect(const fs::path& path, std::string what, Kind kind)
{
    if (path.empty())
        return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    struct stat st {};
    if (!ec && ::stat(path.c_str(), &st) == 0)
        return Protect(st, absolute, std::move(what), kind);
    ProtectedEntry entry;
    entry.kind = kind;
    entry.what = std::move(what);
    entry.canonical = CanonicalOf(path);
    entry.path = ec ? path : absolute;
    return Hold(AddProtected(std::move(entry)));
}

ProtectedFiles::Hold ProtectedFiles::Protect(const struct stat& st, const fs::path& path, std::string what, Kind kind)
{
    ProtectedEntry entry;
    entry.kind = kind;
    entry.what = std::move(what);
    // An absolute path is protected by name and by inode. Other text is kept as a label and not
    // resolved against the current folder, so such an entry matches by inode alone.
    if (path.is_absolute()) {
        entry.canonical = CanonicalOf(path);
        entry.path = path;
    } else {
        entry.label = path.string();   // words that name the file, or a relative path: by inode only
    }
    entry.known = true;
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    return Hold(AddProtected(std::move(entry)));
}

// The folder need not exist yet. Matching uses the canonical path; the absolute one is what
// Paths() reports.
ProtectedFiles::Hold ProtectedFiles::ProtectFolder(const fs::path& folder, std::string what, Kind kind,
                                                   bool subfolders)
{
    if (folder.empty())
        return {};
    ProtectedEntry entry;
    entry.folder = true;
    entry.subfolders = subfolders;
    entry.kind = kind;
    entry.what = std::move(what);
    entry.canonical = CanonicalOf(folder);
    std::error_code ec;
    entry.path = fs::absolute(folder, ec);
    return Hold(AddProtected(std::move(entry)));
}

// Empty means no protected entry matches; otherwise the first matching entry gives a phrase to put
// after the target's name. For a second name of /data/a.db protected as "the store": "the same
// file as /data/a.db, the store, which is never written over".
std::string ProtectedFiles::Refusal(const fs::path& target, Use use)
{
    if (target.empty())
        return {};
    ProtectedRegistry& registry = Registry();
    // Held to the end, because the loop keeps references into the list while it looks at the disk.
    std::lock_guard lock(registry.mutex);
    if (registry.entries.empty())
        return {};
    struct stat tst {};
    // stat follows links, so a target that is a link is identified by the file it leads to.
    const bool exists = ::stat(target.c_str(), &tst) == 0;
    const fs::path canonical = CanonicalOf(target);
    for (const ProtectedEntry& e : registry.entries) {
        std::string name;   // the protected name the target is
        if (e.folder) {
            // The name is tested first. The costly walk for another name is made only for an
            // existing regular file with more than one hard link, since a file with a single link
            // has no second name to find.
            if (IsUnder(canonical, e.canonical, e.subfolders))
                name = canonical.string();
            else if (exists && S_ISREG(tst.st_mode) && tst.st_nlink > 1)
                name = NameUnder(e.canonical, e.subfolders, tst);
        } else {
            struct stat now {};
            // Three ways to be the same file: an equal canonical name, which works when nothing
            // exists yet; the inode recorded at protection, which still matches after the
            // protected file was renamed; and the inode now at the protected name, which matches
            // after that file was replaced by a new one.
            if ((!e.canonical.empty() && canonical == e.canonical) ||
                (exists && e.known && tst.st_dev == e.dev && tst.st_ino == e.ino) ||
                (exists && !e.path.empty() && ::stat(e.path.c_str(), &now) == 0 && tst.st_dev == now.st_dev &&
                 tst.st_ino == now.st_ino))
                name = e.path.empty() ? e.label : e.path.string();
        }
        if (name.empty())
            continue;
        const char* tail = use == Use::Remove
                               ? (e.kind == Kind::Installation ? ", which only its own store writes or deletes"
                                                               : ", which is never deleted")
                               : (e.kind == Kind::Installation ? ", which only its own store writes"
                                                               : ", which is never written over");
        // The "same file as" part is left out when the target was given by the protected name
        // itself.
        return (name == target.string() ? std::string() : "the same file as " + name + ", ") + e.what + tail;
    }
    return {};
}

std::vector<std::string> ProtectedFiles::Paths()
{
    ProtectedRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> paths;
    for (const ProtectedEntry& e : registry.entries)
        paths.push_back(e.path.empty() ? e.label : e.path.string());
    return paths;
}

// A path that is empty or cannot be examined is left out without an error.
void RunInputs::add(const fs::path& path)
{
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
        add(st, path.string());
}

void RunInputs::add(const struct stat& st, std::string path)
{
    // Two names of one file make one input, under the name added first.
    for (const Input& input : m_inputs)
        if (input.dev == st.st_dev && input.ino == st.st_ino)
            return;
    // The hold gets a copy of the path, so it has to come before the line that moves the path
    // away.
    m_holds.push_back(ProtectedFiles::Protect(st, path, "a file a running command reads"));
    m_inputs.push_back({st.st_dev, st.st_ino, std::move(path)});
}

// Compares device and inode after following links, so an input is recognised under any of its
// names. A target that does not exist yet gives null.
const std::string* RunInputs::find(const fs::path& path) const
{
    struct stat st {};
    if (m_inputs.empty() || path.empty() || ::stat(path.c_str(), &st) != 0)
        return nullptr;
    for (const Input& input : m_inputs)
        if (input.dev == st.st_dev && input.ino == st.st_ino)
            return &input.path;
    return nullptr;
}

// The run's inputs are asked before the registry: RunInputs registers them there too, and the
// registry would answer with the less exact "a file a running command reads".
std::string NamedOutputRefusal(const fs::path& target, const RunInputs* inputs, bool byRename)
{
    if (std::string refusal = OutputNameRefusal(target, byRename); !refusal.empty())
        return refusal;
    if (inputs)
        if (const std::string* input = inputs->find(target))
            return *input == target.string() ? "an input of this run, which is never written over"
                                             : "the same file as " + *input + ", an input of this run, which is "
                                               "never written over";
    return ProtectedFiles::Refusal(target);
}

// Run by open() and again by commit(). The user is asked last, so no question is put about a
// target that would be refused anyway.
std::string AtomicFileWriter::namedRefusal() const
{
    if (!m_named)
        return {};
    if (std::string refusal = NamedOutputRefusal(m_target, m_inputs, true); !refusal.empty())
        return refusal;
    if (m_question && !m_question->AskReplace({m_target}))
        return kNotToReplace;
    return {};
}

namespace {

// "<path>" lines for a question, at most 20, then how many more.
std::string ListedPaths(const std::vector<std::pair<fs::path, struct stat>>& files)
{
    std::string text;
    // With 23 files, 20 are listed and the text ends in "... and 3 more".
    const std::size_t shown = std::min<std::size_t>(files.size(), 20);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\n" + files[i].first.string();
    if (shown < files.size())
        text += "\n... and " + std::to_string(files.size() - shown) + " more";
    return text;
}

} // namespace

// Picks the existing regular files without consent for this action, each file once even when given
// under two names. Missing paths, links and folders raise no question here. The mutex is taken
// inside Agreed, not here, as it would otherwise be locked twice.
std::vector<std::pair<fs::path, struct stat>> ReplaceQuestion::Unanswered(const std::vector<fs::path>& paths,
                                                                         bool remove) const
{
    std::vector<std::pair<fs::path, struct stat>> files;
    for (const fs::path& path : paths) {
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || Agreed(path, remove))
            continue;
        bool listed = false;
        for (const auto& [other, ost] : files)
            listed = listed || (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino);
        if (!listed)
            files.emplace_back(path, st);
    }
    return files;
}

// Consent belongs to the inode and to one action: a yes to replacing a file does not cover
// deleting it, nor another file put at its name later.
void ReplaceQuestion::Remember(const std::vector<std::pair<fs::path, struct stat>>& files, bool remove)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [path, st] : files)
        m_answers.push_back({st.st_dev, st.st_ino, remove});
}

bool ReplaceQuestion::Agreed(const fs::path& path, bool remove) const
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return false;
    std::lock_guard lock(m_mutex);
    for (const Answer& answer : m_answers)
        if (answer.dev == st.st_dev && answer.ino == st.st_ino && answer.remove == remove)
            return true;
    return false;
}

// True also when there is nothing to ask. The prompt is shown without the mutex held, so a waiting
// user does not block other threads.
bool ReplaceQuestion::AskReplace(const std::vector<fs::path>& paths)
{
    const auto files = Unanswered(paths, false);
    if (files.empty())
        return true;
    std::string text;
    if (files.size() == 1) {
        const std::string name = files[0].first.filename().string();
        text = (name.empty() ? files[0].first.string() : name) + " already exists.\nDo you want to replace it?";
    } else {
        text = "These " + std::to_string(files.size()) + " files already exist:" + ListedPaths(files) +
               "\nDo you want to replace them?";
    }
    // Anything but yes counts as No and is not remembered, so the same files are asked about again
    // next time.
    if (promptQuestion(m_caption, text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return false;
    Remember(files, false);
    return true;
}

// Works as AskReplace does, with consent kept separately. With `when` "after the run", one file
// reads "<path> will be deleted after the run."; an empty `when` leaves no stray blank.
bool ReplaceQuestion::AskRemove(const std::string& caption, const std::vector<fs::path>& paths, const std::string& when)
{
    const auto files = Unanswered(paths, true);
    if (files.empty())
        return true;
    const std::string after = when.empty() ? std::string() : " " + when;
    const std::string text =
        files.size() == 1
            ? files[0].first.string() + " will be deleted" + after + ".\nDo you want to delete it?"
            : "These " + std::to_string(files.size()) + " files will be deleted" + after + ":" + ListedPaths(files) +
                  "\nDo you want to delete them?";
    if (promptQuestion(caption, text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
        return false;
    Remember(files, true);
    return true;
}

// Gives the file a second hard link in its own folder: no bytes are copied, the file stays at its
// name, and its content outlives a rename over that name. A missing file is a success with `kept`
// empty.
bool KeepAside(const fs::path& path, fs::path& kept, std::string& why)
{
    kept.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        why = lastError().message();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = NotRegularFileText(static_cast<unsigned>(st.st_mode));
        return false;
    }
    std::string head = "." + path.filename().string();
    // Cut to leave room for the suffix within the 255 bytes common Linux file systems allow for a
    // name: at most 180 + 27 bytes here.
    if (head.size() > 180)
        head.resize(180);
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            path.parent_path() / (head + ".kept-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // link fails when the candidate exists, so nothing is overwritten; that clash alone is
        // retried, with the next serial number.
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            kept = candidate;
            return true;
        }
        if (errno != EEXIST) {
            why = lastError().message();
            return false;
        }
    }
    why = std::make_error_code(std::errc::file_exists).message();
    return false;
}

// The kept file lies in the same folder, so one rename puts it back and replaces what stands at
// the name in a single step.
bool PutBackKept(const fs::path& kept, const fs::path& path, std::error_code& ec)
{
    if (::rename(kept.c_str(), path.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

namespace {

// Expects the result of lstat: with stat a link would look like the file it leads to and pass the
// first test.
std::string RemovalRefusalOf(const fs::path& path, const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return "a link, which is never followed: neither it nor the file it leads to is deleted";
    if (!S_ISREG(st.st_mode))
        return NotRegularFileText(static_cast<unsigned>(st.st_mode));
    return ProtectedFiles::Refusal(path, ProtectedFiles::Use::Remove);
}

} // namespace

std::string RemovalRefusal(const fs::path& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {};
    return RemovalRefusalOf(path, st);
}

// A file already gone counts as deleted. Fixed refusals come before the question, and the file's
// identity is taken before it, because the name may change hands while the user decides.
bool RemoveNamedFile(const fs::path& path, std::string& why, ReplaceQuestion* question, const std::string& caption,
                     const std::string& when)
{
    why.clear();
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        // errno is read only for a non-empty path, since lstat was not called for an empty one.
        if (!path.empty() && errno == ENOENT)
            return true;
        why = path.empty() ? std::string("no file was named") : lastError().message();
        return false;
    }
    if (why = RemovalRefusalOf(path, st); !why.empty())
        return false;
    if (question && !question->AskRemove(caption, {path}, when)) {
        why = "the answer was No to deleting it";
        return false;
    }
    // The file agreed to is the one deleted: another file put at its name since is kept.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        why = "another file was put at its name meanwhile";
        return false;
    }
    // ENOENT here means the file vanished after the last look, which is the wanted outcome.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        why = lastError().message();
        return false;
    }
    return true;
}

// A refusal says more than the error code that goes with it, so it wins; then the system's
// message, and "not written" when there is neither.
std::string AtomicFileWriter::failureText(const std::error_code& ec) const
{
    return m_target.string() + " (" + (!m_refusal.empty() ? m_refusal : ec ? ec.message() : std::string("not written")) +
           ")";
}

AtomicFileWriter::AtomicFileWriter(fs::path target, mode_t newFileMode)
    : m_target(std::move(target)), m_mode(newFileMode)
{
}

// Removes a temporary file that was not committed. After a commit or releaseFinished() m_temp is
// empty, so nothing is deleted.
AtomicFileWriter::~AtomicFileWriter()
{
    abort();
}

bool AtomicFileWriter::open(std::error_code& ec)
{
    // A writer may be opened again; what an earlier use left unfinished is removed first.
    abort();
    m_failed = false;
    m_refusal.clear();
    if (m_target.empty() || !m_target.has_filename()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (m_refusal = namedRefusal(); !m_refusal.empty()) {
        ec = std::make_error_code(std::errc::operation_not_permitted);
        return false;
    }
    struct stat st {};
    bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // The temporary file lies beside the target, because rename works only within one file system.
    fs::path folder = m_target.parent_path();
    // The temporary name starts with the target's own, cut so that a long name still leaves room.
    std::string head = "." + m_target.filename().string();
    // The suffix takes at most 39 bytes, so the whole name stays within 229.
    if (head.size() > 190)
        head.resize(190);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = folder / (head + tempSuffix());
        // O_EXCL makes sure the file is newly created; a name clash leads to another try with a
        // new suffix. When a target exists, the file starts private, so it is at no time open to
        // more users than the target is.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : m_mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ec = lastError();
            return false;
        }
        // Takes over the target's permission bits. Unlike the mode given to open, fchmod is not
        // reduced by the umask.
        if (exists)
            ::fchmod(fd, st.st_mode & 07777);
        m_fd = fd;
        m_temp = std::move(temp);
        ec.clear();
        return true;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

// After one failure the writer stays failed, so later writes cannot hide a gap and finish()
// refuses the file.
bool AtomicFileWriter::write(std::string_view data, std::error_code& ec)
{
    if (m_fd < 0 || m_failed) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        m_failed = true;
        return false;
    }
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = lastError();
            m_failed = true;
            return false;
        }
        // write may take fewer bytes than given: if 4096 of 10000 are taken, the next round sends
        // the other 5904.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::finish(std::error_code& ec)
{
    if (m_fd < 0 || m_failed) {
        // The error of an earlier failed write is kept when the caller passes the same `ec` on.
        if (!ec)
            ec = std::make_error_code(std::errc::io_error);
        abort();
        return false;
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(m_fd) != 0) {
        ec = lastError();
        abort();
        return false;
    }
    int fd = m_fd;
    // Cleared before close: Linux frees the descriptor even when close reports an error, and
    // abort() must not close a number that another thread may have been given since.
    m_fd = -1;
    if (::close(fd) != 0) {
        ec = lastError();
        abort();
        return false;
    }
    m_finished = true;
    ec.clear();
    return true;
}

// Hands the synced temporary file over to the caller, who must now rename or delete it; the
// exchange empties m_temp, so the destructor leaves it alone.
fs::path AtomicFileWriter::releaseFinished()
{
    if (!m_finished)
        return {};
    m_finished = false;
    return std::exchange(m_temp, fs::path());
}

// The counterpart of releaseFinished(): the writer now owns `temp`, and abort() or the destructor
// deletes it unless it is committed. An empty path leaves the writer unfinished, and commit() then
// fails.
void AtomicFileWriter::adoptFinished(fs::path temp)
{
    abort();
    m_failed = false;
    m_refusal.clear();
    m_temp = std::move(temp);
    m_finished = !m_temp.empty();
}

bool AtomicFileWriter::commit(std::error_code& ec)
{
    // Calling finish() beforehand is optional.
    if (!m_finished && !finish(ec))
        return false;
    // From here the temporary file is used up: it is either renamed or deleted, and a failed
    // commit cannot be repeated without new content.
    m_finished = false;
    if (m_temp.empty()) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    // Checked again at the last moment: what appeared at the name meanwhile is not replaced.
    if (m_refusal = namedRefusal(); !m_refusal.empty()) {
        ec = std::make_error_code(std::errc::operation_not_permitted);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_kept.clear();
    // Done after the last check and just before the rename, while the old file is still at its
    // name. When nothing stands there, m_kept stays empty.
    if (m_keepReplaced) {
        std::string why;
        if (!KeepAside(m_target, m_kept, why)) {
            m_refusal = "the file at its name could not be kept aside before it is replaced (" + why + ")";
            ec = std::make_error_code(std::errc::operation_not_permitted);
            ::unlink(m_temp.c_str());
            m_temp.clear();
            return false;
        }
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        ec = lastError();
        ::unlink(m_temp.c_str());
        m_temp.clear();
        // The kept name is a second link to a file that has not moved. Renaming it back would do
        // nothing, as rename ignores two names of one file, so the extra name is removed.
        if (!m_kept.empty())
            ::unlink(m_kept.c_str());   // the file is still at its name, as it was
        m_kept.clear();
        return false;
    }
    m_temp.clear();
    // The new content is already in place, so a failed folder sync is not reported.
    syncFolder(m_target.parent_path());
    ec.clear();
    return true;
}

// Brings the writer back to its unopened state from any step; a second call does nothing.
void AtomicFileWriter::abort()
{
    m_finished = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

// The commit also finishes the file, so the three steps suffice; on failure the target keeps its
// old content.
bool AtomicReplaceFile(const fs::path& target, std::string_view content, std::error_code& ec, mode_t newFileMode)
{
    AtomicFileWriter writer(target, newFileMode);
    if (!writer.open(ec))
        return false;
    if (!writer.write(content, ec)) {
        writer.abort();
        return false;
    }
    return writer.commit(ec);
}

bool WriteNamedOutput(const fs::path& target, std::string_view content, std::string& failure, const RunInputs* inputs,
                      mode_t newFileMode)
{
    AtomicFileWriter writer(target, newFileMode);
    // Must come before open(), which already makes the checks for a named output.
    writer.namedOutput(inputs);
    std::error_code ec;
    if (writer.open(ec) && writer.write(content, ec) && writer.commit(ec)) {
        failure.clear();
        return true;
    }
    // The text is built from the first step that failed, since the chain above stops there and
    // leaves its error in `ec`.
    failure = writer.failureText(ec);
    writer.abort();
    return false;
}

// fsync flushes the file's data whichever descriptor wrote it, so a read-only open is enough here.
bool SyncToDisk(const fs::path& path, std::error_code& ec)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    const int result = ::fsync(fd);
    // Saved at once, as close may change errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder and answer EINVAL or EROFS; for a folder that counts
    // as success, for a file it is an error.
    if (result != 0 && !(folder && (error == EINVAL || error == EROFS))) {
        ec = std::error_code(error, std::generic_category());
        return false;
    }
    ec.clear();
    return true;
}

// The order matters: content first, then the name, then the folder that holds the name.
bool DurableRename(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    if (!SyncToDisk(from, ec))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    syncFolder(to.parent_path());
    ec.clear();
    return true;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    // The kernel tests for the target and renames in one step, so no file can appear in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        ec.clear();
        return true;
    }
    // These three errors mean the flag is not supported. Others, such as EEXIST for a taken name,
    // are the real answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        ec = lastError();
        return false;
    }
    // The file system does not know RENAME_NOREPLACE. A hard link fails atomically when the
    // target exists; folders and file systems without links fall back to check-then-rename.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        ec = lastError();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        // For a moment the file has both names, then the old one is removed. EEXIST ends the
        // attempt; another error, such as links not being supported, goes on to the check below.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            ec.clear();
            return true;
        }
        if (errno == EEXIST) {
            ec = lastError();
            return false;
        }
    }
    struct stat tst {};
    if (::lstat(to.c_str(), &tst) == 0) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

// Gives the birth time where the file system records one, else the time of the last change. Empty
// when the file cannot be examined.
std::optional<std::time_t> FileBirthTime(const fs::path& path)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &stx) == 0) {
        // statx can succeed without a birth time; the mask tells which fields were filled in.
        if (stx.stx_mask & STATX_BTIME)
            return static_cast<std::time_t>(stx.stx_btime.tv_sec);
        if (stx.stx_mask & STATX_MTIME)
            return static_cast<std::time_t>(stx.stx_mtime.tv_sec);
    } else if (errno != ENOSYS) {
        return std::nullopt;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::time_t>(st.st_mtime);
}

// Reads from the descriptor's current position to its end and leaves it open for the caller. The
// size only sets the memory reserved: the loop runs until read gives 0, so files that grow or
// report size 0, as those in /proc do, are read in full.
std::optional<std::string> ReadDescriptorBytes(int fd, std::error_code& ec)
{
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = lastError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ec.clear();
    return out;
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::error_code& ec)
{
    return ReadInputFileBytes(path, ec, nullptr);
}

std::optional<std::string> ReadInputFileBytes(const fs::path& path, std::error_code& ec, std::string* refusal)
{
    const int fd = OpenRegularFileRead(path, refusal);
    if (fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    std::optional<std::string> out = ReadDescriptorBytes(fd, ec);
    ::close(fd);
    return out;
}

// The error of the creation is passed over, since the two tests after it decide: a folder that was
// already there is as good as a new one, provided it can be written to.
bool CreateFolderPath(const fs::path& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec))
        return false;
    return ::access(path.c_str(), W_OK) == 0;
}

bool EmptyFolder(const fs::path& folder, FolderEmptying mode, std::error_code& ec)
{
    ec.clear();
    // Relative paths and the root are refused before the disk is touched; normalising catches
    // forms such as "/data/..", which is "/".
    if (folder.empty() || !folder.is_absolute() || folder.lexically_normal() == folder.root_path()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    std::error_code sec;
    fs::file_status status = fs::status(folder, sec);
    if (!fs::exists(status)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (!fs::is_directory(status)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // Checked once more with links resolved, because a link with a harmless name may lead to the
    // root.
    fs::path canonical = fs::canonical(folder, sec);
    if (sec || canonical == canonical.root_path()) {
        ec = sec ? sec : std::make_error_code(std::errc::invalid_argument);
        return false;
    }

    // Collect first: removing entries while the listing runs may skip some.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(canonical, sec), end; !sec && it != end; it.increment(sec))
        entries.push_back(*it);
    // An incomplete listing removes nothing.
    if (sec) {
        ec = sec;
        return false;
    }
    for (const auto& entry : entries) {
        std::error_code eec;
        // A link to a folder counts as a file: the link goes, and what it leads to stays.
        bool isFolder = entry.is_directory(eec) && !entry.is_symlink(eec);
        if (isFolder) {
            if (mode == FolderEmptying::FilesOnly)
                continue;
            fs::remove_all(entry.path(), eec);
        } else {
            fs::remove(entry.path(), eec);
        }
        // The first error is reported, but the remaining entries are still removed. Each entry has
        // its own code, as a later success would clear a shared one.
        if (eec && !ec)
            ec = eec;
    }
    return !ec;
}

// Linux keeps this link to the running program's file; an empty path means it could not be read.
fs::path ProgramPath()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path ProgramFolder()
{
    fs::path p = ProgramPath();
    return p.empty() ? p : p.parent_path();
}
