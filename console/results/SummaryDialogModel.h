#pragma once
// The model of the Summary dialog: the fields of one capture stream that a
// summary may use (with their field indexes and format texts), the functions
// offered, the pending tuples (Add, Add All, Remove) and the tuple set built
// from them for an analysis. Messages are returned, not shown. Plain value;
// not thread-safe.

#include "console/results/TupleList.h"
#include "console/results/TypedValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CaptureStream;
struct SummaryDescription;

class SummaryDialogModel {
public:
    using FieldMappedTest =
        std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>;

    struct FieldRow {
        std::string name;
        std::string format;   // "Event", a format's short name, "String" or "Fixed String"
    };
    struct PendingTuple {
        std::string function;
        std::vector<TypedValue> parameters;
        std::vector<std::string> fields;
        std::string label;    // "COUNT(a, b)", "TOPMAX(10)(a)"
        std::string formats;  // "(IP Addr, String)"
    };
    // The outcome of an edit: the message to show (empty when none) and its icon.
    struct Outcome {
        std::string message;
        bool error = false;   // error icon, else warning
    };

    SummaryDialogModel(const CaptureStream& stream, bool mapped, FieldMappedTest isFieldMapped = {});

    const std::string& FilterName() const { return m_filter; }
    const std::vector<FieldRow>& Fields() const { return m_rows; }
    // "COUNT", "LENGTH", ... "LAST" (not VALUE, not COUNTRATE), sorted.
    static std::vector<std::string> Functions();
    // The parameter labels and default texts of `function` (at most four).
    static std::vector<std::pair<std::string, std::string>> Parameters(const std::string& function);

    const std::vector<PendingTuple>& Tuples() const { return m_tuples; }
    // Adds one tuple of `function` over the checked rows (in row order).
    Outcome Add(const std::string& function, const std::vector<std::string>& parameterTexts,
                const std::vector<int>& checkedRows);
    // Adds a one-field tuple for every row the function takes.
    Outcome AddAll(const std::string& function, const std::vector<std::string>& parameterTexts);
    // Adds the tuples of a saved summary (its description), each as Add adds
    // the same function over the same fields, found by name among this
    // stream's fields. A tuple that names a field the stream has not, or whose
    // function does not take it, is left out; the message names those.
    Outcome AddSaved(const std::string& name, const SummaryDescription& description);
    // Removes tuple `index`; "No selected item" for an index out of range.
    Outcome Remove(int index);
    void RemoveAll() { m_tuples.clear(); }
    // Builds the tuple set; "No tuples defined" without a tuple.
    Outcome Build(TupleList& tuples) const;

private:
    Outcome ReadParameters(const std::string& function, const std::vector<std::string>& texts,
                           std::vector<TypedValue>& values, std::string& text) const;
    int32_t TypeOfField(const std::string& name) const;

    const CaptureStream& m_stream;
    bool m_mapped;
    FieldMappedTest m_isFieldMapped;
    std::string m_filter;
    std::vector<FieldRow> m_rows;
    std::map<std::string, int32_t> m_index;
    std::vector<PendingTuple> m_tuples;
};
