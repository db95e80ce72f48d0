#pragma once
// The entries of the collector's interface choice: "%s (%s)" with the name and the first IPv4
// address of each interface that is up and not a loopback, then
// "Loopback Interface (127.0.0.1)". Thread-safe (no state).

#include <string>
#include <vector>

std::vector<std::string> InterfaceEntries();
// The text between the last '(' and the last ')' of an entry; empty when there is none.
std::string AddressOfEntry(const std::string& entry);
