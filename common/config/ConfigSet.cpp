// Configuration files of the console: saving trees to their files, loading a
// file with its recovery dialogue, and the lock "godlock".

#include "common/config/ConfigSet.h"
#include "common/config/ConfChange.h"
#include "common/config/ConfInternal.h"

#include "common/platform/InputFiles.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/DamagedCopies.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/config/TreeFileShape.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::atomic<ConfigSet*> g_configSet{nullptr};

// What the running console last read from or wrote to each of its configuration files (the main
// file, the tree files), by a signature of the bytes: a file that holds other bytes now was
// changed by somebody else, and is kept before anything writes over it.
std::mutex g_knownMutex;
std::map<fs::path, std::pair<size_t, size_t>> g_known;

std::pair<size_t, size_t> SignatureOf(std::string_view bytes)
{
    return {std::hash<std::string_view>{}(bytes), bytes.size()};
}

void NoteKnown(const fs::path& file, std::string_view bytes)
{
    std::lock_guard lock(g_knownMutex);
    g_known[file] = SignatureOf(bytes);
}

// Whether `current`, the bytes of `file` now, are other than what the console last read or wrote
// there; false when it has not read or written the file in this run.
bool ChangedSinceKnown(const fs::path& file, std::string_view current)
{
    std::lock_guard lock(g_knownMutex);
    const auto it = g_known.find(file);
    return it != g_known.end() && it->second != SignatureOf(current);
}

void ForgetKnown()
{
    std::lock_guard lock(g_knownMutex);
    g_known.clear();
}

bool readable_file(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

// Replaces `target` with the bytes of `source`; false (ec set) when either fails.
bool copy_file_atomically(const fs::path& source, const fs::path& target, std::error_code& ec)
{
    auto bytes = ReadFileBytes(source, ec);
    if (!bytes)
        return false;
    return AtomicReplaceFile(target, *bytes, ec);
}

// Loads a file into the cleared tree; anything short of a clean read leaves it empty and
// puts in `reason` what the reader said (its first messages, one a line), for the user.
// Only regular files are read: a folder or a pipe at the path is a failed load, never an
// exception out of the reader or a read that waits for ever.
bool load_clean(const fs::path& file, GodNode& tree, std::string* reason = nullptr)
{
    tree.clear();
    if (reason)
        reason->clear();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        if (reason && fs::exists(file, ec))
            *reason = file.string() + ": not a regular file\n";
        return false;
    }
    GodLoadResult result;
    try {
        result = god_load_report(file.string(), tree);
        if (result.clean())
            return true;
    } catch (const std::exception& e) {
        // an error while reading the file: a failed load like any other
        result.messages.push_back(file.string() + ": " + e.what());
    }
    tree.clear();
    if (reason) {
        // Said at the first line that differs from a whole file's shape when the reader stopped
        // further down.
        std::error_code readError;
        const auto bytes = ReadFileBytes(file, readError);
        *reason = bytes ? LoadDamageReason(file.string(), *bytes, result.messages)
                        : LoadFailureReason(file, result.messages);
    }
    return false;
}

}  // namespace

std::shared_ptr<NamedSemaphore> GodLock()
{
    return NamedSemaphore::create(kGodLockName, 1, 1);
}

// ---- paths ------------------------------------------------------------------

ConfigTreeFiles ConfigTreeFiles::under(const fs::path& folder)
{
    ConfigTreeFiles files;
    files.admin = folder / "tsr_admin.gcf";
    files.logs = folder / "tsr_logs.gcf";
    files.process = folder / "tsr_job.gcf";
    files.environment = folder / "tsr_equip.gcf";
    files.graph = folder / "tsr_graph.gcf";
    files.requester = folder / "tsr_requester.gcf";
    files.alert = folder / "tsr_alert.gcf";
    return files;
}

const fs::path* ConfigTreeFiles::forTree(std::string_view tree) const
{
    if (tree == "process") return &process;
    if (tree == "environment") return &environment;
    if (tree == "graph") return &graph;
    if (tree == "requester") return &requester;
    if (tree == "alert") return &alert;
    if (tree == "admin") return &admin;
    if (tree == "Logs") return &logs;
    return nullptr;
}

ConfigSet::ConfigSet(fs::path folder)
    : m_folder(std::move(folder)),
      m_mainFile(m_folder / "TessaronConfiguration.gcf"),
      m_fieldsFile(m_folder / "Fields.gcf"),
      m_treeFiles(ConfigTreeFiles::under(m_folder))
{
}

