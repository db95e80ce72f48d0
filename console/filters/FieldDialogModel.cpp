/*
 * Keeps the state of a field editing dialog in plain control members (text, ticks, enabled flags,
 * selections) and moves it between a picked span of a sample line and a FieldDef. On opening, the
 * span is analysed to propose a format, prefix, suffix, word position and word count. For a new
 * field in word mode these proposals are then tested against neighbouring lines, while an existing
 * field's stored values are laid over them. Rules live in m_record and are swapped in and out of a
 * memory with one slot per format whenever the format changes, so the enabled flags must be right
 * before a slot is looked up. StoreField works on a copy and writes the record and the editor's
 * word separators only once every check has passed.
 */
#include "console/filters/FieldDialogModel.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FieldRules.h"
#include "common/logformat/FormatGuess.h"
#include "common/logformat/PredefinedFields.h"
#include "common/platform/Prompt.h"
#include "console/filters/FilterEditor.h"
#include "console/frame/SharedHelpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

const char* kDateTime = "Date/Time";
const char* kVariableString = "Variable String";
const char* kIpV4 = "IP V4 Address";
const char* kDecimal = "Decimal Value";
const char* kHexadecimal = "Hexadecimal Value";
const char* kDefinedCount = "String defined count";
const char* kTillNext = "Till the next field";
const char* kFromStart = "From start of the line";
const char* kFromPrevious = "From previous field";
// Slots 0 to 16 belong to the format codes of the same number, so the fixed string, whose code is
// handled apart in slotOf, takes the next one. The rule memory therefore needs at least 18
// entries.
constexpr int kFixedSlot = 17;

// The spelling matters: SelectFormat looks for the exact text that fieldFormatName gives, and
// StoreVariableField turns the chosen text back into a code. An entry spelled differently there
// would not be selected.
const std::vector<std::string> kSubFormats = {"hh:mm", "hh:mm:ss", "hh:mm:ss (AM/PM)", "dd mm yyyy", "mm dd yyyy",
                                              "yyyy mm dd", "dd MMM yyyy", "MMM dd yyyy", "yyyy MMM dd", "dd MMM",
                                              "MMM dd", "YYYYmmddHHmmss", "Time Stamp"};

// Digits, letters, '.' and '_'; bytes from 0x80 up are letters too (UTF-8 or
// Latin-1), so that a proposed prefix or suffix never takes part of a word.
bool isWordChar(char c)
{
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative and fail the
    // comparison with 0x80. A '-' is not a word character, so it ends a word just as '=' or a
    // blank does.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

// Runs of blanks at either end become one blank.
std::string squeezeEnds(std::string s)
{
    // The blank that touches the text is the one kept at either end, so a tab next to the text
    // stays a tab. Two blanks, '=' and three blanks become one blank, '=' and one blank. A text of
    // blanks alone is already down to one after the first step.
    size_t lead = 0;
    while (lead < s.size() && isBlankChar(s[lead])) ++lead;
    if (lead > 1) s.erase(0, lead - 1);
    size_t trail = 0;
    while (trail < s.size() && isBlankChar(s[s.size() - 1 - trail])) ++trail;
    if (trail > 1 && trail < s.size()) s.erase(s.size() - trail + 1);
    return s;
}

bool hasNonBlank(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return !isBlankChar(c); });
}

void warn(const std::string& text) { promptMessage("Tessaron", text, PromptIcon::Warning); }

// Copies at most `max` bytes, never more than the array holds beside its terminator, and always
// terminates. Longer text is cut without a message, and the bytes behind the terminator keep their
// old content.
template <size_t N>
void setMember(char (&dst)[N], const std::string& text, size_t max = N - 1)
{
    const size_t n = std::min({text.size(), max, N - 1});
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Maps a format code to its place in the rule memory. The result -1 means the code has no place,
// and LoadFormatRules and SaveFormatRules then leave everything as it is.
int slotOf(int code)
{
    if (code >= 0 && code <= 16) return code;
    if (code == FF_FIXED_STRING) return kFixedSlot;
    return -1;
}

// Leading spaces are skipped by hand because from_chars accepts none. On text without a leading
// number, or one too large for an int, from_chars leaves v at 0, which StoreVariableField refuses
// as a word count. Text after the digits is ignored: "12 words" gives 12.
int toInt(const std::string& text)
{
    int v = 0;
    const char* b = text.data();
    while (b < text.data() + text.size() && *b == ' ') ++b;
    std::from_chars(b, text.data() + text.size(), v);
    return v;
}

}  // namespace

// Picks the first entry equal to the text, byte for byte. When there is none the selection stays
// as it was, and callers rely on that: a guess that is not in the list does not disturb the
// current choice.
bool DlgList::Select(const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) {
            sel = static_cast<int>(i);
            return true;
        }
    return false;
}

int DlgList::Add(const std::string& text)
{
    items.push_back(text);
    return static_cast<int>(items.size()) - 1;
}

const std::vector<std::string>& FieldDialogModel::NameSuggestions()
{
    static const std::vector<std::string> names = {
        "Date",     "Time",       "Number",      "Thread Id",   "Protocol",  "Status",   "Reason",
        "IP Source", "IP Dest",   "IPV4",        "policy",      "Port Number", "Port Source", "Port Dest",
        "Service",  "Duration",   "Host",        "Flood Type",  "Mail sent", "Mail Crit", "Mail Alert",
        "Action",   "Severity",   "Size",        "File Name",   "Message"};
    return names;
}

