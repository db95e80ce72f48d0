#pragma once
// Applying a compiled log format to one log line.
// Thread-safe: a split keeps its whole working state on the caller's stack and
// only reads the LogFormat, so any number of threads may split at once, with
// the same LogFormat or with different ones. The ParsedLine belongs to the
// caller's thread.

#include <memory>

#include "common/logformat/LogFormat.h"

// What an analysis run checks after every split, matched or not: implemented
// by the alert engine. Called on the splitting thread.
class AlertCheck {
public:
    virtual ~AlertCheck() = default;
    // `line` and `length` as given to the split; `result` is its result. The
    // parsed line is only read, so writers may use it at the same time.
    virtual void CheckEvent(const LogFormat* format, const char* line, int length, int result,
                            const ParsedLine* parsed) = 0;
};

// Splits `line` (its first `length` bytes; a NUL ends it earlier) into the
// fields of `format` and tests their rules. The caller fills the LineEvent part
// of `out`; the split writes its event time, the count of values stored and
// the slots 0 .. fields-1 (every one of them, found or not: a slot that was not
// found has length 0). The line is only read.
// Returns the number of fields of the format when the line matched and at
// least one value was stored, else 0 (also for a null format, a null line, a
// length below 2 and a format of more than 128 fields).
int applyFilter(const LogFormat* format, const char* line, int length, ParsedLine* out);

// applyFilter, then alerts->CheckEvent(format, line, length, result, out)
// whatever the result (nothing when alerts is null). Returns applyFilter's result.
int applyFilterWithAlerts(const LogFormat* format, const char* line, int length, ParsedLine* out,
                          AlertCheck* alerts);

// Number of fields of a format (its chain of FieldDefs); kMaxFields + 1 when
// the chain is longer than kMaxFields.
int formatFieldCount(const LogFormat* format);

// A log format compiled for splitting: what the split of every line would
// otherwise work out again from the format's fields (the lengths of their
// prefixes and suffixes, the search each field takes, the word separators).
// A loop over many lines compiles its format once and splits each line with
// the plan; the result is the same as applyFilter with the format.
// The plan reads the format it was made from (names, texts, rules): keep the
// format alive and unchanged while the plan is in use, and compile again
// after changing it. A plan is never written after compiling, so any number
// of threads may split with it at once.
struct SplitPlan;
struct SplitPlanFree {
    void operator()(SplitPlan* plan) const;
};
using SplitPlanPtr = std::unique_ptr<SplitPlan, SplitPlanFree>;

// The plan of `format`; null for a null format. A format of more than 128
// fields compiles to a plan that refuses every line.
SplitPlanPtr compileSplitPlan(const LogFormat* format);

// The format a plan was compiled from.
const LogFormat* splitPlanFormat(const SplitPlan* plan);

// applyFilter and applyFilterWithAlerts with a compiled format (null: no
// format); CheckEvent gets the plan's format.
int applySplitPlan(const SplitPlan* plan, const char* line, int length, ParsedLine* out);
int applySplitPlanWithAlerts(const SplitPlan* plan, const char* line, int length, ParsedLine* out,
                             AlertCheck* alerts);

// applySplitPlan but for the slots' names, which it leaves as they are:
// the same result, count, event time and slots (format, text, offset,
// length, value). For a loop that splits many lines with one plan into the
// same ParsedLine: it puts the names in once, with presetSplitNames, and
// nothing else may write them while the loop splits.
int applySplitPlanValues(const SplitPlan* plan, const char* line, int length, ParsedLine* out);

// The names that every split with `plan` gives the slots of `out` (the
// fields' names in slots 0 .. fields-1; empty names in all slots for a plan
// that refuses every line), written into them; nothing else of `out`
// changes. Nothing for a null plan.
void presetSplitNames(const SplitPlan* plan, ParsedLine* out);

// The split is built for the x86-64 baseline and, where the compiler allows,
// also for newer processors (x86-64 v3); applySplitPlan runs the best build
// this processor can. Build 0 is the baseline; splitBuildCount tells how many
// this processor runs, and applySplitPlanWithBuild runs one by number (the
// baseline for a number it does not run), so that tests can compare them;
// applySplitPlanValuesWithBuild is applySplitPlanValues's.
int splitBuildCount();
int applySplitPlanWithBuild(int build, const SplitPlan* plan, const char* line, int length, ParsedLine* out);
int applySplitPlanValuesWithBuild(int build, const SplitPlan* plan, const char* line, int length, ParsedLine* out);