ConfigSet::~ConfigSet()
{
    // Whoever deletes the installed set must not leave it installed.
    ConfigSet* self = this;
    g_configSet.compare_exchange_strong(self, nullptr);
}

std::vector<ConfigTreeFile> ConfigSet::saveOrder() const
{
    return {
        {"process", m_treeFiles.process},     {"environment", m_treeFiles.environment},
        {"graph", m_treeFiles.graph},         {"requester", m_treeFiles.requester},
        {"alert", m_treeFiles.alert},         {"admin", m_treeFiles.admin},
        {"Logs", m_treeFiles.logs},
    };
}

ConfigSet* installConfigSet(ConfigSet* configSet)
{
    // A new set of files: nothing of it is known yet.
    ForgetKnown();
    return g_configSet.exchange(configSet);
}

ConfigSet* installedConfigSet()
{
    return g_configSet.load();
}

fs::path PreviousCopyPath(const fs::path& file)
{
    fs::path copy = file;
    if (copy.extension() == ".gcf")
        copy.replace_extension(".pgcf");
    else
        copy += ".pgcf";
    return copy;
}

fs::path DamagedCopyPath(const fs::path& file)
{
    return DamagedCopyPath(file, 1);
}

fs::path DamagedCopyPath(const fs::path& file, int number)
{
    return KeptCopyPath(file, "damaged", number);
}

fs::path KeptCopyPath(const fs::path& file, const std::string& kind, int number)
{
    fs::path copy = file;
    copy += "." + kind;
    if (number > 1)
        copy += "." + std::to_string(number);
    return copy;
}

namespace {

// Writes `bytes` to a new file beside `target` (mode `mode`), synced; its path, or empty (ec set).
fs::path WriteNewFileBeside(const fs::path& target, const std::string& bytes, mode_t mode, std::error_code& ec)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = target;
        temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ec.assign(errno, std::generic_category());
            return {};
        }
        size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
        ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        int error = ok ? 0 : errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ec.assign(error ? error : EIO, std::generic_category());
            ::unlink(temp.c_str());
            return {};
        }
        return temp;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return {};
}

}  // namespace

bool KeepDamagedCopy(const fs::path& file, std::error_code& ec)
{
    return KeepDamagedCopy(file, ec, nullptr);
}

bool KeepDamagedCopy(const fs::path& file, std::error_code& ec, fs::path* kept)
{
    return KeepCopyAs(file, "damaged", ec, kept);
}

bool KeepCopyAs(const fs::path& file, const std::string& kind, std::error_code& ec, fs::path* kept)
{
    ec.clear();
    if (kept)
        kept->clear();
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        ec.clear();
        return true;
    }
    if (ec)
        return false;
    const auto bytes = ReadFileBytes(file, ec);
    if (!bytes)
        return false;
    const auto mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    fs::path temp;
    for (int number = 1; number <= 10000; ++number) {
        const fs::path copy = KeptCopyPath(file, kind, number);
        std::error_code probe;
        const fs::file_status there = fs::symlink_status(copy, probe);
        if (there.type() != fs::file_type::not_found) {
            // The same damage kept before: that copy is this one.
            std::error_code readError;
            if (there.type() == fs::file_type::regular)
                if (const auto held = ReadFileBytes(copy, readError); held && *held == *bytes) {
                    if (!temp.empty())
                        ::unlink(temp.c_str());
                    if (kept)
                        *kept = copy;
                    return true;
                }
            continue;
        }
        if (temp.empty() && (temp = WriteNewFileBeside(file, *bytes, mode, ec)).empty())
            return false;
        // Put in place only while the name is still free: a copy made meanwhile is never replaced.
        if (RenameNoReplace(temp, copy, ec)) {
            if (kept)
                *kept = copy;
            return true;
        }
        if (ec != std::errc::file_exists) {
            ::unlink(temp.c_str());
            return false;
        }
        ec.clear();
    }
    if (!temp.empty())
        ::unlink(temp.c_str());
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

