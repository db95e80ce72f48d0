#pragma once
// The content of the Filter Info dialog: the fields and the rules of a stored
// log format as the configuration holds it (Logs/Filters), read without
// compiling it. Read-only; the configuration's (GUI) thread.

#include <array>
#include <string>
#include <vector>

class GodNode;

struct FilterInfo {
    // Per field: Field, Format, Mapped to, Description, Comment.
    std::vector<std::array<std::string, 5>> fields;
    // One column per field that has rules, titled with its name; row l holds
    // each such field's rule l ("" where a field has fewer rules).
    std::vector<std::string> ruleColumns;
    std::vector<std::vector<std::string>> ruleRows;
};

// The first element of logs/Filters whose Name equals `name`; empty lists when none.
FilterInfo LoadFilterInfo(const GodNode& logs, const std::string& name);
