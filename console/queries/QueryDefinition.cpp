/*
 * Converts queries between their in-memory form and configuration nodes, and maps stored codes and
 * source tags to and from text. Writing replaces the whole statement list, while reading starts
 * from a default query and fills in what it finds, so a node of the wrong shape gives an empty
 * query, not an error. Neither direction checks code ranges; the name lookups do that when a code
 * is shown.
 */
#include "console/queries/QueryDefinition.h"

#include "common/config/GodNode.h"
#include "common/config/GodValues.h"

std::string OpeningParentheses(int count)
{
    // A negative count is raised to 0 before the cast; as a size_t, -1 would become a huge length
    // and the string constructor would throw.
    return std::string(static_cast<size_t>(count > 0 ? count : 0), '(');
}

std::string ClosingParentheses(int count)
{
    return std::string(static_cast<size_t>(count > 0 ? count : 0), ')');
}

const char* QueryOperatorName(int32_t code)
{
    return code >= 0 && code < static_cast<int32_t>(kQueryOperatorNames.size()) ? kQueryOperatorNames[static_cast<size_t>(code)] : "";
}

int32_t QueryOperatorCode(std::string_view name)
{
    // The index found is the code, so the table must keep the order of QueryOperator: "BETWEEN"
    // gives 6, "between" gives -1.
    for (size_t i = 0; i < kQueryOperatorNames.size(); ++i)
        if (name == kQueryOperatorNames[i])
            return static_cast<int32_t>(i);
    return -1;
}

const char* QueryRelationshipName(int32_t code)
{
    return code >= 0 && code < static_cast<int32_t>(kQueryRelationshipNames.size())
               ? kQueryRelationshipNames[static_cast<size_t>(code)]
               : "";
}

void WriteQueryDefinition(const QueryDefinition& query, GodNode& node)
{
    node["method"].set_int(query.method);
    node["rcount"].set_int(query.rcount);
    node["source"].set_str(query.source);
    node["scount"].set_int(static_cast<int32_t>(query.statements.size()));
    GodNode& list = node["statements"];
    // Emptied first because the loop below only appends.
    list.clear();
    list.make_vec();
    for (const QueryStatement& s : query.statements) {
        GodNode& n = list.push_back();
        n["relationship"].set_int(s.relationship);
        n["opCount"].set_int(s.opCount);
        n["cpCount"].set_int(s.cpCount);
        n["equiptype"].set_str(s.equiptype);
        n["Logs"].set_str(s.logs);
        n["field"].set_str(s.field);
        n["fieldtype"].set_int(s.fieldtype);
        n["op"].set_int(s.op);
        n["operand1"].set_str(s.operand1);
        n["operand2"].set_str(s.operand2);
    }
}

namespace {

int32_t IntOf(const GodNode& node, std::string_view key)
{
    // A missing key reads as 0, itself a valid code: without "op" a statement tests "=", without
    // "relationship" it is a WHERE.
    const GodNode* c = node.find_child(key);
    return c ? c->int_value() : 0;
}

} // namespace

QueryDefinition ReadQueryDefinition(const GodNode& node)
{
    QueryDefinition q;
    if (!node.is_smp())
        return q;
    q.method = IntOf(node, "method");
    q.rcount = IntOf(node, "rcount");
    q.source = StrOf(node, "source");
    const GodNode* list = node.find_child("statements");
    if (!list || !list->is_vec())
        return q;
    for (const auto& element : *list->vec_list()) {
        // Skipped entries leave no gap, so later statements move up.
        if (!element || !element->is_smp())
            continue;
        const GodNode& n = *element;
        QueryStatement s;
        s.relationship = IntOf(n, "relationship");
        s.opCount = IntOf(n, "opCount");
        s.cpCount = IntOf(n, "cpCount");
        s.equiptype = StrOf(n, "equiptype");
        s.logs = StrOf(n, "Logs");
        s.field = StrOf(n, "field");
        s.fieldtype = IntOf(n, "fieldtype");
        s.op = IntOf(n, "op");
        s.operand1 = StrOf(n, "operand1");
        s.operand2 = StrOf(n, "operand2");
        q.statements.push_back(std::move(s));
    }
    return q;
}

SourceSpec SourceSpec::Parse(std::string_view text)
{
    SourceSpec s;
    s.tag = std::string(text.substr(0, 6));
    // substr(6) throws on a text shorter than six characters, hence the test; substr(0, 6) merely
    // stops at the end.
    if (text.size() > 6)
        s.name = std::string(text.substr(6));
    if (s.tag == kSourceLogTag)
        s.kind = SourceKind::Log;
    else if (s.tag == kSourceFileTag)
        s.kind = SourceKind::File;
    else if (s.tag == kSourceCollectTag)
        s.kind = SourceKind::Collect;
    else if (s.tag == kSourceAnyTag)
        s.kind = SourceKind::Any;
    return s;
}

std::string SourceSpec::TagOfType(std::string_view type)
{
    if (type == "LOG")
        return kSourceLogTag;
    if (type == "FILE")
        return kSourceFileTag;
    if (type == "COLLECT")
        return kSourceCollectTag;
    return {};
}

std::string SourceSpec::TypeLetters() const
{
    // The length test comes first so that tag[4] exists. Unknown tags pass too: "[XYZ] " gives
    // "XYZ".
    if (tag.size() >= 5 && tag[0] == '[' && tag[4] == ']')
        return tag.substr(1, 3);
    return {};
}