std::string LoadFailureReason(const fs::path& file, const std::vector<std::string>& messages)
{
    // A message the reader gave twice (the same error seen again as it recovers) is said once.
    constexpr size_t kShown = 3;
    std::vector<const std::string*> distinct;
    for (const std::string& message : messages)
        if (std::none_of(distinct.begin(), distinct.end(), [&message](const std::string* m) { return *m == message; }))
            distinct.push_back(&message);
    std::string reason;
    for (size_t i = 0; i < distinct.size() && i < kShown; ++i)
        reason += *distinct[i] + "\n";
    if (distinct.size() > kShown)
        reason += "(" + std::to_string(distinct.size() - kShown) + " more errors)\n";
    if (messages.empty())
        reason += file.string() + ": not read whole\n";
    return reason;
}

std::string KeepDamagedFileNotice(const fs::path& file, const std::string& what, const std::string& reason)
{
    std::string text = what + " \"" + file.string() + "\" could not be read:\n" + reason;
    std::error_code ec;
    fs::path kept;
    if (KeepDamagedCopy(file, ec, &kept))
        text += kept.empty() ? std::string() : "The file is kept as \"" + kept.string() + "\".\n";
    else
        text += "The file could not be kept as \"" + DamagedCopyPath(file).string() + "\": " + ec.message() + "\n";
    return text;
}

namespace {

// What is said of a file changed on disk that was kept as `kept` before it is written over.
std::string ChangedFileNotice(const fs::path& file, const fs::path& kept)
{
    return "The configuration file \"" + file.string() +
           "\" was changed on disk since the console read or wrote it: what it held is kept as \"" + kept.string() +
           "\".";
}

}  // namespace

// ---- saving -------------------------------------------------------------------

namespace {

// The file the last write on this thread could not write (a tree file, or the main file after its
// tree file was written): the words of a store's failure name it, whatever file the store meant.
thread_local fs::path t_failedFile;

bool WriteTreeText(const GodNode& node, const fs::path& file);

}  // namespace

bool WriteConfigTreeFile(const GodNode& node, const fs::path& file)
{
    if (WriteTreeText(node, file))
        return true;
    t_failedFile = file;
    return false;
}

namespace {

bool WriteTreeText(const GodNode& node, const fs::path& file)
{
    if (file.empty())
        return false;
    std::ostringstream out;
    if (!node.write(out))
        return false;
    std::error_code ec;
    // A tree that holds what its file holds is not written again: files nobody changed keep
    // their bytes and their time.
    const auto current = ReadFileBytes(file, ec);
    if (current && *current == out.view()) {
        NoteKnown(file, *current);
        return true;
    }
    // A file changed on disk since the console read or wrote it is kept before it is written over.
    std::string notice;
    if (current && ChangedSinceKnown(file, *current)) {
        fs::path kept;
        if (!KeepCopyAs(file, "changed", ec, &kept))
            return false;
        notice = ChangedFileNotice(file, kept) + "\nThe configuration in use is written in its place.";
    }
    ec.clear();
    if (!AtomicReplaceFile(file, out.view(), ec))
        return false;
    NoteKnown(file, out.view());
    if (!notice.empty())
        promptMessage("Tessaron", notice, PromptIcon::Warning);
    if (node.parent() == &g_god)
        confTreeChanged(node.key_in_parent().second);
    return true;
}

}  // namespace

bool ConfigSet::SaveTree(const fs::path& file, GodNode& root, const std::string& name)
{
    GodNode& tree = root.get(name);
    if (&tree == &root)
        return false;  // refused or impossible: the root is never written in the tree's place
    return WriteConfigTreeFile(tree, file);
}

bool ConfigSet::SaveAllConfigTrees(bool held, fs::path* failed)
{
    std::unique_ptr<SyncHold> hold;
    if (!held) {
        hold = std::make_unique<SyncHold>(GodLock());
        if (!hold->owns())
            return false;  // "godlock" cannot be had (the name belongs to another kind of object)
    }
    bool all = true;
    for (const ConfigTreeFile& entry : saveOrder())
        if (!SaveTree(entry.path, g_god, entry.tree)) {
            if (all && failed)
                *failed = entry.path;
            all = false;
        }
    return all;
}

fs::path conf_DefaultTreeFile(const GodNode& tree)
{
    const ConfigSet* set = installedConfigSet();
    if (!set)
        return {};
    if (tree.parent() == &g_god) {
        const fs::path* own = set->treeFiles().forTree(tree.key_in_parent().second);
        return own ? *own : fs::path();
    }
    return set->treeFiles().process;
}

bool conf_SaveTreeFile(const fs::path& file, const std::string& name)
{
    return ConfigSet::SaveTree(file, g_god, name);
}

