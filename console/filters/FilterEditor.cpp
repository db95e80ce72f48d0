/*
 * Edits one log format: a picked sample line, a selection on it and the fields defined over byte
 * ranges of that line. Fields come from the pool, whose defined list is the model's own, and go in
 * through AddField, whether a dialog fills them or LoadFormat and ApplyPredefined copy them.
 * m_current is the record being worked on and is null between operations. To judge a field before
 * it is accepted, a separate trial format is built from copies and run through the line splitter
 * on the picked line or its neighbours, which leaves the model untouched.
 */
#include "console/filters/FilterEditor.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LineSplitter.h"
#include "common/platform/Prompt.h"
#include "common/platform/AsciiLowered.h"
#include "console/filters/RuleOperand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Cuts the text to N - 1 bytes and ends it with a zero, so a 4-byte array takes "abcdef" as "abc".
// The text must not lie in dst itself, since memcpy allows no overlap.
template <size_t N>
void setText(char (&dst)[N], std::string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

void warn(const char* text) { promptMessage("Tessaron", text, PromptIcon::Warning); }

}  // namespace

FilterEditor::FilterEditor() : m_pool(m_model.head)
{
    setText(m_model.WordSeparators, " ;");
}

void FilterEditor::SetName(std::string_view name) { setText(m_model.Name, name); }

std::string_view FilterEditor::PickedLine() const
{
    // The length is bounded by the array, so the read ends there even without a closing zero.
    return std::string_view(m_model.OriginalLine, strnlen(m_model.OriginalLine, sizeof m_model.OriginalLine));
}

// Keeps the first line of the text only, up to kPickedLineBytes. Fields hold offsets into this
// text but are not adjusted here, so a caller that changes the line has to deal with them, as
// PickLine does by emptying the list.
void FilterEditor::SetPickedLine(std::string_view text)
{
    const size_t cut = text.find_first_of("\r\n");
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    text = text.substr(0, std::min<size_t>(text.size(), kPickedLineBytes));
    setText(m_model.OriginalLine, text);
}

void FilterEditor::SetWordSeparators(std::string_view separators) { setText(m_model.WordSeparators, separators); }

int FilterEditor::FieldCount() const
{
    int n = 0;
    for (const FieldDef* f = m_model.head; f != nullptr; f = f->next) ++n;
    return n;
}

FieldDef* FilterEditor::FieldAt(int row) const
{
    if (row < 0) return nullptr;
    FieldDef* f = m_model.head;
    for (int i = 0; f != nullptr && i < row; ++i) f = f->next;
    return f;
}

int FilterEditor::RowOf(const FieldDef* field) const
{
    int row = 0;
    for (const FieldDef* f = m_model.head; f != nullptr; f = f->next, ++row)
        if (f == field) return row;
    return -1;
}

// The number of separators before start: with ';' in "a;b;c", start 4 gives 2. Without a separator
// it is 255, and a start past the line's end counts to that end.
int FilterEditor::SepNumAt(int start) const
{
    if (m_model.separator == 0) return 255;
    const std::string_view line = PickedLine();
    int n = 0;
    for (int i = 0; i < start && i < static_cast<int>(line.size()); ++i)
        if (line[static_cast<size_t>(i)] == m_model.separator) ++n;
    return n;
}

// With ask, takes a new record and lets the dialog fill it; without, uses the record the caller
// left in m_current, with its range in the selection. Either way the new field replaces the
// defined ones it overlaps.
bool FilterEditor::AddField(bool ask, const FieldDialog& dialog)
{
    const int start = m_selection.Low();
    const int end = m_selection.High();
    FieldDef* record = nullptr;
    if (ask) {
        if (start == end) return false;
        record = m_pool.Alloc();
        if (record == nullptr) return false;
        record->Name[0] = '\0';
        record->num_id = -1;
        record->comment[0] = '\0';
        m_current = record;
        if (!dialog || !dialog(*this, *record, true)) {
            // The record is not in the defined list yet, so this only puts it back on the free
            // list.
            m_pool.Free(record);
            m_current = nullptr;
            return false;
        }
        // Counted after the dialog returns, so it goes by the separator then in the model. Records
        // copied in without the dialog keep the number they came with.
        record->SepNum = SepNumAt(start);
    } else {
        record = m_current;
        if (record == nullptr) return false;
    }
    m_selection.Clear();
    for (FieldDef* f = m_model.head; f != nullptr;) {
        // Read first, because Free turns the record's next link into one of the free list.
        FieldDef* next = f->next;
        // Ranges leave out their end: beside a field at 5 to 10, a new one at 10 to 12 keeps it,
        // while one at 8 to 12 removes it.
        const bool overlap = (start >= f->iStart && start < f->iStop) || (f->iStart >= start && f->iStart < end);
        if (overlap) m_pool.Free(f);
        f = next;
    }
    record->iStart = start;
    record->iStop = end;
    m_pool.InsertDefined(record);
    FixFieldNames();
    m_current = nullptr;
    return true;
}

