#pragma once
// The nodes of the configuration database that the console's modules need
// from the start: the top-level trees, the lists of each tree, the
// scheduler's task list and the global options with their default values.
// pilotdesk-setup writes them as a new installation's first configuration; a
// configuration loaded from an earlier installation gets the options it lacks
// (an option cannot be created from the console's views). Plain functions;
// the caller holds "godlock" when the tree is g_god.

#include <cstdint>
#include <string>
#include <vector>

class GodNode;

// Defaults of the options that other modules read.
inline constexpr int32_t kDefaultMonitorPort = 4242;   // admin/monitor_port: the collectors' command port
inline constexpr int32_t kDefaultTransferPort = 4243;  // admin/files_transfert_port: file transfers
inline constexpr int32_t kDefaultSmtpPort = 25;        // admin/smtp_port
inline constexpr const char* kDefaultSmtpSender = "Tessaron";

// One option of the tree admin with its default value.
struct DefaultOption {
    const char* name;
    bool isInt;
    int32_t number;    // the default of an integer option
    const char* text;  // the default of a text option
};

// monitor_port, files_transfert_port, smtp_host (empty: no mail until it is set),
// smtp_port, smtp_sender and alerter_notify (1), in this order.
const std::vector<DefaultOption>& DefaultGlobalOptions();

// Makes in `god` every top-level tree, list and option the modules need (the lists empty,
// the options at their defaults). A missing top-level tree gives level 2 to "superusers"
// alone; every other missing node is made as conf_MakeChild makes it: with the rights of the
// tree it is made in and "superusers" level 2. Nodes that exist are kept with their values
// and rights.
void MakeFirstConfiguration(GodNode& god);

// Adds to the tree admin of `god` (made as above when missing) the options of
// DefaultGlobalOptions that it lacks, made as conf_MakeChild makes them. Returns the names
// added, in order.
std::vector<std::string> AddMissingGlobalOptions(GodNode& god);
