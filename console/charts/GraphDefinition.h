#pragma once
// A graph's definition file (<base>.ini, section "Profile"): its type, comment
// and value bounds, and the declared graphs of graph/Graph_List. Plain values
// and free functions: thread-safe.

#include "common/logformat/FieldFormats.h"

#include <cstdint>
#include <filesystem>
#include <string>

class GodNode;

// The kind of values a graph holds.
enum GraphType : int32_t {
    GRAPH_EVENT = 0,
    GRAPH_DECIMAL = 1,
    GRAPH_IP = 2,
    GRAPH_STRING = 5,
};

struct GraphDefinition {
    int32_t type = -1;          // "Type"; negative: the file defines no graph
    std::string comment;        // "Comment", at most 255 characters
    int32_t minTS = -1;         // "MinTS"
    int32_t maxTS = -1;         // "MaxTS"
    int32_t minValue = -1;      // "MinValue"
    int32_t maxValue = 0;       // "MaxValue"
    // What the times of its points hold of the log ("EventTimes", an
    // EventTimeHolds number, written only when not DateAndTime; a file
    // written before it was kept reads as DateAndTime).
    EventTimeHolds eventTimes = EventTimeHolds::DateAndTime;
    // A Decimal graph whose values are read unsigned (the values of a
    // hexadecimal field): "Unsigned=1", written only then; a file without the
    // key reads as the signed values of a decimal field.
    bool unsignedValues = false;

    bool DefinesGraph() const { return type >= 0; }

    // Reads the file; a missing file or key gives the defaults above.
    static GraphDefinition Read(const std::filesystem::path& iniPath);
    // Writes "Comment", "Type", the four bounds, "EventTimes" (removed for
    // DateAndTime) and "Unsigned" (removed when false); false when the file
    // cannot be written.
    bool Write(const std::filesystem::path& iniPath) const;
};

// `path` with its last `count` characters replaced by `replacement` (the whole
// path replaced when it is shorter).
std::string ReplaceTail(const std::string& path, size_t count, const std::string& replacement);

// The definition path of a declared graph: its "File" with the last four
// characters replaced by ".ini".
std::string DeclaredDefinitionPath(const std::string& dataFile);

// The "File" of graph/Graph_List/<name> in the tree "graph"; empty when absent.
std::string DeclaredGraphFile(const GodNode* graphTree, const std::string& name);