// The record's own rules are put into the slot of its format first. Showing the field calls
// LoadFormatRules, which overwrites the record's rules from that slot, so without this step
// opening the dialog would lose them.
FieldDialogModel::FieldDialogModel(int mode, FieldDef& record, FilterEditor& editor)
    : m_mode(mode), m_record(record), m_editor(editor)
{
    const int slot = slotOf(record.Format);
    if (slot >= 0) {
        RuleSlot& s = m_memory[static_cast<size_t>(slot)];
        s.count = std::clamp(record.cRules, 0, kStoredRules);
        for (int i = 0; i < kStoredRules; ++i) s.rules[i] = record.rules[i];
    }
}

// A separator of 0 means that fields are found by words. With any other separator SetFixedString
// turns off the prefix, suffix, word offset and word count controls.
bool FieldDialogModel::WordMode() const { return m_editor.Separator() == 0; }

// The end is clamped from the start upward, so the length cannot be negative. On a line of 10
// bytes a span of 8 to 14 gives the 2 bytes that exist, and a span wholly behind the end gives an
// empty text.
std::string FieldDialogModel::SpanText(size_t max) const
{
    const std::string_view line = m_editor.PickedLine();
    const int a = std::clamp(m_spanStart, 0, static_cast<int>(line.size()));
    const int b = std::clamp(m_spanEnd, a, static_cast<int>(line.size()));
    return std::string(line.substr(static_cast<size_t>(a), std::min<size_t>(static_cast<size_t>(b - a), max)));
}

void FieldDialogModel::OnInitDialog()
{
    // While this is set, OnFormatChange does not replace the sub format by a guess from the picked
    // text, so a stored date format stays selected as the field is shown.
    m_initialising = true;
    FillControls();
    if (m_mode == NewMode) {
        ShowSelection();
    } else {
        // The stored span must be in the editor before ShowSelection reads it from there.
        // ShowField comes last because it replaces what ShowSelection proposed by the stored
        // values, using the span ShowSelection has set.
        m_editor.Selection().start = m_record.iStart;
        m_editor.Selection().end = m_record.iStop;
        ShowSelection();
        ShowField();
    }
    m_initialising = false;
}

void FieldDialogModel::FillControls()
{
    name.items = NameSuggestions();
    name.sel = -1;
    mappedTo.items.clear();
    mappedTo.sel = -1;
    std::string previous;
    int matched = -1;
    bool matchedBlank = false;
    for (const auto& e : MappedFieldEntries()) {
        const bool blank = e.key == " ";
        // An entry with a blank key repeats the text of the entry before it, so the list keeps one
        // row per entry and an index means the same in both.
        const std::string text = blank ? previous : e.key + " -> " + e.description;
        const int index = mappedTo.Add(text);
        if (matched < 0 && e.id == m_record.num_id) {
            matched = index;
            matchedBlank = blank;
        }
        previous = text;
    }
    // The first row is shown both for an id that is not found and for an id found on an entry with
    // a blank key.
    if (!mappedTo.items.empty()) mappedTo.sel = (matched < 0 || matchedBlank) ? 0 : matched;
    comment.text = m_record.comment;
    format.items = {kDateTime, kVariableString, kIpV4, kDecimal, kHexadecimal};
    format.sel = 0;
    subFormat.items = kSubFormats;
    subFormat.sel = 0;
    listSeparator.items = {",", ":", ";", "Space", "Tab"};
    listSeparator.sel = 0;
    listSeparatorText = ",";
    mandatory.checked = true;
    offsetBase.items = {kFromStart, kFromPrevious};
    offsetBase.sel = 0;
    offsetBase.enabled = false;
    countMode.items = {kDefinedCount, kTillNext};
    countMode.sel = 0;
    countMode.enabled = false;
    wordSeparators.text = m_editor.WordSeparators();
    if (wordSeparators.text.empty()) wordSeparators.text = " ;";
}

void FieldDialogModel::ShowSelection()
{
    if (!name.Select("Field-")) name.sel = name.Add("Field-");
    nameText = "Field-";
    m_spanStart = m_editor.Selection().Low();
    m_spanEnd = m_editor.Selection().High();
    value.text = SpanText(63);
    // Only a new field gets its boxes ticked by the analysis. For an existing one the analysis
    // just fills texts and a format, which ShowField then replaces.
    AnalyseValue(m_mode == NewMode);
}

