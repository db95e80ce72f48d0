#pragma once
// The operator and operand values of one statement: one or two typed values,
// or the values of an operand value file (one value per line), and the test of
// one field value against them. The query runner keeps one per statement that
// names a value file; the Filter Conditions dialog keeps one per field slot.
//
// A plain record: copies share the loaded values (which are never changed
// after a load), so a copy is cheap. Not thread-safe while it is being loaded;
// once loaded, any number of threads may call Match.

#include "common/logformat/LogFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Modes of a record: the query operator code + 1 (0: the slot holds no statement).
enum ValueListMode : int32_t {
    VL_NONE = 0,
    VL_EQUAL = 1,
    VL_DIFFERENT,
    VL_GREATER,
    VL_GREATER_EQ,
    VL_LESS,
    VL_LESS_EQ,
    VL_BETWEEN,
    VL_NOT_BETWEEN,
    VL_CONTAINS,
    VL_MISSES,
    VL_STARTS_WITH,
    VL_ENDS_WITH,
    VL_IPMASK,
};

// The values of a loaded file, in file order, with the hashed forms that the
// tests use.
struct ValueListEntries;

class ValueList {
public:
    // Value files larger than this are refused whole (never read in part).
    static constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;
    // A line of a value file is read in pieces of at most this many bytes.
    static constexpr size_t kPieceBytes = 254;

    // BadEntry: an entry is no value of the field's format (read in the
    // field's own notation); the whole file is refused.
    enum class LoadStatus { Ok, CannotOpen, TooLarge, BadEntry };

    int32_t type = 0;        // FieldFormat of the tested field
    int32_t mode = VL_NONE;
    bool fromFile = false;   // the values come from the file named by text1
    int32_t value1 = 0;      // numeric operands (words: a date past 2038 held at the word's limit)
    int32_t value2 = 0;
    // An operand lies past its word (a date or time past 2038): the numbers
    // both operands stand for, which the tests then take in place of the words.
    bool pastWord = false;
    int64_t number1 = 0;
    int64_t number2 = 0;
    std::string operand1;    // the number operands as typed (one past 64 bits is read from them)
    std::string operand2;
    std::string text1;       // text operands, lower-cased; or the value file's path
    std::string text2;

    // Sets the number operands of a record of `type` from the texts typed in the
    // field's notation, by the one check of typed operands (readConditionOperand):
    // value1/value2 and, for an operand past its word, number1/number2. `second`
    // is read only when not empty. False, with the operands unchanged, when one
    // is malformed or outside what the field holds.
    bool SetNumberOperands(const std::string& first, const std::string& second);

    // Text records (Variable String, Fixed String) compare texts; all others numbers.
    bool IsText() const { return type == FF_VARIABLE_STRING || type == FF_FIXED_STRING; }
    // Whether a value file may serve `mode`: "=", "#", CONTAINS, MISSES,
    // STARTS WITH, ENDS WITH (a list has no meaning for the others).
    static bool ModeTakesFile(int32_t mode);

    // Reads the file named by text1 into the list, by field type: a text field's
    // entries as texts, every other field's each in the field's own notation as
    // the log holds its values (a date of a mm/dd/yyyy field "06/05/2040"). On
    // failure the list becomes empty (a lookup then finds nothing) and
    // `message`, when given, gets "Cannot open the statement file : <path>",
    // for a file over kMaxFileBytes "The statement file is too large : <path>",
    // for an entry that does not read "The statement file holds a value that is
    // not a <format> : <path>, line <n>: "<entry>"".
    LoadStatus Load(std::string* message = nullptr);
    // Forgets the list (count 0). Safe without one.
    void Free();
    bool HasList() const { return m_list != nullptr; }
    // Whether a loaded number list holds an entry past what a 32-bit word
    // holds, above (`above`) or below it (a date past 2038, a number past 32 bits).
    bool ListPastWord(bool above) const;
    // Number of values in the list.
    size_t Count() const;
    // The list's values in file order (texts for text records, otherwise the
    // numbers they stand for: addresses and hexadecimal values unsigned, a
    // date past 2038 the time it is, a number past 32 bits itself).
    std::vector<std::string> TextValues() const;
    std::vector<int64_t> NumberValues() const;

    // Whether `value` satisfies the record's operator and values. Uses the
    // list whenever one is loaded, whatever the from-file flag says.
    bool Match(const FieldValue& value) const;

private:
    bool MatchText(const FieldValue& value) const;
    bool MatchNumber(const FieldValue& value) const;

    std::shared_ptr<const ValueListEntries> m_list;
};

// Cuts the bytes of a value file into its values' texts: each line in pieces
// of at most ValueList::kPieceBytes bytes, trailing bytes of code 32 or less
// cut from each piece, empty pieces skipped; `lines`, when given, gets the
// line number (from 1) of each piece. Exposed for tests and fuzzing.
std::vector<std::string_view> ValueFilePieces(std::string_view content, std::vector<size_t>* lines = nullptr);