// Numbers the "Field-" names by position and makes repeats of other names differ, without regard
// to case. For example Field-1, user, USER, Field-9 become Field-1, user, user-2, Field-4. A name
// typed with that prefix is renumbered as well.
void FilterEditor::FixFieldNames()
{
    int p = 1;
    for (FieldDef* f = m_model.head; f != nullptr; f = f->next, ++p) {
        if (StartsWithNoCase(f->Name, "Field-")) {
            std::snprintf(f->Name, sizeof f->Name, "Field-%d", p);
            continue;
        }
        int n = 2;
        // Only later fields are compared, so the first one in line order keeps its name.
        for (FieldDef* g = f->next; g != nullptr; g = g->next) {
            if (!EqualNoCase(g->Name, f->Name)) continue;
            char renamed[sizeof g->Name + 16];
            std::snprintf(renamed, sizeof renamed, "%s-%d", f->Name, n++);
            setText(g->Name, renamed);
        }
    }
}

int FilterEditor::RemoveSelectedField(int row)
{
    FieldDef* f = FieldAt(row);
    if (f == nullptr) {
        warn("No selected item");
        return -1;
    }
    m_pool.Free(f);
    // The separator goes with the last field, so that the next definition starts without one.
    if (m_model.head == nullptr) m_model.separator = 0;
    return row;
}

int FilterEditor::ModifySelectedField(int row, const FieldDialog& dialog)
{
    FieldDef* f = FieldAt(row);
    if (f == nullptr) {
        warn("No selected field");
        return -1;
    }
    // The dialog works on a copy, so a cancel leaves the defined field as it was. The selection
    // shows the field's range meanwhile.
    m_editCopy = *f;
    m_current = &m_editCopy;
    m_selection.start = f->iStart;
    m_selection.end = f->iStop;
    const bool ok = dialog && dialog(*this, m_editCopy, false);
    m_current = nullptr;
    m_selection.Clear();
    if (ok) {
        // The copy's link and range are not taken over: the link is read after the dialog, and the
        // list is ordered by iStart, which a changed start would break without a new insertion.
        FieldDef* next = f->next;
        const int32_t iStart = f->iStart, iStop = f->iStop;
        *f = m_editCopy;
        f->next = next;
        f->iStart = iStart;
        f->iStop = iStop;
        FixFieldNames();
    }
    return row;
}

void FilterEditor::ClearFields(bool resetLine)
{
    if (resetLine) {
        // Fills the line with dots as a blank ruler to select on. m_picked is cleared below so
        // that CandidateReadsPickedLine does not test a field against them.
        std::memset(m_model.OriginalLine, '.', kPickedLineBytes);
        m_model.OriginalLine[kPickedLineBytes] = '\0';
        setText(m_model.WordSeparators, " ;");
        m_picked = false;
        // Nothing of the filter that was edited is left: a save asks for a name.
        SetName("");
    }
    m_selection.Clear();
    m_pool.Reset();
    m_current = nullptr;
    m_model.separator = 0;
}

