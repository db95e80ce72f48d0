// Data mapping of an analysis result's files into their "_x" copies.

#include "console/datamapping/DataMappingJob.h"

#include "common/config/ConfigSet.h"
#include "common/config/GodExtract.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/ConditionTests.h"
#include "common/platform/NamedSync.h"
#include "common/platform/StoredPath.h"
#include "console/results/CaptureFieldSlot.h"
#include "console/results/EventWord.h"
#include "console/results/ResultSetFile.h"
#include "console/results/SummaryFunction.h"
#include "console/datamapping/CountReaggregation.h"
#include "common/config/GodValues.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFixedString = 20;
constexpr int32_t kVariableString = 0;
constexpr int32_t kIpV4 = 3;
constexpr int32_t kMappedType = 100;
constexpr size_t kGraphBytes = 65536;
// Source ids up to this bound have their mapped id cached in a flat array.
constexpr int32_t kFlatCacheIds = 1 << 26;

// Guards g_programFolder. MappingProgramFolder returns a copy made under the lock, so a caller's
// string does not change when the folder is set again.
std::mutex g_folderLock;
std::string g_programFolder;

// The int under `key`; `missing` when there is none.
int32_t IntOf(const GodNode* node, std::string_view key, int32_t missing)
{
    const GodNode* c = ChildOf(node, key);
    return c && c->is_int() ? c->int_value() : missing;
}

// Takes a list stored as a vector or as a map, the map's elements in the map's own order. The
// pointers are borrowed from `list` and last no longer than its elements; a null list or a node of
// another shape gives an empty result.
std::vector<const GodNode*> ElementsOf(const GodNode* list)
{
    std::vector<const GodNode*> out;
    if (!list)
        return out;
    if (const GodNode::VecList* v = list->vec_list())
        for (const auto& e : *v)
            out.push_back(e.get());
    else if (const GodNode::ImpMap* m = list->imp_map())
        for (const auto& [key, e] : *m)
            out.push_back(e.get());
    return out;
}

// The stream is closed before its state is tested, so that a failure to write the last buffered
// bytes counts too.
bool WriteGraphFile(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes(kGraphBytes, '\xFF');
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

void RemoveQuietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

inline int32_t Load32(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); }

} // namespace

void SetMappingProgramFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderLock);
    g_programFolder = folder;
}

std::string MappingProgramFolder()
{
    std::lock_guard lock(g_folderLock);
    return g_programFolder;
}

// The tag is matched with its trailing space: "[FLE] /logs/a.txt" gives FILE and "/logs/a.txt",
// while "[FLE]/logs/a.txt" has no known tag and comes back whole with an empty header. Callers
// read the empty header as a kind that is not known.
SourceNameParts SplitSourceName(const std::string& sourceName)
{
    static constexpr std::pair<std::string_view, std::string_view> kTags[] = {
        {"[FLE] ", "FILE"}, {"[LOG] ", "LOG"}, {"[COL] ", "COLLECT"}, {"[ANY] ", "ANY"}};
    for (const auto& [tag, header] : kTags)
        if (sourceName.compare(0, tag.size(), tag) == 0)
            return {std::string(header), sourceName.substr(tag.size())};
    return {std::string(), sourceName};
}

// Decides whether a field is mapped at all; LoadColumnRules later gathers the conditions. A rule
// counts when its status is 1, its filter and field equal the given ones and its source fits. A
// list that is null or not a map gives false.
bool MatchRuleList(const std::string& filterName, const std::string& fieldName, const std::string& sourceName,
                   const GodNode* ruleList, const std::string& programFolder)
{
    if (!ruleList || !ruleList->is_smp())
        return false;
    // A result names its source with the tag of its kind ("[FLE] " and the
    // path, "[LOG] " and the log's name); rules keep the kind apart, as their
    // header, and the name or path without it.
    const SourceNameParts parts = SplitSourceName(sourceName);
    // Both sides go through MakeAbsolutePath with the same folder, so a relative path in a rule
    // can match the full path in a result.
    const std::string source = parts.name.empty() ? std::string() : MakeAbsolutePath(parts.name, programFolder);
    for (const auto& [name, rule] : *ruleList->smp_map()) {
        const GodNode* r = rule.get();
        if (IntOf(r, "status", 0) != 1 || StrOf(r, "filter") != filterName || StrOf(r, "field") != fieldName)
            continue;
        const std::string header = StrOf(r, "header");
        if (header == "ANY" || parts.name.empty())
            return true;
        // Kinds are compared only when the result's name has a tag; an untagged name is judged by
        // the source alone.
        if (!parts.header.empty() && parts.header != header)
            continue;
        if (MakeAbsolutePath(StrOf(r, "source"), programFolder) == source)
            return true;
    }
    return false;
}