namespace {

std::mutex g_mainFileWrittenMutex;
std::function<void()> g_mainFileWritten;
// Serialises the read-change-write of the main file by the stores.
std::mutex g_mainFileMutex;

void NotifyMainFileWritten()
{
    std::function<void()> listener;
    {
        std::lock_guard lock(g_mainFileWrittenMutex);
        listener = g_mainFileWritten;
    }
    if (listener)
        listener();
}

enum class MainFilePut { Written, Unchanged, NoMainFile, Failed };

// While set on this thread, the stores leave the main file to the open change (ConfChange).
thread_local bool t_mainFileDeferred = false;

// The kept copies of `file` there are now ("<file>.damaged", ".damaged.2", ...).
std::vector<fs::path> KeptCopies(const fs::path& file)
{
    std::vector<fs::path> kept;
    for (int number = 1; number <= 10000; ++number) {
        std::error_code ec;
        const fs::path copy = DamagedCopyPath(file, number);
        if (fs::symlink_status(copy, ec).type() == fs::file_type::not_found)
            break;
        kept.push_back(copy);
    }
    return kept;
}

// Puts the top-level trees `trees` of g_god in the installed ConfigSet's main file in place of
// the trees of their names, the rest of the file as it was. A file that would not change is
// not written. A main file that does not read (damaged on disk while the console runs, or the
// damaged file of a session started empty) is kept aside first (KeepDamagedCopy) and the whole
// of g_god written in its place, so that the next start loads everything this session shows,
// never a change left only in a tree file; a new kept copy is said. A main file changed on disk
// since the console read or wrote it is kept aside too ("<file>.changed") and said, and the trees
// put in it as it is now. A copy that cannot be kept writes nothing (Failed).
MainFilePut PutTreesInMainFileOnce(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights);

MainFilePut PutTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr)
{
    const MainFilePut put = PutTreesInMainFileOnce(trees, rootRights);
    if (put == MainFilePut::Failed)
        if (const ConfigSet* set = installedConfigSet())
            t_failedFile = set->mainFilePath();
    return put;
}

MainFilePut PutTreesInMainFileOnce(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    const ConfigSet* set = installedConfigSet();
    if (!set)
        return MainFilePut::Failed;
    const fs::path& main = set->mainFilePath();
    MainFilePut result = MainFilePut::Failed;
    std::string notice;
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        if (!fs::exists(main, ec))
            return ec ? MainFilePut::Failed : MainFilePut::NoMainFile;
        const auto current = ReadFileBytes(main, ec);
        if (!current)
            return MainFilePut::Failed;
        GodNode whole;
        std::ostringstream out;
        GodLoadResult read = god_load_text(*current, whole, main.string());
        if (!read.clean()) {
            whole.clear();
            const std::vector<fs::path> before = KeptCopies(main);
            fs::path kept;
            if (!KeepDamagedCopy(main, ec, &kept))
                return MainFilePut::Failed;
            if (!kept.empty() && std::find(before.begin(), before.end(), kept) == before.end())
                notice = "The configuration file \"" + main.string() + "\" could not be read:\n" +
                         LoadDamageReason(main.string(), *current, read.messages) + "It is kept as \"" + kept.string() +
                         "\", and the configuration in use is written in its place.";
            if (!g_god.write(out))
                return MainFilePut::Failed;
        } else {
            for (const GodNode* tree : trees) {
                const std::string name(tree->key_in_parent().second);
                whole.erase(name);
                whole[name].assign(*tree);
            }
            if (rootRights)
                whole.rights() = *rootRights;
            const bool written = whole.write(out);
            whole.clear();
            if (!written)
                return MainFilePut::Failed;
            if (*current != out.view() && ChangedSinceKnown(main, *current)) {
                fs::path kept;
                if (!KeepCopyAs(main, "changed", ec, &kept))
                    return MainFilePut::Failed;
                notice = ChangedFileNotice(main, kept);
            }
        }
        if (*current == out.view()) {
            result = MainFilePut::Unchanged;
        } else if (ec.clear(); AtomicReplaceFile(main, out.view(), ec)) {
            result = MainFilePut::Written;
            NoteKnown(main, out.view());
        }
    }
    if (result == MainFilePut::Written)
        NotifyMainFileWritten();
    if (!notice.empty() && result == MainFilePut::Written)
        promptMessage("Tessaron", notice, PromptIcon::Warning);
    return result;
}

