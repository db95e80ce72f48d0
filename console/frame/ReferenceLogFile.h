#pragma once
// What a message says when the file of a reference log cannot be read: the log
// and the path it was looked for at, for the checks of queries and alerts.
// Thread-safe (no state).

#include <string>

// Why the reference log `name` cannot be read: "The reference log "<name>" names no file in the
// current configuration" when `storedPath` (the log's path as the configuration stores it,
// empty when the log is not declared) is empty, "The file "<path>" of the reference log
// "<name>" is not found on disk" when the path, made absolute on `programFolder`, names
// nothing; empty when the file is there.
std::string MissingReferenceLogFile(const std::string& name, const std::string& storedPath,
                                    const std::string& programFolder);
