#pragma once
// The console's working folders as the machine part of the program key gives
// them, and the folder helpers of start-up and exit. Stateless; callers on the
// UI thread.

#include "console/frame/ProgramKey.h"

#include <string>

struct FolderPaths {
    std::string install;     // "InstallPath"
    std::string config;      // "ConfigPath", default InstallPath/cfg
    std::string result;      // "ResultPath", default InstallPath/res
    std::string realConfig;  // "RealConfigPath", default ResultPath/tmp (the one temporary folder of the results)
};

// Reads the four folder values of the machine key; a missing value takes its
// default, which is written back (its folder is created first and must be
// writable). False when the key does not exist, a default folder cannot be
// made writable or a write-back fails. `programDir` is the default InstallPath.
bool ReadRegistryPaths(ProgramKey& machineKey, const std::string& programDir, FolderPaths& out);

// Appends a name to a folder with one separator.
std::string JoinFolder(const std::string& folder, const std::string& name);

// Empties ResultPath/tmp: deletes the plain files directly inside it (no
// subfolder is entered), removes the folder and, when that worked, creates it
// again; a missing folder is created. Does nothing and returns false unless
// `resultPath` is an absolute path of an existing folder other than the root,
// and unless tmp is a real folder (not a link).
bool EmptyTmpFolder(const std::string& resultPath);