// NormalizeRuleSource gives an empty text for ANY and COLLECT rules, and their conditions then
// apply whatever the result's source is. Otherwise a tagged source needs the same header and the
// same name: a LOG rule for "web" applies to "[LOG] web" and not to "[FLE] web". An untagged
// source is compared, as it stands, with the normalised rule source.
bool RuleConditionsApplyTo(const std::string& header, const std::string& ruleSource, const std::string& sourceName,
                           const std::string& programFolder)
{
    const std::string normalized = NormalizeRuleSource(header, ruleSource, programFolder);
    if (normalized.empty())
        return true;
    const SourceNameParts parts = SplitSourceName(sourceName);
    if (parts.header.empty())
        return normalized == sourceName;
    if (parts.header != header)
        return false;
    return normalized == (header == "FILE" ? MakeAbsolutePath(parts.name, programFolder) : parts.name);
}

bool MatchRuleList(const std::string& filterName, const std::string& fieldName, const std::string& sourceName,
                   const GodNode* ruleList)
{
    return MatchRuleList(filterName, fieldName, sourceName, ruleList, MappingProgramFolder());
}

// Walks g_god itself and takes no lock, so the tree must not change during the call.
// SnapshotRuleList with MappedFieldTest gives the same test over a copy.
bool IsFieldMappedInConfiguration(const std::string& filterName, const std::string& fieldName, const std::string& sourceName)
{
    return MatchRuleList(filterName, fieldName, sourceName, ChildOf(ChildOf(&g_god, "process"), "Rule_List"));
}

// Null means either that the lock was not had within the time or that there is no Rule_List;
// MatchRuleList answers false for a null list in both cases.
std::shared_ptr<const GodNode> SnapshotRuleList(long timeoutMs)
{
    SyncHold lock(GodLock(), WaitDuration(timeoutMs));
    if (!lock.owns())
        return nullptr;
    const GodNode* rules = ChildOf(ChildOf(&g_god, "process"), "Rule_List");
    if (!rules)
        return nullptr;
    // Copied while the lock is still held. The deleter hands the tree to ReleaseGodNode, and the
    // const_cast only restores the pointer type which that function takes over.
    return std::shared_ptr<const GodNode>(CopyGodNode(*rules).release(), [](const GodNode* node) {
        ReleaseGodNode(std::unique_ptr<GodNode>(const_cast<GodNode*>(node)));
    });
}

// The function keeps its share of `rules` and its own folder text, so it can be called after the
// caller's copies are gone.
std::function<bool(const std::string&, const std::string&, const std::string&)>
MappedFieldTest(std::shared_ptr<const GodNode> rules, std::string programFolder)
{
    return [rules = std::move(rules), folder = std::move(programFolder)](
               const std::string& filter, const std::string& field, const std::string& source) {
        return MatchRuleList(filter, field, source, rules.get(), folder);
    };
}

// The mapped flag on entry asks for the mapping; without it nothing is done and the result is
// true. On success `tuples` becomes the job's finished list. On failure it keeps its field types
// but loses the flag, so the caller goes on with the unmapped files.
bool MapSummaryResult(const std::string& capturePath, TupleList& tuples, const GodNode* rules,
                      std::atomic<int64_t>* current, std::atomic<int64_t>* total, std::string* error)
{
    if (!tuples.IsMapped())
        return true;
    DataMappingJob job(capturePath, tuples, rules);
    // The job's list starts unmapped: only a successful run marks it mapped.
    const bool ok = job.Run(current, total);
    if (!ok) {
        if (error)
            *error = job.ErrorText();
        TupleList unmapped = job.GetTupleList();
        unmapped.SetMapped(false);
        tuples = unmapped;
        return false;
    }
    tuples = job.GetTupleList();
    return true;
}

std::string NormalizeRuleSource(const std::string& header, const std::string& source,
                                const std::string& programFolder)
{
    if (header == "FILE")
        return MakeAbsolutePath(source, programFolder);
    if (header == "ANY" || header == "COLLECT")
        return std::string();
    return source;
}

// Gives the text shown for a raw word. A single blank stands for no value and differs from the
// empty text given when a dictionary id cannot be read: InsertOutput stores the blank but turns an
// empty text into -1.
std::string FormatMappingValue(int32_t v, int32_t type, DictionaryReader* texts)
{
    if (v == -1 && type != kIpV4 && type != 21)
        return " ";
    char buf[64];
    switch (type) {
    case kVariableString:
    case kFixedString: {
        if (v <= 0)
            return " ";
        std::string_view text;
        if (texts && texts->IsOpen() && texts->ReadText(v, text))
            return std::string(text);
        return std::string();
    }
    case 2:
        std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(v));
        return buf;
    case kIpV4: {
        if (v == 0)
            return " ";
        // Shifted as unsigned, so the high byte stays positive: -1062731775 is 0xC0A80001 and
        // gives 192.168.0.1.
        const uint32_t u = static_cast<uint32_t>(v);
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", u >> 24, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF);
        return buf;
    }
    case 4: case 5: case 6: case 9: case 10: case 11: case 14: case 15:
    case 7: case 12: case 21: {
        // An event word is unsigned (EventWord.h).
        if (type == 21 && EventWordOutOfRange(v))
            return std::string(value_marks::kOutOfRangeText);
        std::tm tm{};
        if (!CaptureLocalTime(type == 21 ? EventWordTime(v) : static_cast<std::time_t>(v), tm))
            return std::string(value_marks::kOutOfRangeText);
        if (type == 7 || type == 12 || type == 21)
            std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        else
            std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        return buf;
    }
    case 8: case 13: case 16: {
        // Times of day are stored as seconds of the day, not as instants.
        if (v < 0)
            return " ";
        // Whole days are dropped: 90061 leaves 3661, which prints as 01:01:01.
        const int32_t s = v % 86400;
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
        return buf;
    }
    default:
        std::snprintf(buf, sizeof buf, "%d", v);
        return buf;
    }
}