void FieldDialogModel::AnalyseValue(bool isNew)
{
    // A separator proposed here changes how words are counted, so it must be added before the two
    // counts below are taken.
    if (isNew && WordMode()) ProposeValueSeparator();
    const std::string& seps = wordSeparators.text;
    countNumber.text = std::to_string(CountTokens(value.text, static_cast<int>(value.text.size()), seps));
    offsetNumber.text = std::to_string(CountTokensZ(m_editor.PickedLine(), m_spanStart, seps));
    countBox.enabled = countNumber.enabled = countMode.enabled = false;
    const int g = guessFieldFormat(value.text.c_str(), static_cast<int>(value.text.size()));
    // When an existing analysis is repeated, a ticked prefix or suffix is the user's and keeps its
    // text. An unticked one is proposed again from the span.
    if (isNew || !prefixBox.checked) ProposePrefix();
    if (isNew || !suffixBox.checked) ProposeSuffix();
    if (isNew && WordMode()) {
        // A value right after its key ("user=bob", "id:42") is found by the key wherever it
        // stands: no word number ties it. (A label before ": " may be a program's name.)
        const bool keyed = !m_keylessPrefix.empty() && !isBlankChar(m_keylessPrefix.back());
        offsetBox.checked = g == FF_VARIABLE_STRING && !keyed;
        prefixBox.checked = hasNonBlank(prefixText.text);
        suffixBox.checked = hasNonBlank(suffixText.text);
        // One word after its key is read as one word: a suffix would miss it where the
        // key's value ends a line around. (Elsewhere it ends an empty value there.)
        m_suffixByKey = suffixBox.checked && !m_keylessPrefix.empty() && countNumber.text == "1";
        // The flag is kept even when the suffix stays ticked: KeepProposalsThatHold then leaves
        // the suffix alone, because it has been decided here by the key.
        if (m_suffixByKey && (keyValueEndsALine(prefixText.text, suffixText.text, m_editor.NeighbourLines()) ||
                              keyValueEndsALine(prefixText.text, suffixText.text, {std::string(m_editor.PickedLine())})))
            suffixBox.checked = false;
    }
    if (g == FF_FIXED_STRING) {
        SetFixedString(true);
        return;
    }
    // This first enables the controls of a variable field; RefreshControls then disables those
    // whose box is not ticked. The other way round, text fields of unticked boxes would stay open
    // for input.
    SetFixedString(false);
    RefreshControls();
    SelectFormat(g);
    // These come after SelectFormat because OnFormatChange ticks the word count again for a
    // Variable String. Run earlier, the removal of the count for free text would be undone.
    if (isNew && WordMode()) {
        ProposeFreeTextToNextKey();
        KeepProposalsThatHold();
    }
}

void FieldDialogModel::ProposeFreeTextToNextKey()
{
    // Text of several words after its key ("msg=disk is full") is free text: it
    // runs to the next key or the line's end, however many words other lines hold.
    // (A suffix would miss it where it ends a line.)
    const bool keyed = !m_keylessPrefix.empty() && !isBlankChar(m_keylessPrefix.back());
    if (!keyed || !prefixBox.checked || format.Text() != kVariableString || toInt(countNumber.text) <= 1) return;
    // The suffix goes first since its update can enable the count controls while the count box is
    // still ticked; the count update after it disables them. For "msg=disk is full" with "disk is
    // full" picked, three words are counted, both boxes end up unticked, and the field is stored
    // with a WordCount of 0.
    if (suffixBox.checked) {
        suffixBox.checked = false;
        UpdateLocationControls(Box::Suffix);
    }
    countBox.checked = false;
    UpdateLocationControls(Box::WordCount);
}

int FieldDialogModel::ProposedTimeFormat() const
{
    const int n = static_cast<int>(value.text.size());
    const int guessed = guessFieldFormat(value.text.c_str(), n);
    if (guessed >= FF_DATE_DMY && guessed <= FF_TIME_HM) return guessed;
    // A value the guess takes for no date: the date or time found at its start, in
    // its own notation ("23:39:41.250" is hh:mm:ss, never hh:mm).
    ValueSpan typed;
    // A start of 0 or 1 allows one byte, such as an opening bracket, in front of the date. One
    // found further in is not taken for the value's own format. The guess returned otherwise may
    // be no date at all; its name is then not in the sub format list and changes nothing.
    if (n > 0 && recogniseTypedValue(value.text.data(), n, &typed) && typed.start <= 1) return typed.format;
    return guessed;
}

void FieldDialogModel::ProposeValueSeparator()
{
    // A value after its key that a ',' ends ("user=bob,src=…"): the comma separates
    // words too, or the value's word would run into the next pair.
    const std::string_view line = m_editor.PickedLine();
    // There must be a byte on both sides of a span that is not empty, since both are read below.
    if (m_spanStart <= 0 || m_spanEnd >= static_cast<int>(line.size()) || m_spanStart >= m_spanEnd) return;
    const char before = line[static_cast<size_t>(m_spanStart - 1)];
    const char after = line[static_cast<size_t>(m_spanEnd)];
    // In "user=bob,src=1" with "bob" picked, '=' stands before and ',' after, so " ;" becomes "
    // ;,". The size check keeps the result within the 31 bytes that StoreField passes on, and a
    // comma already present is not added twice.
    if ((before == '=' || before == ':') && after == ',' &&
        wordSeparators.text.find(after) == std::string::npos && wordSeparators.text.size() < 31)
        wordSeparators.text.push_back(after);
}

