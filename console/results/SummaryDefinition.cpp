/*
 * Keeps the definition page's field list and tuples, and moves both to and from the configuration
 * tree. LoadFields fills the field list first; Add, AddAll and LoadTuples then build tuples
 * through MakeTuple, which refers to fields by row number, so a tuple has meaning only against the
 * list it was built over. Edits stay in memory until Save rewrites the whole entry. Save and
 * DeleteSummaryDefinition test the profile's rights before they touch the tree, and refusals come
 * back as message text, empty meaning success.
 */
#include "console/results/SummaryDefinition.h"

#include "common/config/ConfRights.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "console/results/SummaryFunction.h"

#include <algorithm>
#include <charconv>

namespace {

// Skips leading spaces itself because std::from_chars does not. Digits are read up to the first
// other character, so "  12x" gives 12; text without a leading number, or a number too large for
// int32_t, leaves the initial 0.
int32_t ParseParameter(const std::string& text)
{
    int32_t value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

// A parameter text that could not be parsed arrives here as 0, so this one test refuses both bad
// text and values below 1. Functions without parameters pass whatever the text was.
bool ParameterRefused(const std::string& function, int32_t parameter)
{
    return SummaryFunctionHasParameters(function) && parameter <= 0;
}

// 21 is the format LoadFields gives the kEvent row, so it is answered here before the general
// lookup. A null short name becomes an empty string, since building a std::string from null is
// undefined.
std::string ShortFormat(int32_t format)
{
    if (format == 21)
        return "Event";
    const char* name = fieldTypeShortName(format);
    return name != nullptr ? name : "";
}

}  // namespace

void SummaryDefinitionPage::LoadFields(const GodNode* filters, const std::string& filterName)
{
    m_fields.clear();
    // The event row takes row 0 with id 0 even when the filter is missing, so fields of the filter
    // start at row 1 and the list is not empty after a load.
    m_fields.push_back({kEvent, 0, 21});
    if (filters == nullptr || filters->vec_list() == nullptr)
        return;
    for (const auto& filter : *filters->vec_list()) {
        const GodNode* name = filter->find_child("Name");
        if (name == nullptr || !name->is_str() || name->str_value() != filterName)
            continue;
        const GodNode* data = filter->find_child("Data");
        if (data == nullptr || data->vec_list() == nullptr)
            continue;
        int32_t id = 1;
        for (const auto& field : *data->vec_list()) {
            const GodNode* format = field->find_child("Format");
            // Fields without a usable format are passed over before the counter moves, so they
            // take no id.
            if (format == nullptr || !format->is_int() || format->int_value() == -1)
                continue;
            const int32_t f = format->int_value();
            if ((f >= 0 && f <= 3) || f == 20) {
                const GodNode* fieldName = field->find_child("Name");
                m_fields.push_back({fieldName != nullptr && fieldName->is_str() ? fieldName->str_value() : "", id, f});
            }
            // The id also advances for fields whose format is not listed, so ids can have gaps and
            // differ from rows. Formats 0, 5, 20 give rows 1 and 2 with ids 1 and 3.
            ++id;
        }
    }
}

int32_t SummaryDefinitionPage::FindFieldFormat(const std::string& name) const
{
    for (const SummaryFieldRecord& f : m_fields)
        if (f.name == name)
            return f.format;
    return -1;
}

// Builds the display name and format text along with the row list. On a row outside the field list
// it returns false with the tuple half filled, so the caller must then drop it. With parameter 10,
// a function that has parameters gets a name starting "F(10)(", one without starts "F(".
bool SummaryDefinitionPage::MakeTuple(const std::string& function, int32_t parameter,
                                      const std::vector<int32_t>& rows, SummaryTupleRecord& tuple) const
{
    tuple = SummaryTupleRecord{};
    tuple.function = function;
    tuple.parameter = parameter;
    tuple.name = function + (SummaryFunctionHasParameters(function) ? "(" + std::to_string(parameter) + ")(" : "(");
    tuple.formats = "(";
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t row = rows[i];
        if (row < 0 || row >= static_cast<int32_t>(m_fields.size()))
            return false;
        const SummaryFieldRecord& f = m_fields[static_cast<size_t>(row)];
        tuple.name += (i > 0 ? ", " : "") + f.name;
        tuple.formats += (i > 0 ? ", " : "") + ShortFormat(f.format);
        tuple.fieldIndexes.push_back(row);
    }
    tuple.name += ")";
    tuple.formats += ")";
    return true;
}