std::vector<FieldListRow> FilterEditor::FieldRows(const MappingLookup& mapping) const
{
    std::vector<FieldListRow> rows;
    const std::string_view line = PickedLine();
    for (const FieldDef* f = m_model.head; f != nullptr && rows.size() < static_cast<size_t>(kMaxFields); f = f->next) {
        FieldListRow row;
        row.name = f->Name;
        // A loaded field may reach past the line: on 20 bytes, a field at 15 to 30 shows bytes 15
        // to 20, and one at 25 to 30 shows nothing.
        const int a = std::clamp<int>(f->iStart, 0, static_cast<int>(line.size()));
        const int b = std::clamp<int>(f->iStop, a, static_cast<int>(line.size()));
        std::string value(line.substr(static_cast<size_t>(a), static_cast<size_t>(std::min(b - a, 1024))));
        // A range may take in the separator that closes the field; one is dropped, so "abc;" shows
        // as "abc".
        if (!value.empty() && m_model.separator != 0 && value.back() == m_model.separator) value.pop_back();
        row.value = std::move(value);
        const char* format = fieldFormatName(f->Format);
        row.format = format != nullptr ? format : "";
        MappedField mapped;
        // Only a positive num_id names a mapping; a new record starts at 0 and the add dialog at
        // -1.
        if (f->num_id > 0 && mapping && mapping(f->num_id, mapped)) {
            row.mappedTo = mapped.key;
            row.description = mapped.description;
        }
        row.comment = f->comment;
        row.ruleCount = std::clamp(f->cRules, 0, kRuleSlots);
        // ruleCount may exceed the rules that have a stored text; rows past kStoredRules get none.
        for (int r = 0; r < row.ruleCount && r < kStoredRules; ++r)
            row.rules[static_cast<size_t>(r)] = RuleListText(f->rules[r], f->Format);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Replaces the edited definition by a copy of format. Its fields must not be records of this pool,
// since Reset relinks those before they are walked. False means that some fields did not fit.
bool FilterEditor::LoadFormat(const LogFormat& format)
{
    m_selection.Clear();
    m_pool.Reset();
    SetName(format.Name);
    setText(m_model.OriginalLine, std::string_view(format.OriginalLine, strnlen(format.OriginalLine, sizeof format.OriginalLine)));
    m_model.separator = format.separator;
    setText(m_model.WordSeparators, std::string_view(format.WordSeparators, strnlen(format.WordSeparators, sizeof format.WordSeparators)));
    bool complete = true;
    for (const FieldDef* f = format.head; f != nullptr; f = f->next) {
        FieldDef* record = m_pool.Alloc();
        if (record == nullptr) {
            complete = false;  // more fields than the pool holds: the first 128 are kept
            break;
        }
        *record = *f;
        record->next = nullptr;
        // AddField(false) takes the record from m_current and its range from the selection. It
        // also drops earlier fields that this one overlaps and settles the names.
        m_current = record;
        m_selection.start = f->iStart;
        m_selection.end = f->iStop;
        AddField(false);
    }
    m_current = nullptr;
    m_selection.Clear();
    m_picked = true;
    return complete;
}

void FilterEditor::SetNeighbourLines(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        // Without a line end find_first_of gives npos, and the minimum leaves the line whole;
        // "abc\r\n" is cut to 3 bytes. The same cuts as for the picked line.
        line.resize(std::min(line.find_first_of("\r\n"), line.size()));
        if (line.size() > static_cast<size_t>(kPickedLineBytes)) line.resize(kPickedLineBytes);
    }
    m_neighbours = std::move(lines);
}

// Leaves out the fields the candidate overlaps, as AddField would, even when placeCandidate is
// false. The copies belong to the returned object, which must outlive the use of its format.
FilterEditor::TrialFormat FilterEditor::MakeTrialFormat(const FieldDef* candidate, std::string_view wordSeparators,
                                                     bool placeCandidate) const
{
    // A copy of the definition with the candidate in place: the fields in line order.
    TrialFormat trial;
    std::vector<std::unique_ptr<FieldDef>>& fields = trial.fields;
    bool placed = candidate == nullptr || !placeCandidate;
    const int start = candidate ? candidate->iStart : 0;
    const int end = candidate ? candidate->iStop : 0;
    auto place = [&] {
        trial.slot = static_cast<int>(fields.size());
        fields.push_back(std::make_unique<FieldDef>(*candidate));
        placed = true;
    };
    for (const FieldDef* f = m_model.head; f != nullptr; f = f->next) {
        const bool overlap = candidate && ((start >= f->iStart && start < f->iStop) || (f->iStart >= start && f->iStart < end));
        if (overlap) continue;
        // The candidate goes before the first field that starts later: between fields at 0 to 4
        // and 10 to 14, one at 5 to 9 gets slot 1. If none starts later, it goes last.
        if (!placed && f->iStart > start) place();
        fields.push_back(std::make_unique<FieldDef>(*f));
    }
    if (!placed) place();
    // The copied links still point at the model's records; without this the splitter would walk
    // from the first copy into the model.
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->next = i + 1 < fields.size() ? fields[i + 1].get() : nullptr;
    trial.format = std::make_unique<LogFormat>();
    trial.format->head = fields.empty() ? nullptr : fields.front().get();
    trial.format->separator = m_model.separator;
    setText(trial.format->WordSeparators, wordSeparators.empty() ? std::string_view(" ;") : wordSeparators);
    return trial;
}

int FilterEditor::CountMatchingNeighbours(const FieldDef& candidate, std::string_view wordSeparators) const
{
    const TrialFormat trial = MakeTrialFormat(&candidate, wordSeparators);
    auto parsed = std::make_unique<ParsedLine>();
    int matched = 0;
    for (const std::string& line : m_neighbours)
        if (applyFilter(trial.format.get(), line.data(), static_cast<int>(line.size()), parsed.get()) > 0) ++matched;
    return matched;
}

// Counts the neighbours in which the candidate itself finds a value, where CountMatchingNeighbours
// asks only whether the line passes.
int FilterEditor::CountNeighboursReading(const FieldDef& candidate, std::string_view wordSeparators) const
{
    const TrialFormat trial = MakeTrialFormat(&candidate, wordSeparators);
    // Changes the trial's copies only; the model's fields keep their flags.
    for (const auto& f : trial.fields) f->Mandatory = 0;
    auto parsed = std::make_unique<ParsedLine>();
    int reading = 0;
    for (const std::string& line : m_neighbours)
        if (applyFilter(trial.format.get(), line.data(), static_cast<int>(line.size()), parsed.get()) > 0 &&
            trial.slot >= 0 && trial.slot < kMaxFields && parsed->values[trial.slot].length > 0)
            ++reading;
    return reading;
}

// False only when the failure can be laid on the candidate. Without a picked line there is nothing
// to test, so the answer is true.
bool FilterEditor::CandidateReadsPickedLine(const FieldDef& candidate, std::string_view wordSeparators) const
{
    const std::string_view line = PickedLine();
    if (!m_picked || line.empty()) return true;
    const TrialFormat trial = MakeTrialFormat(&candidate, wordSeparators);
    auto parsed = std::make_unique<ParsedLine>();
    if (applyFilter(trial.format.get(), line.data(), static_cast<int>(line.size()), parsed.get()) > 0 &&
        trial.slot >= 0 && trial.slot < kMaxFields && parsed->values[trial.slot].length > 0)
        return true;
    // The definition's other fields may fail the line by themselves. The ones
    // the candidate replaces (the field being modified) are not among them:
    // a field that already fails would otherwise hide every new format's fault.
    const TrialFormat without = MakeTrialFormat(&candidate, wordSeparators, false);
    // With no other field left, the failure is the candidate's own.
    if (without.format->head == nullptr) return false;
    // The others are run alone: if they give 0 as well, the candidate is not blamed and the answer
    // is true; if they read the line, it is false.
    return applyFilter(without.format.get(), line.data(), static_cast<int>(line.size()), parsed.get()) == 0;
}

// Starts a new definition on this line. The neighbours are emptied here, so SetNeighbourLines has
// to be called after this, not before.
void FilterEditor::PickLine(std::string_view text)
{
    m_neighbours.clear();
    m_picked = true;
    SetPickedLine(text);
    m_selection.Clear();
    m_pool.Reset();
    m_current = nullptr;
    SetName("");
}

// Swaps the fields and separators for those of the result, over the line already picked; the name
// and the neighbours stay.
void FilterEditor::ApplyPredefined(const PredefinedResult& result)
{
    m_pool.Reset();
    m_model.separator = result.separator;
    setText(m_model.WordSeparators, std::string_view(result.wordSeparators, strnlen(result.wordSeparators, sizeof result.wordSeparators)));
    for (const FieldDef& f : result.fields) {
        FieldDef* record = m_pool.Alloc();
        if (record == nullptr) break;
        *record = f;
        record->next = nullptr;
        m_current = record;
        m_selection.start = f.iStart;
        m_selection.end = f.iStop;
        AddField(false);
    }
    m_current = nullptr;
    m_selection.Clear();
}

// ---- data-mapping fields ---------------------------------------------------------

std::vector<FieldListEntry> MappedFieldEntries()
{
    std::vector<FieldListEntry> entries;
    const GodNode::SmpMap* root = g_fieldsGod.smp_map();
    if (root == nullptr) return entries;
    const auto list = root->find(std::string_view("Field_List"));
    if (list == root->end() || list->second->smp_map() == nullptr) return entries;
    // An entry is listed even when its node is no map or lacks an ID or description; those members
    // then keep their defaults.
    for (const auto& [key, node] : *list->second->smp_map()) {
        FieldListEntry e;
        e.key = key;
        if (const GodNode::SmpMap* m = node->smp_map()) {
            const auto id = m->find(std::string_view("ID"));
            if (id != m->end() && id->second->is_int()) e.id = id->second->int_value();
            const auto d = m->find(std::string_view("description"));
            if (d != m->end() && d->second->is_str()) e.description = d->second->str_value();
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// The first entry with the id wins, and out is written only on a hit. The list is built anew from
// the configuration tree on each call.
bool LookupMappedField(int id, MappedField& out)
{
    for (const auto& e : MappedFieldEntries()) {
        // An entry whose key is a single blank is no mapping.
        if (e.id == id && e.key != " ") {
            out.key = e.key;
            out.description = e.description;
            return true;
        }
    }
    return false;
}