void FieldDialogModel::KeepProposalsThatHold()
{
    // The tests compare how many neighbouring lines match with and without a part. Without
    // neighbours there is nothing to compare, and the proposals stay.
    if (m_editor.NeighbourLines().empty() || (!prefixBox.checked && !suffixBox.checked)) return;
    FieldDef candidate = m_record;
    candidate.WordCount = 0;
    // Works on a copy and quietly, so a proposal that cannot be stored yet ends the tests without
    // a message and without touching the record.
    if (!StoreVariableField(candidate, true)) return;
    candidate.Mandatory = mandatory.checked ? 1 : 0;
    candidate.ListSeparator = 0;
    candidate.iStart = m_spanStart;
    candidate.iStop = m_spanEnd;
    int matched = m_editor.CountMatchingNeighbours(candidate, wordSeparators.text);
    // A proposal that makes lines of the log fail which would match without it stays unticked.
    if (suffixBox.checked && !m_suffixByKey) {
        FieldDef without = candidate;
        without.Suffix[0] = '\0';
        // The suffix goes only when strictly more lines match without it; on a tie it stays. The
        // candidate and its count are then replaced, so the prefix tests below measure against the
        // field as it now stands.
        if (const int n = m_editor.CountMatchingNeighbours(without, wordSeparators.text); n > matched) {
            suffixBox.checked = false;
            UpdateLocationControls(Box::Suffix);
            candidate = without;
            matched = n;
        }
    }
    bool keyShared = false;   // the prefix names a key every line around holds
    if (prefixBox.checked && !m_keylessPrefix.empty() && prefixText.text != m_keylessPrefix) {
        // A key that the lines around do not share (a program's name before ':'):
        // the prefix without it. Lines that hold the key but no value of the
        // format after it keep the key (without it they would match by
        // another key's value).
        const auto holding = [this](const std::string& text) {
            return std::count_if(m_editor.NeighbourLines().begin(), m_editor.NeighbourLines().end(),
                                 [&text](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // A key written with '=' or ':' right before its value ("size=0",
        // "id:42") names the value whatever the lines around hold: without
        // it, a line without the key would give the value of a later one.
        // Only a label before ": " may be a program's name.
        const int lines = static_cast<int>(m_editor.NeighbourLines().size());
        const int holdingKey = static_cast<int>(holding(prefixText.text));
        // For a label before a blank, the key counts as shared when at least as many lines hold it
        // as hold the part without it. If 4 lines hold "sshd: " and 9 hold ": ", the key is
        // dropped and ": " is tried instead.
        keyShared = !isBlankChar(m_keylessPrefix.back()) || holdingKey >= holding(m_keylessPrefix);
        if (keyShared && mandatory.checked) {
            // Mandatory only when the field reads a value on every line around: lines
            // without the key, or with the key and no value, read it as not found and
            // still match when the field is not mandatory.
            FieldDef optional = candidate;
            optional.Mandatory = 0;
            // Either sign is enough. With 8 lines around of which 5 give a value, 5 is below 8 and
            // the field becomes optional. The second test catches the case where more lines match
            // once the field may be missing.
            if (m_editor.CountNeighboursReading(candidate, wordSeparators.text) < lines ||
                m_editor.CountMatchingNeighbours(optional, wordSeparators.text) > matched)
                mandatory.checked = false;
        }
        if (!keyShared) {
            FieldDef keyless = candidate;
            setMember(keyless.Prefix, m_keylessPrefix, 63);
            prefixText.text = m_keylessPrefix;
            matched = m_editor.CountMatchingNeighbours(keyless, wordSeparators.text);
            candidate = keyless;
            // Without its key the text is placed by its word again, as any other text.
            if (format.Text() == kVariableString && !offsetBox.checked) {
                offsetBox.checked = true;
                UpdateLocationControls(Box::WordOffset);
            }
        }
    }
    // A shared key is kept whatever the counts say, as it names the value. Any other prefix is
    // unticked when more lines match without it, for instance 8 against 6; its text stays in the
    // control for the user to tick again.
    if (prefixBox.checked && !keyShared) {
        FieldDef without = candidate;
        without.Prefix[0] = '\0';
        if (m_editor.CountMatchingNeighbours(without, wordSeparators.text) > matched) {
            prefixBox.checked = false;
            UpdateLocationControls(Box::Prefix);
        }
    }
}

void FieldDialogModel::ProposePrefix()
{
    m_keylessPrefix.clear();
    if (m_spanStart <= 0) return;
    const std::string_view line = m_editor.PickedLine();
    std::string taken;
    // A span that begins with a blank (or another separator) begins after its word's end: the
    // word before it is the value of another field, never part of the prefix.
    bool otherMet = m_spanStart < m_spanEnd && m_spanStart < static_cast<int>(line.size()) &&
                    !isWordChar(line[static_cast<size_t>(m_spanStart)]);
    int k = std::min(m_spanStart, static_cast<int>(line.size())) - 1;
    bool endedAtWord = false;
    // Walks back from the span and stops at the first word character that follows a separator.
    // Word characters touching the span are taken too: with "12" picked in "x v12", 'v' and the
    // blank are taken and 'x' stops the walk, giving " v". At most 13 bytes are taken, and a blank
    // more than 5 bytes before the span ends the walk.
    for (; k >= 0 && taken.size() < 13; --k) {
        const char c = line[static_cast<size_t>(k)];
        if (isBlankChar(c) && m_spanStart - k > 5) break;
        if (!isWordChar(c)) {
            otherMet = true;
        } else if (otherMet) {
            endedAtWord = true;
            break;
        }
        taken.insert(taken.begin(), c);
    }
    // After a key ("size=5", "user: bob") the prefix names the key: the value
    // of the field is that key's, and the search never takes the value of a
    // later key for it when the key's own value is not there. The key is
    // taken whole, without the byte before it: the split finds it only where
    // a key begins, never at the end of a longer key ("filesize=").
    if (endedAtWord && taken.find_first_of("=:") != std::string::npos) {
        // Walks on to the start of the word the first walk stopped at. At least one letter is
        // required, so the "10" in "10:42" is not taken for a key and the prefix of "42" stays
        // ":".
        int from = k;
        bool letter = false;
        while (from >= 0 && isWordChar(line[static_cast<size_t>(from)])) {
            const char c = line[static_cast<size_t>(from)];
            letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
            --from;
        }
        const std::string key = keyPrefix(line, from + 1, k + 1 + static_cast<int>(taken.size()));
        // The limit is the length StoreVariableField keeps; a longer key would be cut and no
        // longer be the key. In that case the short prefix is used and m_keylessPrefix stays
        // empty, which the other methods read as "no key found".
        if (letter && !key.empty() && key.size() <= 63) {
            m_keylessPrefix = squeezeEnds(taken);
            taken = key;
        }
    }
    prefixText.text = squeezeEnds(taken);
}

void FieldDialogModel::ProposeSuffix()
{
    const std::string_view line = m_editor.PickedLine();
    std::string taken;
    // A blank ends the word: a span that ends with one (or another separator) leaves the next
    // word whole, as the value of the next field, never as the suffix.
    bool otherMet = m_spanEnd > m_spanStart && m_spanEnd <= static_cast<int>(line.size()) &&
                    !isWordChar(line[static_cast<size_t>(m_spanEnd - 1)]);
    // The same walk forward: with "bob" picked in "bob, id=4" it takes the comma and the blank and
    // stops at 'i'. The next word is left out because it differs from line to line. A blank after
    // the first 5 bytes, or 13 bytes taken, also ends it.
    for (int k = m_spanEnd; k < static_cast<int>(line.size()) && taken.size() < 13; ++k) {
        const char c = line[static_cast<size_t>(k)];
        if (isBlankChar(c) && k - m_spanEnd + 1 > 5) break;
        if (!isWordChar(c)) {
            otherMet = true;
        } else if (otherMet) {
            break;
        }
        taken.push_back(c);
    }
    suffixText.text = squeezeEnds(taken);
}

void FieldDialogModel::SelectFormat(int code)
{
    if (code == FF_VARIABLE_STRING) {
        format.Select(kVariableString);
    } else if (code == FF_DECIMAL) {
        format.Select(kDecimal);
    } else if (code == FF_IPV4) {
        format.Select(kIpV4);
    } else if (code == FF_HEXADECIMAL) {
        format.Select(kHexadecimal);
    } else if (code >= FF_DATE_DMY && code <= FF_TIME_HM) {
        // The test relies on the date and time codes lying next to each other. A code that fits
        // none of these cases is shown as a fixed string.
        format.Select(kDateTime);
    } else {
        SetFixedString(true);
        return;
    }
    // OnFormatChange fills the sub format list, so the sub format can be selected only after it.
    // That choice changes the rule slot, hence the second loading of the rules.
    OnFormatChange();
    const char* subName = fieldFormatName(code);
    if (format.Text() == kDateTime && subName != nullptr) subFormat.Select(subName);
    LoadFormatRules();
}

void FieldDialogModel::OnFormatChange()
{
    const std::string f = format.Text();
    if (f == kDateTime) {
        subFormat.enabled = true;
        subFormat.items = kSubFormats;
        if (subFormat.sel < 0 || subFormat.sel >= static_cast<int>(subFormat.items.size())) subFormat.sel = 0;
        if (!m_initialising) {
            const char* guessed = fieldFormatName(ProposedTimeFormat());
            if (guessed != nullptr) subFormat.Select(guessed);
        }
        countBox.enabled = countNumber.enabled = countMode.enabled = false;
    } else if (f == kIpV4 || f == kDecimal || f == kHexadecimal) {
        subFormat.enabled = false;
        countBox.enabled = countNumber.enabled = countMode.enabled = false;
    } else if (f == kVariableString) {
        subFormat.enabled = false;
        subFormat.items.clear();
        subFormat.sel = -1;
        countNumber.text = std::to_string(CountTokens(value.text, static_cast<int>(value.text.size()), wordSeparators.text));
        if (WordMode()) {
            // Choosing Variable String ticks the count each time, also when called through
            // RefreshControls. A caller that wants it unticked has to do so afterwards, as
            // ShowValueAndCount does for a stored field without a count.
            countBox.checked = true;
            countBox.enabled = true;
            if (suffixBox.checked) {
                countMode.enabled = false;
                countMode.Select(kDefinedCount);
            } else {
                countMode.enabled = true;
            }
            countNumber.enabled = countMode.Text() == kDefinedCount;
        }
    }
    LoadFormatRules();
}

void FieldDialogModel::OnSubFormatChange() { LoadFormatRules(); }

void FieldDialogModel::OnCountModeChange() { countNumber.enabled = countMode.Text() == kDefinedCount; }

void FieldDialogModel::UpdateLocationControls(Box box)
{
    switch (box) {
    case Box::ListType: listSeparator.enabled = listType.checked; break;
    case Box::Prefix: prefixText.enabled = prefixBox.checked; break;
    case Box::WordOffset: offsetNumber.enabled = offsetBase.enabled = offsetBox.checked; break;
    // A suffix already tells where the value ends, so "Till the next field" is not offered beside
    // it: the mode goes back to a defined count and is locked until the suffix is unticked.
    case Box::Suffix:
        suffixText.enabled = suffixBox.checked;
        if (countBox.enabled && countBox.checked) {
            countMode.Select(kDefinedCount);
            countMode.enabled = !suffixBox.checked;
            countNumber.enabled = true;
        }
        break;
    case Box::WordCount:
        if (!countBox.checked) {
            countNumber.enabled = countMode.enabled = false;
        } else {
            if (suffixBox.checked) {
                countMode.Select(kDefinedCount);
                countMode.enabled = false;
            } else {
                countMode.enabled = true;
            }
            countNumber.enabled = countMode.Text() == kDefinedCount;
        }
        break;
    }
}

void FieldDialogModel::RefreshControls()
{
    UpdateLocationControls(Box::ListType);
    UpdateLocationControls(Box::Prefix);
    UpdateLocationControls(Box::Suffix);
    UpdateLocationControls(Box::WordOffset);
    // Comes last because it has the final word on the count controls, which depend on the format
    // as well as on the suffix box.
    OnFormatChange();
}

// Sets only which controls are open; ticks and texts stay, so they are still there after a change
// to fixed and back. The count controls are closed in both cases, and OnFormatChange opens them
// again for a Variable String.
void FieldDialogModel::SetFixedString(bool fixed)
{
    fixedString.checked = fixed;
    variable.checked = !fixed;
    value.enabled = fixed;
    for (DlgCheck* c : {&rules, &prefixBox, &suffixBox, &offsetBox, &listType}) c->enabled = !fixed;
    format.enabled = subFormat.enabled = listSeparator.enabled = !fixed;
    prefixText.enabled = suffixText.enabled = offsetNumber.enabled = !fixed;
    countBox.enabled = countNumber.enabled = false;
    countMode.enabled = offsetBase.enabled = false;
    if (!WordMode()) prefixBox.enabled = suffixBox.enabled = countBox.enabled = offsetBox.enabled = false;
}

int FieldDialogModel::CurrentFormatSlot() const
{
    // The enabled flags serve as state here: a disabled format list means a fixed string, and an
    // enabled sub format list means that the date's sub format, not "Date/Time", names the slot.
    // They must be set before rules are loaded or saved.
    if (!format.enabled) return kFixedSlot;
    std::string text = format.Text();
    if (subFormat.enabled) text = subFormat.sel >= 0 ? subFormat.Text() : (subFormat.items.empty() ? "" : subFormat.items[0]);
    return slotOf(fieldFormatCode(text.c_str()));
}

void FieldDialogModel::LoadFormatRules()
{
    const int slot = CurrentFormatSlot();
    if (slot < 0) return;
    const RuleSlot& s = m_memory[static_cast<size_t>(slot)];
    // A negative count marks a format for which no rules were kept. Only the record's count is
    // then set to 0 and the old rules stay in the array, so cRules decides which of them apply.
    if (s.count >= 0) {
        for (int i = 0; i < kStoredRules; ++i) m_record.rules[i] = s.rules[i];
        m_record.cRules = s.count;
    } else {
        m_record.cRules = 0;
    }
}

void FieldDialogModel::SaveFormatRules()
{
    const int slot = CurrentFormatSlot();
    if (slot < 0) return;
    RuleSlot& s = m_memory[static_cast<size_t>(slot)];
    s.count = std::clamp(m_record.cRules, 0, kStoredRules);
    for (int i = 0; i < kStoredRules; ++i) s.rules[i] = m_record.rules[i];
}

void FieldDialogModel::ShowField()
{
    caption = "Field Edit";
    nameText = m_record.Name;
    if (!name.Select(nameText)) name.sel = name.Add(nameText);
    mandatory.checked = m_record.Mandatory != 0;
    listType.checked = m_record.ListSeparator != 0;
    if (listType.checked) {
        const char c = m_record.ListSeparator;
        const std::string entry = c == '\t' ? "Tab" : c == ' ' ? "Space" : std::string(1, c);
        if (!listSeparator.Select(entry)) listSeparator.sel = listSeparator.Add(entry);
        listSeparatorText = entry;
    }
    SelectFormat(m_record.Format);
    if (m_record.Format == FF_FIXED_STRING) {
        SetFixedString(true);
        value.text = m_record.Value;
        return;
    }
    // The analysis of the picked text may have guessed a fixed string and closed the controls of a
    // variable field. They are opened again here before the stored values are shown.
    SetFixedString(false);
    ShowPrefixSuffix();
    ShowValueAndCount();
}

void FieldDialogModel::ShowPrefixSuffix()
{
    prefixBox.checked = m_record.Prefix[0] != '\0';
    prefixText.text = m_record.Prefix;
    prefixText.enabled = prefixBox.checked;
    suffixBox.checked = m_record.Suffix[0] != '\0';
    suffixText.text = m_record.Suffix;
    suffixText.enabled = suffixBox.checked;
    if (suffixBox.checked) {
        countMode.Select(kDefinedCount);
        countMode.enabled = false;
    }
    // A WordNumber of -1 means the field is not tied to a word. The number shown is then only the
    // place of the picked span, ready for the user to tick.
    if (m_record.WordNumber == -1 || !WordMode()) {
        offsetNumber.text = std::to_string(CountTokensZ(m_editor.PickedLine(), m_spanStart, wordSeparators.text));
        offsetBox.checked = false;
    } else {
        offsetBox.checked = true;
        offsetNumber.text = std::to_string(m_record.WordNumber);
        offsetBase.Select(m_record.BaseWordNum == 'l' ? kFromPrevious : kFromStart);
    }
    RefreshControls();
}

void FieldDialogModel::ShowValueAndCount()
{
    // A stored span may reach past the end of the line picked now. The text set by ShowSelection
    // then stays.
    if (m_spanEnd <= static_cast<int>(m_editor.PickedLine().size())) value.text = SpanText(64);
    if (m_record.Format != FF_VARIABLE_STRING || !WordMode()) {
        SelectFormat(m_record.Format);
        return;
    }
    countBox.enabled = true;
    // The stored count has three readings: -1 runs to the next field, 0 is no count, and any other
    // number is a count of words. This runs after ShowPrefixSuffix, whose refresh has ticked the
    // count box regardless of the record.
    if (m_record.WordCount == -1) {
        countBox.checked = true;
        countMode.Select(kTillNext);
        countMode.enabled = !suffixBox.checked;
        countNumber.enabled = false;
    } else if (m_record.WordCount != 0) {
        countBox.checked = true;
        countMode.Select(kDefinedCount);
        countMode.enabled = !suffixBox.checked;
        countNumber.text = std::to_string(m_record.WordCount);
        countNumber.enabled = true;
    } else {
        countBox.checked = false;
        countNumber.enabled = countMode.enabled = false;
    }
}

void FieldDialogModel::OnVariable()
{
    AnalyseValue(false);
    // Needed when the text is guessed to be a fixed string again: AnalyseValue then returns before
    // it has loaded the rules of that slot.
    LoadFormatRules();
}

void FieldDialogModel::OnFixedString()
{
    // Must come before the rules are loaded, because closing the format list is what makes
    // CurrentFormatSlot answer with the fixed string's slot.
    SetFixedString(true);
    LoadFormatRules();
}

// Hands out a copy of the rules and returns the name of the format they apply to. Unless EndRules
// is called with the buffer, the record keeps its rules, but its Format has already been set to
// the one shown.
std::string FieldDialogModel::BeginRules(RuleEditBuffer& buffer)
{
    std::string text = format.Text();
    if (text == kDateTime && subFormat.enabled) text = subFormat.Text();
    m_record.Format = fieldFormatCode(text.c_str());
    buffer.count = std::clamp(m_record.cRules, 0, kRuleSlots);
    for (int i = 0; i < kRuleSlots; ++i) buffer.rules[i] = m_record.rules[i];
    return text;
}

void FieldDialogModel::EndRules(const RuleEditBuffer& buffer)
{
    m_record.cRules = buffer.count;
    for (int i = 0; i < kRuleSlots; ++i) m_record.rules[i] = buffer.rules[i];
    // Saving to the slot as well is what keeps the edit: the next LoadFormatRules would otherwise
    // bring back the rules from before it.
    SaveFormatRules();
}

// Writes the format and location controls into `out`. A refusal can leave `out` partly changed, so
// callers pass a copy. With `quiet` no message is shown and the focus is not moved, which the
// trial in KeepProposalsThatHold needs.
bool FieldDialogModel::StoreVariableField(FieldDef& out, bool quiet)
{
    if (format.sel < 0) return false;
    if (format.Text() == kDateTime) {
        if (subFormat.sel < 0) {
            if (!quiet) warn("Please select a sub format item");
            return false;
        }
        out.Format = fieldFormatCode(subFormat.Text().c_str());
    } else {
        out.Format = fieldFormatCode(format.Text().c_str());
    }
    if (out.Format == FF_VARIABLE_STRING) {
        if (countBox.checked) {
            if (countMode.Text() == kTillNext) {
                out.WordCount = -1;
            } else {
                const int n = toInt(countNumber.text);
                // 0 stands for "no count" in the record, so a ticked count of 0 would be read back
                // as unticked. Text without a number also ends up here.
                if (n == 0) {
                    if (quiet) return false;
                    warn("Please enter a valid word count");
                    m_focus = Focus::WordCount;
                    return false;
                }
                out.WordCount = n;
            }
        } else {
            out.WordCount = 0;
        }
    }
    // The text of an unticked box stays in its control but is stored as empty, and an empty prefix
    // or suffix is shown as unticked when the field is opened again.
    setMember(out.Prefix, prefixBox.checked ? prefixText.text : std::string(), 63);
    setMember(out.Suffix, suffixBox.checked ? suffixText.text : std::string(), 63);
    if (offsetBox.checked) {
        out.WordNumber = static_cast<int32_t>(static_cast<uint32_t>(toInt(offsetNumber.text)));
        out.BaseWordNum = offsetBase.Text() == kFromPrevious ? 'l' : 'b';
    } else {
        out.WordNumber = -1;
        out.BaseWordNum = 0;
    }
    return true;
}

bool FieldDialogModel::StoreField()
{
    m_focus = Focus::None;
    // Everything is built in this copy, so each refusal below leaves the record as it was and the
    // dialog can stay open.
    FieldDef out = m_record;
    const std::string typed = nameText.substr(0, std::min<size_t>(nameText.size(), 63));
    if (!CheckNameField(typed, "Field name")) {
        m_focus = Focus::Name;
        return false;
    }
    setMember(out.Name, typed);
    out.WordCount = 0;
    out.num_id = -1;
    out.comment[0] = '\0';
    // An entry reads "<key> -> <description>"; a key may itself hold '-'.
    std::string key = mappedTo.Text();
    // The arrow is looked for first because of keys with a dash: "src-ip -> Source" gives
    // "src-ip". Without an arrow the key ends one byte before the first dash, so "abc - def" gives
    // "abc".
    const size_t arrow = key.find(" -> ");
    const size_t dash = key.find('-');
    if (arrow != std::string::npos)
        key.resize(arrow);
    else if (dash != std::string::npos)
        key = key.substr(0, dash == 0 ? 0 : dash - 1);
    // The first entry with the key gives the id; without one it stays -1. A row with a blank key
    // shows the text of the row before it, so choosing it stores the id of that key.
    for (const auto& e : MappedFieldEntries())
        if (!key.empty() && e.key == key) {
            out.num_id = e.id;
            break;
        }
    setMember(out.comment, comment.text, 127);
    // Loading a format without kept rules resets only the count, so a rule of another format may
    // still stand in the first place. It is cleared before the record is stored.
    if (out.cRules == 0) {
        out.rules[0].Operator1 = RO_NONE;
        out.rules[0].Operand1[0] = '\0';
    }
    setMember(out.Value, value.text, 62);
    if (fixedString.checked) {
        if (value.text.empty()) {
            warn("Please enter a fixed string value");
            return false;
        }
        out.Format = FF_FIXED_STRING;
        // A fixed string is expressed as a single "=" rule on the value, which replaces any rules
        // the field had. It is not tied to a word number.
        out.cRules = 1;
        out.WordNumber = -1;
        out.rules[0] = FieldRule{};
        out.rules[0].Operator1 = ruleOperatorCode("=");
        setMember(out.rules[0].Operand1, value.text, 62);
    } else if (!StoreVariableField(out)) {
        return false;
    }
    out.Mandatory = mandatory.checked ? 1 : 0;
    if (listType.checked) {
        const std::string& t = listSeparatorText;
        if (t.empty()) {
            warn("Please enter character separtor for the variable list");
            return false;
        }
        // Only the first byte of typed text counts, so "::" stores ':'. The two names stand for
        // characters that could not be seen in the list, and ShowField turns them back into names.
        out.ListSeparator = t == "Tab" ? '\t' : t == "Space" ? ' ' : t[0];
    } else {
        out.ListSeparator = 0;
    }
    // A format that does not read the picked value would leave the picked line
    // unmatched: said, naming both, before OK keeps it.
    if (!fixedString.checked && !value.text.empty()) {
        FieldDef trial = out;
        // The trial is a single field: without this it would still point at the fields that follow
        // the record in its list.
        trial.next = nullptr;
        trial.iStart = m_spanStart;
        trial.iStop = m_spanEnd;
        if (!m_editor.CandidateReadsPickedLine(trial, wordSeparators.text)) {
            // The value as the line shows it, without the blanks around it.
            std::string shown = value.text;
            const size_t first = shown.find_first_not_of(" \t");
            shown = first == std::string::npos ? std::string() : shown.substr(first, shown.find_last_not_of(" \t") - first + 1);
            // The format that reads the value without the rules: the rules exclude it.
            FieldDef unruled = trial;
            // A second trial without rules tells the two causes apart. If it reads the value, the
            // format is right and the rules are what exclude it, and the question names them
            // instead of the format.
            unruled.cRules = 0;
            unruled.rules[0].Operator1 = RO_NONE;
            unruled.rules[0].Operand1[0] = '\0';
            std::string text;
            if (out.cRules > 0 && m_editor.CandidateReadsPickedLine(unruled, wordSeparators.text)) {
                text = "The rules of the field exclude the picked value \"" + shown +
                       "\": the lines like the picked one will not match.\nKeep these rules ?";
            } else {
                const char* name = fieldFormatName(out.Format);
                text = std::string("The format \"") + (name ? name : "") + "\" does not read the picked value \"" +
                       shown + "\": the lines like the picked one will not match.\nKeep this format ?";
            }
            // Any answer but Yes returns to the dialog with nothing stored; No is the default.
            if (promptQuestion("Tessaron", text, PromptButtons::YesNo, PROMPT_NO, PromptIcon::Warning) != PROMPT_YES)
                return false;
        }
    }
    // The link is taken from the record itself, so replacing its content does not change its place
    // in the list of fields.
    FieldDef* next = m_record.next;
    m_record = out;
    m_record.next = next;
    // Only here do separators typed or proposed in the dialog reach the editor, so a dialog left
    // without a successful store does not change them.
    m_editor.SetWordSeparators(wordSeparators.text.substr(0, std::min<size_t>(wordSeparators.text.size(), 31)));
    return true;
}
