#pragma once
// Summary definitions (process/Summary_List/<name>) and the model of the
// summaries view's definition page: the fields of the chosen filter, the
// tuples composed over them, and their stored form. Messages are returned,
// not shown. Not thread-safe (the configuration tree is the caller's).

#include <cstdint>
#include <string>
#include <vector>

class GodNode;

struct SummaryFieldRecord {
    std::string name;
    int32_t fieldId = 0;
    int32_t format = 0;
};

struct SummaryTupleRecord {
    std::string function;
    int32_t parameter = 10;
    std::vector<int32_t> fieldIndexes;   // rows of the field list
    std::string name;                    // "COUNT(a, b)", "TOPMAX(10)(a)"
    std::string formats;                 // "(String, IP Addr)"
};

// What a stored definition holds besides its tuples.
struct SummaryDefinitionHeader {
    std::string comment;
    std::string filterName;
    std::string srcName;   // as stored (relative form)
    int32_t srcType = 3;   // 0 LOG, 1 FILE, 2 COLLECT, 3 ANY
};

class SummaryDefinitionPage {
public:
    static constexpr const char* kEvent = "[Filter Event]";

    // The fields of the filter named `filterName` among the elements of
    // Logs/Filters (`filters`, a vec; null for none).
    void LoadFields(const GodNode* filters, const std::string& filterName);
    void ClearFields() { m_fields.clear(); }
    const std::vector<SummaryFieldRecord>& Fields() const { return m_fields; }
    const std::vector<SummaryTupleRecord>& Tuples() const { return m_tuples; }
    // The format of the first field record of that name; -1 when none.
    int32_t FindFieldFormat(const std::string& name) const;

    // Adds a tuple over the checked rows; `cleared` gets the rows whose check
    // box the page clears. Returns the message to show ("" when none).
    std::string Add(const std::string& function, const std::string& parameterText, const std::vector<int>& checked,
                    std::vector<int>& cleared);
    std::string AddAll(const std::string& function, const std::string& parameterText);
    std::string Remove(int row);
    void RemoveAll() { m_tuples.clear(); }
    // Moves tuple `row` by `step` rows up (a positive step); the new row, or -1 when it does not move.
    int Move(int row, int step);

    // Writes the definition under `list` (process/Summary_List, made a map)
    // as <name>, replacing one of that name. A replaced definition keeps the
    // rights of its entry; a new one gets those of `maker`, the acting profile
    // (its level on the list, and "superusers" level 2); every node of it the
    // rights of its entry. A maker that may not change the definition (a new
    // one: the list) changes nothing: the refusal's words are returned, empty
    // when the definition was written.
    std::string Save(GodNode& list, const std::string& name, const SummaryDefinitionHeader& header,
                     const std::string& maker = "superusers") const;
    // Reads the header of <name>; false for a definition that cannot be read
    // ("Error reading configuration").
    static bool ReadHeader(const GodNode* list, const std::string& name, SummaryDefinitionHeader& header);
    // Loads the stored tuples of <name> over the fields loaded; false when
    // they cannot be read; `broken` tells that some referred to missing fields.
    bool LoadTuples(const GodNode* list, const std::string& name, bool& broken);

private:
    bool MakeTuple(const std::string& function, int32_t parameter, const std::vector<int32_t>& rows,
                   SummaryTupleRecord& tuple) const;

    std::vector<SummaryFieldRecord> m_fields;
    std::vector<SummaryTupleRecord> m_tuples;
};

// Why `profile` may not create, change or delete the summary definition `name` kept in
// process/Summary_List of `root`, in words for a message; empty when it may. Nothing is changed.
// A saved summary (a result of that name) is deleted with the same right. An empty name (an
// unsaved result) asks for a new summary: the list decides and the words name "the summaries".
std::string SummaryChangeRefusal(const GodNode& root, const std::string& profile, const std::string& name);

// Deletes the definition `name` of `list` (process/Summary_List) for `profile`: its refusal's
// words (nothing deleted), or empty when it was deleted or is not there.
std::string DeleteSummaryDefinition(GodNode& list, const std::string& name, const std::string& profile);
