#pragma once
// The rights around the changes the console makes in a configuration tree:
// the rights of the nodes it makes by itself (lists and options a module
// needs), the repair of the rights of "superusers" in a loaded tree, the
// check of a change for a profile made without touching the tree, and the
// words a refusal is shown in.
//
// Plain functions without state; the caller holds "godlock" where the tree is
// shared (g_god). None of them writes a file or shows a message.

#include "common/config/GodNode.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profile of the console's administrators: level 2 on every node.
inline constexpr const char* kConfSuperusers = "superusers";

// ---- nodes the console makes ----------------------------------------------------------

// The child `key` of `parent`, made when missing as the console makes a list or an option a
// module needs: the new node gets the rights of `parent` (the tree it is made in) and
// "superusers" level 2. An existing child is returned as it is. A nil parent becomes a map;
// a parent of another kind (not a map) gives the unchecked access's scratch node. Checks no
// rights: the console makes the node, not the user.
GodNode& conf_MakeChild(GodNode& parent, std::string_view key);
// The same for an integer key (a nil parent becomes an integer-keyed map).
GodNode& conf_MakeChild(GodNode& parent, int32_t key);

// Gives every node below `node` that has no rights at all the rights of `node`, so that what a
// module wrote with the unchecked setters carries the rights of the entry it belongs to.
// Links are given rights on themselves and not followed.
void conf_ShareRightsDown(GodNode& node);

// Gives "superusers" level 2 on every node of the tree below and including `root` where it
// does not hold it (its own entry lower, or no entry on it nor on a node above it below the
// root); a node that holds level 2 from above is left as it is, and every other name keeps its
// level. Links get it on themselves and are not followed. Returns the number of nodes changed.
std::size_t conf_RepairSuperusersRights(GodNode& root);

// Drops the entry of `user` from every node below `node` whose own entry gives `user` a higher
// level than it holds on `node`, so that those nodes hold the level of the node above them
// (what a profile's users made in an entry carries their level of the time: a lower level
// given on the entry must reach it). Lower entries are kept; links are left as they are and
// not followed (they carry their target's rights). Returns the number of entries dropped.
std::size_t conf_LowerBelow(GodNode& node, const std::string& user);

// A level 0 that a profile other than "superusers" holds on a node where no administrator ever
// sets one is dropped from `root` (g_god), so that the node holds the level of the node above
// it again: profiles are given levels only on the lists and entries of the environment and on
// the stored queries, and passage (level 1 or 2) on the root, the trees and the nodes just
// below them; a 0 anywhere else was left by a look-up of an earlier version. Links are left
// as they are (they carry their target's rights). Returns the number of entries dropped.
std::size_t conf_DropStrayZeroLevels(GodNode& root);

// ---- checks that change nothing -------------------------------------------------------
// "superusers" is never refused by these checks: it holds level 2 on every node (the console
// makes its nodes so and repairs a loaded tree so), also on nodes a module wrote before their
// rights were given.

// The level of `user` on `node`: its own entry, else the nearest ancestor's below the root,
// else 0. Makes no entry and leaves the node's status alone.
int32_t conf_LevelOf(const GodNode& node, const std::string& user);

// Whether the guarded write of the node at `path` below `from` (GodNode::get along the path,
// then GodNode::put) would be refused to `user` for want of rights, found without changing
// anything: every existing node on the way must give level 1, the parent of the first missing
// key level 2 (everything made from there on belongs to the user), and the node at the end,
// when it exists, level 2. Returns the key text of the node that refuses, or nullopt when
// the rights allow the write (other failures, such as a wrong kind, are the write's own).
std::optional<std::string> conf_WriteRefusedAt(const GodNode& from, std::initializer_list<std::string_view> path,
                                               const std::string& user);

// Whether deleting the node at `path` below `from` would be refused to `user`: the node must
// exist, the way to it give level 1 and the node itself level 2. nullopt when allowed or when
// the node does not exist (the caller reports a missing node in its own words).
std::optional<std::string> conf_DeleteRefusedAt(const GodNode& from, std::initializer_list<std::string_view> path,
                                                const std::string& user);

// The rights a new entry of `list` gets when `user` makes it, as the guarded access gives
// them: the user with its level on the list, and "superusers" level 2.
GodNode::Rights conf_CreatorRights(const GodNode& list, const std::string& user);

// Whether `user` may change or delete `node`, an existing node below `from`: every node from
// `from` down to its parent must give level 1, the node itself level 2. Returns the key text
// of the node that refuses (also when `node` does not lie below `from`), nullopt when allowed.
std::optional<std::string> conf_ChangeRefusedAt(const GodNode& from, const GodNode& node, const std::string& user);

// Whether `user` may change `list` as a whole (add an entry to it, empty it): passage (level 1)
// from the root of its tree down to it and level 2 on the list itself. Returns the key text of
// the node that refuses, nullopt when allowed ("superusers" always is).
std::optional<std::string> conf_ListChangeRefusedAt(const GodNode& list, const std::string& user);

// Whether `user` may create, change or delete the entry `entry` of `list`: an existing entry as
// conf_ChangeRefusedAt from the root of its tree, a missing one (or an empty `entry`) as
// conf_ListChangeRefusedAt. Changes nothing, makes no entry.
std::optional<std::string> conf_EntryChangeRefusedAt(const GodNode& list, std::string_view entry,
                                                     const std::string& user);

// ---- words ------------------------------------------------------------------------------

// "Your profile \"<profile>\" does not allow changes to <what>."
std::string conf_RefusalText(const std::string& profile, const std::string& what);

// How an entry of a list is named to a user: `the collector "c1"` for an entry of
// Collector_List, `"x" in <list>` for a list without a name of its own.
std::string conf_EntryText(std::string_view list, std::string_view entry);
// How a list as a whole is named to a user: "the actions", "the equipment types", "the tasks of
// the scheduler"; `the list "X"` for a list without a name of its own.
std::string conf_ListText(std::string_view list);
// Several entries of a list: `the actions "a", "b"`; one entry as conf_EntryText, none as
// conf_ListText.
std::string conf_EntriesText(std::string_view list, const std::vector<std::string>& entries);

// A message of the guarded operations in words a user reads: a refusal for want of rights
// ("#Key <k> access denied", "#Cannot write in <k>", "#Cannot write in <k> read only")
// becomes conf_RefusalText(profile, `what`); every other message is returned unchanged.
std::string conf_UserMessage(const std::string& message, const std::string& profile, const std::string& what);

// True when `message` is a refusal of the guarded operations for want of rights.
bool conf_IsRightsRefusal(std::string_view message);