// ---- DataMappingJob -----------------------------------------------------------------

DataMappingJob::DataMappingJob(const std::string& capturePath, const TupleList& tuples, const GodNode* ruleList,
                               std::string programFolder)
    : m_ruleList(ruleList), m_programFolder(std::move(programFolder))
{
    // Only the last extension of the file name is cut: "/r/a.b.dat" gives the base "/r/a.b". A dot
    // in a folder name plays no part, since the search runs on the file name alone.
    const fs::path p(capturePath);
    const std::string name = p.filename().string();
    const size_t dot = name.rfind('.');
    m_base = dot == std::string::npos ? capturePath : (p.parent_path() / name.substr(0, dot)).string();
    for (int32_t t = 0; t < tuples.GetCount(); ++t)
        m_tuples.AddTuple(tuples.GetTuple(t));
    m_tuples.SetFilterName(tuples.GetFilterName());
    m_tuples.SetSourceName(tuples.GetSourceName());
}

// FinishColumns lets go of the writers at the end of Run; this covers writers still open when the
// job goes away before that.
DataMappingJob::~DataMappingJob()
{
    for (auto& [column, rules] : m_rules)
        if (rules->writer)
            rules->writer->UnmapFiles();
}

// `number` is a capture column for dictionary files and a tuple index for result files: with the
// base "/r/a", column 3 gives "/r/a_3_x.idx" and tuple 0 gives "/r/a_0_x.bin".
std::string DataMappingJob::FilePath(int32_t number, const char* suffix) const
{
    return m_base + "_" + std::to_string(number) + suffix;
}

// The first message is kept; later calls leave it as it is.
void DataMappingJob::Fail(const std::string& message)
{
    if (!m_failed)
        m_error = message;
    m_failed = true;
}

// The order matters: the flags decide which columns are copied and which get rules, the rules must
// be loaded before MapTuple looks them up, and the writers may be closed only after the last tuple
// has added its texts. After a failure no further tuple is mapped, but the steps are still counted
// and FinishColumns still runs to close the writers.
bool DataMappingJob::Run(std::atomic<int64_t>* progress, std::atomic<int64_t>* total)
{
    m_ran = true;
    const std::string& filter = m_tuples.GetFilterName();
    const std::string& source = m_tuples.GetSourceName();
    // 1. Column and field flags.
    m_fieldFlags.assign(static_cast<size_t>(m_tuples.GetCount()), {});
    for (int32_t t = 0; t < m_tuples.GetCount(); ++t) {
        const TupleSpec& tuple = m_tuples.GetTuple(t);
        for (int32_t j = 0; j < tuple.GetFieldCount(); ++j) {
            const bool mapped = MatchRuleList(filter, tuple.GetFieldName(j), source, m_ruleList, m_programFolder);
            m_columnFlags[tuple.GetCaptureColumn(j)] = mapped;
            m_fieldFlags[static_cast<size_t>(t)].push_back(mapped);
        }
    }
    // 2. Counters: one step per distinct column, one per tuple.
    const int64_t steps = static_cast<int64_t>(m_columnFlags.size()) + m_tuples.GetCount();
    if (progress)
        progress->store(0);
    if (total)
        total->store(steps);
    auto step = [&] {
        if (progress)
            progress->fetch_add(1);
    };
    // 3. Unmapped columns keep their dictionaries: copied as they are.
    for (const auto& [column, mapped] : m_columnFlags) {
        if (!mapped && !CopyUnmappedColumn(column))
            Fail("cannot write the mapped dictionary " + FilePath(column, "_x.idx"));
        step();
    }
    // 5. Writers and conditions of the mapped columns.
    for (int32_t t = 0; t < m_tuples.GetCount() && !m_failed; ++t) {
        const TupleSpec& tuple = m_tuples.GetTuple(t);
        for (int32_t j = 0; j < tuple.GetFieldCount(); ++j)
            if (m_fieldFlags[static_cast<size_t>(t)][static_cast<size_t>(j)])
                LoadColumnRules(t, j);
    }
    // 6. The tuples' result files.
    for (int32_t t = 0; t < m_tuples.GetCount(); ++t) {
        // MapTuple may have failed with a message of its own; the general one is for a plain
        // false.
        if (!m_failed && !MapTuple(t) && !m_failed)
            Fail("cannot write the mapped result " + FilePath(t, "_x.bin"));
        step();
    }
    // 7. Mapped dictionaries out; the tuple list turns mapped.
    if (!FinishColumns())
        Fail(m_error.empty() ? "cannot write the mapped dictionaries of " + m_base : m_error);
    if (progress)
        progress->store(steps);
    if (m_failed)
        return false;
    // Built only after the files are written, so GetTupleList gives the original list until the
    // whole job has succeeded. Unmapped fields are marked too, as their columns also have files
    // under the "_x" names.
    m_mapped = m_tuples;
    for (int32_t t = 0; t < m_mapped.GetCount(); ++t) {
        TupleSpec& tuple = m_mapped.GetTuple(t);
        for (int32_t j = 0; j < tuple.GetFieldCount(); ++j)
            tuple.SetFieldType(j, kMappedType);
    }
    m_mapped.SetMapped(true);
    return true;
}

