// QueryRunner: one query's run over its source, kept whole. Compiling the
// statements, testing a line against them and the pipelined and single-thread
// loops that feed it lines are one piece of work: the per-line steps are
// called from those loops for every line and stay in this translation unit so
// that they are inlined there.

#include "console/queries/QueryRunner.h"

#include "common/config/GodGlobals.h"
#include "common/config/GodNode.h"
#include "common/logformat/ConditionTests.h"
#include "common/logformat/FilterStore.h"
#include "common/logformat/ValueCompare.h"
#include "common/platform/AsciiLowered.h"
#include "common/platform/FileOps.h"
#include "common/platform/RegularFile.h"
#include "common/platform/StoredPath.h"
#include "common/platform/UsableCores.h"
#include "console/frame/SharedHelpers.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/filters/SplitPipeline.h"
#include "console/queries/QueryRunWriter.h"
#include "console/queries/values/OperandText.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

struct QueryRunner::Compiled {
    int32_t open = 0;
    int32_t close = 0;
    int32_t relationship = 0;
    int32_t op = 0;
    CompareOp compare = CompareOp::Unknown;
    int32_t fieldType = 0;
    bool text = false;
    std::string field;
    // `field` as a value's name holds it (zero bytes after it), and how many
    // bytes from the start a value's name must have alike: the name and its
    // end, unless it fills the 64 bytes. A name with a zero byte in it names
    // no value (a value's name ends at its first).
    char name[sizeof FieldValue::Name] = {};
    size_t nameBytes = 0;
    bool nameCanMatch = false;
    int32_t slot = 0;
    int32_t number1 = 0;
    int32_t number2 = 0;
    // An operand past its word (a date past 2038): the numbers both stand for.
    bool pastWord = false;
    int64_t wide1 = 0;
    int64_t wide2 = 0;
    std::string operand1;   // the operands as stored (a number past 64 bits is read from them)
    std::string operand2;
    std::string text1;   // lower-cased
    std::string text2;
    std::unique_ptr<ValueList> list;
};

struct QueryRunner::Slot {
    std::string key;
    LogFormat* format = nullptr;   // owned
    SplitPlanPtr plan;             // reads `format`: reset first
    CaptureStream* stream = nullptr;
    int streamIndex = -1;   // in the writer's streams
    int fields = 0;         // of the format, at most kMaxFields
};

// The split of one log format on the current line.
struct QueryRunner::SlotState {
    ParsedLine parsed;
    int32_t result = 0;
    bool parsedThisLine = false;
};

// What evaluating lines keeps: the splits by slot, and the level results and
// pushed relationships, kept from line to line.
struct QueryRunner::Context {
    std::vector<std::unique_ptr<SlotState>> slots;
    std::vector<uint8_t> levels;
    std::vector<int32_t> pushed;
    // A splitter's batch: each format's latest event time in it so far
    // (`timeSet`, `eventTime`).
    std::vector<SplitLine> latest;
};

struct QueryRunner::LineState {
    int level = 0;
    bool r = false;           // the line's result byte
    bool skipping = false;
    bool single = false;
    int skipLevel = 0;
    int lastSlot = -1;
    int32_t lineNumber = 0;
};

namespace {

constexpr const char* kCannotOpenSource = "Cannot open source log";

bool IsTextType(int32_t fieldType)
{
    return fieldType == FF_VARIABLE_STRING || fieldType > 16;
}

int32_t NumericOperand(int32_t fieldType, const std::string& text)
{
    switch (fieldType) {
    case FF_DECIMAL:
    case FF_HEXADECIMAL:
        return NumberOperand(text, fieldType);
    case FF_IPV4:
        return static_cast<int32_t>(ParseIpHostOrder(text));
    case FF_DATETIME_COMPACT:
    case FF_TIMESTAMP:
        return DateTimeWord(text);
    case FF_TIME_HMS:
    case FF_TIME_AMPM:
    case FF_TIME_HM:
        return ParseTimeOfDay(text);
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY:
    case FF_DATE_MONDY: case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND:
        return DateWord(text);
    default:
        return 0;
    }
}

std::string StatementMessage(size_t index, const char* text)
{
    return "Statement " + std::to_string(index + 1) + " : " + text;
}

} // namespace

QueryRunner::QueryRunner(const GodNode& query, HitLineList* hitLines, CaptureSet* capture, int32_t runId,
                         QueryRunOptions options)
    : QueryRunner(ReadQueryDefinition(query), hitLines, capture, runId, std::move(options))
{
}

QueryRunner::QueryRunner(QueryDefinition query, HitLineList* hitLines, CaptureSet* capture, int32_t runId,
                         QueryRunOptions options)
    : m_query(std::move(query)), m_hitLines(hitLines), m_capture(capture), m_runId(runId), m_options(std::move(options))
{
}

