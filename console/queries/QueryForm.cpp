/*
 * Keeps an editable query as plain data and converts it from and to a stored QueryDefinition. Load
 * fills the fields from a definition, the row commands edit m_rows by index, and ToDefinition
 * copies the result out again. The row commands keep one rule between them: row 0 carries
 * QREL_WHERE, and a row that is added behind it or pushed off the top gets QREL_AND. A row index
 * out of range changes nothing. The lookups at the end walk the configuration tree to find the
 * equipment type that belongs to a source.
 */
#include "console/queries/QueryForm.h"

#include "common/config/ConfAccess.h"
#include "common/config/GodNode.h"
#include "common/platform/StoredPath.h"

#include <algorithm>
#include <charconv>

// Assigning a fresh object restores the member defaults from the class and drops the rows, so a
// field added later is reset without a change here.
void QueryForm::Reset()
{
    *this = QueryForm{};
}

std::string QueryForm::AddStatement(const std::string& formatKey, QueryStatement statement)
{
    // This is a substring search, not a comparison for equality. With a first row that reads
    // "A->Sys->Host", the key "B->Sys" is refused if no "B" occurs anywhere in that text. A key
    // without an arrow skips the test.
    if (!m_rows.empty()) {
        const size_t arrow = formatKey.find("->");
        if (arrow != std::string::npos &&
            Parameter(m_rows.front()).find(formatKey.substr(0, arrow)) == std::string::npos)
            return "The signature for this filter differ from the one used with the statement(s)";
    }
    // The split is at the first arrow, so "T->a->b" gives type "T" and logs "a->b". Without an
    // arrow the whole key becomes the logs and the type stays empty.
    const size_t arrow = formatKey.find("->");
    statement.equiptype = arrow == std::string::npos ? std::string() : formatKey.substr(0, arrow);
    statement.logs = arrow == std::string::npos ? formatKey : formatKey.substr(arrow + 2);
    // The relationship and parentheses the caller passed are overwritten. The test must run before
    // push_back, while an empty list still means that this row will be the first.
    statement.relationship = m_rows.empty() ? QREL_WHERE : QREL_AND;
    statement.opCount = 0;
    statement.cpCount = 0;
    m_rows.push_back(std::move(statement));
    return {};
}

void QueryForm::UpdateStatement(int row, const QueryStatement& statement)
{
    if (row < 0 || row >= Count())
        return;
    // Relationship, equipment type and logs stay as they are too, so an edit cannot break the
    // WHERE rule of row 0.
    QueryStatement& s = m_rows[static_cast<size_t>(row)];
    s.op = statement.op;
    s.operand1 = statement.operand1;
    s.operand2 = statement.operand2;
    s.fieldtype = statement.fieldtype;
}

void QueryForm::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    m_rows.erase(m_rows.begin() + row);
    // The row that moves up to the top may still carry AND or another joining relationship, with
    // nothing before it to join. When a later row was removed, this rewrites the value row 0
    // already has.
    if (!m_rows.empty())
        m_rows.front().relationship = QREL_WHERE;
}

bool QueryForm::MoveUp(int row)
{
    if (row <= 0 || row >= Count())
        return false;
    // The relationship travels with its statement in the swap, so it is set beforehand. Rows A
    // (WHERE) and B (XOR) become A (AND) and B (WHERE), then change places. B's former choice is
    // lost. Swaps further down leave the relationships alone.
    if (row == 1) {
        m_rows[0].relationship = QREL_AND;
        m_rows[1].relationship = QREL_WHERE;
    }
    std::swap(m_rows[static_cast<size_t>(row)], m_rows[static_cast<size_t>(row - 1)]);
    return true;
}

bool QueryForm::MoveDown(int row)
{
    if (row < 0 || row + 1 >= Count())
        return false;
    // Moving row 2 down is the same exchange as moving row 3 up, so the handling of the top row
    // stays in one place.
    return MoveUp(row + 1);
}

void QueryForm::SetRelationship(int row, int32_t relationship)
{
    if (row <= 0 || row >= Count() || relationship <= QREL_WHERE || relationship > QREL_XOR)
        return;
    m_rows[static_cast<size_t>(row)].relationship = relationship;
}

void QueryForm::SetOpening(int row, int count)
{
    // A count outside the range is ignored, not clamped: a 6 leaves the previous count in place.
    if (row >= 0 && row < Count() && count >= 0 && count <= 5)
        m_rows[static_cast<size_t>(row)].opCount = count;
}

void QueryForm::SetClosing(int row, int count)
{
    if (row >= 0 && row < Count() && count >= 0 && count <= 5)
        m_rows[static_cast<size_t>(row)].cpCount = count;
}

std::string QueryForm::Parameter(const QueryStatement& s)
{
    return s.equiptype + "->" + s.logs + "->" + s.field;
}

