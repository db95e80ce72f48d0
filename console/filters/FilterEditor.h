#pragma once
// FilterEditor: the log-format editor's current definition (the FilterModel:
// name, separator, word separators, picked line and the defined fields kept
// in the FieldPool), the span selection on the picked line and the editing
// operations of the fields list: add, rename, modify, remove, clear, load a
// stored format and take the predefined fields. The Field dialog is run by the
// caller through a callback, so the engine stays free of widgets.
// Not thread-safe: the view's (GUI) thread only; the apply loop reads a copy
// ("[Current Filter]", copyFilter).

#include "common/logformat/LogFormat.h"
#include "common/logformat/PredefinedFields.h"
#include "console/filters/FieldPool.h"
#include "console/logs/SpanSelection.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPickedLineBytes = 4095;   // the picked line holds at most this many bytes

// One row of the fields list.
struct FieldListRow {
    std::string name;
    std::string value;
    std::string format;
    std::array<std::string, kStoredRules> rules;
    std::string mappedTo;
    std::string description;
    std::string comment;
    int ruleCount = 0;
};

// The data-mapping field of an id: the Field_List key and its description.
struct MappedField {
    std::string key;
    std::string description;
};

class FilterEditor {
public:
    // The Field dialog on `record` (new or edit mode); true when it ended with OK.
    using FieldDialog = std::function<bool(FilterEditor& editor, FieldDef& record, bool isNew)>;
    // The data-mapping field of an id; false when none.
    using MappingLookup = std::function<bool(int id, MappedField& out)>;

    FilterEditor();
    FilterEditor(const FilterEditor&) = delete;
    FilterEditor& operator=(const FilterEditor&) = delete;

    FilterModel& Model() { return m_model; }
    const FilterModel& Model() const { return m_model; }
    SpanSelection& Selection() { return m_selection; }
    const SpanSelection& Selection() const { return m_selection; }
    FieldPool& Pool() { return m_pool; }
    bool IsPicked() const { return m_picked; }
    void SetPicked(bool picked) { m_picked = picked; }
    FieldDef* Current() const { return m_current; }
    void SetCurrent(FieldDef* record) { m_current = record; }

    std::string Name() const { return m_model.Name; }
    void SetName(std::string_view name);
    std::string_view PickedLine() const;
    // Copies a row's text, cut at its first CR or LF and at 4095 bytes.
    void SetPickedLine(std::string_view text);
    std::string WordSeparators() const { return m_model.WordSeparators; }
    void SetWordSeparators(std::string_view separators);
    char Separator() const { return m_model.separator; }
    void SetSeparator(char c) { m_model.separator = c; }

    int FieldCount() const;
    FieldDef* FieldAt(int row) const;
    int RowOf(const FieldDef* field) const;

    // Add Field: with ask, the selected span becomes a new field through the
    // dialog (an empty span or a full pool adds nothing); without ask, the
    // current record (filled by the caller) is added on the selected span.
    // Fields the span overlaps go. True when a field was added.
    bool AddField(bool ask, const FieldDialog& dialog = {});
    // "Field-%d" for names beginning "Field-"; later duplicates (any case) get "%s-%d".
    void FixFieldNames();
    // Remove Field on a row: "No selected item" for none (-1). Returns the row
    // removed or -1. The editor returns to word mode when no field is left.
    int RemoveSelectedField(int row);
    // Modify Field on a row: "No selected field" for none; the dialog runs on
    // a copy, written back on OK. Returns the row or -1.
    int ModifySelectedField(int row, const FieldDialog& dialog);
    // Clear All / new definition: with resetLine the picked line becomes 4095
    // dots, the word separators " ;", no line is picked and the filter's
    // name is cleared (a save then asks for one).
    void ClearFields(bool resetLine);
    // The separators before `start` in separator mode, 255 in word mode.
    int SepNumAt(int start) const;

    // The rows of the fields list.
    std::vector<FieldListRow> FieldRows(const MappingLookup& mapping) const;

    // Loads a compiled format (the name, sample line, separator, word
    // separators and copies of its fields); false when the pool ran out.
    bool LoadFormat(const LogFormat& format);
    // Picking a line: the text becomes the picked line, the fields go, and so do the
    // neighbour lines.
    void PickLine(std::string_view text);
    // Lines of the log near the picked one (each cut at its first CR or LF and at 4095 bytes),
    // against which proposals of the Field dialog are tried. Empty: none known.
    void SetNeighbourLines(std::vector<std::string> lines);
    const std::vector<std::string>& NeighbourLines() const { return m_neighbours; }
    // The number of neighbour lines that the definition matches once `candidate` is added on
    // its span (iStart, iStop) as AddField would add it (fields it overlaps left out), split
    // with `wordSeparators`.
    int CountMatchingNeighbours(const FieldDef& candidate, std::string_view wordSeparators) const;
    // The number of neighbour lines from which the definition with `candidate` added as
    // above, every field optional, reads a value of the candidate.
    int CountNeighboursReading(const FieldDef& candidate, std::string_view wordSeparators) const;
    // Whether the definition with `candidate` added as above reads a value of
    // it from the picked line. True as well when the line fails by the other
    // fields alone (those the candidate does not replace: the candidate is not
    // what fails), and without a picked line. A field being modified is one the
    // candidate replaces: its own format, read or not, decides nothing.
    bool CandidateReadsPickedLine(const FieldDef& candidate, std::string_view wordSeparators) const;
    // Replaces every field by the predefined ones (builders' order).
    void ApplyPredefined(const PredefinedResult& result);

private:
    // The fields of the definition as a format, with `candidate` (when given)
    // in place as CountMatchingNeighbours places it; `slot` gets its index.
    // Without `placeCandidate` the fields it overlaps are left out all the same
    // and nothing takes their place (slot -1).
    struct TrialFormat {
        std::vector<std::unique_ptr<FieldDef>> fields;
        std::unique_ptr<LogFormat> format;
        int slot = -1;
    };
    TrialFormat MakeTrialFormat(const FieldDef* candidate, std::string_view wordSeparators,
                                bool placeCandidate = true) const;

    FilterModel m_model{};
    FieldPool m_pool;
    SpanSelection m_selection;
    FieldDef* m_current = nullptr;
    FieldDef m_editCopy{};
    bool m_picked = false;
    std::vector<std::string> m_neighbours;
};

// The data-mapping field of an id in g_fieldsGod's Field_List; false when no
// entry has the id or its entry's key is a single blank (no mapping).
bool LookupMappedField(int id, MappedField& out);
// The Field_List entries in order: (key, description, id).
struct FieldListEntry {
    std::string key;
    std::string description;
    int id = -1;
};
std::vector<FieldListEntry> MappedFieldEntries();