QueryRunner::~QueryRunner()
{
    FreeStatements();
    if (m_file)
        std::fclose(m_file);
}

void QueryRunner::Report(const std::string& text)
{
    m_messages.push_back(text);
    if (m_options.onMessage)
        m_options.onMessage(text);
}

std::string QueryRunner::CheckStatements(const QueryDefinition& query)
{
    int level = 0;
    for (size_t i = 0; i < query.statements.size(); ++i) {
        const QueryStatement& s = query.statements[i];
        level += std::max(0, s.opCount);
        level -= std::max(0, s.cpCount);
        if (level < 0)
            return StatementMessage(i, "Too many closing parenthesis");
        if (s.FromFile() && !ValueList::ModeTakesFile(s.op + 1))
            return StatementMessage(i, (std::string("A value file cannot be used with ") + QueryOperatorName(s.op)).c_str());
    }
    return {};
}

bool QueryRunner::OpenSource()
{
    const SourceSpec spec = SourceSpec::Parse(m_query.source);
    const std::string base = m_options.programFolder.empty() ? ProgramFolder().string() : m_options.programFolder;
    m_sourceKind = 0;
    bool known = false;
    if (spec.kind == SourceKind::Log) {
        const std::string resolved = m_options.resolveReferenceLog ? m_options.resolveReferenceLog(spec.name) : "";
        if (!resolved.empty()) {
            m_path = MakeAbsolutePath(resolved, base);
            known = true;
        }
        m_display = kSourceLogTag + spec.name;
    } else if (spec.kind == SourceKind::File) {
        m_sourceKind = 1;
        m_path = MakeAbsolutePath(spec.name, base);
        m_display = kSourceFileTag + m_path;
        known = true;
    } else {
        m_sourceKind = 2;
        m_path.clear();
        m_display = m_query.source;
    }
    std::string refusal;
    int openError = 0;
    if (known) {
        // Regular files only: a FIFO or a device would block or never end.
        m_file = OpenRegularFileStream(m_path, &refusal);
        openError = errno;
        struct stat st {};
        if (m_file && ::fstat(::fileno(m_file), &st) == 0) {
            m_sourceSize.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
            m_reading = ProtectedFiles::Protect(st, m_path, "the log a running query reads");
            // The result is made from this log: kept from every named output while it is held.
            if (m_capture)
                m_capture->KeepSourceFile(m_path);
        }
    }
    if (!m_file) {
        // The message names what was to be read and why it could not be: the
        // file and the system's reason (or what the path names instead of a
        // log), or the source that names no file.
        const std::string cannot = std::string(kCannotOpenSource) + " : ";
        if (known)
            Report(WithOpenFailure(cannot + m_path, refusal, openError));
        else if (spec.kind == SourceKind::Log)
            Report(WithRefusal(cannot + m_display, "the reference log names no file in the current configuration"));
        else
            Report(WithRefusal(cannot + m_display.substr(0, m_display.find_last_not_of(' ') + 1),
                               "a query reads a log file or a reference log"));
        return false;
    }
    if (m_runId != -1 && m_hitLines) {
        // The list reads its lines through a file of its own, never through
        // the one this thread reads.
        if (std::FILE* listFile = OpenRegularFileStream(m_path)) {
            if (!m_hitLines->SetSourceFile(listFile, m_runId))
                std::fclose(listFile);
        }
    }
    return true;
}