TupleList DataMappingJob::GetTupleList() const
{
    return m_ran && !m_failed ? m_mapped : m_tuples;
}

// Old "_x" files go first, so that nothing of an earlier mapping is taken for this one when a
// source file is missing now. The graph file is not copied but written anew, filled with 0xFF.
bool DataMappingJob::CopyUnmappedColumn(int32_t column)
{
    const fs::path idx = FilePath(column, ".idx"), str = FilePath(column, ".str");
    const fs::path xidx = FilePath(column, "_x.idx"), xstr = FilePath(column, "_x.str"),
                   xgrf = FilePath(column, "_x.grf");
    const fs::path cut = FilePath(column, ".cut"), xcut = FilePath(column, "_x.cut");
    RemoveQuietly(xidx);
    RemoveQuietly(xstr);
    RemoveQuietly(xgrf);
    RemoveQuietly(xcut);
    std::error_code ec;
    const bool haveIdx = fs::copy_file(idx, xidx, fs::copy_options::overwrite_existing, ec);
    const bool haveStr = fs::copy_file(str, xstr, fs::copy_options::overwrite_existing, ec);
    // The whole values of the cut texts, where there are any.
    if (haveStr && fs::is_regular_file(cut, ec) && !fs::copy_file(cut, xcut, fs::copy_options::overwrite_existing, ec))
        return false;
    if (!haveIdx && !haveStr) {
        // No dictionary to copy (a number column): an empty one, so that readers find files.
        CaptureFieldSlot slot;
        slot.Setup(std::to_string(column), kVariableString);
        std::string error;
        if (!slot.OpenFilesAt(FilePath(column, "_x"), true, &error))
            return false;
        const bool ok = slot.SyncFiles();
        slot.UnmapFiles();
        return ok;
    }
    // An index without a text file still gets an empty text file beside it.
    if (!haveStr)
        std::ofstream(xstr, std::ios::binary | std::ios::trunc);
    return WriteGraphFile(xgrf) && fs::exists(xstr);
}

// On failure the writer is reset, which makes InsertOutput give -1 for this column, and Fail has
// already recorded the reason.
bool DataMappingJob::CreateMappedFiles(ColumnRules& rules, int32_t column, const std::string& fieldName)
{
    // A mapping of the same base before left its files: they are replaced.
    RemoveQuietly(FilePath(column, "_x.idx"));
    RemoveQuietly(FilePath(column, "_x.str"));
    RemoveQuietly(FilePath(column, "_x.grf"));
    rules.writer = std::make_unique<CaptureFieldSlot>();
    rules.writer->Setup(fieldName, kVariableString);
    std::string error;
    if (!rules.writer->OpenFilesAt(FilePath(column, "_x"), true, &error)) {
        rules.writer.reset();
        Fail(error.empty() ? "cannot create " + FilePath(column, "_x.idx") : error);
        return false;
    }
    return true;
}

