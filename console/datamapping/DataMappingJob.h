#pragma once
// Data mapping of one analysis result: every value of a field that an active
// mapping rule covers is replaced by the output of the first condition that
// holds for it (or by its own text), the result's files being written as
// "_x" copies beside the unmapped ones. COUNT results are re-aggregated over
// the mapped keys, LENGTH results recomputed on the mapped texts.
//
// Rules are records of the node process/Rule_List (see MappingRules.h). A job
// reads the rule node it is given and nothing else: workers give it a
// snapshot (SnapshotRuleList), never the live configuration.
// Not thread-safe: one job serves one result on one thread.

#include "console/results/DictionaryReader.h"
#include "console/results/TupleList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GodNode;
class CaptureFieldSlot;

// The program folder against which stored ".\" paths of rule sources are made
// absolute. Set once at start-up; thread-safe.
void SetMappingProgramFolder(const std::string& folder);
std::string MappingProgramFolder();

// A result's source name cut into the header of the rules written for its
// kind ("[FLE] " gives "FILE", "[LOG] " "LOG", "[COL] " "COLLECT", "[ANY] "
// "ANY") and the name or path after the tag; a name without a tag (a job's
// source path) has an empty header and stays whole.
struct SourceNameParts {
    std::string header;
    std::string name;
};
SourceNameParts SplitSourceName(const std::string& sourceName);

// True when a rule of `ruleList` (the children of process/Rule_List) is On
// (status 1), names this log format and field exactly, and applies to
// `source`: its header is "ANY", `source` names no source, or both sources
// are the same absolute path. A tagged source ("[FLE] /var/log/a.log",
// "[LOG] web") is compared without its tag, with the rules of its kind only.
// False for a node that is not a string-keyed map. Does not look at the
// rule's type.
bool MatchRuleList(const std::string& filterName, const std::string& fieldName, const std::string& sourceName,
                   const GodNode* ruleList, const std::string& programFolder);
bool MatchRuleList(const std::string& filterName, const std::string& fieldName, const std::string& sourceName,
                   const GodNode* ruleList);

// MatchRuleList on process/Rule_List of the live configuration g_god. For the
// UI thread (the caller owns g_god there). The module installs it as the
// isFieldMapped hook, through which IsFieldMapped (ResultStreams.h) answers.
bool IsFieldMappedInConfiguration(const std::string& filterName, const std::string& fieldName, const std::string& sourceName);

// A private copy of process/Rule_List of g_god, taken under "godlock" (null
// when there is no rule list or the lock was not had within `timeoutMs`).
std::shared_ptr<const GodNode> SnapshotRuleList(long timeoutMs = 10000);

// The mapped-field test of a summary's analyzer (CaptureAnalyzer::FieldMappedTest):
// MatchRuleList over `rules`, which the test keeps alive (a snapshot: the
// analyzer runs on a worker).
std::function<bool(const std::string&, const std::string&, const std::string&)>
MappedFieldTest(std::shared_ptr<const GodNode> rules, std::string programFolder = MappingProgramFolder());

// The mapping step of a summary, after its tuple results were written: when
// `tuples` asks for mapping (IsMapped), maps the result of `capturePath` with
// `rules`, publishing its steps in `current` and `total`, and replaces `tuples`
// by the mapped list. True when nothing was asked or the mapping succeeded;
// false with `error` when it failed (the tuples stay unmapped).
bool MapSummaryResult(const std::string& capturePath, TupleList& tuples, const GodNode* rules,
                      std::atomic<int64_t>* current, std::atomic<int64_t>* total, std::string* error = nullptr);

// The source a rule's conditions apply to: "FILE" the absolute path, "ANY" and
// "COLLECT" none (empty), any other header the name unchanged.
std::string NormalizeRuleSource(const std::string& header, const std::string& source,
                                const std::string& programFolder);
// Whether the conditions of a rule with `header` and `ruleSource` apply to a
// result of `sourceName`: a rule without a source (NormalizeRuleSource empty)
// applies to every result; else its source must be the result's, a tagged
// result's compared without the tag and with rules of its kind only.
bool RuleConditionsApplyTo(const std::string& header, const std::string& ruleSource, const std::string& sourceName,
                           const std::string& programFolder);

// The text of an unmapped value of FieldFormat `type` (a number, an address,
// a date, ...). Text formats (0, 20) read id `v` from `texts` (null: " ").
// Dates and date-times are local times; times of day are seconds of the day.
std::string FormatMappingValue(int32_t v, int32_t type, DictionaryReader* texts);