bool QueryRunner::Compile()
{
    if (m_capture) {
        const std::string title = "Requester Result - " + std::to_string(m_runId == -1 ? 0 : m_runId);
        if (!m_capture->Start(title.c_str())) {
            Report(m_capture->LastError().empty() ? std::string("Cannot start the result of the query")
                                                  : m_capture->LastError());
            return false;
        }
    }
    if (std::string problem = CheckStatements(m_query); !problem.empty()) {
        Report(problem);
        return false;
    }
    int level = 0;
    m_maxLevel = 0;
    for (const QueryStatement& s : m_query.statements) {
        Compiled c;
        c.open = std::max(0, s.opCount);
        c.close = std::max(0, s.cpCount);
        c.relationship = s.relationship;
        c.op = s.op;
        c.compare = compareOpOfCode(s.op);
        c.fieldType = s.fieldtype;
        c.text = IsTextType(s.fieldtype);
        c.field = s.field;
        c.nameCanMatch = c.field.size() <= sizeof c.name && c.field.find('\0') == std::string::npos;
        if (c.nameCanMatch) {
            std::memcpy(c.name, c.field.data(), c.field.size());
            c.nameBytes = std::min(c.field.size() + 1, sizeof c.name);
        }
        level += c.open;
        m_maxLevel = std::max(m_maxLevel, level);
        level -= c.close;

        const std::string key = s.FormatKey();
        auto found = std::find(m_formatKeys.begin(), m_formatKeys.end(), key);
        if (found == m_formatKeys.end()) {
            auto slot = std::make_unique<Slot>();
            slot->key = key;
            if (m_options.loadFormat) {
                slot->format = m_options.loadFormat(key);
            } else {
                GodNode& logs = g_god.get("Logs");
                slot->format = &logs != &g_god ? buildFilter(logs, key.c_str()) : nullptr;
            }
            slot->plan = compileSplitPlan(slot->format);
            slot->fields = slot->format ? std::min(formatFieldCount(slot->format), kMaxFields) : 0;
            if (m_capture && slot->format) {
                slot->stream = m_capture->AddStream(slot->format, true);
                if (!slot->stream) {
                    m_slots.push_back(std::move(slot));
                    Report(m_capture->LastError().empty() ? std::string("Cannot create the result files")
                                                          : m_capture->LastError());
                    return false;
                }
                m_capture->SetSourceName(m_display);
            }
            c.slot = static_cast<int32_t>(m_slots.size());
            m_formatKeys.push_back(key);
            m_slots.push_back(std::move(slot));
        } else {
            c.slot = static_cast<int32_t>(found - m_formatKeys.begin());
        }

        if (s.FromFile()) {
            c.list = std::make_unique<ValueList>();
            c.list->type = s.fieldtype;
            c.list->mode = s.op + 1;
            c.list->fromFile = true;
            c.list->text1 = s.operand2;
            std::string message;
            const ValueList::LoadStatus loaded = c.list->Load(&message);
            if (loaded != ValueList::LoadStatus::Ok)
                Report(message);   // the list stays empty
            // A file holding a value that does not read refuses the run: its answers would be
            // those of a list without it. The run ends failed, never completed.
            if (loaded == ValueList::LoadStatus::BadEntry)
                return false;
        } else if (c.text) {
            c.text1 = AsciiLowered(s.operand1);
            c.text2 = AsciiLowered(s.operand2);
        } else {
            const bool two = s.op == QOP_BETWEEN || s.op == QOP_NOT_BETWEEN;
            c.number1 = NumericOperand(s.fieldtype, s.operand1);
            if (two)
                c.number2 = NumericOperand(s.fieldtype, s.operand2);
            // An operand the word holds at its limit (a date past 2038, a
            // hexadecimal value past ffffffff) compares as the number it is.
            const WordOrder order = wordOrderOf(s.fieldtype);
            c.wide1 = wordNumber(order, c.number1);
            c.wide2 = wordNumber(order, c.number2);
            const auto past = [&](const std::string& text, int64_t& wide) {
                if (operandPastWord(text.c_str(), s.fieldtype, wide))
                    c.pastWord = true;
            };
            past(s.operand1, c.wide1);
            if (two)
                past(s.operand2, c.wide2);
            c.operand1 = s.operand1;
            if (two)
                c.operand2 = s.operand2;
        }
        m_statements.push_back(std::move(c));
    }
    m_context = MakeContext();
    return true;
}

std::unique_ptr<QueryRunner::Context> QueryRunner::MakeContext() const
{
    auto cx = std::make_unique<Context>();
    for (const auto& slot : m_slots) {
        auto state = std::make_unique<SlotState>();
        state->parsed.event.moduleName = kModuleName;
        state->parsed.event.sourceText = m_display.c_str();
        state->parsed.event.sourceKind = m_sourceKind;
        state->parsed.event.itemName = slot->key.c_str();
        cx->slots.push_back(std::move(state));
    }
    cx->levels.assign(static_cast<size_t>(m_maxLevel) + 1, 0);
    cx->pushed.assign(static_cast<size_t>(m_maxLevel) + 1, 0);
    return cx;
}

void QueryRunner::PresetCheckedSlots(ParsedLine& parsed, const Slot& slot)
{
    presetSplitNames(slot.plan.get(), &parsed);
    int k = 0;
    for (const FieldDef* f = slot.format ? slot.format->head : nullptr; f && k < kMaxFields; f = f->next, ++k)
        parsed.values[k].format = f->Format;
}

bool QueryRunner::CanSplitAhead() const
{
    if (m_statements.empty() || m_statements.front().relationship != QREL_WHERE)
        return false;
    // (A parenthesis left open ends the line on a level a skipped statement
    // never wrote.)
    int depth = 0;
    for (const Compiled& c : m_statements) {
        if (c.open > 1 || (c.open > 0 && c.close > 0))
            return false;
        depth += c.open - c.close;
    }
    if (depth != 0)
        return false;
    for (const auto& slot : m_slots)
        if (!slot->format)
            return false;
    return true;
}