// Checks run from function to parameter to fields, and the first failure decides the message. The
// tuple list changes only after all of them pass.
std::string SummaryDefinitionPage::Add(const std::string& function, const std::string& parameterText,
                                       const std::vector<int>& checked, std::vector<int>& cleared)
{
    cleared.clear();
    if (function.empty())
        return "Please select a Function";
    const int32_t parameter = ParseParameter(parameterText);
    if (ParameterRefused(function, parameter))
        return "Invalid function parameter";
    std::vector<int32_t> rows;
    for (int row : checked) {
        if (row < 0 || row >= static_cast<int>(m_fields.size()))
            continue;
        if (!SummaryFunctionApplies(function, FindFieldFormat(m_fields[static_cast<size_t>(row)].name)))
            return "This function can't handle this field format";
        rows.push_back(row);
        // Filled while the rows are still being checked, so a refusal further on returns with the
        // rows accepted up to then already listed here.
        cleared.push_back(row);
    }
    if (rows.size() >= 2 && !SummaryFunctionIsCount(function))
        return "This function can't handle multiple fields";
    if (rows.empty())
        return "No field selected";
    SummaryTupleRecord tuple;
    // The result can be ignored because each row was checked against the same field list above.
    MakeTuple(function, parameter, rows, tuple);
    // The name spells out function, parameter and fields, so it serves as the tuple's identity. A
    // repeat is dropped without a message.
    if (std::none_of(m_tuples.begin(), m_tuples.end(), [&](const SummaryTupleRecord& t) { return t.name == tuple.name; }))
        m_tuples.push_back(std::move(tuple));
    return {};
}

// Unlike Add, a field the function does not take is skipped instead of ending the call. The result
// is empty even when no row fitted or each tuple was already there.
std::string SummaryDefinitionPage::AddAll(const std::string& function, const std::string& parameterText)
{
    if (function.empty())
        return "Please select a Function";
    const int32_t parameter = ParseParameter(parameterText);
    if (ParameterRefused(function, parameter))
        return "Invalid function parameter";
    if (m_fields.empty())
        return "No field listed";
    for (int32_t row = 0; row < static_cast<int32_t>(m_fields.size()); ++row) {
        if (!SummaryFunctionApplies(function, m_fields[static_cast<size_t>(row)].format))
            continue;
        SummaryTupleRecord tuple;
        MakeTuple(function, parameter, {row}, tuple);
        if (std::none_of(m_tuples.begin(), m_tuples.end(),
                         [&](const SummaryTupleRecord& t) { return t.name == tuple.name; }))
            m_tuples.push_back(std::move(tuple));
    }
    return {};
}

std::string SummaryDefinitionPage::Remove(int row)
{
    if (row < 0 || row >= static_cast<int>(m_tuples.size()))
        return "No selected item";
    m_tuples.erase(m_tuples.begin() + row);
    return {};
}

// The step is subtracted: row 3 with step 1 goes to row 2, with step -1 to row 4. The two tuples
// are swapped, so a step of 2 from row 3 exchanges rows 3 and 1 and leaves row 2 where it was.
int SummaryDefinitionPage::Move(int row, int step)
{
    const int target = row - step;
    if (row < 0 || row >= static_cast<int>(m_tuples.size()) || target < 0 ||
        target >= static_cast<int>(m_tuples.size()))
        return -1;
    std::swap(m_tuples[static_cast<size_t>(row)], m_tuples[static_cast<size_t>(target)]);
    return target;
}

namespace {

std::string RefusalIn(const GodNode& list, const std::string& name, const std::string& profile)
{
    if (conf_EntryChangeRefusedAt(list, name, profile))
        return conf_RefusalText(profile, conf_EntryText("Summary_List", name));
    return {};
}

}  // namespace

std::string SummaryDefinitionPage::Save(GodNode& list, const std::string& name, const SummaryDefinitionHeader& h,
                                        const std::string& maker) const
{
    // Rights before any byte of the list changes.
    if (std::string refusal = RefusalIn(list, name, maker); !refusal.empty())
        return refusal;
    if (!list.is_smp())
        list.make_smp();
    const GodNode* old = list.find_child(name);
    // Copied by value before the erase below, after which the old node must no longer be used.
    const GodNode::Rights rights = old ? old->rights() : conf_CreatorRights(list, maker);
    // Erasing first means the entry is rebuilt from nothing, so no child of the replaced
    // definition survives in the new one.
    list.erase(name);
    GodNode& d = list[name];
    d.make_smp();
    d.rights() = rights;
    d["comment"].set_str(h.comment);
    GodNode& fields = d["field_param"];
    fields.make_vec();
    // Written in row order with the event row first, so the row numbers stored in fields_idx below
    // are also positions in this vector.
    for (const SummaryFieldRecord& f : m_fields) {
        GodNode& e = fields.push_back();
        e["field_ID"].set_int(f.fieldId);
        e["field_name"].set_str(f.name);
        e["type"].set_int(f.format);
    }
    d["filter_index"].set_int(1);
    d["filter_name"].set_str(h.filterName);
    d["nb_field"].set_int(static_cast<int32_t>(m_fields.size()));
    d["src_name"].set_str(h.srcName);
    d["src_type"].set_int(h.srcType);
    GodNode& tuples = d["tuple_list"];
    tuples.make_vec();
    for (const SummaryTupleRecord& t : m_tuples) {
        GodNode& e = tuples.push_back();
        e["function_name"].set_str(t.function);
        e["function_param"].set_int(t.parameter);
        GodNode& idx = e["fields_idx"];
        idx.make_vec();
        for (int32_t i : t.fieldIndexes)
            idx.push_back().set_int(i);
    }
    // Has to follow the last child written, because nodes added after this call would not be
    // reached by it.
    conf_ShareRightsDown(d);
    return {};
}