// Re-aggregation value of one mapped COUNT key.
struct CountAggregate {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t count = 0;
};

class DataMappingJob {
public:
    // `capturePath` is the capture's ".bin" file under the result folder's
    // tmp; the files of the result share its name up to the last ".".
    // `ruleList` (not owned) must outlive the job.
    DataMappingJob(const std::string& capturePath, const TupleList& tuples, const GodNode* ruleList,
                   std::string programFolder = MappingProgramFolder());
    ~DataMappingJob();
    DataMappingJob(const DataMappingJob&) = delete;
    DataMappingJob& operator=(const DataMappingJob&) = delete;

    // Maps the whole result. `progress` and `total` (either may be null) are
    // set to 0 and to the number of steps (one per distinct column and one per
    // tuple); progress reaches total at the end. Returns false when a mapped
    // file could not be written: the error text says which, and GetTupleList
    // then gives the tuple list unchanged (unmapped), so no view reads the
    // missing "_x" files.
    bool Run(std::atomic<int64_t>* progress, std::atomic<int64_t>* total);
    // The tuple list after Run: every field of type 100 and the list marked
    // mapped; the unchanged list when Run failed or has not run.
    TupleList GetTupleList() const;

    const std::string& ErrorText() const { return m_error; }
    // Keys a COUNT re-aggregation holds in memory before it spills a sorted run.
    void SetCountBudget(size_t keys) { m_countBudget = keys; }
    // Notes that did not stop the mapping (e.g. a result file with a partial last record).
    const std::vector<std::string>& Notes() const { return m_notes; }
    const std::string& BasePath() const { return m_base; }

    // The new word of value `v` of field `k` of tuple `t` (internal step, public for tests).
    int32_t MapValue(int32_t t, int32_t k, int32_t v);
    // The unmapped text of value `v` of field `k` of tuple `t`.
    std::string FormatSourceValue(int32_t v, int32_t t, int32_t k);

private:
    struct TextCondition {
        std::string op, output, value1, value2;
    };
    struct NumberCondition {
        std::string op, output;
        // The numbers the operands stand for (conditionOperandNumber): a date
        // past 2038 the time it is, never the limit its word would hold it at.
        int64_t value1 = 0, value2 = 0;
    };
    struct ColumnRules {
        int32_t fieldType = 0;
        std::vector<TextCondition> texts;
        std::vector<NumberCondition> numbers;
        DictionaryReader source;          // the unmapped dictionary (text columns)
        std::unique_ptr<CaptureFieldSlot> writer;   // the mapped dictionary (mapped columns)
        std::vector<int32_t> textCache;   // source id -> mapped id + 1 (0: not yet)
        std::unordered_map<int32_t, int32_t> numberCache;
    };

    std::string FilePath(int32_t number, const char* suffix) const;
    void LoadColumnRules(int32_t t, int32_t j);
    bool CreateMappedFiles(ColumnRules& rules, int32_t column, const std::string& fieldName);
    bool CopyUnmappedColumn(int32_t column);
    std::string ReadSourceText(int32_t id, int32_t column);
    // The whole value the text of `id` stands for (DictionaryReader::ReadWholeValue).
    std::string ReadWholeValue(int32_t id, int32_t column);
    int32_t InsertOutput(ColumnRules& rules, const std::string& text);
    // The id of `text`, a result's text that stands for `whole`, kept standing for it.
    int32_t InsertKeptOutput(ColumnRules& rules, const std::string& text, const std::string& whole);
    // `kind`: what the result's held list says of the word (value_marks).
    int32_t MapWith(ColumnRules& rules, int32_t t, int32_t k, int32_t v, int32_t kind = 0);
    // MapWith of a number word that is a held value or out of range.
    int32_t MapMarked(ColumnRules& rules, int32_t v, int32_t kind);
    bool MapTuple(int32_t t);
    bool FinishColumns();
    void Fail(const std::string& message);

    std::map<int32_t, std::unique_ptr<ColumnRules>> m_rules;
    std::string m_base;
    TupleList m_tuples;
    TupleList m_mapped;
    const GodNode* m_ruleList;
    std::string m_programFolder;
    std::map<int32_t, bool> m_columnFlags;
    std::vector<std::vector<bool>> m_fieldFlags;
    size_t m_countBudget = 1 << 19;
    bool m_marksKnown = false;   // the result mapped now has a held list (value_marks)
    bool m_ran = false;
    bool m_failed = false;
    std::string m_error;
    std::vector<std::string> m_notes;
};
