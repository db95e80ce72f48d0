#pragma once
// A log format compiled for the split (SplitPlan, whose handle and public
// functions LineSplitter.h declares): the word separators as a set, and for
// each field of a word-mode format its step: the lengths of its texts, the
// search it takes (a lane of its own for the usual shapes of the usual
// fields, else the general search) and its name as its values carry it.
// compilePlan writes a plan once; the split only reads it afterwards, so any
// number of threads may split with one plan. A plan reads the format it was
// made from: the format must outlive it unchanged. Internal to the
// log-format engine.

#include <cstdint>

#include "common/logformat/LineSplitter.h"
#include "common/logformat/LogFormat.h"

namespace logformat_split {

// The word separators of a format, as the split reads them: all of them as
// bits (blanks among them), the ones that are not blanks as a list (the
// only ones the word mask must test), and whether digits or letters are
// among them. Bytes from 0x80 up in the format's text are left out: they are
// word bytes, never separators.
struct SeparatorSet {
    uint64_t bits[4] = {0, 0, 0, 0};
    char word[32] = {};
    int wordCount = 0;
    bool digits = false;
    bool letters = false;
};

// The searches of word mode: the usual shapes of the usual fields, each
// searched straight away; the general search takes any other field, and any
// line that such a search does not settle.
enum SearchLane : uint8_t {
    kLaneGeneral = 0,
    kLaneDecimalAfterPrefix,  // a Decimal Value right after its prefix ("port 22", "[1234]")
    kLaneOneWord,             // one word of text, after its prefix or at its word number
    kLaneTextToSuffix,        // text up to its suffix ("sshd[", "kernel:"), its last words
    kLaneAddress,             // a plain IPv4 address
    kLaneAddressAfterPrefix,  // a plain IPv4 address right after its prefix ("from 10.1.2.3")
    kLaneMonthDay,            // "MMM dd"
    kLaneTime,                // "hh:mm:ss"
};

// One field of a word-mode format as its search reads it.
struct SplitStep {
    const FieldDef* def;      // the field: names, texts and rules
    int32_t format;
    int32_t wordNumber;
    int32_t wordCount;
    int16_t prefixLength;
    int16_t suffixLength;
    int16_t fixedLength;      // a Fixed String's text
    char baseWordNum;
    bool digitValue;          // the value starts at its first digit, a word byte
    bool mandatory;
    bool rules;
    bool tillNext;            // a Variable String "Till the next field"
    bool last;                // no field follows
    uint8_t lane;             // a SearchLane
    bool restOfLine;          // a Variable String of the general search that is the rest of the line
                              // after its prefix (no suffix, word count or word number): found in line
    char keyDelimiter;        // the byte that ends the key of its prefix ('=' of "user="), else 0
    bool anywhere;            // a value after its key, without a word number: the key is sought from
                              // the scan position, then from the line's start, wherever it stands
    const char (*needle)[64]; // what the search looks for: the prefix, or the key it names (its
                              // prefixLength bytes), which counts only where a key begins
};

// The names of a word-mode format's fields as its values carry them
// (terminated), 64 bytes each.
struct StepNames {
    alignas(32) char name[kMaxFields][64];
};

// Whether the byte c is one of the separators of `set`.
inline bool separates(const SeparatorSet& set, char c)
{
    const uint8_t u = static_cast<uint8_t>(c);
    return ((set.bits[u >> 6] >> (u & 63)) & 1) != 0;
}

// Compiles `format` (not null) into `plan`. Separator mode only counts the
// fields; word mode also works out each field's step.
void compilePlan(const LogFormat* format, SplitPlan& plan);

}  // namespace logformat_split

struct SplitPlan {
    const LogFormat* format = nullptr;
    int fields = 0;                        // kMaxFields + 1 when there are more
    logformat_split::SeparatorSet set;
    char separators[33] = {};              // the word separators as a terminated text, for the rules
    logformat_split::SplitStep steps[kMaxFields];  // word mode: the first `fields`
    logformat_split::StepNames names;              // word mode: the first `fields`
    logformat_split::StepNames keys;               // word mode: the keys that prefixes name (SplitStep::needle)
    bool plain = false;                    // word mode: no field has rules, a fixed text or "till the next field"
    bool keyed = false;                    // separator mode: a field is read after its key (its prefix)
    bool hasDate = false;                  // a field holds a date (LineTimes::formatHasDate)
};