// A top-level tree of g_god that has a file of its own: what its store writes goes to the
// main file too.
bool IsStoredTree(const GodNode& node)
{
    const ConfigSet* set = installedConfigSet();
    return set && node.parent() == &g_god && set->treeFiles().forTree(node.key_in_parent().second) != nullptr;
}

// The store's write of `trees` into the main file: false when it cannot be written. While a
// change is open on this thread (ConfChange) the main file is left to it: it puts every tree
// it changed there in one write.
bool StoreTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr)
{
    if (trees.empty() && !rootRights)
        return true;
    if (t_mainFileDeferred)
        return true;
    return PutTreesInMainFile(trees, rootRights) != MainFilePut::Failed;
}

}  // namespace

bool conf_WriteTreeFile(const GodNode& node, const fs::path& file)
{
    t_failedFile.clear();
    fs::path target = file;
    if (target.empty()) {
        if (!installedConfigSet())
            return false;
        target = conf_DefaultTreeFile(node);
    }
    // The tree's own file first: one that cannot be written leaves the main file as it was, so
    // that a change said not saved is not what the next start loads.
    if (!target.empty() && !WriteConfigTreeFile(node, target))
        return false;
    return !IsStoredTree(node) || StoreTreesInMainFile({&node});
}

bool conf_StoreTree(std::string_view name)
{
    if (!installedConfigSet())
        return true;  // an engine used without files (a tool, a test): nothing to write
    GodNode* tree = g_god.is_smp() ? g_god.find_child(name) : nullptr;
    return tree && conf_WriteTreeFile(*tree);
}

void conf_OnMainFileWritten(std::function<void()> listener)
{
    std::lock_guard lock(g_mainFileWrittenMutex);
    g_mainFileWritten = std::move(listener);
}

ConfigBytesSignature conf_BytesSignature(std::string_view bytes)
{
    return SignatureOf(bytes);
}

void conf_NoteMainFileRead(std::string_view bytes)
{
    if (const ConfigSet* set = installedConfigSet())
        NoteKnown(set->mainFilePath(), bytes);
}

fs::path StartedEmptyNotePath(const fs::path& main)
{
    fs::path note = main;
    note += ".started-empty";
    return note;
}

bool WriteStartedEmptyNote(const fs::path& main, const fs::path& damaged)
{
    std::error_code ec;
    return AtomicReplaceFile(StartedEmptyNotePath(main), damaged.string() + "\n", ec);
}

std::optional<fs::path> ReadStartedEmptyNote(const fs::path& main)
{
    std::error_code ec;
    const fs::path note = StartedEmptyNotePath(main);
    if (fs::symlink_status(note, ec).type() == fs::file_type::not_found)
        return std::nullopt;
    const auto bytes = ReadFileBytes(note, ec);
    std::string text = bytes ? *bytes : std::string();
    if (const size_t end = text.find_first_of("\r\n"); end != std::string::npos)
        text.erase(end);
    return fs::path(text);
}

void RemoveStartedEmptyNote(const fs::path& main)
{
    std::error_code ec;
    fs::remove(StartedEmptyNotePath(main), ec);
}

namespace {

bool FileLoadsWhole(const fs::path& file)
{
    GodNode tree;
    const bool whole = load_clean(file, tree);
    tree.clear();
    return whole;
}

}  // namespace

namespace {

fs::path MainFileOr(const fs::path& file)
{
    if (!file.empty())
        return file;
    const ConfigSet* set = installedConfigSet();
    return set ? set->mainFilePath() : fs::path();
}

}  // namespace

LastWholeCopyAnswer conf_AskLastWholeCopy(const fs::path& file)
{
    const fs::path main = MainFileOr(file);
    if (main.empty())
        return LastWholeCopyAnswer::NotAsked;
    const fs::path previous = PreviousCopyPath(main);
    // Due only while the note is there, the last whole copy loads, and the main file on disk
    // would take its place (it reads whole).
    if (!ReadStartedEmptyNote(main) || !FileLoadsWhole(previous) || !FileLoadsWhole(main))
        return LastWholeCopyAnswer::NotAsked;
    std::string question = "The configuration in use was started empty, after \"" + main.string() +
                           "\" did not load.\nThis save would replace the last whole copy \"" + previous.string() + "\"";
    if (const std::string date = FileDateText(previous); !date.empty())
        question += " (saved on " + date + ")";
    question += " with the file saved before.\nReplace the last whole copy \"" + previous.string() + "\"?";
    return promptQuestion("Warning", question, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) == PROMPT_YES
               ? LastWholeCopyAnswer::Replace
               : LastWholeCopyAnswer::Keep;
}

