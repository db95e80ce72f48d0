/*
 * Walks the configuration tree down to one stored log format and flattens its fields and rules
 * into the tables of a FilterInfo. LoadFilterInfo checks the profile's rights on the way down
 * through a lambda, while child and text turn a missing or mistyped node into null or "", so a
 * damaged entry gives blank cells. Fields become rows; fields with rules also open a column, whose
 * cells RuleInfoText words.
 */
#include "console/filters/FilterInfoModel.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "console/filters/FilterEditor.h"
#include "console/filters/RuleOperand.h"

namespace {

// Accepts null and nodes that are not maps, so lookups can be chained without a check between
// them.
const GodNode* child(const GodNode* node, std::string_view key)
{
    if (node == nullptr || node->smp_map() == nullptr) return nullptr;
    const auto it = node->smp_map()->find(key);
    return it == node->smp_map()->end() ? nullptr : it->second.get();
}

std::string text(const GodNode* node) { return node != nullptr && node->is_str() ? node->str_value() : std::string(); }

}  // namespace

FilterInfo LoadFilterInfo(const GodNode& logs, const std::string& name, const std::string& profile)
{
    FilterInfo info;
    // A missing node counts as unreadable, so a test that passes also proves the pointer may be
    // dereferenced.
    const auto readable = [&profile](const GodNode* node) {
        return node != nullptr && (profile == kConfSuperusers || conf_LevelOf(*node, profile) >= 1);
    };
    const GodNode* filters = child(&logs, "Filters");
    if (!readable(&logs) || !readable(filters) || filters->vec_list() == nullptr) return info;
    const GodNode* entry = nullptr;
    for (const auto& e : *filters->vec_list()) {
        const GodNode* n = child(e.get(), "Name");
        if (readable(e.get()) && readable(n) && text(n) == name) {
            entry = e.get();
            break;
        }
    }
    // With no matching element, entry is still null here; child passes that on and the next test
    // returns the empty lists.
    const GodNode* data = child(entry, "Data");
    if (!readable(data) || data->vec_list() == nullptr) return info;
    for (const auto& item : *data->vec_list()) {
        const GodNode* f = item.get();
        if (!readable(f)) continue;
        std::array<std::string, 5> row;
        row[0] = text(child(f, "Name"));
        const GodNode* formatNode = child(f, "Format");
        // The code is kept beside its name because the rules further down need it to word their
        // operands.
        const int format = formatNode != nullptr && formatNode->is_int() ? formatNode->int_value() : FF_VARIABLE_STRING;
        const char* formatName = fieldFormatName(format);
        row[1] = formatName != nullptr ? formatName : "";
        const GodNode* id = child(f, "num_id");
        MappedField mapped;
        if (id != nullptr && id->is_int() && LookupMappedField(id->int_value(), mapped)) {
            row[2] = mapped.key;
            row[3] = mapped.description;
        }
        row[4] = text(child(f, "comment"));
        info.fields.push_back(row);

        const GodNode* rules = child(f, "FieldRules");
        if (rules == nullptr || rules->vec_list() == nullptr || rules->vec_list()->empty()) continue;
        const size_t column = info.ruleColumns.size();
        info.ruleColumns.push_back(row[0]);
        // Widens the rows left by earlier fields so this column exists in them. If the first field
        // has two rules and the second three, both old rows grow to two cells and a third row is
        // added below, whose first cell stays "".
        for (auto& r : info.ruleRows) r.resize(column + 1);
        size_t l = 0;
        for (const auto& stored : *rules->vec_list()) {
            FieldRule rule;
            const GodNode* op1 = child(stored.get(), "Operator1");
            const GodNode* op2 = child(stored.get(), "Operator2");
            rule.Operator1 = op1 != nullptr && op1->is_int() ? op1->int_value() : RO_NONE;
            rule.Operator2 = op2 != nullptr && op2->is_int() ? op2->int_value() : RO_NONE;
            SetRuleOperand(rule.Operand1, text(child(stored.get(), "Operand1")));
            SetRuleOperand(rule.Operand2, text(child(stored.get(), "Operand2")));
            if (info.ruleRows.size() <= l) info.ruleRows.emplace_back(column + 1);
            info.ruleRows[l][column] = RuleInfoText(rule, format);
            ++l;
        }
    }
    for (auto& r : info.ruleRows) r.resize(info.ruleColumns.size());
    return info;
}
