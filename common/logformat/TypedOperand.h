#pragma once
// An operand as a person types it into an operand box: in the notation the
// box's label gives ("mm/dd/yyyy", "hh:mm:ss", "a.b.c.d", digits), read by the
// one operand reader (readConditionOperandNumber) and written back in the
// notation's full form ("6/1/24" -> "06/01/2024"), or refused with words that
// say what the box takes. Thread-safe, no state.

#include <cstdint>
#include <string>
#include <string_view>

// The notation an operand of a field of `format` (a FieldFormat code) is typed in.
enum class OperandNotation { Text, Number, Address, Date, DateTime, TimeOfDay };
OperandNotation operandNotationOf(int format);

// The notation as the boxes show it: "mm/dd/yyyy", "mm/dd/yyyy hh:mm:ss",
// "hh:mm:ss", "a.b.c.d"; empty for texts and numbers.
const char* operandNotationText(OperandNotation notation);

struct TypedOperand {
    bool ok = false;
    std::string text;      // the full form (a number or a text as typed, without blanks around it)
    int64_t number = 0;    // what readConditionOperandNumber gives
    std::string refusal;   // the words it is refused with when not ok
};

// The operand typed as the `index`-th (1 or 2) of a field of `format`.
// Refused: nothing typed ("Operand 1 is not set or is malformed"), a text the
// reader does not take ("Operand 1 \"12/32/2024\" is not a date mm/dd/yyyy"),
// a number the field's word cannot hold (operandRangeWords).
TypedOperand readTypedOperand(std::string_view typed, int format, int index);

// The parts of a full form read back: a date's year, month, day; a time's
// hour, minute, second (those a form lacks stay 0). False for another text.
struct OperandParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool operandPartsOf(std::string_view fullForm, OperandNotation notation, OperandParts& parts);