MainFileReplaced conf_ReplaceMainFile(std::string_view text, const MainFileReplace& how)
{
    MainFileReplaced result;
    const fs::path main = MainFileOr(how.file);
    if (main.empty()) {
        result.failure = "The configuration file could not be written: no configuration folder is in use.";
        return result;
    }
    const fs::path previous = PreviousCopyPath(main);
    const LastWholeCopyAnswer answer = how.lastWholeCopy ? *how.lastWholeCopy : conf_AskLastWholeCopy(main);
    auto unwritten = [&main](const std::string& why) {
        return "The configuration file could not be written: " + main.string() + " (" + why + ")";
    };
    auto say = [&result](const std::string& line) {
        result.said += (result.said.empty() ? "" : "\n") + line;
    };
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        std::optional<std::string> current;
        if (fs::symlink_status(main, ec).type() != fs::file_type::not_found) {
            current = ReadFileBytes(main, ec);
            if (!current) {
                result.failure = unwritten(ec.message());
                return result;
            }
        }
        bool whole = false;
        if (current) {
            GodNode read;
            const GodLoadResult loaded = god_load_text(*current, read, main.string());
            read.clear();
            whole = loaded.clean();
            if (!whole) {
                // What did not read is kept before it is written over.
                const std::vector<fs::path> before = KeptCopies(main);
                fs::path kept;
                if (!KeepDamagedCopy(main, ec, &kept)) {
                    result.failure = "Error: \"" + main.string() + "\" does not load and could not be kept as \"" +
                                     DamagedCopyPath(main).string() + "\" (" + ec.message() + ").";
                    return result;
                }
                if (!kept.empty() && std::find(before.begin(), before.end(), kept) == before.end())
                    say("The configuration file \"" + main.string() + "\" could not be read:\n" +
                        LoadDamageReason(main.string(), *current, loaded.messages) + "It is kept as \"" + kept.string() + "\".");
            } else if (*current != text) {
                // Changed since it was read: kept beside it, and said.
                bool changed = false;
                if (how.readAs)
                    changed = *how.readAs != SignatureOf(*current);
                else
                    changed = ChangedSinceKnown(main, *current);
                if (changed) {
                    fs::path kept;
                    if (!KeepCopyAs(main, "changed", ec, &kept)) {
                        result.failure = unwritten("it was changed on disk since it was read, and could not be kept "
                                                   "as \"" + KeptCopyPath(main, "changed", 1).string() + "\": " +
                                                   ec.message());
                        return result;
                    }
                    say(ChangedFileNotice(main, kept));
                }
            }
        }
        // The file on disk becomes the last whole copy, only when it reads whole (and, while a
        // session started empty keeps it, only on Yes).
        if (whole && answer != LastWholeCopyAnswer::Keep) {
            bool mayReplace = true;
            if (fs::symlink_status(previous, ec).type() != fs::file_type::not_found && !FileLoadsWhole(previous)) {
                // A last copy that does not load is kept aside before it is replaced.
                if (!KeepDamagedCopy(previous, ec)) {
                    mayReplace = false;
                    say("\"" + previous.string() + "\" does not load and could not be kept as \"" +
                        DamagedCopyPath(previous).string() + "\" (" + ec.message() + "); it is left as it is.");
                }
            }
            if (mayReplace) {
                ec.clear();
                if (!AtomicReplaceFile(previous, *current, ec, 0644))
                    say("The last whole copy \"" + previous.string() + "\" could not be written (" + ec.message() +
                        "); it is left as it was.");
                else if (answer == LastWholeCopyAnswer::Replace)
                    RemoveStartedEmptyNote(main);  // the administrator chose: the configuration from before is gone
            }
        }
        ec.clear();
        if (!AtomicReplaceFile(main, text, ec, 0644)) {
            result.failure = unwritten(ec.message());
            return result;
        }
        if (how.running)
            NoteKnown(main, text);
        result.written = true;
    }
    if (how.running)
        NotifyMainFileWritten();
    return result;
}