std::string DeleteSummaryDefinition(GodNode& list, const std::string& name, const std::string& profile)
{
    if (std::string refusal = RefusalIn(list, name, profile); !refusal.empty())
        return refusal;
    // A list that is not a map holds no entry to delete, which counts as success.
    if (list.is_smp())
        list.erase(name);
    return {};
}

std::string SummaryChangeRefusal(const GodNode& root, const std::string& profile, const std::string& name)
{
    // An unsaved result belongs to no summary yet: the list of summaries decides and is named.
    if (name.empty())
        return conf_WriteRefusedAt(root, {"process", "Summary_List"}, profile)
                   ? conf_RefusalText(profile, conf_ListText("Summary_List"))
                   : std::string();
    if (conf_WriteRefusedAt(root, {"process", "Summary_List", name}, profile))
        return conf_RefusalText(profile, conf_EntryText("Summary_List", name));
    return {};
}

bool SummaryDefinitionPage::ReadHeader(const GodNode* list, const std::string& name, SummaryDefinitionHeader& h)
{
    if (list == nullptr || !list->is_smp())
        return false;
    const GodNode* d = list->find_child(name);
    if (d == nullptr || !d->is_smp())
        return false;
    const GodNode* comment = d->find_child("comment");
    const GodNode* filter = d->find_child("filter_name");
    const GodNode* src = d->find_child("src_name");
    if (comment == nullptr || !comment->is_str() || filter == nullptr || !filter->is_str() || src == nullptr ||
        !src->is_str())
        return false;
    // The header is assigned only once the three texts are known to be readable, so a failed read
    // leaves the caller's values as they were. The source type is optional and falls back to 3.
    h.comment = comment->str_value();
    h.filterName = filter->str_value();
    h.srcName = src->str_value();
    const GodNode* type = d->find_child("src_type");
    h.srcType = type != nullptr && type->is_int() ? type->int_value() : 3;
    return true;
}

// Needs the fields loaded beforehand, since the stored rows are checked against the current list
// and not against the stored field_param. The old tuples are cleared at once, and new ones are
// gathered aside until the end, so an unreadable entry leaves the page with no tuples instead of
// some of them.
bool SummaryDefinitionPage::LoadTuples(const GodNode* list, const std::string& name, bool& broken)
{
    broken = false;
    m_tuples.clear();
    const GodNode* d = list != nullptr ? list->find_child(name) : nullptr;
    const GodNode* tuples = d != nullptr ? d->find_child("tuple_list") : nullptr;
    if (tuples == nullptr || tuples->vec_list() == nullptr)
        return false;
    std::vector<SummaryTupleRecord> loaded;
    for (const auto& t : *tuples->vec_list()) {
        if (!t->is_smp())
            return false;
        const GodNode* idx = t->find_child("fields_idx");
        if (idx == nullptr || idx->vec_list() == nullptr)
            return false;
        const GodNode* function = t->find_child("function_name");
        const GodNode* parameter = t->find_child("function_param");
        std::vector<int32_t> rows;
        // An index that is not an integer becomes -1, which MakeTuple refuses; the tuple is then
        // dropped whole instead of losing one field unnoticed.
        for (const auto& i : *idx->vec_list())
            rows.push_back(i->is_int() ? i->int_value() : -1);
        SummaryTupleRecord tuple;
        if (!MakeTuple(function != nullptr && function->is_str() ? function->str_value() : "COUNT",
                       parameter != nullptr && parameter->is_int() ? parameter->int_value() : 10, rows, tuple)) {
            // Only this tuple is lost. With three fields loaded, a tuple over rows 0 and 5 is left
            // out and flagged, while one over rows 0 and 2 is kept.
            broken = true;
            continue;
        }
        loaded.push_back(std::move(tuple));
    }
    m_tuples = std::move(loaded);
    return true;
}
