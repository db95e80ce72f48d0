#pragma once
// The names that a run's source can be chosen from. Thread-safe (reads the
// configuration under "godlock").

#include <string>
#include <vector>

// The collect names of process/Collect_List in key order; empty when the list is missing, not
// keyed, or "godlock" could not be taken.
std::vector<std::string> JobCollectNames();