bool conf_WriteTreeInMainFile(const GodNode& tree)
{
    if (!installedConfigSet() || tree.parent() != &g_god)
        return false;
    const MainFilePut put = PutTreesInMainFile({&tree});
    return put == MainFilePut::Written || put == MainFilePut::Unchanged || put == MainFilePut::NoMainFile;
}

bool conf_WriteAllTrees()
{
    t_failedFile.clear();
    const ConfigSet* set = installedConfigSet();
    if (!set)
        return false;
    const ConfigTreeFiles& files = set->treeFiles();
    const ConfigTreeFile order[] = {
        {"process", files.process}, {"environment", files.environment}, {"graph", files.graph},
        {"requester", files.requester}, {"alert", files.alert}, {"Logs", files.logs},
    };
    std::vector<const GodNode*> trees;
    for (const ConfigTreeFile& entry : order) {
        GodNode& tree = g_god.get(entry.tree);
        if (&tree != &g_god)
            trees.push_back(&tree);
    }
    if (!StoreTreesInMainFile(trees))
        return false;
    bool all = true;
    for (const ConfigTreeFile& entry : order)
        all = ConfigSet::SaveTree(entry.path, g_god, entry.tree) && all;
    return all;
}

bool confdetail::defer_main_file(bool deferred)
{
    const bool previous = t_mainFileDeferred;
    t_mainFileDeferred = deferred;
    return previous;
}

bool conf_StoreTrees(const std::vector<const char*>& names, fs::path* failed)
{
    t_failedFile.clear();
    const ConfigSet* set = installedConfigSet();
    if (!set || !g_god.is_smp())
        return true;  // an engine used without files: nothing to write
    std::vector<const GodNode*> trees;
    for (const ConfigTreeFile& entry : set->saveOrder()) {
        if (!names.empty() && std::none_of(names.begin(), names.end(),
                                           [&](const char* name) { return std::string_view(name) == entry.tree; }))
            continue;
        const GodNode* tree = g_god.find_child(entry.tree);
        if (!tree)
            continue;
        if (!WriteConfigTreeFile(*tree, entry.path)) {
            if (failed)
                *failed = entry.path;
            return false;
        }
        trees.push_back(tree);
    }
    if (!trees.empty() && PutTreesInMainFile(trees) == MainFilePut::Failed) {
        if (failed)
            *failed = set->mainFilePath();
        return false;
    }
    return true;
}

std::string conf_UnwrittenText(const fs::path& file, const std::string& what, std::string_view done)
{
    // The file that could not be written, when the last write on this thread said which.
    fs::path named = t_failedFile.empty() ? file : t_failedFile;
    t_failedFile.clear();
    if (named.empty())
        if (const ConfigSet* set = installedConfigSet())
            named = set->mainFilePath();
    std::string subject = what;
    if (!subject.empty() && subject[0] >= 'a' && subject[0] <= 'z')
        subject[0] = static_cast<char>(subject[0] - 'a' + 'A');
    return "The configuration file could not be written: " + named.string() + "\n" + subject + " is not " +
           std::string(done) + ".";
}

bool conf_StoreEveryTree()
{
    t_failedFile.clear();
    const ConfigSet* set = installedConfigSet();
    if (!set || !g_god.is_smp())
        return false;
    // The trees' own files first: one that cannot be written leaves the main file as it was.
    bool all = true;
    for (const ConfigTreeFile& entry : set->saveOrder())
        if (const GodNode* tree = g_god.find_child(entry.tree))
            all = WriteConfigTreeFile(*tree, entry.path) && all;
    if (!all)
        return false;
    std::vector<const GodNode*> trees;
    for (const auto& [key, tree] : *g_god.smp_map())
        trees.push_back(tree.get());
    return StoreTreesInMainFile(trees, &g_god.rights());
}

// ---- loading ------------------------------------------------------------------

namespace {

// The previous copy has loaded cleanly in place of the damaged main file: the damaged file is
// kept aside and the previous copy takes its place, so that the next save's previous copy is
// a good one. A failure is reported; the loaded tree stands either way.
void restore_main_from_previous(const fs::path& main, const fs::path& previous)
{
    std::error_code ec;
    bool ok = KeepDamagedCopy(main, ec);
    if (ok)
        ok = copy_file_atomically(previous, main, ec);
    if (!ok)
        promptMessage("Backup configuration file copy", "Error: " + ec.message(), PromptIcon::Warning);
}

}  // namespace

