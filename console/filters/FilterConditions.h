#pragma once
// The per-field conditions of an apply: at most one statement on the line's
// event time ("[Filter Event]", slot 0) and on each listed field of a log
// format (slot k for the k-th listed field), tested against every parsed line
// of a run. The Filter Conditions dialog edits them; the apply loop tests them.
// Not thread-safe: edited on the UI thread, tested on the run's thread while
// the dialog is closed.

#include "common/logformat/LogFormat.h"
#include "console/queries/values/ValueList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Operators of a statement, numbered from 1 (0: no statement).
enum ConditionMode : int32_t {
    COND_NONE = 0,
    COND_EQUAL = 1,        // "="
    COND_DIFFERENT,        // "#"
    COND_GREATER,          // ">"
    COND_GREATER_EQ,       // ">="
    COND_LESS,             // "<"
    COND_LESS_EQ,          // "<="
    COND_BETWEEN,          // "BETWEEN"
    COND_NOT_BETWEEN,      // "NOT BETWEEN"
    COND_CONTAINS,         // "CONTAINS"
    COND_MISSES,           // "MISSES"
    COND_STARTS_WITH,      // "STARTS WITH"
    COND_ENDS_WITH,        // "ENDS WITH"
    COND_IPMASK,           // "IPMASK"
};

// The operator texts, by mode (index 0 is empty).
extern const std::array<const char*, 14> kConditionModeNames;

// One statement: an operator and one or two operands of the slot's type, or
// (from-file flag) the values of the value file named by text1. `type` is
// the slot's FieldFormat (21 for the event); Match is the value list's.
struct ConditionStatement : ValueList {
    // Fills the operands from texts typed by the user, by the slot's type.
    // False when an operand does not read as a value of that type.
    bool SetOperands(const std::string& first, const std::string& second);
    // The statement as the conditions list shows it: "> 200", "BETWEEN 10:00:00 AND 11:00:00",
    // "CONTAINS root", "= file /srv/users.txt"; empty without a statement.
    std::string Text() const;
};

class FilterConditions {
public:
    static constexpr int kSlots = kMaxFields + 1;

    // Forgets every statement and the slot list.
    void ClearStatements();
    // Lists the slots of `format`: slot 0 the event, then one slot per field
    // whose format is below 16, in field order. Statements of slots that keep
    // their type stay. The slot count becomes 1 plus the number of fields.
    void ListFields(const LogFormat* format);

    int SlotCount() const { return m_slotCount; }
    // Slots listed (the event and the fields with a format below 16).
    int ListedSlots() const { return m_listed; }
    int ActiveCount() const { return m_active; }
    const ConditionStatement& Slot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    // The field name and format label shown for a listed slot.
    const std::string& SlotName(int slot) const { return m_names[static_cast<size_t>(slot)]; }
    static const char* FormatLabel(int32_t format);

    // Sets or removes (mode 0) the statement of a listed slot; the slot keeps its type.
    void SetStatement(int slot, const ConditionStatement& statement);
    void ResetStatement(int slot);
    void ResetAll();
    // Number of listed slots with a statement.
    int CountStatements() const;

    // Before a run: the active count becomes the number of statements, and
    // the statements with the from-file flag load their value files. Returns
    // a message ("Cannot open the statement file : <path>") per file that
    // failed (its slot stays active, with an empty list), for the caller to
    // show on its GUI thread.
    std::vector<std::string> LoadStatementFiles();
    // After a run: frees the loaded values.
    void FreeStatementFiles();

    // True when the line passes every statement. The first statement that
    // fails lowers the line's value count by one, sets that value's length to
    // 0 and gives false.
    bool MatchLine(ParsedLine& line) const;

    // Whether a statement on field `field` (from 0) cannot be decided for a
    // value known only to lie past its word, above (`above`) or below it: a
    // date or stamp past 2038 read back from a result, which keeps no time
    // for it, against an operand past the word on the same side (or a value
    // file holding an entry there).
    bool UndecidedPastWord(int field, bool above) const;

private:
    std::array<ConditionStatement, kSlots> m_slots{};
    std::array<std::string, kSlots> m_names{};
    // The position in the parsed line of each listed slot's field (slot 0: none).
    std::array<int, kSlots> m_fieldIndex{};
    int m_slotCount = 0;
    int m_listed = 0;
    int m_active = 0;
};

// For selects over mapped values: every field of `format` whose values a
// mapping rule rewrites for `source` (IsFieldMapped with the format's name)
// becomes a text field (Variable String). Returns the number of fields.
int MapFieldsAsText(LogFormat& format, const std::string& source);
