#pragma once
// The stored form of a query: a map node under the tree "requester" whose key
// is the query's name, holding the match limit, the source text and the
// ordered statements; the code tables that its numbers index; and the source
// text (SourceSpec) that queries share with mapping rules, alerts and jobs.
// Plain values, not thread-safe; reading and writing a node is the caller's
// to serialise with the configuration's other users.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GodNode;

// Operator of a statement (stored in "op").
enum QueryOperator : int32_t {
    QOP_EQUAL = 0,         // "="
    QOP_DIFFERENT = 1,     // "#"
    QOP_GREATER = 2,       // ">"
    QOP_GREATER_EQ = 3,    // ">="
    QOP_LESS = 4,          // "<"
    QOP_LESS_EQ = 5,       // "<="
    QOP_BETWEEN = 6,       // "BETWEEN"
    QOP_NOT_BETWEEN = 7,   // "NOT BETWEEN"
    QOP_CONTAINS = 8,      // "CONTAINS"
    QOP_MISSES = 9,        // "MISSES"
    QOP_STARTS_WITH = 10,  // "STARTS WITH"
    QOP_ENDS_WITH = 11,    // "ENDS WITH"
    QOP_IPMASK = 12,       // "IPMASK"
};
inline constexpr std::array<const char*, 13> kQueryOperatorNames = {
    "=", "#", ">", ">=", "<", "<=", "BETWEEN", "NOT BETWEEN", "CONTAINS", "MISSES", "STARTS WITH", "ENDS WITH", "IPMASK"};

// How a statement (or the group it opens) combines with what precedes it.
enum QueryRelationship : int32_t { QREL_WHERE = 0, QREL_AND = 1, QREL_OR = 2, QREL_XOR = 3 };
inline constexpr std::array<const char*, 4> kQueryRelationshipNames = {"WHERE", "AND", "OR", "XOR"};

enum QueryMethod : int32_t { QMETHOD_ALL = 0, QMETHOD_FIRST = 1, QMETHOD_LAST = 2 };
inline constexpr std::array<const char*, 3> kQueryMethodNames = {"ALL", "FIRST", "LAST"};

// The first operand of a statement that tests a value file (named by operand 2).
inline constexpr const char* kDataFromFile = "[Data From File]";

// Parenthesis texts: n opening ("" .. "(((((") or closing parentheses.
std::string OpeningParentheses(int count);
std::string ClosingParentheses(int count);

// Operator text by code; "" for a code outside the table.
const char* QueryOperatorName(int32_t code);
// Code of an operator text (exact); -1 when none.
int32_t QueryOperatorCode(std::string_view name);
// Relationship text by code ("" outside the table).
const char* QueryRelationshipName(int32_t code);

struct QueryStatement {
    int32_t relationship = QREL_WHERE;
    int32_t opCount = 0;
    int32_t cpCount = 0;
    std::string equiptype;
    std::string logs;          // key "Logs"
    std::string field;
    int32_t fieldtype = 0;
    int32_t op = QOP_EQUAL;
    std::string operand1;
    std::string operand2;

    // "<equiptype>-><Logs>": the log format's name in the tree Logs.
    std::string FormatKey() const { return equiptype + "->" + logs; }
    bool FromFile() const { return operand1 == kDataFromFile; }
    bool operator==(const QueryStatement&) const = default;
};

struct QueryDefinition {
    int32_t method = QMETHOD_ALL;
    int32_t rcount = 0;        // match limit; 0 none
    std::string source;        // SourceSpec text
    std::vector<QueryStatement> statements;
    bool operator==(const QueryDefinition&) const = default;
};

// Fills `node` (made a map) with the query: method, rcount, source, scount
// (the number of statements) and the statements vector. Keys of the node that
// are not the query's (such as a run's "name" and "status") are left.
void WriteQueryDefinition(const QueryDefinition& query, GodNode& node);
// Reads a query node; missing keys read as 0 or empty. The statements are
// those of the "statements" vector ("scount" is not read).
QueryDefinition ReadQueryDefinition(const GodNode& node);

// ---- source texts -------------------------------------------------------------
enum class SourceKind { Log, File, Collect, Any, Other };

inline constexpr const char* kSourceLogTag = "[LOG] ";
inline constexpr const char* kSourceFileTag = "[FLE] ";
inline constexpr const char* kSourceCollectTag = "[COL] ";
inline constexpr const char* kSourceAnyTag = "[ANY] ";

// A source text split into its tag (the first six characters) and its name
// (everything after them; empty for a text of six characters or fewer).
struct SourceSpec {
    SourceKind kind = SourceKind::Other;
    std::string tag;
    std::string name;

    static SourceSpec Parse(std::string_view text);
    // The tag followed by the name.
    std::string Text() const { return tag + name; }
    // Tag of a source chooser's type word ("LOG", "FILE", "COLLECT"); "" for another word.
    static std::string TagOfType(std::string_view type);
    // "LOG", "FLE", "COL", "ANY": the tag's letters, as the query list shows them.
    std::string TypeLetters() const;
};