// A column used by several fields is loaded once, under the name and type of the first mapped
// field that reaches it. Besides its source, a rule must fit by status, filter, field and type.
// Conditions are collected in the order of the rule map and then of each "conds" list, and that
// order decides, since MapWith takes the first condition that holds.
void DataMappingJob::LoadColumnRules(int32_t t, int32_t j)
{
    const TupleSpec& tuple = m_tuples.GetTuple(t);
    const int32_t column = tuple.GetCaptureColumn(j);
    if (m_rules.count(column))
        return;
    auto rules = std::make_unique<ColumnRules>();
    rules->fieldType = tuple.GetFieldType(j);
    if (rules->fieldType == kVariableString)
        rules->source.Open(m_base + "_" + std::to_string(column), true);
    const std::string& fieldName = tuple.GetFieldName(j);
    if (m_ruleList && m_ruleList->is_smp()) {
        for (const auto& [name, rule] : *m_ruleList->smp_map()) {
            const GodNode* r = rule.get();
            if (!RuleConditionsApplyTo(StrOf(r, "header"), StrOf(r, "source"), m_tuples.GetSourceName(),
                                       m_programFolder))
                continue;
            if (IntOf(r, "status", 0) == 0 || StrOf(r, "filter") != m_tuples.GetFilterName() ||
                StrOf(r, "field") != fieldName || IntOf(r, "type", -1) != rules->fieldType)
                continue;
            for (const GodNode* cond : ElementsOf(ChildOf(r, "conds"))) {
                // Text operands stay text, while number operands are converted once here, by the
                // field's type, and not again for each row.
                if (rules->fieldType == kVariableString) {
                    rules->texts.push_back({StrOf(cond, "op"), StrOf(cond, "level 0"), StrOf(cond, "val1"),
                                            StrOf(cond, "val2")});
                } else {
                    rules->numbers.push_back(
                        {StrOf(cond, "op"), StrOf(cond, "level 0"),
                         conditionOperandNumber(StrOf(cond, "val1").c_str(), rules->fieldType),
                         conditionOperandNumber(StrOf(cond, "val2").c_str(), rules->fieldType)});
                }
            }
        }
    }
    // The reference stays good after the move, because the map takes over the pointer and not the
    // object. CreateMappedFiles reports a failure through m_failed, so its result is not tested
    // here.
    ColumnRules& stored = *rules;
    m_rules.emplace(column, std::move(rules));
    CreateMappedFiles(stored, column, fieldName);
}

// Empty for an id of 0 or below, a column without loaded rules, a source that is not open or a
// failed read.
std::string DataMappingJob::ReadSourceText(int32_t id, int32_t column)
{
    auto it = m_rules.find(column);
    if (id <= 0 || it == m_rules.end() || !it->second->source.IsOpen())
        return std::string();
    std::string_view text;
    if (!it->second->source.ReadText(id, text))
        return std::string();
    return std::string(text);
}

std::string DataMappingJob::ReadWholeValue(int32_t id, int32_t column)
{
    auto it = m_rules.find(column);
    std::string value;
    if (id <= 0 || it == m_rules.end() || !it->second->source.IsOpen() || !it->second->source.ReadWholeValue(id, value))
        return std::string();
    return value;
}

std::string DataMappingJob::FormatSourceValue(int32_t v, int32_t t, int32_t k)
{
    const TupleSpec& tuple = m_tuples.GetTuple(t);
    auto it = m_rules.find(tuple.GetCaptureColumn(k));
    DictionaryReader* texts = it == m_rules.end() ? nullptr : &it->second->source;
    return FormatMappingValue(v, tuple.GetFieldType(k), texts);
}

// Gives the word written into the mapped rows: the id of `text` in the mapped dictionary, or -1
// for no text. An id of 0 is the dictionary's report of failure and ends the job through Fail.
int32_t DataMappingJob::InsertOutput(ColumnRules& rules, const std::string& text)
{
    if (text.empty() || !rules.writer)
        return -1;
    const int32_t id = StringDictionaryInsert(*rules.writer, text.data(), static_cast<int32_t>(text.size()), nullptr);
    if (id == 0) {
        Fail("cannot grow the mapped dictionary " + rules.writer->BasePath().string() + ".idx");
        return -1;
    }
    return id;
}

// Works as InsertOutput does, but also passes on the whole value, which `text` may hold only in
// part.
int32_t DataMappingJob::InsertKeptOutput(ColumnRules& rules, const std::string& text, const std::string& whole)
{
    if (text.empty() || !rules.writer)
        return -1;
    const int32_t id = StringDictionaryInsertKept(*rules.writer, text, whole, nullptr);
    if (id == 0) {
        Fail("cannot grow the mapped dictionary " + rules.writer->BasePath().string() + ".idx");
        return -1;
    }
    return id;
}

int32_t DataMappingJob::MapValue(int32_t t, int32_t k, int32_t v)
{
    auto it = m_rules.find(m_tuples.GetTuple(t).GetCaptureColumn(k));
    return it == m_rules.end() ? v : MapWith(*it->second, t, k, v);
}

// Takes the words that the usual path would misread: FormatMappingValue turns -1 into a blank,
// whereas here a held -1 gives "-1" in a decimal field and "ffffffff" in a hexadecimal one. These
// results do not enter numberCache, which is keyed by the word alone and could not tell them from
// a plain -1.
int32_t DataMappingJob::MapMarked(ColumnRules& r, int32_t v, int32_t kind)
{
    // A value out of range has no number to test: it maps to its words.
    if (value_marks::MeaningOf(r.fieldType, v, kind, true) == value_marks::Meaning::kOutOfRange)
        return InsertOutput(r, std::string(value_marks::kOutOfRangeText));
    // A held value is the number the log holds, however its word reads.
    for (const NumberCondition& c : r.numbers)
        if (TestNumberCondition(c.op.c_str(), v, c.value1, c.value2, r.fieldType))
            return InsertOutput(r, c.output);
    if (r.fieldType == FF_IPV4)
        return InsertOutput(r, "0.0.0.0");  // the one address held: word 0, which is otherwise none
    char buf[16];
    std::snprintf(buf, sizeof buf, r.fieldType == FF_HEXADECIMAL ? "%x" : "%d", v);
    return InsertOutput(r, buf);
}

