#pragma once
// What the collector link reads of the console's configuration: the name of
// a collector from its address, the collector that runs a collect, and the
// configuration file generated for one collector (its entry, every log
// format, its part of the environment and the collects of its equipment).
// The caller owns `god` for the call (holds "godlock", or owns the tree).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class GodNode;

// The key of the environment/Collector_List entry whose IPAddr is `address`; "" when none.
std::string CollectorNameOfIP(const GodNode& god, const std::string& address);
// The IPAddr of the collector that runs `collect`: its equipment's gateway's collector first,
// else the equipment's own collector; "" when the collect, its equipment or a collector is missing.
// The one rule for every collect, started from the Collect view or by a job step.
std::string CollectorIPOfCollect(const GodNode& god, const std::string& collect);
// <configFolder>/gen/<name>_godconf.gcf
std::filesystem::path GeneratedConfFile(const std::filesystem::path& configFolder, const std::string& name);
// The text of the configuration generated for the collector `name` (the key of its entry), as
// the console would send it now; nullopt without such an entry.
std::optional<std::string> CollectorGodconfText(const GodNode& god, const std::string& name);
// Writes the generated file of the collector at `address` under configFolder/gen/ (left alone when
// it holds that text already); true when it holds it and reads back cleanly. False (nothing
// written) for an address with no entry.
bool BuildCollectorGodconf(const GodNode& god, const std::string& address, const std::filesystem::path& configFolder);
// After a change of the configuration: each collector whose generated file exists and differs
// from what would be generated now gets the new file; their names. A collector whose file was
// never generated is left to the next check of its link.
std::vector<std::string> FollowCollectorConfigurations(const GodNode& god, const std::filesystem::path& configFolder);
