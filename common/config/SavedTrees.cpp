// What the running console last saved of its configuration, tree by tree.

#include "common/config/SavedTrees.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

// Remembers the configuration as one text per top-level tree, in two sets: g_saved* is what the
// console held when last saved, g_file* what the main file held when last read or written.
// Comparing the running trees with the first finds unsaved changes; comparing the disk with the
// second finds changes made by somebody else. A whole save calls conf_ChangedElsewhere,
// conf_TextKeepingChangesElsewhere and, once written, conf_NoteWholeSaveWritten, with the findings
// carried from the first to the last in g_pending*. One mutex guards all of this state.
constexpr const char* kRootLevels = "the levels of the whole configuration";

std::mutex g_savedMutex;
// Set only by conf_NoteAllSaved. Saving single trees leaves it as it is, because the rest would
// still have nothing to be compared with.
bool g_noted = false;
std::map<std::string, std::string, std::less<>> g_savedTrees;
std::string g_savedRootRights;
// The same of the main file, as this console last read or wrote it (before the preparation of a
// load, which may add levels the file does not hold).
std::map<std::string, std::string, std::less<>> g_fileTrees;
std::string g_fileRootRights;
// What the last conf_ChangedElsewhere found, by name with the file's text, for
// conf_NoteWholeSaveWritten.
std::map<std::string, std::string, std::less<>> g_pendingKept;
std::optional<std::string> g_pendingRootRights;

// The text includes the rights lists, so a changed level counts as a change. The tree's own name
// isn't in it, as write puts a fixed root key there; the maps carry the name.
std::string TreeText(const GodNode& tree)
{
    std::ostringstream out;
    tree.write(out);
    return std::move(out).str();
}

// Made only for comparing, never read back: a level 3 for "ops" gives "ops=3;".
std::string RightsText(const GodNode::Rights& rights)
{
    std::string text;
    for (const auto& [name, level] : rights)
        text += name + "=" + std::to_string(level) + ";";
    return text;
}

// A root that is not a string map gives no texts, the same as an empty one.
std::map<std::string, std::string, std::less<>> TreeTexts(const GodNode& root)
{
    std::map<std::string, std::string, std::less<>> texts;
    if (const GodNode::SmpMap* children = root.smp_map())
        for (const auto& [key, tree] : *children)
            texts[key] = TreeText(*tree);
    return texts;
}

}  // namespace

void conf_NoteAllSaved(const GodNode& root)
{
    // The trees are turned into text before the lock is taken, so other threads don't wait for
    // that work.
    auto texts = TreeTexts(root);
    std::lock_guard lock(g_savedMutex);
    g_savedTrees = std::move(texts);
    g_savedRootRights = RightsText(root.rights());
    g_noted = true;
}

void conf_ForgetSaved()
{
    std::lock_guard lock(g_savedMutex);
    g_noted = false;
    g_savedTrees.clear();
    g_savedRootRights.clear();
    g_fileTrees.clear();
    g_fileRootRights.clear();
    // Pending findings belong to the old files; left here, the next conf_NoteWholeSaveWritten
    // would enter them for the new ones.
    g_pendingKept.clear();
    g_pendingRootRights.reset();
}

void conf_NoteFileHolds(const GodNode& fileRoot)
{
    auto texts = TreeTexts(fileRoot);
    std::lock_guard lock(g_savedMutex);
    g_fileTrees = std::move(texts);
    g_fileRootRights = RightsText(fileRoot.rights());
}

void conf_NoteAllWritten(const GodNode& root)
{
    // Each of the two calls takes the mutex itself, and it is not recursive, so it must not be
    // held here.
    conf_NoteAllSaved(root);
    conf_NoteFileHolds(root);
}

void conf_NoteWholeSaveWritten(const GodNode& root)
{
    // Has to come first: it sets g_fileTrees to the texts of `root`, and the kept trees then
    // replace their entries with what the disk held. The other way round, those entries would be
    // lost.
    conf_NoteAllWritten(root);
    std::lock_guard lock(g_savedMutex);
    for (auto& [name, text] : g_pendingKept)
        g_fileTrees[name] = std::move(text);
    if (g_pendingRootRights)
        g_fileRootRights = std::move(*g_pendingRootRights);
    g_pendingKept.clear();
    g_pendingRootRights.reset();
}

// Updates only the entries of the given trees and leaves the others alone. Each must be a
// top-level tree, since its key in its parent is used as the name.
void conf_NoteTreesSaved(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const GodNode* tree : trees)
        texts.emplace_back(std::string(tree->key_in_parent().second), TreeText(*tree));
    std::lock_guard lock(g_savedMutex);
    for (auto& [name, text] : texts) {
        // Copied first and moved second; the other order would store an emptied text.
        g_fileTrees[name] = text;
        g_savedTrees[name] = std::move(text);
    }
    if (rootRights)
        g_fileRootRights = g_savedRootRights = RightsText(*rootRights);
}

