// Configuration files of the console: saving trees to their files, loading a
// file with its recovery dialogue, and the lock "godlock".

#include "common/config/ConfigSet.h"

#include "common/platform/InputFiles.h"
#include "common/config/ConfigMainFile.h"
#include "common/config/DamagedCopies.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"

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
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::atomic<ConfigSet*> g_configSet{nullptr};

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
    if (reason)
        *reason = LoadFailureReason(file, result.messages);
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
    fs::path copy = file;
    copy += ".damaged";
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
        const fs::path copy = DamagedCopyPath(file, number);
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

// ---- saving -------------------------------------------------------------------

bool WriteConfigTreeFile(const GodNode& node, const fs::path& file)
{
    if (file.empty())
        return false;
    std::ostringstream out;
    if (!node.write(out))
        return false;
    std::error_code ec;
    // A tree that holds what its file holds is not written again: files nobody changed keep
    // their bytes and their time.
    if (const auto current = ReadFileBytes(file, ec); current && *current == out.view())
        return true;
    ec.clear();
    if (!AtomicReplaceFile(file, out.view(), ec))
        return false;
    if (node.parent() == &g_god)
        confTreeChanged(node.key_in_parent().second);
    return true;
}

bool ConfigSet::SaveTree(const fs::path& file, GodNode& root, const std::string& name)
{
    GodNode& tree = root.get(name);
    if (&tree == &root)
        return false;  // refused or impossible: the root is never written in the tree's place
    return WriteConfigTreeFile(tree, file);
}

bool ConfigSet::SaveAllConfigTrees(bool held)
{
    std::unique_ptr<SyncHold> hold;
    if (!held) {
        hold = std::make_unique<SyncHold>(GodLock());
        if (!hold->owns())
            return false;  // "godlock" cannot be had (the name belongs to another kind of object)
    }
    bool all = true;
    for (const ConfigTreeFile& entry : saveOrder())
        all = SaveTree(entry.path, g_god, entry.tree) && all;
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

enum class MainFilePut { Written, Unchanged, NoMainFile, Unreadable, Failed };

// Puts the top-level trees `trees` of g_god in the installed ConfigSet's main file in place of
// the trees of their names, the rest of the file as it was. A file that would not change is
// not written.
MainFilePut PutTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr)
{
    const ConfigSet* set = installedConfigSet();
    if (!set)
        return MainFilePut::Failed;
    const fs::path& main = set->mainFilePath();
    MainFilePut result = MainFilePut::Failed;
    {
        std::lock_guard lock(g_mainFileMutex);
        std::error_code ec;
        if (!fs::exists(main, ec))
            return ec ? MainFilePut::Failed : MainFilePut::NoMainFile;
        GodNode whole;
        if (!god_load_report(main.string(), whole).clean()) {
            whole.clear();
            return MainFilePut::Unreadable;
        }
        for (const GodNode* tree : trees) {
            const std::string name(tree->key_in_parent().second);
            whole.erase(name);
            whole[name].assign(*tree);
        }
        if (rootRights)
            whole.rights() = *rootRights;
        std::ostringstream out;
        if (whole.write(out)) {
            const auto current = ReadFileBytes(main, ec);
            if (current && *current == out.view())
                result = MainFilePut::Unchanged;
            else if (ec.clear(); AtomicReplaceFile(main, out.view(), ec))
                result = MainFilePut::Written;
        }
        whole.clear();
    }
    if (result == MainFilePut::Written)
        NotifyMainFileWritten();
    return result;
}

// A top-level tree of g_god that has a file of its own: what its store writes goes to the
// main file too.
bool IsStoredTree(const GodNode& node)
{
    const ConfigSet* set = installedConfigSet();
    return set && node.parent() == &g_god && set->treeFiles().forTree(node.key_in_parent().second) != nullptr;
}

// The store's write of `trees` into the main file: false only when the file is there, reads,
// and cannot be replaced. A main file that does not read (a session started on an empty
// configuration after a failed load) is kept for the next save, which keeps it aside first:
// the change then stays in the tree's file and the session, and the log off asks to save it.
bool StoreTreesInMainFile(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights = nullptr)
{
    if (trees.empty() && !rootRights)
        return true;
    return PutTreesInMainFile(trees, rootRights) != MainFilePut::Failed;
}

}  // namespace

bool conf_WriteTreeFile(const GodNode& node, const fs::path& file)
{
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

bool conf_WriteTreeInMainFile(const GodNode& tree)
{
    if (!installedConfigSet() || tree.parent() != &g_god)
        return false;
    const MainFilePut put = PutTreesInMainFile({&tree});
    return put == MainFilePut::Written || put == MainFilePut::Unchanged || put == MainFilePut::NoMainFile;
}

bool conf_WriteAllTrees()
{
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

std::string conf_UnwrittenText(const fs::path& file, const std::string& what, std::string_view done)
{
    fs::path named = file;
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
// copy (Yes): what did not load is kept aside first, so that nothing of it is lost.
bool is_own_file(const ConfigSet* set, const fs::path& file)
{
    return set && file == set->mainFilePath();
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
                    message = "Load other configuration.";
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
