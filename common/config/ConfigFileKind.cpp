/*
 * Tells whether a loaded tree is a whole configuration and, if not, words the reason. An empty
 * result means it is one; otherwise the text is a clause without a capital or full stop, ready to
 * be set into a longer sentence. The checks run from the kind of the root, through the marks of a
 * users file, to the seven expected trees, which are sorted into present, missing and wrong kind.
 * Only the root and its direct children are read, and nothing is changed.
 */
#include "common/config/ConfigFileKind.h"

#include "common/config/GodNode.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

// The trees that have a file of their own, in the order the configuration saves them.
constexpr std::array<std::string_view, 7> kFileTrees = {"process", "environment", "graph", "requester",
                                                        "alert",   "admin",       "Logs"};

// The file each tree is kept in, for the words of a refusal.
std::string_view FileOfTree(std::string_view tree)
{
    // The last return answers for "Logs" and for any name not tested above it, so a tree added to
    // kFileTrees needs a line of its own here.
    if (tree == "process") return "tsr_job.gcf";
    if (tree == "environment") return "tsr_equip.gcf";
    if (tree == "graph") return "tsr_graph.gcf";
    if (tree == "requester") return "tsr_requester.gcf";
    if (tree == "alert") return "tsr_alert.gcf";
    if (tree == "admin") return "tsr_admin.gcf";
    return "tsr_logs.gcf";
}

// The lists and options each tree holds, by which the file of one tree (written with its content
// at the root) is told from a configuration.
struct TreeChild {
    std::string_view child, tree;
};
constexpr TreeChild kTreeChildren[] = {
    {"Equip_List", "environment"}, {"Gateway_List", "environment"}, {"Collector_List", "environment"},
    {"Admin_List", "environment"}, {"Alias_List", "environment"},   {"Collect_List", "process"},
    {"LogFile_List", "process"},   {"Job_List", "process"},         {"Report_List", "process"},
    {"Rule_List", "process"},      {"Summary_List", "process"},     {"Tools", "process"},
    {"Scheduler", "process"},      {"Filters", "Logs"},             {"Signatures", "Logs"},
    {"Graph_List", "graph"},       {"Chart_List", "graph"},         {"alerts", "alert"},
    {"actions", "alert"},          {"functions", "alert"},          {"monitor_port", "admin"},
    {"files_transfert_port", "admin"}, {"smtp_host", "admin"},      {"smtp_port", "admin"},
    {"smtp_sender", "admin"},      {"alerter_notify", "admin"},
};

// The tree whose own lists or options `root` holds at its top, when it holds no tree: empty
// when none.
std::string_view TreeWhoseContentItIs(const GodNode& root)
{
    // One matching child is enough, and the first row that matches decides when the root holds
    // children of several trees.
    for (const TreeChild& entry : kTreeChildren)
        if (root.find_child(std::string(entry.child)))
            return entry.tree;
    return {};
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Three names give "a", "b" and "c", two give "a" and "b", one stands alone, and no names give an
// empty text.
std::string ListOf(const std::vector<std::string_view>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + Quoted(names[i]);
    return text;
}

} // namespace

std::string NotMainConfigurationReason(const GodNode& root)
{
    if (!root.is_smp())
        return "it does not hold a list of trees, as a configuration does";
    // Tested before the trees, so either key settles the matter even when trees are there as well.
    if (root.find_child("users") || root.find_child("groups"))
        return "it holds user accounts (a users file such as tsr_users.gcf), not a configuration";
    std::vector<std::string_view> present, missing, notLists;
    for (std::string_view tree : kFileTrees) {
        const GodNode* node = root.find_child(std::string(tree));
        if (!node)
            missing.push_back(tree);
        else if (!node->is_smp())
            notLists.push_back(tree);
        else
            present.push_back(tree);
    }
    if (missing.empty() && notLists.empty())
        return {};
    // Exactly one tree key exists. A tree of the wrong kind counts too, because its key still
    // tells which file this is; with graph alone the reason names tsr_graph.gcf.
    if (present.size() + notLists.size() == 1) {
        const std::string_view only = present.empty() ? notLists.front() : present.front();
        return "it holds only the tree " + Quoted(only) + " (the file of one tree, such as " +
               std::string(FileOfTree(only)) + "), not a whole configuration";
    }
    if (present.empty() && notLists.empty()) {
        if (const std::string_view tree = TreeWhoseContentItIs(root); !tree.empty())
            return "it holds the lists of the tree " + Quoted(tree) + " alone (the file of one tree, such as " +
                   std::string(FileOfTree(tree)) + "), not a whole configuration";
        return "it holds none of the trees of a configuration (" + ListOf({kFileTrees.begin(), kFileTrees.end()}) +
               ")";
    }
    // From here at least two tree keys exist and something is missing or of the wrong kind. With
    // alert and Logs missing and admin a string, the result is: it lacks the trees "alert" and
    // "Logs" of a whole configuration, and its tree "admin" is not a list.
    std::string reason;
    if (!missing.empty())
        reason = "it lacks the tree" + std::string(missing.size() == 1 ? " " : "s ") + ListOf(missing) +
                 " of a whole configuration";
    if (!notLists.empty())
        reason += std::string(reason.empty() ? "its tree" : ", and its tree") + (notLists.size() == 1 ? " " : "s ") +
                  ListOf(notLists) + (notLists.size() == 1 ? " is not a list" : " are not lists");
    return reason;
}
