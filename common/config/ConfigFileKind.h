#pragma once
// What a configuration file read whole holds, judged before it replaces anything: the main
// configuration (the whole database, every tree that has a file of its own), or another file of
// an installation that reads as .gcf text too (the users file, one tree's file, the fields
// list, ...). Plain functions; no state.

#include <string>

class GodNode;

// Why `root`, a file read whole, is not a main configuration; empty when it is one. The root
// must be a map holding each of the trees that have a file of their own (process, environment,
// graph, requester, alert, admin, Logs), each a map, and no accounts. The words name what the
// file is instead: "it holds user accounts (a users file such as tsr_users.gcf), not a
// configuration", "it holds the lists of the tree \"environment\" alone (the file of one tree,
// such as tsr_equip.gcf), not a whole configuration", "it lacks the trees ... of a whole
// configuration".
std::string NotMainConfigurationReason(const GodNode& root);