std::optional<QueryDefinition> QueryForm::ToDefinition(const std::string& programFolder) const
{
    QueryDefinition q;
    q.method = method;
    // The result of from_chars is not examined, so the initial 0 stands when the text is empty,
    // does not start with a number or overflows. Parsing ends at the first other character: "12x"
    // gives 12.
    int32_t limit = 0;
    const char* b = occurrences.data();
    std::from_chars(b, b + occurrences.size(), limit);
    q.rcount = limit;
    switch (sourceType) {
    case QSRC_ANY:
        q.source = kSourceAnyTag;
        break;
    case QSRC_LOG:
    case QSRC_FILE:
    case QSRC_COLLECT:
        if (sourceName.empty())
            return std::nullopt;
        // The tag in front of the name is what Load later parses to find the source type. A file
        // path is stored relative to programFolder, and Load makes it absolute again.
        q.source = std::string(sourceType == QSRC_LOG    ? kSourceLogTag
                               : sourceType == QSRC_FILE ? kSourceFileTag
                                                         : kSourceCollectTag) +
                   (sourceType == QSRC_FILE ? MakeRelativePath(sourceName, programFolder) : sourceName);
        break;
    default:
        return std::nullopt;
    }
    q.statements = m_rows;
    // Load copies stored rows without repairing them, so the first one is forced to WHERE here as
    // well.
    for (size_t i = 0; i < q.statements.size(); ++i)
        if (i == 0)
            q.statements[i].relationship = QREL_WHERE;
    return q;
}

bool QueryForm::Load(const std::string& queryName, const QueryDefinition& query, const std::string& programFolder,
                     const GodNode& root)
{
    // Resetting first means that the paths returning false leave type FILE and an empty name, not
    // the source of the query shown before.
    Reset();
    name = queryName;
    method = query.method;
    occurrences = std::to_string(query.rcount);
    m_rows = query.statements;
    const SourceSpec s = SourceSpec::Parse(query.source);
    switch (s.kind) {
    case SourceKind::Log: sourceType = QSRC_LOG; sourceName = s.name; return true;
    case SourceKind::File: sourceType = QSRC_FILE; sourceName = MakeAbsolutePath(s.name, programFolder); return true;
    case SourceKind::Any: sourceType = QSRC_ANY; return true;
    // This is the one kind checked against the configuration. A log name is taken over even if
    // LogFile_List does not hold it.
    case SourceKind::Collect: {
        const GodNode* process = root.find_child("process");
        const GodNode* collects = process ? process->find_child("Collect_List") : nullptr;
        if (!collects || !collects->find_child(s.name))
            return false;
        sourceType = QSRC_COLLECT;
        sourceName = s.name;
        return true;
    }
    default: return false;
    }
}

namespace {

// Follows the keys downwards from root and gives null at the first one that is missing, so callers
// test once for the whole path.
const GodNode* Path(const GodNode& root, std::initializer_list<const char*> keys)
{
    const GodNode* node = &root;
    for (const char* key : keys)
        if (!node || !(node = node->find_child(key)))
            return nullptr;
    return node;
}

// The name of the equipment type that environment/Equip_List/<equipment>/EquipType designates.
std::string TypeOfEquipment(const GodNode& root, const std::string& equipment)
{
    const GodNode* entry = Path(root, {"environment", "Equip_List"});
    entry = entry ? entry->find_child(equipment) : nullptr;
    const GodNode* type = entry ? entry->find_child("EquipType") : nullptr;
    return type ? conf_ValueText(*type) : std::string();
}

}  // namespace

// Goes from the source's entry to its Equipment text, and from there to that equipment's type. A
// missing link at any step gives an empty string.
std::string QueryForm::FilterTypeOfSource(const GodNode& root, int type, const std::string& source)
{
    const GodNode* list = type == QSRC_LOG       ? Path(root, {"process", "LogFile_List"})
                          : type == QSRC_COLLECT ? Path(root, {"process", "Collect_List"})
                                                 : nullptr;
    const GodNode* entry = list ? list->find_child(source) : nullptr;
    const GodNode* equipment = entry ? entry->find_child("Equipment") : nullptr;
    if (!equipment)
        return {};
    const std::string text = conf_ValueText(*equipment);
    // Equipment marked as undefined reads "(NO TYPE)" for a log but stays empty for a collect.
    if (text == "(UNDEFINED)")
        return type == QSRC_LOG ? "(NO TYPE)" : std::string();
    return TypeOfEquipment(root, text);
}

std::string QueryForm::FilterTypeOfLoaded(const GodNode& root) const
{
    if (sourceType == QSRC_LOG || sourceType == QSRC_COLLECT)
        return FilterTypeOfSource(root, sourceType, sourceName);
    // A source the configuration did not know leaves the form without one.
    if (sourceType != QSRC_FILE || sourceName.empty() || m_rows.empty())
        return {};
    // For a file, the first row's equipment type serves as the key into Alias_List. An unknown
    // alias gives "(ALL TYPES)", except "(NoType)", and so does an alias whose entry has no text.
    const std::string& alias = m_rows.front().equiptype;
    const GodNode* aliases = Path(root, {"environment", "Alias_List"});
    const GodNode* entry = aliases ? aliases->find_child(alias) : nullptr;
    if (!entry)
        return alias == "(NoType)" ? "(NO TYPE)" : "(ALL TYPES)";
    const std::string type = conf_ValueText(*entry);
    return type.empty() ? "(ALL TYPES)" : type;
}