// The order of the tests is essential: marked words leave first, since the caches know nothing of
// `kind`; then text fields use textCache and number fields numberCache. In both, the first
// condition that holds gives the output, and a value without one keeps its own text. A fixed
// string gets no mapped text and becomes -1.
int32_t DataMappingJob::MapWith(ColumnRules& r, int32_t t, int32_t k, int32_t v, int32_t kind)
{
    if (r.fieldType == kFixedString)
        return -1;
    if (r.fieldType != kVariableString &&
        (kind != value_marks::kMark ||
         value_marks::MeaningOf(r.fieldType, v, kind, true) == value_marks::Meaning::kOutOfRange)) [[unlikely]]
        return MapMarked(r, v, kind);
    if (r.fieldType == kVariableString) {
        // Ids outside the flat range, negative ones among them, are not cached and are worked out
        // on each call.
        const bool flat = v >= 0 && v < kFlatCacheIds;
        // Entries hold id + 1, so that 0 can mean not worked out yet: id 7 is stored as 8. The -1
        // for no text lands on 0 as well and is worked out again.
        if (flat && static_cast<size_t>(v) < r.textCache.size() && r.textCache[static_cast<size_t>(v)] != 0)
            return r.textCache[static_cast<size_t>(v)] - 1;
        const int32_t column = m_tuples.GetTuple(t).GetCaptureColumn(k);
        // The conditions are decided on the whole value; a value no condition
        // holds for keeps its text as the result holds it.
        const std::string text = ReadSourceText(v, column);
        const std::string whole = ReadWholeValue(v, column);
        const std::string* output = nullptr;
        for (const TextCondition& c : r.texts)
            if (TestStringCondition(c.op.c_str(), whole.c_str(), c.value1.c_str(), c.value2.c_str())) {
                output = &c.output;
                break;
            }
        // A text kept as the result holds it goes on standing for its whole value.
        const int32_t id = output != nullptr ? InsertOutput(r, *output) : InsertKeptOutput(r, text, whole);
        if (flat) {
            // Grows to at least double, so rising ids do not resize each time: with 100 entries,
            // id 150 gives 200 and id 500 gives 501.
            if (static_cast<size_t>(v) >= r.textCache.size())
                r.textCache.resize(std::max(static_cast<size_t>(v) + 1, r.textCache.size() * 2), 0);
            r.textCache[static_cast<size_t>(v)] = id + 1;
        }
        return id;
    }
    // A value not found meets no condition: it keeps its (blank) text, as
    // the result's grid and field-value list show it.
    if (value_marks::MeaningOf(r.fieldType, v, kind, m_marksKnown) == value_marks::Meaning::kNotFound) [[unlikely]]
        return InsertOutput(r, FormatSourceValue(v, t, k));
    // Looked up only after the not-found test above, whose answer takes in m_marksKnown and so can
    // change between tuples for the same word.
    if (auto hit = r.numberCache.find(v); hit != r.numberCache.end())
        return hit->second;
    const std::string* output = nullptr;
    for (const NumberCondition& c : r.numbers)
        if (TestNumberCondition(c.op.c_str(), v, c.value1, c.value2, r.fieldType)) {
            output = &c.output;
            break;
        }
    const int32_t id = output ? InsertOutput(r, *output) : InsertOutput(r, FormatSourceValue(v, t, k));
    r.numberCache.emplace(v, id);
    return id;
}

