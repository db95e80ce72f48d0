#pragma once
// FieldDialogModel: the state and the rules of the Field New / Field Edit
// dialog (CFieldDlg) without widgets. Each control is a small record (text,
// ticked, enabled, list entries and selection); the dialog copies the user's
// input into it, calls the operation of the command and shows the records
// again. It proposes the value, the format, the prefix, the suffix and the
// word numbers from the selected span, keeps the rules per format while the
// user switches formats, and writes the field record only when OK passes its
// checks (messages through the installed Prompt, caption "Tessaron").
// Not thread-safe: the dialog's thread only.

#include "common/logformat/LogFormat.h"
#include "console/filters/RuleOperand.h"

#include <array>
#include <string>
#include <vector>

class FilterEditor;

struct DlgCheck {
    bool checked = false;
    bool enabled = true;
};

struct DlgText {
    std::string text;
    bool enabled = true;
};

struct DlgList {
    std::vector<std::string> items;
    int sel = -1;
    bool enabled = true;
    std::string Text() const { return sel >= 0 && sel < static_cast<int>(items.size()) ? items[static_cast<size_t>(sel)] : std::string(); }
    // Selects the entry of that text; false (selection unchanged) when there is none.
    bool Select(const std::string& text);
    int Add(const std::string& text);
};

class FieldDialogModel {
public:
    enum Mode { EditMode = 0, NewMode = 1 };
    enum class Box { ListType, Prefix, Suffix, WordOffset, WordCount };
    enum class Focus { None, Name, WordCount };

    // The name suggestions of the "Field Name :" list.
    static const std::vector<std::string>& NameSuggestions();

    // The dialog on `record` (the editor's current record) in new or edit mode.
    FieldDialogModel(int mode, FieldDef& record, FilterEditor& editor);

    // ---- controls ----
    std::string caption = "Field New";
    DlgList name;             // editable: nameText is what is typed
    std::string nameText;
    DlgList mappedTo;
    DlgText comment;
    DlgCheck fixedString, variable;
    DlgText value;
    DlgList format, subFormat;
    DlgCheck rules;           // the "Rules" button (enabled only)
    DlgCheck listType;
    DlgList listSeparator;    // editable: its text is listSeparatorText
    std::string listSeparatorText;
    DlgCheck mandatory;
    DlgText wordSeparators;
    DlgCheck prefixBox, suffixBox, offsetBox, countBox;
    DlgText prefixText, suffixText, offsetNumber, countNumber;
    DlgList offsetBase, countMode;

    // ---- commands ----
    void OnInitDialog();
    void OnVariable();
    void OnFixedString();
    void OnFormatChange();
    void OnSubFormatChange();
    void OnCountModeChange();
    void UpdateLocationControls(Box box);
    // The Rules button: the record's Format follows the lists; returns the
    // format name the rules dialog is opened with, and fills `buffer` with the
    // record's rules.
    std::string BeginRules(RuleEditBuffer& buffer);
    // The rules dialog ended with OK.
    void EndRules(const RuleEditBuffer& buffer);
    // OK: validates and writes the record (and the editor's word separators).
    bool StoreField();
    Focus FocusAfterRefusal() const { return m_focus; }

    // The current format of the rule memory (-1 none).
    int CurrentFormatSlot() const;
    int SpanStart() const { return m_spanStart; }
    int SpanEnd() const { return m_spanEnd; }
    const FieldDef& Record() const { return m_record; }

private:
    struct RuleSlot {
        int count = -1;
        FieldRule rules[kStoredRules];
    };

    void FillControls();
    void ShowSelection();
    void ShowField();
    void ShowPrefixSuffix();
    void ShowValueAndCount();
    void AnalyseValue(bool isNew);
    void ProposePrefix();
    // New field in word mode: a comma that ends a keyed value joins the word separators.
    void ProposeValueSeparator();
    // The date or time format proposed for the value when "Date/Time" is chosen.
    int ProposedTimeFormat() const;
    void ProposeSuffix();
    void SelectFormat(int code);
    void SetFixedString(bool fixed);
    void RefreshControls();
    void LoadFormatRules();
    void SaveFormatRules();
    // Quiet: no message and no focus change on a refusal (trying proposals).
    bool StoreVariableField(FieldDef& out, bool quiet = false);
    // New field: unticks a proposed prefix or suffix under which fewer of the editor's
    // neighbour lines match than without it.
    void KeepProposalsThatHold();
    // A keyed text of several words: no word count, so that it runs to the next key.
    void ProposeFreeTextToNextKey();
    bool WordMode() const;
    std::string SpanText(size_t max) const;

    int m_mode;
    FieldDef& m_record;
    FilterEditor& m_editor;
    bool m_initialising = false;
    int m_spanStart = 0, m_spanEnd = 0;
    std::array<RuleSlot, 18> m_memory{};
    Focus m_focus = Focus::None;
    // The proposed prefix without the key it names ("=" of "size="); empty
    // when the proposal names no key.
    std::string m_keylessPrefix;
    // The suffix of one word after its key was proposed on the lines around (it ends
    // an empty value, and no line around ends with the value).
    bool m_suffixByKey = false;
};
