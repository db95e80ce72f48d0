// Configuration files of the console: their paths, the installed set, the lock "godlock" and the
// write of a tree to its own file.

#include "common/config/ConfigSet.h"
#include "common/config/ConfigFilesDetail.h"
#include "common/config/DamagedCopies.h"

#include "common/config/ConfigHooks.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/config/SavedTrees.h"
#include "common/platform/FileOps.h"
#include "common/platform/NamedSync.h"
#include "common/platform/Prompt.h"

#include <atomic>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

using confdetail::ChangedFileNotice;
using confdetail::ChangedSinceKnown;
using confdetail::ForgetKnown;
using confdetail::NoteKnown;

namespace {

std::atomic<ConfigSet*> g_configSet{nullptr};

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
    conf_ForgetSaved();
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

// ---- saving -------------------------------------------------------------------

namespace {

// The file the last write on this thread could not write (a tree file, or the main file after its
// tree file was written): the words of a store's failure name it, whatever file the store meant.
thread_local fs::path t_failedFile;
// What a tree file changed on disk is written over with, in the words said of it.
thread_local std::string t_writtenAs = "The configuration in use";

bool WriteTreeText(const GodNode& node, const fs::path& file);

}  // namespace

fs::path& confdetail::FailedFile()
{
    return t_failedFile;
}

void ConfigFilesBefore::note(const fs::path& file)
{
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found)
        m_files.push_back({file, std::nullopt});
    else if (auto bytes = ReadFileBytes(file, ec))
        m_files.push_back({file, std::move(bytes)});
}

void ConfigFilesBefore::putBack()
{
    for (const auto& [file, bytes] : m_files) {
        std::error_code ec;
        if (!bytes) {
            fs::remove(file, ec);
            continue;
        }
        if (const auto now = ReadFileBytes(file, ec); now && *now == *bytes)
            continue;
        ec.clear();
        if (AtomicReplaceFile(file, *bytes, ec))
            NoteKnown(file, *bytes);
    }
}

ConfigWrittenAs::ConfigWrittenAs(std::string what)
    : m_previous(std::exchange(t_writtenAs, std::move(what)))
{
}

ConfigWrittenAs::~ConfigWrittenAs()
{
    t_writtenAs = std::move(m_previous);
}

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
        notice = ChangedFileNotice(file, kept) + "\n" + t_writtenAs + " is written in its place.";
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