// Maps one result file into its "_x" copy. Key words are replaced in the block just read. COUNT
// rows then go through CountReaggregation, because different values may now share a text, while
// rows of other functions are written back in their old order. A false result without a message
// leaves it to Run to supply one.
bool DataMappingJob::MapTuple(int32_t t)
{
    const TupleSpec& tuple = m_tuples.GetTuple(t);
    const fs::path in = FilePath(t, ".bin"), out = FilePath(t, "_x.bin");
    std::error_code ec;
    // A missing result file is created empty and mapped as such; if even that fails, the tuple is
    // noted and skipped, and the job can still succeed.
    if (!fs::exists(in, ec)) {
        std::ofstream create(in, std::ios::binary);
        if (!create) {
            m_notes.push_back("cannot create " + in.string() + "; tuple skipped");
            RemoveQuietly(out);
            return true;
        }
    }
    const int32_t n = tuple.GetFieldCount();
    const auto& flags = m_fieldFlags[static_cast<size_t>(t)];
    bool anyMapped = false;
    for (bool f : flags)
        anyMapped = anyMapped || f;
    // What the result's words are (value_marks), where it has a list.
    value_marks::HeldList held;
    held.Load(in);
    // MapWith reads this, so it has to be set for each tuple before the first row is mapped.
    m_marksKnown = held.Known();
    const fs::path heldOut = value_marks::HeldListPath(out);
    RemoveQuietly(heldOut);
    if (n == 0 || !anyMapped) {
        RemoveQuietly(out);
        if (held.Known())
            fs::copy_file(value_marks::HeldListPath(in), heldOut, fs::copy_options::overwrite_existing, ec);
        return fs::copy_file(in, out, fs::copy_options::overwrite_existing, ec);
    }
    // MIN, MAX, AVERAGE and SUM keep one key word, the number of values: it is
    // no field value and stays as it is.
    const std::string& function = tuple.GetFunctionName();
    const bool perKey = SummaryFunctionIsPerKey(function);
    const int32_t keyWords = ResultSetKeyWords(function, n);
    const int32_t mappedWords = perKey ? n : 0;
    // A record is the key words followed by three more words, the value and two times in a COUNT
    // row: two key words make (2 + 3) * 4 = 20 bytes.
    const size_t width = static_cast<size_t>(keyWords + 3) * 4;
    const bool count = function == "COUNT";
    const bool length = function == "LENGTH" && tuple.GetFieldType(0) != kFixedString;
    ColumnRules* lengthColumn = nullptr;
    if (length)
        if (auto it = m_rules.find(tuple.GetCaptureColumn(0)); it != m_rules.end() && it->second->writer)
            lengthColumn = it->second.get();

    std::ifstream src(in, std::ios::binary);
    std::FILE* dst = std::fopen(out.c_str(), "wb");
    if (!src || !dst) {
        if (dst)
            std::fclose(dst);
        return false;
    }
    // Spilled runs are named after this tuple's output, as in "/r/a_0_x.run0", so tuples do not
    // overwrite one another's.
    std::unique_ptr<CountReaggregation> counts;
    if (count)
        counts = std::make_unique<CountReaggregation>(static_cast<size_t>(keyWords) * 4, FilePath(t, "_x"),
                                                      m_countBudget);
    // The rules of each mapped key word, looked up once.
    std::vector<ColumnRules*> fieldRules(static_cast<size_t>(mappedWords), nullptr);
    for (int32_t k = 0; k < mappedWords; ++k)
        if (flags[static_cast<size_t>(k)])
            if (auto it = m_rules.find(tuple.GetCaptureColumn(k)); it != m_rules.end())
                fieldRules[static_cast<size_t>(k)] = it->second.get();
    // About 1 MiB of whole records: 20-byte records give 52428 to a block. As the block is a
    // multiple of the width, a remainder can come up only in the last, short read.
    const size_t recordsPerBlock = std::max<size_t>(1, (1 << 20) / width);
    std::vector<unsigned char> block(recordsPerBlock * width);
    bool ok = true;
    uint64_t tail = 0;
    // The list of the mapped result: what the rows say besides their keys,
    // and the kinds of the words of unmapped fields (the mapped ones become
    // the texts of what they are). COUNT's rows with such a word are counted
    // apart, by their keys and kinds, and written after the others.
    value_marks::HeldList heldMapped;
    heldMapped.SetKnown(held.Known());
    for (const value_marks::Entry& e : held.Entries())
        if (e.kind != value_marks::kHeldValue && e.kind != value_marks::kOutOfRange && e.kind != value_marks::kMark)
            heldMapped.Entries().push_back(e);
    std::map<std::string, CountAggregate> kindedCounts;
    std::vector<int32_t> kinds(static_cast<size_t>(mappedWords));
    const bool kinded = !held.Entries().empty();
    uint64_t row = 0;
    for (;;) {
        src.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        const size_t got = static_cast<size_t>(src.gcount());
        const size_t whole = got / width;
        if (got % width != 0)
            tail = got % width;
        // `row` counts on across the blocks, as the held list names rows by their place in the
        // whole file.
        for (size_t r = 0; r < whole; ++r, ++row) {
            unsigned char* rec = block.data() + r * width;
            bool kindedRow = false;
            for (int32_t k = 0; k < mappedWords; ++k) {
                ColumnRules* rules = fieldRules[static_cast<size_t>(k)];
                const int32_t v = Load32(rec + 4 * k);
                int32_t kind = value_marks::kMark;
                if (kinded && value_marks::IsMarkWord(v)) [[unlikely]]
                    kind = held.KindOf(static_cast<int64_t>(row), k);
                if (!rules) {
                    // An unmapped word keeps its kind.
                    kinds[static_cast<size_t>(k)] = kind;
                    kindedRow = kindedRow || kind != value_marks::kMark;
                    continue;
                }
                kinds[static_cast<size_t>(k)] = value_marks::kMark;
                if (v != -1 || kind != value_marks::kMark || tuple.GetFieldType(k) == kIpV4)
                    Store32(rec + 4 * k, MapWith(*rules, t, k, v, kind));
            }
            if (kindedRow && count) {
                std::string key(reinterpret_cast<const char*>(rec), static_cast<size_t>(keyWords) * 4);
                // The kinds follow the key words in the map key, so that rows with equal words but
                // different kinds are not added together; they are taken apart again after
                // WriteTo.
                for (const int32_t kind : kinds)
                    key.append(reinterpret_cast<const char*>(&kind), 4);
                const CountAggregate a{static_cast<uint32_t>(Load32(rec + 4 * keyWords + 4)),
                                       static_cast<uint32_t>(Load32(rec + 4 * keyWords + 8)),
                                       static_cast<uint32_t>(Load32(rec + 4 * keyWords))};
                auto [it, added] = kindedCounts.try_emplace(key, a);
                if (!added) {
                    it->second.first = std::min(it->second.first, a.first);
                    it->second.last = std::max(it->second.last, a.last);
                    it->second.count += a.count;
                }
                continue;
            } else if (kindedRow) {
                for (int32_t k = 0; k < mappedWords; ++k)
                    if (kinds[static_cast<size_t>(k)] != value_marks::kMark)
                        heldMapped.Entries().push_back(
                            {static_cast<int64_t>(row), k, kinds[static_cast<size_t>(k)]});
            }
            if (lengthColumn) {
                // The key word already holds the mapped id here, so the value becomes the byte
                // length of the mapped text; a row without text gets 0.
                const int32_t id = Load32(rec);
                const std::string_view text = id > 0 ? lengthColumn->writer->Strings()->Text(id) : std::string_view();
                Store32(rec + 4 * keyWords, static_cast<int32_t>(text.size()));
            }
            if (count && !counts->Add(rec, static_cast<uint32_t>(Load32(rec + 4 * keyWords)),
                                      static_cast<uint32_t>(Load32(rec + 4 * keyWords + 4)),
                                      static_cast<uint32_t>(Load32(rec + 4 * keyWords + 8)))) {
                Fail(counts->ErrorText());
                ok = false;
                break;
            }
        }
        if (!count && whole > 0 && std::fwrite(block.data(), width, whole, dst) != whole)
            ok = false;
        // A block not filled means the end of the file; a file that fills its blocks exactly ends
        // with one empty read.
        if (got < block.size() || !ok || m_failed)
            break;
    }
    if (src.bad())
        ok = false;
    if (count && ok && !counts->WriteTo(dst)) {
        if (!counts->ErrorText().empty())
            Fail(counts->ErrorText());
        ok = false;
    }
    if (count && ok && !kindedCounts.empty()) {
        const long end = std::ftell(dst);
        // Continues the row numbers after the rows WriteTo put out: 200 bytes of 20-byte records
        // make the next row number 10.
        int64_t at = end >= 0 ? end / static_cast<long>(width) : 0;
        for (const auto& [key, a] : kindedCounts) {
            std::vector<unsigned char> record(width);
            std::memcpy(record.data(), key.data(), static_cast<size_t>(keyWords) * 4);
            Store32(record.data() + 4 * keyWords, static_cast<int32_t>(a.count));
            Store32(record.data() + 4 * keyWords + 4, static_cast<int32_t>(a.first));
            Store32(record.data() + 4 * keyWords + 8, static_cast<int32_t>(a.last));
            if (std::fwrite(record.data(), width, 1, dst) != 1) {
                ok = false;
                break;
            }
            for (int32_t k = 0; k < keyWords; ++k) {
                int32_t kind = value_marks::kMark;
                std::memcpy(&kind, key.data() + static_cast<size_t>(keyWords + k) * 4, 4);
                if (kind != value_marks::kMark)
                    heldMapped.Entries().push_back({at, k, kind});
            }
            ++at;
        }
    }
    if (ok && heldMapped.Known()) {
        // Entries taken over from the source list and those added here were collected apart. The
        // sort brings them into row order and, being stable, keeps entries of one row in the order
        // they were added.
        std::stable_sort(heldMapped.Entries().begin(), heldMapped.Entries().end(),
                         [](const value_marks::Entry& a, const value_marks::Entry& b) { return a.record < b.record; });
        if (!heldMapped.Save(out))
            ok = false;
    }
    // Buffered bytes may be written only now, so the close can fail where the writes did not.
    if (std::fclose(dst) != 0)
        ok = false;
    if (tail)
        m_notes.push_back(in.string() + ": " + std::to_string(tail) +
                          " bytes after the last whole record were left out");
    return ok;
}

// Goes on after a failed column so that each writer is closed. It sets m_error but not m_failed;
// Run sees the false result and calls Fail with that text.
bool DataMappingJob::FinishColumns()
{
    bool ok = true;
    for (auto& [column, rules] : m_rules) {
        if (!rules->writer)
            continue;
        if (!rules->writer->SyncFiles()) {
            ok = false;
            if (m_error.empty())
                m_error = "cannot write the mapped dictionary " + FilePath(column, "_x.idx");
        }
        rules->writer->UnmapFiles();
        rules->writer.reset();
    }
    return ok;
}