void QueryRunner::FreeStatements()
{
    m_statements.clear();
    for (auto& slot : m_slots) {
        slot->plan.reset();
        freeFilter(slot->format);
        slot->format = nullptr;
    }
    m_slots.clear();
    m_formatKeys.clear();
}

bool QueryRunner::ValueHolds(const Compiled& c, const FieldValue& v) const
{
    if (!c.text) {
        if (c.pastWord) [[unlikely]] {
            // A number of any length compares as the number its digits write.
            if (c.fieldType == FF_DECIMAL || c.fieldType == FF_HEXADECIMAL)
                return compareFoundWide(c.compare, c.fieldType, v, conditionOperandWide(c.operand1, c.fieldType),
                                        conditionOperandWide(c.operand2, c.fieldType));
            return compareFoundNumber(c.compare, c.fieldType, v, c.wide1, c.wide2);
        }
        return compareFoundValue(c.compare, c.fieldType, v, c.number1, c.number2);
    }
    const size_t length = v.text && v.length > 0 ? static_cast<size_t>(v.length) : 0;
    char lowered[kMaxValueLength + 1];
    const size_t kept = std::min(length, sizeof lowered);
    CopyAsciiLowered(lowered, v.text, kept);
    return compareText(c.compare, std::string_view(lowered, kept), c.text1, c.text2);
}

namespace {

// Whether a value's name (its bytes up to the first zero, at most 64) is the
// statement's field: its first nameBytes bytes against the field's, eight at
// a time, the last word cut to them.
inline bool NameIs(const char (&name)[64], const char (&field)[64], size_t nameBytes)
{
    size_t i = 0;
    for (; i + 8 <= nameBytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, name + i, 8);
        std::memcpy(&b, field + i, 8);
        if (a != b)
            return false;
    }
    if (i == nameBytes)
        return true;
    uint64_t a, b;   // i + 8 <= 64: i is a multiple of 8 below nameBytes
    std::memcpy(&a, name + i, 8);
    std::memcpy(&b, field + i, 8);
    const uint64_t kept = ~uint64_t{0} >> (8 * (8 - (nameBytes - i)));   // the low bytes come first
    return ((a ^ b) & kept) == 0;
}

} // namespace

bool QueryRunner::EvalStatement(const Compiled& c, const SlotState& slot, bool r) const
{
    if (!c.nameCanMatch)
        return r;   // no value has the field
    const int count = std::min(slot.result, kMaxFields);
    for (int k = 0; k < count; ++k) {
        const FieldValue& v = slot.parsed.values[k];
        if (v.length == 0)
            continue;
        if (!NameIs(v.Name, c.name, c.nameBytes))
            continue;
        bool holds;
        if (c.list) {
            holds = c.list->Match(v);
        } else {
            holds = ValueHolds(c, v);
        }
        r = holds;
        if (holds)
            break;
    }
    return r;
}

void QueryRunner::Combine(Context& cx, LineState& st, int32_t relationship, bool r, bool opens) const
{
    uint8_t& b = cx.levels[static_cast<size_t>(st.level)];
    const uint8_t v = r ? 1 : 0;
    switch (relationship) {
    case QREL_WHERE: b = v; break;
    case QREL_AND: b &= v; break;
    case QREL_OR: b |= v; break;
    case QREL_XOR: b ^= v; break;
    default: break;
    }
    if (opens)
        b = v;
}

bool QueryRunner::StatementStep(size_t index, const char* line, int length, LineState& st, Context& cx,
                                AlertCheck* alerts)
{
    const Compiled& c = m_statements[index];
    const Slot& config = *m_slots[static_cast<size_t>(c.slot)];
    SlotState& slot = *cx.slots[static_cast<size_t>(c.slot)];
    if (!config.format) {
        Report("Error reading filter");
        return false;
    }
    if (!slot.parsedThisLine) {
        slot.parsed.event.lineNumber = st.lineNumber;
        slot.parsed.event.itemName = config.key.c_str();
        slot.parsedThisLine = true;
        slot.result = applySplitPlanWithAlerts(config.plan.get(), line, length, &slot.parsed, alerts);
    }
    st.lastSlot = c.slot;

    if (!st.skipping) {
        const bool current = cx.levels[static_cast<size_t>(st.level)] != 0;
        if ((c.relationship == QREL_AND && !current) || (c.relationship == QREL_OR && current)) {
            st.skipping = true;
            if (c.open > 0) {
                st.skipLevel = st.level + 1;
                st.single = false;
            } else {
                st.skipLevel = st.level;
                st.single = true;
            }
        }
    }
    for (int k = 0; k < c.open; ++k) {
        cx.pushed[static_cast<size_t>(st.level)] = c.relationship;
        ++st.level;
    }
    if (!st.skipping) {
        st.r = EvalStatement(c, slot, st.r);
        Combine(cx, st, c.relationship, st.r, c.open > 0);
    }
    for (int k = 0; k < c.close; ++k) {
        --st.level;
        Combine(cx, st, cx.pushed[static_cast<size_t>(st.level)], cx.levels[static_cast<size_t>(st.level) + 1] != 0,
                c.open > 0);
    }
    if (st.skipping && (st.single || st.level < st.skipLevel)) {
        st.skipping = false;
        st.single = false;
    }
    return true;
}

