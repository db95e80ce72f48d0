#pragma once
// Prints a configuration tree as indented text (3 blanks a level), one line per node:
// "str - key - text", "smp - key" and its children, ... A link's line starts with '@'.
// Thread-safe as far as the tree is not changed meanwhile.

#include <cstdio>
#include <string>

class GodNode;

void DumpTree(const GodNode& node, const std::string& key, int depth, std::FILE* out = stdout);
