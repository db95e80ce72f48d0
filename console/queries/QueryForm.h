#pragma once
// The Define page's content without widgets: the query's name, method, match
// limit, source and its statement rows, with the page's row commands (add,
// remove, move, relationship and parenthesis choices) and the writer that
// turns the form into a stored query. Not thread-safe (GUI thread).

#include "console/queries/QueryDefinition.h"

#include <optional>
#include <string>
#include <vector>

class GodNode;

// Source types of the form, in the order of its list.
enum QuerySourceType : int { QSRC_LOG = 0, QSRC_FILE = 1, QSRC_COLLECT = 2, QSRC_ANY = 3 };

class QueryForm {
public:
    std::string name;
    int32_t method = QMETHOD_ALL;
    std::string occurrences = "0";   // the edit's text
    int sourceType = QSRC_FILE;
    std::string sourceName;          // selected source (empty: none)

    const std::vector<QueryStatement>& Rows() const { return m_rows; }
    int Count() const { return static_cast<int>(m_rows.size()); }

    // Empties the form (method ALL, source FILE, no name, no rows).
    void Reset();
    // A new row for `formatKey` ("<type>-><name>") at the end; the statement
    // gives the field, type, operator and operands. When rows exist, the new
    // format's type (before its first "->") must occur in the first row's
    // parameter; else the message "The signature for this filter differ from
    // the one used with the statement(s)" and nothing is added.
    std::string AddStatement(const std::string& formatKey, QueryStatement statement);
    // Replaces the operator and operands of row `row` (field and parentheses kept).
    void UpdateStatement(int row, const QueryStatement& statement);
    // Removes row `row`; the new first row becomes WHERE.
    void RemoveRow(int row);
    void RemoveAll() { m_rows.clear(); }
    // Moves row `row` up or down; the first row always reads WHERE and the
    // row that left the top AND. False when the row cannot move.
    bool MoveUp(int row);
    bool MoveDown(int row);
    // The menus of a row's cells: a relationship (never WHERE, never on the
    // first row), opening and closing parentheses (0 to 5).
    void SetRelationship(int row, int32_t relationship);
    void SetOpening(int row, int count);
    void SetClosing(int row, int count);

    // "<equiptype>-><Logs>-><field>" as the Parameter column shows it.
    static std::string Parameter(const QueryStatement& s);
    // The form as a stored query. Nothing (nullopt) when the source type is
    // not ANY and no source is selected.
    std::optional<QueryDefinition> ToDefinition(const std::string& programFolder) const;
    // Fills the form from a stored query (the source type and name from its tag).
    // False when the source is not in the configuration `root` (a tag other
    // than the four, a collect that process/Collect_List does not hold): the
    // form then keeps no source (type FILE, no name) and the rest is loaded.
    bool Load(const std::string& queryName, const QueryDefinition& query, const std::string& programFolder,
              const GodNode& root);

    // The filter type ("(ALL TYPES)", "(NO TYPE)" or an equipment type) that
    // the form shows for a loaded query in configuration `root`: for a LOG or
    // COLLECT source the equipment type of that source ("" when it has none:
    // the first entry), for a FILE source the type of the first statement's
    // alias; "" for ANY, for a source the configuration did not know and for
    // a query without statements.
    std::string FilterTypeOfLoaded(const GodNode& root) const;
    // The equipment type of a reference log or collect of `root` ("" when the
    // source or its type is unknown), as choosing that source shows it.
    static std::string FilterTypeOfSource(const GodNode& root, int sourceType, const std::string& name);

private:
    std::vector<QueryStatement> m_rows;
};