void QueryRunner::LineMarks(std::string& out, const Context& cx, const LineState& st) const
{
    if (m_runId == -1 || !m_hitLines || st.lastSlot < 0)
        return;
    const SlotState& slot = *cx.slots[static_cast<size_t>(st.lastSlot)];
    // Put together on the stack and appended at once (a line's marks are short).
    char marks[kMaxFields * kMaxFieldMarkBytes];
    char* p = marks;
    int made = 0;
    for (int k = 0; k < kMaxFields && made < slot.result; ++k) {
        const FieldValue& v = slot.parsed.values[k];
        if (v.length <= 0)
            continue;
        p = PutFieldMark(p, v.offset, v.length, k);
        ++made;
    }
    out.append(marks, static_cast<size_t>(p - marks));
}

void QueryRunner::NoteLinesRead(int64_t lines, uint64_t bytes, uint64_t size, std::atomic<int64_t>* lineCounter)
{
    m_counters.lines.store(lines, std::memory_order_relaxed);
    m_bytesRead.store(bytes, std::memory_order_relaxed);
    if (size > 0 && lines % 1000 == 0)
        m_counters.percent.store(static_cast<int32_t>(std::min<uint64_t>(bytes, size) * 100 / size),
                                 std::memory_order_relaxed);
    if (lineCounter)
        lineCounter->store(lines, std::memory_order_relaxed);
}

bool QueryRunner::WritesFailed() const
{
    if (m_asideFailed.load(std::memory_order_relaxed) || (m_writer && m_writer->WriteFailed()))
        return true;
    return m_runId != -1 && m_hitLines && !m_hitLines->RunWriteError(m_runId).empty();
}

std::string QueryRunner::FailedFile()
{
    std::string file;
    if (m_runId != -1 && m_hitLines) {
        m_hitLines->FlushRun(m_runId);
        file = m_hitLines->RunWriteError(m_runId);
    }
    for (int32_t i = 0; file.empty() && m_capture && i < m_capture->StreamCount(); ++i)
        if (const CaptureStream* s = m_capture->Stream(i); s && s->HasWriteError())
            file = s->FailedPath().string();
    return file;
}

