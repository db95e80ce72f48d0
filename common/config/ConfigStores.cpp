// The stores: a tree of g_god written to its own file and put in the main file, so that what a
// store reports done is what the next start loads.

#include "common/config/ConfigMainFile.h"
#include "common/config/ConfigFilesDetail.h"
#include "common/config/ConfigSet.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/platform/FileOps.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

using confdetail::IsStoredTree;
using confdetail::MainFilePut;
using confdetail::PutTreesInMainFile;
using confdetail::StoreTreesInMainFile;


bool conf_WriteTreeFile(const GodNode& node, const fs::path& file)
{
    confdetail::FailedFile().clear();
    fs::path target = file;
    if (target.empty()) {
        if (!installedConfigSet())
            return false;
        target = conf_DefaultTreeFile(node);
    }
    // The tree's own file first: one that cannot be written leaves the main file as it was, so
    // that a change said not saved is not what the next start loads.
    ConfigFilesBefore before;
    if (!target.empty())
        before.note(target);
    if (!target.empty() && !WriteConfigTreeFile(node, target))
        return false;
    if (!IsStoredTree(node) || StoreTreesInMainFile({&node}))
        return true;
    before.putBack();
    return false;
}

bool conf_StoreTree(std::string_view name)
{
    if (!installedConfigSet())
        return true;  // an engine used without files (a tool, a test): nothing to write
    GodNode* tree = g_god.is_smp() ? g_god.find_child(name) : nullptr;
    return tree && conf_WriteTreeFile(*tree);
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
    confdetail::FailedFile().clear();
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
    // The tree files first: one that cannot be written leaves the main file as it was, so that a
    // change said not saved is not what the next start loads.
    bool all = true;
    for (const ConfigTreeFile& entry : order)
        all = ConfigSet::SaveTree(entry.path, g_god, entry.tree) && all;
    return all && StoreTreesInMainFile(trees);
}

bool conf_StoreTrees(const std::vector<const char*>& names, fs::path* failed)
{
    confdetail::FailedFile().clear();
    const ConfigSet* set = installedConfigSet();
    if (!set || !g_god.is_smp())
        return true;  // an engine used without files: nothing to write
    std::vector<const GodNode*> trees;
    ConfigFilesBefore before;
    for (const ConfigTreeFile& entry : set->saveOrder()) {
        if (!names.empty() && std::none_of(names.begin(), names.end(),
                                           [&](const char* name) { return std::string_view(name) == entry.tree; }))
            continue;
        const GodNode* tree = g_god.find_child(entry.tree);
        if (!tree)
            continue;
        before.note(entry.path);
        if (!WriteConfigTreeFile(*tree, entry.path)) {
            before.putBack();
            if (failed)
                *failed = entry.path;
            return false;
        }
        trees.push_back(tree);
    }
    if (!trees.empty() && PutTreesInMainFile(trees) == MainFilePut::Failed) {
        before.putBack();
        if (failed)
            *failed = set->mainFilePath();
        return false;
    }
    return true;
}

std::string conf_UnwrittenText(const fs::path& file, const std::string& what, std::string_view done)
{
    // The file that could not be written, when the last write on this thread said which.
    fs::path named = confdetail::FailedFile().empty() ? file : confdetail::FailedFile();
    confdetail::FailedFile().clear();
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
    confdetail::FailedFile().clear();
    const ConfigSet* set = installedConfigSet();
    if (!set || !g_god.is_smp())
        return false;
    // The trees' own files first: one that cannot be written leaves the main file as it was.
    bool all = true;
    ConfigFilesBefore before;
    for (const ConfigTreeFile& entry : set->saveOrder())
        if (const GodNode* tree = g_god.find_child(entry.tree)) {
            before.note(entry.path);
            all = WriteConfigTreeFile(*tree, entry.path) && all;
        }
    if (all) {
        std::vector<const GodNode*> trees;
        for (const auto& [key, tree] : *g_god.smp_map())
            trees.push_back(tree.get());
        if (StoreTreesInMainFile(trees, &g_god.rights()))
            return true;
    }
    before.putBack();
    return false;
}
