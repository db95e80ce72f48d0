/*
 * Lets tuples be composed over the fields of one capture stream and turns them into a TupleList.
 * The constructor lists the usable fields and numbers them; Add and AddAll pass their texts
 * through ReadParameters, and AddSaved maps a saved summary's fields to rows by name and then goes
 * through Add. Pending tuples hold field names, which Build resolves against the stream's format
 * to find columns and types. The stream is held by reference, so it must outlive the model.
 */
#include "console/results/SummaryDialogModel.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "console/results/CaptureStream.h"
#include "console/results/SummaryFolder.h"
#include "console/results/SummaryFunction.h"

#include <algorithm>

namespace {

constexpr const char* kEvent = "[Filter Event]";

bool Capturable(int32_t type)
{
    return (type >= 0 && type <= 3) || type == 20 || type == 21;
}

}  // namespace

// Two counters run side by side: k is the field's place in the format and its slot number, while
// ordinal counts only the capturable fields. With slot types 0, 7, 20 the third field has k 3 and
// ordinal 2. The ordinal is what m_index keeps; the event row has 0.
SummaryDialogModel::SummaryDialogModel(const CaptureStream& stream, bool mapped, FieldMappedTest isFieldMapped)
    : m_stream(stream), m_mapped(mapped), m_isFieldMapped(std::move(isFieldMapped))
{
    const LogFormat* format = stream.FieldList();
    m_filter = format != nullptr ? format->Name : "";
    m_rows.push_back({kEvent, "Event"});
    m_index[kEvent] = 0;
    int32_t ordinal = 0;
    int32_t k = 0;
    for (const FieldDef* f = format != nullptr ? format->head : nullptr; f != nullptr; f = f->next) {
        ++k;
        if (k > CaptureStream::kMaxFields)
            break;   // no capture slot beyond
        if (!Capturable(stream.SlotType(k)))
            continue;
        ++ordinal;
        std::string text;
        // The test function may be empty, and calling an empty std::function throws, so it is
        // checked before the call. A mapped field is shown as a string whatever its own format.
        if (m_mapped && f->num_id != 0 && m_isFieldMapped && m_isFieldMapped(m_filter, f->Name, stream.SourceName()))
            text = f->Format == FF_FIXED_STRING ? "Fixed String" : "String";
        else if (const char* name = fieldTypeShortName(f->Format))
            text = name;
        // The ordinal has already been spent on a field left out here, so m_index values need not
        // equal row numbers.
        if (text.empty())
            continue;
        m_rows.push_back({f->Name, text});
        // emplace keeps the first entry, so when a name occurs twice both rows are listed but the
        // index stays that of the first.
        m_index.emplace(f->Name, ordinal);
    }
}