bool QueryRunner::RunPipelined(int threads, int64_t limit, std::atomic<int64_t>* lineCounter, uint64_t& bytes)
{
    const size_t slots = m_slots.size();
    // The streams whose matched lines the splitters prepare (null: kept values
    // instead, for a stream with a multi-valued field; or no stream).
    std::vector<std::shared_ptr<const CaptureLayout>> layouts(slots);
    for (size_t k = 0; k < slots; ++k)
        if (m_capture && m_slots[k]->stream)
            layouts[k] = m_slots[k]->stream->PreparedLayout();

    // With an alert check, the formats of each line in the order the
    // statements first split them: the splitters keep each of those splits
    // of every line, and the check runs on this thread, in line order, as on
    // a run without splitters.
    std::vector<size_t> checkOrder;
    if (m_alerts)
        for (const Compiled& c : m_statements)
            if (std::find(checkOrder.begin(), checkOrder.end(), static_cast<size_t>(c.slot)) == checkOrder.end())
                checkOrder.push_back(static_cast<size_t>(c.slot));

    // The splitters' contexts, taken for a batch and given back.
    std::mutex contextsLock;
    std::vector<std::unique_ptr<Context>> contexts;
    auto split = [&](LineBatch& b, ParsedLine&) {
        std::unique_ptr<Context> cx;
        {
            std::lock_guard lock(contextsLock);
            if (!contexts.empty()) {
                cx = std::move(contexts.back());
                contexts.pop_back();
            }
        }
        if (!cx)
            cx = MakeContext();
        for (size_t k = 0; k < slots; ++k)
            if (layouts[k])
                b.Capture(k).Begin(layouts[k], slots == 1 ? b.lines.size() : 0);
        cx->latest.assign(slots, SplitLine{});
        b.splits.reserve((b.lines.size() + 1) * slots);   // at most one entry per line and format, and the last times
        b.checks.reserve(b.lines.size() * checkOrder.size());
        for (SplitLine& line : b.lines) {
            const char* text = b.data.data() + line.start;
            const int length = static_cast<int>(std::min<uint32_t>(line.length, INT_MAX));
            LineState st;
            for (auto& state : cx->slots) {
                state->parsedThisLine = false;
                state->parsed.event.eventTime = kUnsetEventTime;   // to learn whether the split sets it
            }
            for (size_t i = 0; i < m_statements.size(); ++i)
                StatementStep(i, text, length, st, *cx, nullptr);   // every format is built: never false
            for (const size_t k : checkOrder) {
                SplitLine check;
                check.result = cx->slots[k]->result;
                KeepSplitValues(b, check, text, cx->slots[k]->parsed, m_slots[k]->fields);
                b.checks.push_back(check);
            }
            line.matched = cx->levels[static_cast<size_t>(st.level)] != 0;
            line.marksStart = static_cast<uint32_t>(b.marks.size());
            LineMarks(b.marks, *cx, st);
            line.marksLength = static_cast<uint32_t>(b.marks.size() - line.marksStart);
            // Each format's split: its event time, kept as the latest of the
            // batch; and for a matched line an entry of each format with that
            // time and what its stream captures (`matched` of the entry): the
            // line prepared, or its values kept. Only matched lines write
            // entries (the writer needs the time no sooner).
            for (size_t k = 0; k < slots; ++k) {
                const SlotState& state = *cx->slots[k];
                if (state.parsedThisLine && state.parsed.event.eventTime != kUnsetEventTime) {
                    cx->latest[k].timeSet = true;
                    cx->latest[k].eventTime = state.parsed.event.eventTime;
                }
            }
            if (!line.matched)
                continue;
            line.firstSplit = static_cast<uint32_t>(b.splits.size());
            for (size_t k = 0; k < slots; ++k) {
                const SlotState& state = *cx->slots[k];
                SplitLine entry;
                entry.timeSet = cx->latest[k].timeSet;
                entry.eventTime = cx->latest[k].eventTime;
                if (m_capture && m_slots[k]->stream && state.parsedThisLine && state.result > 0) {
                    if (layouts[k])
                        entry.prepared = b.Capture(k).Add(state.parsed, state.result);
                    else
                        KeepSplitValues(b, entry, text, state.parsed, m_slots[k]->fields);
                    entry.result = state.result;
                    entry.matched = true;
                }
                b.splits.push_back(entry);
            }
        }
        // The batch's last times, after every line: the last `slots` entries.
        b.splits.insert(b.splits.end(), cx->latest.begin(), cx->latest.end());
        std::lock_guard lock(contextsLock);
        contexts.push_back(std::move(cx));
    };
    SplitPipeline::Options options;
    options.splitters = threads;
    SplitPipeline pipe(::fileno(m_file), 0, split, options);

    // Writers on threads of their own, taking the decided lines of each batch
    // in order: the hit lines, and the capture of the matched lines (the tag
    // of a batch: the matches before it).
    std::vector<OrderedBatchWriter::Body> bodies;
    if (m_runId != -1 && m_hitLines) {
        bodies.push_back(HitLinesWriter(*m_hitLines, m_runId, nullptr));
    }
    bool streams = false;
    for (const auto& slot : m_slots)
        streams = streams || (m_capture && slot->stream);
    if (streams) {
        // The event time of each format's split so far, as the run's own thread keeps it;
        // and the parsed lines the kept values go back into.
        std::vector<time_t> start(slots);
        auto scratch = std::make_shared<std::vector<std::unique_ptr<ParsedLine>>>();
        for (size_t k = 0; k < slots; ++k) {
            start[k] = m_context->slots[k]->parsed.event.eventTime;
            scratch->push_back(std::make_unique<ParsedLine>(m_context->slots[k]->parsed));
        }
        bodies.push_back(
            [this, layouts, times = std::move(start), scratch, slots](const LineBatch& b, size_t decided, int64_t first,
                                                                     int64_t /*matchedBefore*/) mutable {
                for (size_t k = 0; k < slots; ++k)
                    if (layouts[k])
                        m_slots[k]->stream->BeginBatch(*b.captures[k]);
                // Each matched line's entries have the batch's latest times up
                // to it; the batch's last ones follow the lines' entries.
                auto takeTimes = [&times, slots](const SplitLine* entries) {
                    for (size_t k = 0; k < slots; ++k)
                        if (entries[k].timeSet)
                            times[k] = entries[k].eventTime;
                };
                // Each record under its line's number in the log, as every run writes it: a
                // result's rows read their values again from the lines they name.
                for (size_t i = 0; i < decided; ++i) {
                    const SplitLine& line = b.lines[i];
                    if (!line.matched)
                        continue;
                    const SplitLine* entries = b.splits.data() + line.firstSplit;
                    takeTimes(entries);
                    const auto lineNumber = static_cast<int32_t>(first + static_cast<int64_t>(i));
                    for (size_t k = 0; k < slots; ++k) {
                        const SplitLine& entry = entries[k];
                        if (!entry.matched)
                            continue;
                        CaptureStream& stream = *m_slots[k]->stream;
                        if (layouts[k]) {
                            stream.AddPrepared(*b.captures[k], entry.prepared, times[k], lineNumber, true);
                            continue;
                        }
                        ParsedLine& parsed = *(*scratch)[k];
                        RestoreSplitValues(b, entry, b.data.data() + line.start, parsed);
                        parsed.event.eventTime = times[k];
                        parsed.event.lineNumber = lineNumber;
                        stream.AddEvent(&parsed, entry.result);
                        stream.WriteRecord(lineNumber, &parsed, entry.result);
                    }
                }
                // (A batch decided in part is the run's last: its later times are never used.)
                if (decided == b.lines.size())
                    takeTimes(b.splits.data() + b.splits.size() - slots);
                for (size_t k = 0; k < slots; ++k)
                    if (m_slots[k]->stream && m_slots[k]->stream->HasWriteError())
                        m_asideFailed.store(true, std::memory_order_relaxed);
            });
    }
    const auto writers = StartBatchWriters(std::move(bodies), pipe, UsableCores());

    // The splits as the alert check sees them: each format's names and
    // field formats put in once, then each line's values.
    std::unique_ptr<Context> checked;
    if (!checkOrder.empty()) {
        checked = MakeContext();
        for (const size_t k : checkOrder)
            PresetCheckedSlots(checked->slots[k]->parsed, *m_slots[k]);
    }

    const uint64_t size = SourceSize();
    int64_t lines = 0;
    bool more = true;
    pipe.Start();
    while (more) {
        LineBatch* b = pipe.Next();
        if (!b)
            break;
        const int64_t first = lines + 1;
        const int64_t matchedBefore = m_counters.matched.load(std::memory_order_relaxed);
        size_t decided = 0;
        const size_t lineCount = b->lines.size();
        for (const SplitLine& line : b->lines) {
            // The lines were written on a splitter's core: asked for a few
            // lines ahead of the one decided.
            if (decided + kSplitLinesAhead < lineCount)
                __builtin_prefetch(&line + kSplitLinesAhead);
            if (limit != -1 && static_cast<uint32_t>(m_counters.matched.load(std::memory_order_relaxed)) >=
                                   static_cast<uint32_t>(limit)) {
                more = false;
                break;
            }
            if (!m_control.Checkpoint()) {
                more = false;
                break;
            }
            ++lines;
            bytes += b->FileLength(line);
            NoteLinesRead(lines, bytes, size, lineCounter);
            if (checked) {
                const char* text = b->data.data() + line.start;
                const int length = static_cast<int>(std::min<uint32_t>(line.length, INT_MAX));
                const SplitLine* check = b->checks.data() + decided * checkOrder.size();
                for (const size_t k : checkOrder) {
                    ParsedLine& parsed = checked->slots[k]->parsed;
                    RestoreSplitValues(*b, *check, text, parsed);
                    parsed.event.lineNumber = static_cast<int32_t>(lines);
                    m_alerts->CheckEvent(splitPlanFormat(m_slots[k]->plan.get()), text, length, check->result,
                                         &parsed);
                    ++check;
                }
            }
            m_counters.CountLine(line.matched);
            ++decided;
            if (m_options.afterLine)
                m_options.afterLine(lines, line.matched);
        }
        PassBatch(pipe, writers, b, decided, first, matchedBefore);
        if (!writers.empty() && WritesFailed())
            more = false;
    }
    for (auto& w : writers)
        w->Finish();
    pipe.Stop();
    return !pipe.ReadError();
}

