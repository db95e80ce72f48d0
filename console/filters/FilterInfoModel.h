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

// The first element of logs/Filters whose Name equals `name` that `profile` may read, as the
// format list shows them: passage (level 1 or more) into Logs, Filters, the element and its
// name; a field the profile may not pass into is left out. Empty lists when there is none.
// "superusers" reads everything. Reads only: no rights entry is made.
FilterInfo LoadFilterInfo(const GodNode& logs, const std::string& name, const std::string& profile);