std::vector<std::string> SummaryDialogModel::Functions()
{
    std::vector<std::string> names;
    SummaryFunctionNames(names);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n == "VALUE" || n == "COUNTRATE"; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::pair<std::string, std::string>> SummaryDialogModel::Parameters(const std::string& function)
{
    std::vector<SummaryParameterSpec> specs;
    SummaryFunctionDefaultParameters(function, specs);
    std::vector<std::pair<std::string, std::string>> out;
    // ReadParameters still walks through all the specs, so a parameter beyond the fourth is read
    // there as an empty text unless the caller supplies one.
    for (size_t i = 0; i < specs.size() && i < 4; ++i)
        out.emplace_back(specs[i].label, specs[i].defaultValue.ToString());
    return out;
}

// Converts the texts to the types the function's specs ask for and lets the function check them.
// On success, text holds the bracketed list used in labels, such as "(10)", or nothing for a
// function without parameters.
SummaryDialogModel::Outcome SummaryDialogModel::ReadParameters(const std::string& function,
                                                               const std::vector<std::string>& texts,
                                                               std::vector<TypedValue>& values,
                                                               std::string& text) const
{
    if (function.empty())
        return {"Please select a Function"};
    std::vector<SummaryParameterSpec> specs;
    if (!SummaryFunctionDefaultParameters(function, specs))
        return {"Error retrieving Function parameters specifications", true};
    values.clear();
    for (size_t i = 0; i < specs.size(); ++i) {
        TypedValue v;
        // A text missing at the end is converted as an empty one; texts beyond the specs are
        // ignored.
        v.FromString(specs[i].type, i < texts.size() ? texts[i] : std::string());
        values.push_back(v);
    }
    const int check = SummaryFunctionCheckParameters(function, values);
    if (check == -1)
        return {"Invalid parameters", true};
    // A positive result is the 1-based position of the bad value: 2 gives "parameter 2" with the
    // label of specs[1].
    if (check > 0)
        return {"Invalid value for parameter " + std::to_string(check) + " (" +
                specs[static_cast<size_t>(check - 1)].label + ")"};
    text.clear();
    if (!values.empty()) {
        text = "(";
        // Built from the converted values, not from the typed texts, so the label shows what the
        // function will get.
        for (size_t i = 0; i < values.size(); ++i)
            text += (i > 0 ? ", " : "") + values[i].ToString();
        text += ")";
    }
    return {};
}

// When a name occurs more than once in the format, the last field of that name decides. A name not
// in the format, as the event row normally is, gives -1.
int32_t SummaryDialogModel::TypeOfField(const std::string& name) const
{
    int32_t type = -1;
    const LogFormat* format = m_stream.FieldList();
    for (const FieldDef* f = format != nullptr ? format->head : nullptr; f != nullptr; f = f->next)
        if (name == f->Name)
            type = f->Format;
    // Tested before the mapping, so a mapped fixed string keeps its own type, in line with the
    // "Fixed String" text the constructor gives it. Other mapped fields count as type 0.
    if (type == FF_FIXED_STRING)
        return type;
    if (m_mapped && name != kEvent && m_isFieldMapped && m_isFieldMapped(m_filter, name, m_stream.SourceName()))
        return 0;
    return type;
}

// The tuple is put together in a local and stored at the very end, so a refusal at any step leaves
// the pending list unchanged.
SummaryDialogModel::Outcome SummaryDialogModel::Add(const std::string& function,
                                                    const std::vector<std::string>& parameterTexts,
                                                    const std::vector<int>& checkedRows)
{
    PendingTuple t;
    std::string parameterText;
    if (Outcome o = ReadParameters(function, parameterTexts, t.parameters, parameterText); !o.message.empty())
        return o;
    t.function = function;
    t.label = function + parameterText + "(";
    t.formats = "(";
    std::vector<int> rows = checkedRows;
    // Sorting makes the label independent of the order of the checks: rows {3, 1} and {1, 3} give
    // the same text and so count as the same tuple.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            continue;
        const FieldRow& f = m_rows[static_cast<size_t>(row)];
        if (!SummaryFunctionApplies(function, TypeOfField(f.name)))
            return {"This function can't handle this field format"};
        if (!t.fields.empty()) {
            t.label += ", ";
            t.formats += ", ";
        }
        t.label += f.name;
        t.formats += f.format;
        t.fields.push_back(f.name);
    }
    t.label += ")";
    t.formats += ")";
    // With no usable row checked, nothing is added and no message is given.
    if (t.fields.empty())
        return {};
    if (t.fields.size() > 1 && !SummaryFunctionIsCount(function))
        return {"This function can't handle multiple fields"};
    // The label covers function, parameters and field names, so an equal label means the tuple is
    // already pending; the repeat is dropped silently.
    for (const PendingTuple& other : m_tuples)
        if (other.label == t.label)
            return {};
    m_tuples.push_back(std::move(t));
    return {};
}

// Parameters are read once and copied into each tuple, so a bad parameter stops the call before
// anything is added. Rows the function does not take are skipped without a message.
SummaryDialogModel::Outcome SummaryDialogModel::AddAll(const std::string& function,
                                                       const std::vector<std::string>& parameterTexts)
{
    std::vector<TypedValue> values;
    std::string parameterText;
    if (Outcome o = ReadParameters(function, parameterTexts, values, parameterText); !o.message.empty())
        return o;
    for (const FieldRow& f : m_rows) {
        if (!SummaryFunctionApplies(function, TypeOfField(f.name)))
            continue;
        PendingTuple t;
        t.function = function;
        t.parameters = values;
        t.fields = {f.name};
        // Has the same shape as the label made by Add, so a tuple added there is recognised here
        // as a repeat.
        t.label = function + (SummaryFunctionHasParameters(function) ? parameterText : "") + "(" + f.name + ")";
        t.formats = "(" + f.format + ")";
        if (std::none_of(m_tuples.begin(), m_tuples.end(), [&](const PendingTuple& o) { return o.label == t.label; }))
            m_tuples.push_back(std::move(t));
    }
    return {};
}