void QueryRunner::FinishLine(const char* line, int64_t length, const LineState& st, bool matched)
{
    if (matched)
        m_counters.matched.fetch_add(1, std::memory_order_relaxed);
    else
        m_counters.unmatched.fetch_add(1, std::memory_order_relaxed);
    if (!m_writer)
        return;
    std::string marks;
    LineMarks(marks, *m_context, st);
    m_writer->BeginLine(line, static_cast<size_t>(length), st.lineNumber, matched, marks);
    if (matched && m_capture) {
        // The values of each log format once per matched line.
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const Slot& slot = *m_slots[i];
            SlotState& state = *m_context->slots[i];
            if (state.result > 0 && state.parsedThisLine && slot.stream) {
                m_writer->AddCapture(slot.streamIndex, line, state.parsed, state.result);
                state.parsedThisLine = false;
            }
        }
    }
}

int QueryRunner::Run(std::atomic<int64_t>* lineCounter)
{
    m_counters.Reset();
    m_asideFailed = false;
    m_bytesRead = 0;
    m_messages.clear();
    m_alerts = m_options.makeAlerts ? m_options.makeAlerts() : nullptr;
    const int64_t limit = m_query.rcount == 0 ? -1 : m_query.rcount;

    auto fail = [this] {
        if (m_writer) {
            m_writer->Finish();
            m_writer.reset();
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        m_reading.release();
        FreeStatements();
        m_alerts.reset();
        return 1;
    };
    if (!OpenSource())
        return fail();
    if (!Compile())
        return fail();
    const unsigned cores = UsableCores();
    // Beside the splitters: the reader, the run's loop and the writers; at
    // least two splitters, or the split would not be worth handing over.
    const int threads = m_options.splitThreads > 0 ? m_options.splitThreads
                                                   : std::max(2, SplitPipeline::PlanSplitters(cores, 4));
    const bool ahead = threads > 1 && CanSplitAhead();
    m_splitAhead = ahead;
    if (!ahead && ((m_runId != -1 && m_hitLines) || m_capture)) {
        std::vector<QueryRunWriter::Stream> streams;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            Slot& slot = *m_slots[i];
            if (!slot.stream)
                continue;
            QueryRunWriter::Stream s;
            s.stream = slot.stream;
            s.format = slot.format;
            s.fields = slot.fields;
            s.header = m_context->slots[i]->parsed.event;
            slot.streamIndex = static_cast<int>(streams.size());
            streams.push_back(s);
        }
        m_writer = std::make_unique<QueryRunWriter>(m_hitLines, m_runId, std::move(streams));
    }

    // Lines are taken from blocks read ahead, each as read (line end
    // included); the block is made only where this thread reads the lines.
    std::vector<char> block;
    size_t begin = 0, end = 0;
    bool atEnd = false;
    auto nextLine = [&](const char*& line, size_t& length) -> bool {
        while (true) {
            if (const void* feed = std::memchr(block.data() + begin, '\n', end - begin)) {
                line = block.data() + begin;
                length = static_cast<size_t>(static_cast<const char*>(feed) - line) + 1;
                begin += length;
                return true;
            }
            if (atEnd) {
                if (end == begin)
                    return false;
                line = block.data() + begin;
                length = end - begin;
                begin = end;
                return true;
            }
            std::memmove(block.data(), block.data() + begin, end - begin);
            end -= begin;
            begin = 0;
            if (end == block.size())
                block.resize(block.size() * 2);
            const size_t n = std::fread(block.data() + end, 1, block.size() - end, m_file);
            if (n == 0)
                atEnd = true;
            end += n;
        }
    };

    uint64_t bytes = 0;
    const uint64_t size = SourceSize();
    if (ahead) {
        RunPipelined(threads, limit, lineCounter, bytes);
    } else {
        block.resize(1u << 20);
        int64_t lines = 0;
        LineState st;
        while (limit == -1 ||
               static_cast<uint32_t>(m_counters.matched.load(std::memory_order_relaxed)) <
                   static_cast<uint32_t>(limit)) {
            if (!m_control.Checkpoint())
                break;
            const char* text = nullptr;
            size_t length = 0;
            if (!nextLine(text, length))
                break;
            ++lines;
            bytes += length;
            NoteLinesRead(lines, bytes, size, lineCounter);

            st = LineState{};
            st.lineNumber = static_cast<int32_t>(lines);
            for (auto& state : m_context->slots)
                state->parsedThisLine = false;
            const int splitLength = static_cast<int>(std::min<size_t>(length, INT_MAX));
            for (size_t i = 0; i < m_statements.size(); ++i)
                if (!StatementStep(i, text, splitLength, st, *m_context, m_alerts.get()))
                    return fail();
            const bool matched = m_context->levels[static_cast<size_t>(st.level)] != 0;
            FinishLine(text, static_cast<int64_t>(length), st, matched);
            if (m_options.afterLine)
                m_options.afterLine(lines, matched);
            if (lines % 1000 == 0 && WritesFailed())
                break;
        }
    }
    if (size > 0)
        m_counters.percent.store(static_cast<int32_t>(std::min<uint64_t>(bytes, size) * 100 / size),
                                 std::memory_order_relaxed);
    if (m_writer) {
        m_writer->Finish();
        m_writer.reset();
    }
    if (m_capture)
        m_capture->CloseFiles();
    const std::string failed = FailedFile();
    std::fclose(m_file);
    m_file = nullptr;
    m_reading.release();
    FreeStatements();
    m_alerts.reset();
    if (!failed.empty()) {
        Report("Cannot write the file : " + failed);
        return 1;
    }
    return 0;
}