namespace {

// The main file is written over by the next save (after Blank or Browse) or by its previous
// copy (Yes), the fields list by a repaired copy: what did not load is kept aside first, so that
// nothing of it is lost, and the person is told where.
bool is_own_file(const ConfigSet* set, const fs::path& file)
{
    return set && (file == set->mainFilePath() || file == set->fieldsFilePath());
}

// The text of a failed load of `file`: the reader's reason when there was a file to read, and
// for a file of the console's own, where its damaged bytes are kept.
std::string load_failure_text(const ConfigSet* set, const fs::path& file, const std::string& reason)
{
    std::string message = "Error loading configuration.\n";
    if (reason.empty())
        return message;  // no file to read: nothing more to say
    message += reason;
    std::error_code ec;
    if (is_own_file(set, file) && fs::is_regular_file(file, ec)) {
        fs::path kept;
        if (KeepDamagedCopy(file, ec, &kept))
            message += "The file is kept as \"" + kept.string() + "\".\n";
        else
            message += "The file could not be kept as \"" + DamagedCopyPath(file).string() + "\": " +
                       ec.message() + "\n";
    }
    return message;
}

}  // namespace

std::string FileDateText(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    std::tm local {};
    if (!::localtime_r(&st.st_mtime, &local))
        return {};
    char text[80];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

namespace {

// The question that offers the previous copy, with the date it was saved on.
std::string backup_question(const fs::path& previous)
{
    std::string question;
    if (const std::string date = FileDateText(previous); !date.empty())
        question = "The backup configuration \"" + previous.string() + "\" was saved on " + date + ".\n";
    return question + "Load backup configuration?";
}

}  // namespace

fs::path conf_LoadConfigFile(const fs::path& file, GodNode& tree)
{
    return conf_LoadConfigFile(file, tree, nullptr);
}

fs::path conf_LoadConfigFile(const fs::path& file, GodNode& tree, ConfigLoadOutcome* outcome)
{
    auto out = [outcome](ConfigLoadOutcome how) {
        if (outcome)
            *outcome = how;
    };
    out(ConfigLoadOutcome::None);
    static const char* const kFilter =
        "God Configuration Files (*.gcf)|*.gcf|Previous God Configuration Files (*.pgcf)|*.pgcf|"
        "All Files (*.*)|*.*||";
    fs::path current = file;
    for (;;) {
        std::string reason;
        if (load_clean(current, tree, &reason)) {
            out(current == file ? ConfigLoadOutcome::Read : ConfigLoadOutcome::Other);
            return current;
        }

        confSetWaitCursor(false);
        const ConfigSet* set = installedConfigSet();
        std::string message = load_failure_text(set, current, reason);
        if (set && current == set->mainFilePath()) {
            const fs::path previous = PreviousCopyPath(current);
            if (readable_file(previous)) {
                const int answer = promptQuestion("Tessaron", message + "\n" + backup_question(previous),
                                                  PromptButtons::YesNo, PROMPT_NO, PromptIcon::Question);
                if (answer == PROMPT_YES) {
                    confSetWaitCursor(true);
                    if (load_clean(previous, tree, &reason)) {
                        restore_main_from_previous(current, previous);
                        out(ConfigLoadOutcome::Backup);
                        return previous;
                    }
                    // The previous copy is damaged too: the choice is about it now.
                    confSetWaitCursor(false);
                    current = previous;
                    message = load_failure_text(set, current, reason);
                } else {
                    // The file and the reason stay said: the choice that follows is about them.
                    message += "\nLoad other configuration.";
                }
            }
        }

        PromptRequest choice;
        choice.caption = "Tessaron";
        choice.text = message;
        choice.icon = PromptIcon::Warning;
        choice.buttons = PromptButtons::Custom;
        choice.labels = {"Blank", "Browse", "Cancel"};
        choice.defaultAnswer = 2;
        const int answer = currentPrompt().ask(choice);
        if (answer == 0) {
            out(ConfigLoadOutcome::Blank);
            return current;  // an empty configuration, saved to this path by the next save
        }
        if (answer != 1)
            return {};
        const fs::path folder = set ? set->folder() : current.parent_path();
        std::optional<std::string> chosen = promptChooseInputFile("Open", kFilter, folder.string());
        if (!chosen || chosen->empty())
            return {};
        confSetWaitCursor(true);
        current = *chosen;
    }
}