bool conf_HasUnsavedChanges(const GodNode& root)
{
    const auto texts = TreeTexts(root);
    const std::string rights = RightsText(root.rights());
    std::lock_guard lock(g_savedMutex);
    // The maps are compared whole, so a tree added or removed since the save counts as a change,
    // just like an edited one.
    return !g_noted || texts != g_savedTrees || rights != g_savedRootRights;
}

std::vector<std::string> conf_ChangedElsewhere(const GodNode& root, const GodNode& disk)
{
    const auto ours = TreeTexts(root);
    const auto theirs = TreeTexts(disk);
    std::vector<std::string> elsewhere;
    std::lock_guard lock(g_savedMutex);
    // Findings of an earlier check whose save was never written must not leak into this one.
    g_pendingKept.clear();
    g_pendingRootRights.reset();
    // Without a noted save there is nothing to compare with, so nothing is reported and the save
    // writes `root` as it is.
    if (!g_noted)
        return elsewhere;
    // Changed elsewhere: the file holds it otherwise than this console last read or wrote it there,
    // while this console holds it as it saved it.
    for (const auto& [name, text] : theirs) {
        const auto known = g_fileTrees.find(name);
        const auto saved = g_savedTrees.find(name);
        const auto own = ours.find(name);
        if (known == g_fileTrees.end()) {
            // A tree this console never read or wrote there, made there by somebody else.
            if (own == ours.end() && saved == g_savedTrees.end()) {
                elsewhere.push_back(name);
                g_pendingKept[name] = text;
            }
            // If this console has, or had saved, a tree of that name, it isn't reported, and the
            // console's state decides.
            continue;
        }
        // Say the file last held A: if the disk now holds B while the console still has its saved
        // text, the tree is reported. If the console's own text has changed too, it is not, and
        // the console's version gets written.
        if (text != known->second && own != ours.end() && saved != g_savedTrees.end() &&
            own->second == saved->second) {
            elsewhere.push_back(name);
            g_pendingKept[name] = text;
        }
    }
    const std::string diskRights = RightsText(disk.rights());
    // The same rule for the root's levels, which go into the list under a phrase in place of a
    // tree name.
    if (diskRights != g_fileRootRights && RightsText(root.rights()) == g_savedRootRights) {
        elsewhere.push_back(kRootLevels);
        g_pendingRootRights = diskRights;
    }
    return elsewhere;
}

std::string conf_TextKeepingChangesElsewhere(const GodNode& root, const GodNode& disk,
                                             const std::vector<std::string>& elsewhere)
{
    std::ostringstream out;
    if (elsewhere.empty()) {
        root.write(out);
        return std::move(out).str();
    }
    auto kept = [&elsewhere](std::string_view name) {
        return std::find(elsewhere.begin(), elsewhere.end(), name) != elsewhere.end();
    };
    // The disk's configuration with every other tree, and the levels, as this console holds them.
    GodNode whole;
    whole.assign(disk);
    if (const GodNode::SmpMap* children = whole.smp_map()) {
        // Collected first and erased afterwards, because erasing inside the loop would invalidate
        // the iterator it runs on. These are trees the disk has but this console doesn't, and that
        // were not reported.
        std::vector<std::string> gone;
        for (const auto& [key, tree] : *children)
            if (!kept(key) && !root.find_child(key))
                gone.push_back(key);
        for (const std::string& key : gone)
            whole.erase(key);
    }
    if (const GodNode::SmpMap* children = root.smp_map())
        for (const auto& [key, tree] : *children) {
            if (kept(key))
                continue;
            // The disk's tree is removed before the new node is filled, so nothing of it can mix
            // with this console's.
            whole.erase(key);
            whole[key].assign(*tree);
        }
    if (!kept(kRootLevels))
        whole.rights() = root.rights();
    whole.write(out);
    whole.clear();
    return std::move(out).str();
}

std::string conf_KeptElsewhereText(const std::string& file, const std::vector<std::string>& elsewhere)
{
    if (elsewhere.empty())
        return {};
    std::string names;
    // The phrase for the levels goes in without quotes, as it is no tree name: "a", the levels of
    // the whole configuration.
    for (const std::string& name : elsewhere)
        names += (names.empty() ? "" : ", ") + (name == kRootLevels ? name : "\"" + name + "\"");
    return "The configuration file \"" + file + "\" holds changes made by somebody else to what this console left "
           "as it saved it (" + names + "): they are kept in it as it holds them.";
}
