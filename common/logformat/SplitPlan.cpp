// Compiling a log format into its split plan: the separator set, and the
// step and the search of each field of a word-mode format.

#include "common/logformat/SplitPlan.h"

#include <cstring>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/KeyedValues.h"
#include "common/logformat/TextClass.h"
#include "common/logformat/TextMember.h"
#include "common/logformat/ValueScan.h"

using namespace logformat_text;

namespace {

using namespace logformat_split;

// The set of the separator text `text` (the 32 bytes of a format's member).
SeparatorSet separatorSet(const char (&text)[32])
{
    SeparatorSet set;
    const int n = textLength(text);
    for (int i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (!canSeparate(static_cast<char>(c)) || ((set.bits[c >> 6] >> (c & 63)) & 1) != 0) continue;
        set.bits[c >> 6] |= uint64_t{1} << (c & 63);
        // Blanks are never word bytes anyway: only the others need a test.
        if (!isBlank(static_cast<char>(c))) set.word[set.wordCount++] = static_cast<char>(c);
        if (isDigit(static_cast<char>(c))) set.digits = true;
        if (isLetter(static_cast<char>(c))) set.letters = true;
    }
    return set;
}

// The search that a field takes (its other members filled in).
uint8_t searchLane(const SplitStep& st, const SeparatorSet& set)
{
#if defined(__SSE2__)
    const bool bare = st.prefixLength == 0 && st.suffixLength == 0;
    const bool oneWord = st.wordCount == 1 || (st.wordCount == -1 && !st.last);
    switch (st.format) {
    case FF_DECIMAL:
        // No word number: the search starts at the prefix.
        if (st.digitValue && st.prefixLength != 0 && st.wordNumber <= 0 &&
            (st.suffixLength == 0 || !isDigit(st.def->Suffix[0])))
            return kLaneDecimalAfterPrefix;
        break;
    case FF_VARIABLE_STRING:
        if (oneWord && st.suffixLength == 0 && (st.prefixLength == 0 || st.wordNumber <= 0)) return kLaneOneWord;
        if (st.prefixLength == 0 && st.suffixLength != 0 && st.wordCount >= 0) return kLaneTextToSuffix;
        break;
    case FF_IPV4:
        if (st.digitValue && bare) return kLaneAddress;
        // No word number: the search starts at the prefix.
        if (st.digitValue && st.prefixLength != 0 && st.suffixLength == 0 && st.wordNumber <= 0)
            return kLaneAddressAfterPrefix;
        break;
    case FF_DATE_MOND:
        if (!set.letters && !set.digits && bare) return kLaneMonthDay;
        break;
    case FF_TIME_HMS:
        if (st.digitValue && bare) return kLaneTime;
        break;
    default:
        break;
    }
#else
    (void)st;
    (void)set;
#endif
    return kLaneGeneral;
}

}  // namespace

namespace logformat_split {

void compilePlan(const LogFormat* format, SplitPlan& plan)
{
    plan.format = format;
    plan.hasDate = false;
    for (const FieldDef* f = format->head; f != nullptr && !plan.hasDate; f = f->next) {
        int32_t one = f->Format;
        const EventTimeHolds holds = eventTimeHoldsOf(&one, 1);
        plan.hasDate = holds == EventTimeHolds::DateAndTime || holds == EventTimeHolds::DateOnly;
    }
    // The rules trim the same separators as the split cuts at.
    const int n = textLength(format->WordSeparators);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (canSeparate(format->WordSeparators[i])) plan.separators[kept++] = format->WordSeparators[i];
    plan.separators[kept] = '\0';
    if (format->separator != 0) {
        // Separator mode reads its fields as they are: in their columns, or
        // after their keys.
        plan.fields = formatFieldCount(format);
        for (const FieldDef* f = format->head; f != nullptr; f = f->next)
            if (f->Prefix[0] != '\0') plan.keyed = true;
        return;
    }
    plan.set = separatorSet(format->WordSeparators);
    int k = 0;
    for (const FieldDef* f = format->head; f != nullptr; f = f->next, ++k) {
        if (k >= kMaxFields) {
            plan.fields = kMaxFields + 1;
            return;
        }
        SplitStep& st = plan.steps[k];
        copyName(plan.names.name[k], f->Name);
        st.def = f;
        st.format = f->Format;
        st.wordNumber = f->WordNumber;
        st.wordCount = f->WordCount;
        st.prefixLength = static_cast<int16_t>(f->Prefix[0] != '\0' ? textLength(f->Prefix) : 0);
        st.suffixLength = static_cast<int16_t>(f->Suffix[0] != '\0' ? textLength(f->Suffix) : 0);
        st.fixedLength = static_cast<int16_t>(f->Format == FF_FIXED_STRING ? memberLength(f->rules[0].Operand1) : 0);
        st.baseWordNum = f->BaseWordNum;
        st.digitValue = logformat_scan::startsAtDigit(f->Format) && !plan.set.digits;
        st.mandatory = f->Mandatory != 0;
        st.rules = f->cRules != 0;
        st.tillNext = f->Format == FF_VARIABLE_STRING && f->WordCount == -1;
        st.last = f->next == nullptr;
        st.lane = searchLane(st, plan.set);
        st.keyDelimiter = keyDelimiterOf(f->Prefix, st.prefixLength);
        st.needle = &f->Prefix;
        if (st.keyDelimiter != 0 && f->Format != FF_FIXED_STRING) {
            // Sought as the key it names, where a key begins (KeyedValues.h).
            const int keyStart = keyStartOf(f->Prefix, st.prefixLength);
            std::memset(plan.keys.name[k], 0, sizeof plan.keys.name[k]);
            std::memcpy(plan.keys.name[k], f->Prefix + keyStart, static_cast<size_t>(st.prefixLength - keyStart));
            st.prefixLength = static_cast<int16_t>(st.prefixLength - keyStart);
            st.needle = &plan.keys.name[k];
        }
        st.anywhere = st.keyDelimiter != 0 && f->Format != FF_FIXED_STRING && st.wordNumber <= 0;
        st.restOfLine = st.lane == kLaneGeneral && f->Format == FF_VARIABLE_STRING && st.prefixLength != 0 &&
                        st.suffixLength == 0 && st.wordCount == 0 && st.wordNumber <= 0 && st.baseWordNum == 0;
    }
    plan.fields = k;
    plan.plain = true;
    for (int i = 0; i < k; ++i)
        if (plan.steps[i].rules || plan.steps[i].tillNext || plan.steps[i].format == FF_FIXED_STRING) plan.plain = false;
}

}  // namespace logformat_split

void SplitPlanFree::operator()(SplitPlan* plan) const
{
    delete plan;
}

SplitPlanPtr compileSplitPlan(const LogFormat* format)
{
    if (format == nullptr) return nullptr;
    SplitPlanPtr plan(new SplitPlan);
    logformat_split::compilePlan(format, *plan);
    return plan;
}

const LogFormat* splitPlanFormat(const SplitPlan* plan)
{
    return plan != nullptr ? plan->format : nullptr;
}
