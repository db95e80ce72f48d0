// What the running console last saved of its configuration, tree by tree.

#include "common/config/SavedTrees.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kRootLevels = "the levels of the whole configuration";

std::mutex g_savedMutex;
bool g_noted = false;
std::map<std::string, std::string, std::less<>> g_savedTrees;
std::string g_savedRootRights;

std::string TreeText(const GodNode& tree)
{
    std::ostringstream out;
    tree.write(out);
    return std::move(out).str();
}

std::string RightsText(const GodNode::Rights& rights)
{
    std::string text;
    for (const auto& [name, level] : rights)
        text += name + "=" + std::to_string(level) + ";";
    return text;
}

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
    auto texts = TreeTexts(root);
    std::lock_guard lock(g_savedMutex);
    g_savedTrees = std::move(texts);
    g_savedRootRights = RightsText(root.rights());
    g_noted = true;
}

void conf_NoteTreesSaved(const std::vector<const GodNode*>& trees, const GodNode::Rights* rootRights)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const GodNode* tree : trees)
        texts.emplace_back(std::string(tree->key_in_parent().second), TreeText(*tree));
    std::lock_guard lock(g_savedMutex);
    for (auto& [name, text] : texts)
        g_savedTrees[name] = std::move(text);
    if (rootRights)
        g_savedRootRights = RightsText(*rootRights);
}

bool conf_HasUnsavedChanges(const GodNode& root)
{
    const auto texts = TreeTexts(root);
    const std::string rights = RightsText(root.rights());
    std::lock_guard lock(g_savedMutex);
    return !g_noted || texts != g_savedTrees || rights != g_savedRootRights;
}

std::vector<std::string> conf_ChangedElsewhere(const GodNode& root, const GodNode& disk)
{
    const auto ours = TreeTexts(root);
    const auto theirs = TreeTexts(disk);
    std::vector<std::string> elsewhere;
    std::lock_guard lock(g_savedMutex);
    if (!g_noted)
        return elsewhere;
    for (const auto& [name, text] : theirs) {
        const auto saved = g_savedTrees.find(name);
        const auto own = ours.find(name);
        if (saved == g_savedTrees.end()) {
            // A tree this console never had, made there by somebody else.
            if (own == ours.end())
                elsewhere.push_back(name);
            continue;
        }
        if (own != ours.end() && own->second == saved->second && text != saved->second)
            elsewhere.push_back(name);
    }
    const std::string diskRights = RightsText(disk.rights());
    if (RightsText(root.rights()) == g_savedRootRights && diskRights != g_savedRootRights)
        elsewhere.push_back(kRootLevels);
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
    for (const std::string& name : elsewhere)
        names += (names.empty() ? "" : ", ") + (name == kRootLevels ? name : "\"" + name + "\"");
    return "The configuration file \"" + file + "\" holds changes made by somebody else to what this console left "
           "as it saved it (" + names + "): they are kept in it as it holds them.";
}
