#pragma once
// The tuple set of a summary: which summary function runs over which field or
// fields of a capture, with the log format ("filter") and source it came from
// and whether its results are read in their data-mapped form.
// Plain values: copies own everything and never share; not thread-safe.

#include <cstdint>
#include <string>
#include <vector>

#include "console/results/TypedValue.h"

// One tuple: the fields of its key, in order, and its function.
class TupleSpec {
public:
    // A tuple of `fieldCount` fields, every index, column and type 0, every text empty.
    explicit TupleSpec(int32_t fieldCount = 0);
    TupleSpec(const TupleSpec&) = default;
    TupleSpec& operator=(const TupleSpec&) = default;
    TupleSpec(TupleSpec&&) noexcept = default;
    TupleSpec& operator=(TupleSpec&&) noexcept = default;
    ~TupleSpec();

    int32_t GetFieldCount() const { return static_cast<int32_t>(m_fields.size()); }

    // Per field i (0 to count - 1). Setters ignore an index out of range;
    // getters answer 0 or an empty text for it.
    void SetFieldIndex(int32_t i, int32_t index);      // position in the summary's field list
    void SetCaptureColumn(int32_t i, int32_t column);  // 0 event time, k the k-th field
    void SetFieldName(int32_t i, const std::string& name);
    void SetFieldFormat(int32_t i, const std::string& format);  // format text, a Fixed String's text
    void SetFieldType(int32_t i, int32_t type);         // FieldFormat
    int32_t GetFieldIndex(int32_t i) const;
    int32_t GetCaptureColumn(int32_t i) const;
    const std::string& GetFieldName(int32_t i) const;
    const std::string& GetFieldFormat(int32_t i) const;
    int32_t GetFieldType(int32_t i) const;

    const std::string& GetFunctionName() const { return m_function; }
    void SetFunctionName(const std::string& name) { m_function = name; }
    // Replaces `parameters` by a copy of the tuple's parameters.
    void GetParameters(std::vector<TypedValue>& parameters) const { parameters = m_parameters; }
    const std::vector<TypedValue>& GetParameters() const { return m_parameters; }
    void SetParameters(const std::vector<TypedValue>& parameters) { m_parameters = parameters; }

private:
    struct Field {
        int32_t index = 0;
        int32_t column = 0;
        std::string name;
        std::string format;
        int32_t type = 0;
    };
    const Field* FieldAt(int32_t i) const;
    Field* FieldAt(int32_t i);

    std::vector<Field> m_fields;
    std::string m_function;
    std::vector<TypedValue> m_parameters;
};

class TupleList {
public:
    TupleList();
    TupleList(const TupleList&) = default;
    TupleList& operator=(const TupleList&) = default;
    TupleList(TupleList&&) noexcept = default;
    TupleList& operator=(TupleList&&) noexcept = default;
    ~TupleList();

    // Removes every tuple; the names and the mapped flag stay.
    void Clear() { m_tuples.clear(); }
    // Appends a copy of `tuple`.
    void AddTuple(const TupleSpec& tuple) { m_tuples.push_back(tuple); }
    int32_t GetCount() const { return static_cast<int32_t>(m_tuples.size()); }
    // The i-th tuple (from 0); throws std::out_of_range for another index.
    const TupleSpec& GetTuple(int32_t i) const { return m_tuples.at(static_cast<size_t>(i)); }
    TupleSpec& GetTuple(int32_t i) { return m_tuples.at(static_cast<size_t>(i)); }

    const std::string& GetFilterName() const { return m_filterName; }
    void SetFilterName(const std::string& name) { m_filterName = name; }
    const std::string& GetSourceName() const { return m_sourceName; }
    void SetSourceName(const std::string& name) { m_sourceName = name; }
    bool IsMapped() const { return m_mapped; }
    void SetMapped(bool mapped) { m_mapped = mapped; }

private:
    std::vector<TupleSpec> m_tuples;
    std::string m_filterName;
    std::string m_sourceName;
    bool m_mapped = false;
};