// Each saved tuple succeeds or fails alone: those that fit stay added even when the outcome
// carries a message about the others.
SummaryDialogModel::Outcome SummaryDialogModel::AddSaved(const std::string& name,
                                                         const SummaryDescription& description)
{
    std::string left;
    for (const SummaryTupleParam& saved : description.tuples) {
        // The tuple's fields by name: index 0 is the filter event, the others
        // index the description's fields.
        std::vector<std::string> names;
        std::vector<int> rows;
        std::string missing;
        for (const int32_t index : saved.fieldsIdx) {
            std::string field;
            if (index == 0)
                field = kEvent;
            else if (index > 0 && index < static_cast<int32_t>(description.fields.size()))
                field = description.fields[static_cast<size_t>(index)].fieldName;
            names.push_back(field);
            const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const FieldRow& r) { return r.name == field; });
            // Only the last unmatched field is remembered, so the message names one field even if
            // several are absent.
            if (row == m_rows.end())
                missing = field;
            else
                rows.push_back(static_cast<int>(row - m_rows.begin()));
        }
        std::string label = saved.functionName + "(";
        for (size_t i = 0; i < names.size(); ++i)
            label += (i > 0 ? ", " : "") + names[i];
        label += ")";
        std::string why;
        // One unmatched field leaves rows shorter than names and drops the whole tuple, since a
        // shorter one would be a different summary. A saved COUNT(a, b) on a stream that has only
        // a gives one row for two names and is reported as lacking "b".
        if (rows.empty() || rows.size() != names.size()) {
            why = missing.empty() ? "it has no field" : "this result has no field \"" + missing + "\"";
        } else {
            // Add takes texts, so the saved values are turned back into text and go through the
            // same checks as typed ones. A tuple already pending brings no message from Add and is
            // not reported.
            std::vector<std::string> texts;
            for (const TypedValue& v : saved.parameters)
                texts.push_back(v.ToString());
            why = Add(saved.functionName, texts, rows).message;
        }
        if (!why.empty())
            left += "\n" + label + ": " + why;
    }
    if (left.empty())
        return {};
    return {"These tuples of the summary \"" + name + "\" are not taken:" + left};
}

SummaryDialogModel::Outcome SummaryDialogModel::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tuples.size()))
        return {"No selected item"};
    m_tuples.erase(m_tuples.begin() + index);
    return {};
}

// Leaves the pending tuples in place, so it can be called again after further edits. The caller's
// list is cleared only once there is something to put in it.
SummaryDialogModel::Outcome SummaryDialogModel::Build(TupleList& tuples) const
{
    if (m_tuples.empty())
        return {"No tuples defined"};
    tuples.Clear();
    const LogFormat* format = m_stream.FieldList();
    for (const PendingTuple& p : m_tuples) {
        const auto count = static_cast<int32_t>(p.fields.size());
        TupleSpec spec(count);
        // Counts filled positions of the spec, not names: it moves on with each match in the
        // format.
        int32_t i = 0;
        for (const std::string& name : p.fields) {
            if (i >= count)
                break;   // a name used twice in the format: bounded by the tuple's size
            if (auto it = m_index.find(name); it != m_index.end()) {
                spec.SetFieldName(i, name);
                // The index is the ordinal from the constructor, while the capture column set
                // below is the place in the whole format. The third field, after one that is not
                // capturable, gets index 2 and column 3.
                spec.SetFieldIndex(i, it->second);
            }
            if (name == kEvent) {
                // Column 0 is free for the event because the columns of fields start at 1.
                spec.SetCaptureColumn(i, 0);
                spec.SetFieldType(i, 12);
                ++i;
                continue;
            }
            int32_t k = 0;
            for (const FieldDef* f = format != nullptr ? format->head : nullptr; f != nullptr && i < count;
                 f = f->next) {
                ++k;
                if (name != f->Name)
                    continue;
                spec.SetFieldFormat(i, f->Value);
                spec.SetCaptureColumn(i, k);
                spec.SetFieldType(i, f->Format);
                ++i;
            }
        }
        spec.SetFunctionName(p.function);
        spec.SetParameters(p.parameters);
        tuples.AddTuple(spec);
    }
    tuples.SetFilterName(m_filter);
    tuples.SetSourceName(m_stream.SourceName());
    tuples.SetMapped(m_mapped);
    return {};
}
