// The apply loop of the four run modes (filter, signature, select result,
// select mapping), kept whole in one file: every mode calls the same per-line
// steps (NextLine, TakeLine, FinishLine, the progress and write checks), which
// stay in this translation unit so that the compiler inlines them into each
// mode's loop. Pause and stop live in ApplyControl, the signature table in
// SignatureFilterTable and the marks of a line in FieldMarks.h; the values of a
// select-mapping row are read back from its capture by value_marks::FoundValueOf.

#include "console/filters/ApplyFilterEngine.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/FilterStore.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"
#include "common/platform/RegularFile.h"
#include "common/platform/UsableCores.h"
#include "console/filters/FieldMarks.h"
#include "console/filters/FilterConditions.h"
#include "console/filters/SplitPipeline.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/logs/ReadFileLine.h"
#include "console/results/CaptureSet.h"
#include "console/results/CaptureStream.h"
#include "console/results/EventWord.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <charconv>
#include <cstring>

namespace {

// The log a run reads, one of the ProtectedFiles while the run reads it: no output of another
// command replaces it meanwhile.
ProtectedFiles::Hold ProtectReadLog(std::FILE* file, const std::string& path)
{
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0)
        return {};
    return ProtectedFiles::Protect(st, path, "the log a running apply reads");
}

}  // namespace

namespace {

constexpr const char* kCaption = "Tessaron";

std::string RunName(const char* prefix, int32_t runId)
{
    return prefix + std::to_string(runId);
}

// What a hit-line run tells of each field of `format`, by number: its name
// in quotes and its format's name ("\"Date\" (dd MMM yyyy)").
std::vector<std::string> FieldTexts(const LogFormat* format)
{
    std::vector<std::string> texts;
    for (const FieldDef* f = format ? format->head : nullptr; f != nullptr && texts.size() < kMaxFields; f = f->next) {
        const char* formatName = fieldFormatName(f->Format);
        texts.push_back("\"" + std::string(f->Name) + "\" (" +
                        (formatName ? std::string(formatName) : "format " + std::to_string(f->Format)) + ")");
    }
    return texts;
}

// "%s  (%.1f Kb)": the file's name and its size in kilobytes.
std::string FileLabel(const std::string& path, uint64_t size)
{
    const size_t cut = path.find_last_of("\\:/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    char kb[64];
    std::snprintf(kb, sizeof kb, "  (%.1f Kb)", static_cast<double>(size) / 1024.0);
    return name + kb;
}

uint64_t FileSize(std::FILE* file)
{
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void PresetSlots(ParsedLine& parsed, const LogFormat* format)
{
    int k = 0;
    for (const FieldDef* f = format ? format->head : nullptr; f && k < kMaxFields; f = f->next, ++k) {
        std::memcpy(parsed.values[k].Name, f->Name, sizeof f->Name);
        parsed.values[k].Name[63] = '\0';
        parsed.values[k].format = f->Format;
    }
}

} // namespace

// ---- the engine ------------------------------------------------------------------

struct ApplyFilterEngine::LineState {
    std::unique_ptr<ParsedLine> parsed = std::make_unique<ParsedLine>();
    const LogFormat* format = nullptr;
    int fields = 0;
    int64_t lineNumber = 0;
    std::string marks;
};

ApplyFilterEngine::ApplyFilterEngine(ApplyRequest request, ApplyControl& control, ApplyCounters& counters,
                                     ApplyObserver* observer)
    : m_req(std::move(request)), m_control(control), m_counters(counters), m_observer(observer)
{
}

ApplyFilterEngine::~ApplyFilterEngine() = default;

int ApplyFilterEngine::CountFields(const LogFormat* format)
{
    int n = 0;
    for (const FieldDef* f = format ? format->head : nullptr; f; f = f->next)
        ++n;
    return n;
}

LogFormat* ApplyFilterEngine::LoadLogFormat(const std::string& name)
{
    // readFilter reports "Error reading filter" itself when a stored format
    // cannot be built; an empty name gives the editor's definition.
    return readFilter(name.c_str());
}


int ApplyFilterEngine::SplitThreads(int beside) const
{
    if (m_req.serial)
        return 0;
    if (m_req.splitThreads > 0)
        return m_req.splitThreads;
    return SplitPipeline::PlanSplitters(UsableCores(), std::max(1, beside));
}

void ApplyFilterEngine::Fail()
{
    if (m_observer)
        m_observer->OnCancel();
}

bool ApplyFilterEngine::TakeLine(int64_t number)
{
    if (m_req.beforeLine)
        m_req.beforeLine(number);
    return m_control.Checkpoint();
}

bool ApplyFilterEngine::NextLine(int64_t& number, uint64_t bytes, uint64_t fileSize)
{
    if (number % 1000 == 0) {
        UpdatePercent(bytes, fileSize);
        if (number > 0 && WritesFailed())
            return false;
    }
    if (!TakeLine(number + 1)) {
        m_stopped = true;
        return false;
    }
    ++number;
    m_counters.lines.store(number, std::memory_order_relaxed);
    return true;
}

namespace {

// Whether the log open as `file` now ends before the position its reads have reached (it was
// cut while it was read).
bool LogCutBeforeReadEnd(std::FILE* file)
{
    struct stat st {};
    const off_t read = ::ftello(file);
    return read > 0 && ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < read;
}

} // namespace

template <class Line>
void ApplyFilterEngine::ReadLines(std::FILE* file, int64_t& number, uint64_t& bytes, uint64_t fileSize, Line&& line)
{
    std::string text;
    // The same bound as the pipeline's (SplitPipeline::Options::longLineBytes).
    const size_t keep = std::max<size_t>(m_req.longLineBytes, 4096);
    // A long line moves the progress while it is read, not only once it is whole.
    const std::function<void(int64_t)> progress = [&](int64_t taken) {
        UpdatePercent(bytes + static_cast<uint64_t>(taken), fileSize);
    };
    while (true) {
        const int64_t length = ReadFileLine(file, text, keep, progress);
        if (length == 0)
            break;
        // A last line without its line end in a log cut shorter than what was read is a line
        // torn by the cut, which the log no longer holds: it is not a line of the log.
        if (static_cast<uint64_t>(length) == text.size() && text.back() != '\n' && LogCutBeforeReadEnd(file))
            [[unlikely]]
            break;
        // The last byte of a little-endian UTF-16 log belongs to its last line end: no line.
        if (IsUtf16EndByte(m_notes, text.data(), static_cast<uint64_t>(length), bytes, fileSize)) {
            bytes += static_cast<uint64_t>(length);
            break;
        }
        if (!NextLine(number, bytes, fileSize))
            break;
        // A line that ends without a line feed is the file's last, unless it was cut.
        // (In UTF-16 text every line end holds a CR that no LF byte follows: the mark is told instead.)
        if (!m_notes.loneCarriageReturns && !m_notes.utf16 && std::memchr(text.data(), '\r', text.size()) != nullptr)
            [[unlikely]]
            m_notes.loneCarriageReturns =
                HasLoneCarriageReturn(text, static_cast<uint64_t>(length) == text.size() && text.back() != '\n');
        line(text, length);
        bytes += static_cast<uint64_t>(length);
    }
}

void ApplyFilterEngine::UpdatePercent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return;
    // The reader (the bytes read) and the loop (the lines decided) both tell: the shown
    // percent follows the one further on and never goes back.
    const auto value = static_cast<int32_t>(std::min<uint64_t>(done, total) * 100 / total);
    int32_t shown = m_counters.percent.load(std::memory_order_relaxed);
    while (shown < value && !m_counters.percent.compare_exchange_weak(shown, value, std::memory_order_relaxed)) {
    }
}

bool ApplyFilterEngine::WritesFailed()
{
    bool failed = m_asideFailed.load(std::memory_order_relaxed);
    // The hit-line writer holds the list's lock while it writes: its own
    // thread looks at the run's error, and the loop never waits for that lock.
    if (!failed && m_req.display && m_req.hitLines && !m_hitLinesAside)
        failed = !m_req.hitLines->RunWriteError(m_req.runId).empty();
    if (!failed && !m_writersAside)
        for (const CaptureStream* s : m_streams)
            failed = failed || s->HasWriteError();
    if (failed)
        m_writeFailed = true;
    return failed;
}

bool ApplyFilterEngine::CheckWrites()
{
    std::string file = m_failedFile.string();
    if (file.empty() && m_req.display && m_req.hitLines) {
        m_req.hitLines->FlushRun(m_req.runId);
        file = m_req.hitLines->RunWriteError(m_req.runId);
    }
    for (const CaptureStream* s : m_streams)
        if (file.empty() && s->HasWriteError())
            file = s->FailedPath().string();
    if (file.empty())
        return true;
    m_writeError = "Cannot write the file : " + file;
    promptMessage(kCaption, m_writeError, PromptIcon::Error);
    Fail();
    return false;
}

void ApplyFilterEngine::CloseStream()
{
    if (!m_stream)
        return;
    m_stream->UnmapFiles();
    if (m_req.summary || m_req.dataMapping)
        m_stream->CloseFile();
}

bool ApplyFilterEngine::Run()
{
    m_counters.Reset();
    bool ok = false;
    switch (m_req.mode) {
    case APPLY_FILTER:
        ok = RunFilter(m_req.itemName, m_req.sourcePath);
        break;
    case APPLY_SIGNATURE:
        if (m_observer)
            m_observer->OnTitle("Apply Signature");
        ok = RunSignature(m_req.signatureName, m_req.sourcePath);
        break;
    case APPLY_SELECT_MAPPING:
        if (m_observer)
            m_observer->OnTitle("Apply Select");
        ok = RunSelectMapping();
        break;
    case APPLY_SELECT_RESULT:
        if (m_observer)
            m_observer->OnTitle("Apply Select");
        ok = RunSelectResult();
        break;
    }
    // A stop keeps the lines so far: the result says where it ended.
    if (ok && m_stopped && !m_control.Cancelled())
        m_notes.stoppedAfterLine = m_counters.lines.load();
    if (m_observer) {
        if (ok && !m_notes.Empty())
            m_observer->OnEndNotes(m_notes);
        if (ok && !m_stopped) {
            m_observer->OnRefresh();
            m_observer->OnCompleted();
        } else {
            m_observer->OnClose();
        }
    }
    return ok;
}

void ApplyFilterEngine::AddFieldMarks(const ParsedLine& pl, int limit)
{
    ForEachFieldMark(pl, limit, [this](auto offset, auto length, int k) {
        m_req.hitLines->AddFieldMark(offset, length, k, m_req.runId);
    });
}

void ApplyFilterEngine::FinishLine(LineState& st, const char* text, int64_t length, int32_t result)
{
    ParsedLine& pl = *st.parsed;
    const bool matched = result >= 1 && (!m_req.conditions || m_req.conditions->MatchLine(pl));
    if (m_req.display && m_req.hitLines) {
        AddFieldMarks(pl, st.fields);
        if (pl.failedField >= 0) [[unlikely]]
            m_req.hitLines->AddFailedFieldMark(pl.failedStart, pl.failedLength, pl.failedField, m_req.runId);
        m_req.hitLines->WriteHitLine(length, matched, m_req.runId);
    }
    (void)text;
    if (matched && m_stream && (m_req.graph || m_req.summary || m_req.dataMapping)) {
        m_stream->AddEvent(&pl, result);
        if (m_req.summary || m_req.dataMapping)
            m_stream->WriteRecord(static_cast<int32_t>(st.lineNumber), &pl, result);
    }
    if (matched)
        m_counters.matched.fetch_add(1, std::memory_order_relaxed);
    else
        m_counters.unmatched.fetch_add(1, std::memory_order_relaxed);
}

// ---- mode 1 ----------------------------------------------------------------------

bool ApplyFilterEngine::RunFilter(const std::string& itemName, const std::string& sourcePath)
{
    // A named pipe, a device or a folder is refused before anything waits on it.
    std::string refusal;
    std::FILE* file = OpenRegularFileStream(sourcePath, &refusal);
    if (!file) {
        // The same words for a job's step as for the interactive apply: what failed and why.
        m_openError = WithOpenFailure("Cannot open the file : " + sourcePath, refusal, errno);
        promptMessage(kCaption, m_openError);
        Fail();
        return false;
    }
    const ProtectedFiles::Hold reading = ProtectReadLog(file, sourcePath);
    const uint64_t size = FileSize(file);
    const LogFileState start = TakeLogFileState(::fileno(file));
    NoteLineEnds(::fileno(file), size, m_notes);
    if (size == 0 && !m_req.emptyFileIsZeroLines) {
        promptMessage(kCaption, "Cannot read the empty file : " + sourcePath);
        std::fclose(file);
        Fail();
        return false;
    }
    bool ownedByRun = false;
    if (m_req.display && m_req.hitLines)
        ownedByRun = m_req.hitLines->SetSourceFile(file, m_req.runId);

    LogFormat* format = LoadLogFormat(itemName);
    if (!format) {
        Fail();
        if (!ownedByRun)
            std::fclose(file);
        return false;
    }
    if (m_observer) {
        ApplyLabels labels;
        labels.item = format->Name;
        labels.file = FileLabel(sourcePath, size);
        labels.count = CountFields(format);
        m_observer->OnLabels(labels);
    }
    if (m_req.display && m_req.hitLines)
        m_req.hitLines->SetRunFields(m_req.runId, FieldTexts(format));
    // The editor's definition of a stored format is that format for the run (its name is
    // "[Current Filter]" only in the dialog that asked for the run).
    if (itemName.empty() && !m_req.editorFormatName.empty())
        std::snprintf(format->Name, sizeof format->Name, "%s", m_req.editorFormatName.c_str());
    const bool ok = FilterLoop(format, file, size);
    NoteLogFileChanges(start, ::fileno(file), sourcePath, m_notes);
    freeFilter(format);
    if (!ownedByRun)
        std::fclose(file);
    return ok;
}

bool ApplyFilterEngine::FilterLoop(const LogFormat* format, std::FILE* file, uint64_t fileSize)
{
    if (m_req.capture) {
        m_req.capture->Start(m_req.runName.empty() ? RunName("Filter Result - ", m_req.runId).c_str()
                                                   : m_req.runName.c_str());
        m_stream = m_req.capture->AddStream(format, m_req.graph);
        if (!m_stream) {
            Fail();
            return false;
        }
        m_streams.push_back(m_stream);
    }
    m_alerts = m_req.makeAlerts ? m_req.makeAlerts() : nullptr;
    // Compiled once for the run; the caller frees the format after the loop.
    const SplitPlanPtr plan = compileSplitPlan(format);

    LineState st;
    st.format = format;
    st.fields = std::min(CountFields(format), kMaxFields);
    const std::string source = "[FLE] " + m_req.sourcePath;
    ParsedLine& pl = *st.parsed;
    pl.event.moduleName = "Filters";
    // The format applied: the editor's definition goes by the name it has for the run.
    pl.event.itemName = m_req.itemName.empty() ? format->Name : m_req.itemName.c_str();
    pl.event.sourceText = source.c_str();

    uint64_t bytes = 0;
    // Beside the splitters: the reader and the loop, and the writers of the
    // hit lines and of the capture.
    const bool writeHitLines = m_req.display && m_req.hitLines;
    const bool writeCapture = m_stream && (m_req.graph || m_req.summary || m_req.dataMapping);
    const int threads = SplitThreads(2 + int{writeHitLines} + int{writeCapture});
    if (threads <= 0) {
        ReadLines(file, st.lineNumber, bytes, fileSize, [&](const std::string& text, int64_t length) {
            pl.event.lineNumber = static_cast<int32_t>(st.lineNumber);
            // The split sees the bytes kept (a long line's first ones); the
            // hit line counts the line's whole length.
            const int32_t result = applySplitPlanWithAlerts(plan.get(), text.data(), static_cast<int>(text.size()),
                                                            &pl, m_alerts.get());
            FinishLine(st, text.data(), length, result);
        });
    } else {
        const int fields = st.fields;
        // Marks are formatted by the splitters unless conditions may still
        // change the values; the capture gets a thread of its own (an alert
        // check only reads the line, before the conditions).
        const bool splitMarks = m_req.display && m_req.hitLines && !m_req.conditions;
        const bool events = m_stream && (m_req.graph || m_req.summary || m_req.dataMapping);
        SplitPipeline::Options options;
        options.splitters = threads;
        options.longLineBytes = m_req.longLineBytes;
        options.onRead = [this, fileSize](uint64_t offset) { UpdatePercent(offset, fileSize); };
        // The matched lines are prepared for the capture here too, on the
        // splitters, so that the capture's writer only looks up each distinct
        // value of a batch once and appends the records.
        std::shared_ptr<const CaptureLayout> layout;
        if (events && m_stream->FieldCount() == fields)
            layout = m_stream->PreparedLayout();
        // The values themselves are kept only for whoever reads them after
        // the split: the loop (alerts, conditions, or no writers) and a
        // capture whose lines are not prepared; the others need the time only.
        const bool writersAhead = (m_req.display && m_req.hitLines) || events;
        const bool keepValues = m_alerts || m_req.conditions || !writersAhead || (events && !layout);
        SplitPipeline pipe(::fileno(file), 0,
                           [plan = plan.get(), fields, splitMarks, layout, keepValues](LineBatch& b,
                                                                                     ParsedLine& scratch) {
                               CaptureBatch* const capture = layout ? &b.Capture(0) : nullptr;
                               if (capture)
                                   capture->Begin(layout, b.lines.size());
                               if (splitMarks)
                                   ReserveHitLineRecords(b, fields);
                               // The values lie in the batch's bytes, all of which may be read.
                               const char* const readable = b.data.data() + b.data.size();
                               // Every line of the plan names the slots alike: named
                               // once here, each line's split writes only the values.
                               presetSplitNames(plan, &scratch);
                               for (SplitLine& line : b.lines) {
                                   const char* text = b.data.data() + line.start;
                                   scratch.event.eventTime = kUnsetEventTime;
                                   line.result =
                                       applySplitPlanValues(plan, text, static_cast<int>(line.length), &scratch);
                                   KeepSplitValues(b, line, text, scratch, keepValues ? fields : 0);
                                   if (capture && line.result >= 1)
                                       line.prepared = capture->Add(scratch, line.result, readable);
                                   if (splitMarks) {
                                       // The whole hit-line record: the writer only appends it.
                                       const auto index = static_cast<size_t>(&line - b.lines.data());
                                       FormatHitLineRecord<true>(b, index, scratch, fields);
                                   }
                               }
                           },
                           options);
        PresetSlots(pl, format);
        // Writers on threads of their own: the hit lines, and the capture of
        // the matched lines.
        std::vector<OrderedBatchWriter::Body> bodies;
        const bool display = m_req.display && m_req.hitLines;
        if (display)
            bodies.push_back(HitLinesWriter(*m_req.hitLines, m_req.runId, &m_asideFailed));
        if (events && layout) {
            // The event time of the lines so far, as a split on this thread keeps it.
            bodies.push_back(
                [stream = m_stream, records = m_req.summary || m_req.dataMapping, failed = &m_asideFailed,
                 eventTime = LineEvent{}.eventTime, given = std::vector<CaptureStream::PreparedLine>()](
                    const LineBatch& b, size_t decided, int64_t first, int64_t) mutable {
                    stream->BeginBatch(*b.captures[0]);
                    given.clear();
                    for (size_t i = 0; i < decided; ++i) {
                        const SplitLine& line = b.lines[i];
                        if (line.timeSet)
                            eventTime = line.eventTime;
                        if (line.matched)
                            given.push_back(CaptureStream::MakePreparedLine(
                                line.prepared, eventTime, static_cast<int32_t>(first + static_cast<int64_t>(i))));
                    }
                    stream->AddPreparedLines(*b.captures[0], given.data(), given.size(), records);
                    if (stream->HasWriteError())
                        failed->store(true, std::memory_order_relaxed);
                });
        } else if (events) {
            auto parsed = std::make_shared<ParsedLine>();
            PresetSlots(*parsed, format);
            bodies.push_back(
                [stream = m_stream, records = m_req.summary || m_req.dataMapping, parsed, failed = &m_asideFailed](
                    const LineBatch& b, size_t decided, int64_t first, int64_t) {
                    ParsedLine& cl = *parsed;
                    for (size_t i = 0; i < decided; ++i) {
                        const SplitLine& line = b.lines[i];
                        if (!line.matched) {
                            if (line.timeSet)
                                cl.event.eventTime = line.eventTime;
                            continue;
                        }
                        RestoreSplitValues(b, line, b.data.data() + line.start, cl);
                        stream->AddEvent(&cl, line.result);
                        if (records)
                            stream->WriteRecord(static_cast<int32_t>(first + static_cast<int64_t>(i)), &cl,
                                                line.result);
                    }
                    if (stream->HasWriteError())
                        failed->store(true, std::memory_order_relaxed);
                });
        }
        const auto writers = StartBatchWriters(std::move(bodies), pipe, UsableCores());
        const bool ordered = !writers.empty();
        m_writersAside = events;
        m_hitLinesAside = display;
        pipe.Start();
        while (!m_stopped && !m_writeFailed) {
            LineBatch* b = pipe.Next();
            if (!b)
                break;
            m_notes.loneCarriageReturns |= b->loneCarriageReturn && !m_notes.utf16;
            const int64_t first = st.lineNumber + 1;
            size_t decided = 0;
            const size_t lineCount = b->lines.size();
            for (SplitLine& line : b->lines) {
                // The lines were written on a splitter's core: asked for a
                // few lines ahead of the one decided.
                if (decided + kSplitLinesAhead < lineCount)
                    __builtin_prefetch(&line + kSplitLinesAhead, 1);
                const char* text = b->data.data() + line.start;
                // The last byte of a little-endian UTF-16 log belongs to its last line end: no line.
                if (IsUtf16EndByte(m_notes, text, b->FileLength(line), bytes, fileSize)) [[unlikely]] {
                    bytes += b->FileLength(line);
                    break;
                }
                if (!NextLine(st.lineNumber, bytes, fileSize))
                    break;
                if (m_alerts || m_req.conditions || !ordered) {
                    pl.event.lineNumber = static_cast<int32_t>(st.lineNumber);
                    RestoreSplitValues(*b, line, text, pl);
                }
                if (ordered) {
                    if (m_alerts)
                        m_alerts->CheckEvent(format, text, static_cast<int>(line.length), line.result, &pl);
                    // The writers take the decision and the marks from the batch.
                    line.matched = line.result >= 1 && (!m_req.conditions || m_req.conditions->MatchLine(pl));
                    if (display && !splitMarks) {
                        line.marksStart = static_cast<uint32_t>(b->marks.size());
                        FormatMarks(b->marks, pl, fields);
                        line.marksLength = static_cast<uint32_t>(b->marks.size() - line.marksStart);
                    }
                    m_counters.CountLine(line.matched);
                } else {
                    if (m_alerts)
                        m_alerts->CheckEvent(format, text, static_cast<int>(line.length), line.result, &pl);
                    FinishLine(st, text, static_cast<int64_t>(b->FileLength(line)), line.result);
                }
                bytes += b->FileLength(line);
                ++decided;
            }
            PassBatch(pipe, writers, b, decided, first);
        }
        for (auto& w : writers)
            w->Finish();
        pipe.Stop();
        m_writersAside = false;
        m_hitLinesAside = false;
    }
    UpdatePercent(bytes, fileSize);

    CloseStream();
    m_alerts.reset();   // finishes its queued actions
    if (m_req.capture)
        m_req.capture->SetSourceName(source);
    if (m_observer)
        m_observer->OnAlerter(!m_control.Cancelled());
    return CheckWrites();
}

// ---- mode 2 ----------------------------------------------------------------------

bool ApplyFilterEngine::RunSignature(const std::string& signatureName, const std::string& sourcePath)
{
    if (m_observer) {
        ApplyLabels labels;
        labels.item = signatureName;
        labels.signature = true;
        m_observer->OnLabels(labels);
    }
    if (sourcePath.empty()) {
        Fail();
        return false;
    }
    std::unique_ptr<SignatureFilterTable> table = LoadSignature(signatureName);
    if (!table) {
        Fail();
        promptMessage(kCaption, "Unable to load signature " + signatureName, PromptIcon::Error);
        return false;
    }
    std::string refusal;
    std::FILE* file = OpenRegularFileStream(sourcePath, &refusal);
    if (!file) {
        // The path and why it could not be opened, in the interactive message and a job's step.
        m_openError = WithOpenFailure("Can not open this log file : " + sourcePath, refusal, errno);
        promptMessage(kCaption, m_openError, PromptIcon::Error);
        Fail();
        FreeSignature(*table);
        return false;
    }
    const ProtectedFiles::Hold reading = ProtectReadLog(file, sourcePath);
    const uint64_t size = FileSize(file);
    const LogFileState start = TakeLogFileState(::fileno(file));
    NoteLineEnds(::fileno(file), size, m_notes);
    bool ownedByRun = false;
    if (m_req.display && m_req.hitLines)
        ownedByRun = m_req.hitLines->SetSourceFile(file, m_req.runId);
    if (m_observer) {
        ApplyLabels labels;
        labels.item = signatureName;
        labels.file = FileLabel(sourcePath, size);
        labels.count = static_cast<int32_t>(table->size());
        labels.signature = true;
        m_observer->OnLabels(labels);
    }
    if (m_req.capture) {
        m_req.capture->Start(m_req.runName.empty() ? RunName("Sign Result ", m_req.runId).c_str()
                                                   : m_req.runName.c_str());
        for (SignatureFilterEntry& e : *table) {
            e.stream = m_req.capture->AddStream(e.format, m_req.graph);
            if (e.stream)
                m_streams.push_back(e.stream);
        }
    }
    const bool ok = SignatureLoop(*table, file, size);
    NoteLogFileChanges(start, ::fileno(file), sourcePath, m_notes);
    if (m_req.capture)
        m_req.capture->SetSourceName("[FLE] " + sourcePath);
    FreeSignature(*table);
    if (!ownedByRun)
        std::fclose(file);
    if (m_observer)
        m_observer->OnAlerter(!m_control.Cancelled());
    return ok;
}

bool ApplyFilterEngine::SignatureLoop(SignatureFilterTable& table, std::FILE* file, uint64_t fileSize)
{
    m_alerts = m_req.makeAlerts ? m_req.makeAlerts() : nullptr;
    const std::string source = "[FLE] " + m_req.sourcePath;
    auto parsed = std::make_unique<ParsedLine>();
    ParsedLine& pl = *parsed;
    pl.event.moduleName = "Signatures";
    pl.event.itemName = m_req.signatureName.c_str();
    pl.event.sourceText = source.c_str();
    std::vector<int> fields;
    for (const SignatureFilterEntry& e : table)
        fields.push_back(std::min(CountFields(e.format), kMaxFields));
    const bool events = m_req.graph || m_req.summary || m_req.dataMapping;

    int64_t number = 0;
    uint64_t bytes = 0;
    // The ordered part of one line once the matching entry (or none) is known.
    auto finish = [&](int entry, int32_t result, int64_t length) {
        if (entry < 0) {
            if (m_req.display && m_req.hitLines)
                m_req.hitLines->WriteHitLine(length, false, m_req.runId);
            m_counters.unmatched.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (m_req.display && m_req.hitLines)
            AddFieldMarks(pl, std::min<int>(result, kMaxFields));
        CaptureStream* stream = table[static_cast<size_t>(entry)].stream;
        if (stream && events) {
            stream->AddEvent(&pl, result);
            // Summaries and data mapping read the records of the capture file.
            if (m_req.summary || m_req.dataMapping)
                stream->WriteRecord(static_cast<int32_t>(number), &pl, result);
        }
        if (m_req.display && m_req.hitLines)
            m_req.hitLines->WriteHitLine(length, true, m_req.runId);
        m_counters.matched.fetch_add(1, std::memory_order_relaxed);
    };

    // The loop keeps the line order and writes; the reader only reads.
    const int threads = SplitThreads(2 + int{m_req.display && m_req.hitLines} + int{events && m_req.capture});
    if (threads <= 0) {
        ReadLines(file, number, bytes, fileSize, [&](const std::string& text, int64_t length) {
            int entry = -1;
            int32_t result = 0;
            for (size_t k = 0; k < table.size(); ++k) {
                if (!table[k].plan)
                    continue;
                pl.event.lineNumber = static_cast<int32_t>(number);
                result = applySplitPlanWithAlerts(table[k].plan.get(), text.data(), static_cast<int>(text.size()),
                                                  &pl, m_alerts.get());
                if (result >= 1) {
                    entry = static_cast<int>(k);
                    break;
                }
            }
            finish(entry, result, length);
        });
    } else {
        // As in a filter run: the splitters find each line's entry, format
        // its hit-line record and prepare it for that entry's capture; the
        // loop decides and counts, and writers on threads of their own append
        // the hit lines and the captures in line order.
        const bool display = m_req.display && m_req.hitLines;
        std::vector<std::shared_ptr<const CaptureLayout>> layouts(table.size());
        bool streams = false;
        for (size_t k = 0; k < table.size(); ++k) {
            CaptureStream* stream = table[k].stream;
            if (!events || !stream)
                continue;
            streams = true;
            if (stream->FieldCount() == fields[k])
                layouts[k] = stream->PreparedLayout();
        }
        const int widest = fields.empty() ? 0 : *std::max_element(fields.begin(), fields.end());
        SplitPipeline::Options options;
        options.splitters = threads;
        options.longLineBytes = m_req.longLineBytes;
        options.onRead = [this, fileSize](uint64_t offset) { UpdatePercent(offset, fileSize); };
        SplitPipeline pipe(
            ::fileno(file), 0,
            [&table, &fields, &layouts, display, widest](LineBatch& b, ParsedLine& scratch) {
                for (size_t k = 0; k < layouts.size(); ++k)
                    if (layouts[k])
                        b.Capture(k).Begin(layouts[k], layouts.size() == 1 ? b.lines.size() : 0);
                if (display)
                    ReserveHitLineRecords(b, widest);
                const char* const readable = b.data.data() + b.data.size();
                for (SplitLine& line : b.lines) {
                    const char* text = b.data.data() + line.start;
                    line.entry = -1;
                    line.result = 0;
                    bool timeSet = false;
                    time_t time = 0;
                    int kept = 0;
                    for (size_t k = 0; k < table.size(); ++k) {
                        if (!table[k].plan)
                            continue;
                        scratch.event.eventTime = kUnsetEventTime;
                        const int32_t r =
                            applySplitPlan(table[k].plan.get(), text, static_cast<int>(line.length), &scratch);
                        if (scratch.event.eventTime != kUnsetEventTime) {
                            timeSet = true;
                            time = scratch.event.eventTime;
                        }
                        line.result = r;
                        kept = fields[k];
                        if (r >= 1) {
                            line.entry = static_cast<int>(k);
                            break;
                        }
                    }
                    scratch.event.eventTime = timeSet ? time : kUnsetEventTime;
                    KeepSplitValues(b, line, text, scratch, line.entry >= 0 ? kept : 0);
                    line.matched = line.entry >= 0;
                    if (line.matched && layouts[static_cast<size_t>(line.entry)])
                        line.prepared = b.Capture(static_cast<size_t>(line.entry)).Add(scratch, line.result, readable);
                    if (display) {
                        // A matched line is marked up to the fields its entry split; any other has no marks.
                        const auto index = static_cast<size_t>(&line - b.lines.data());
                        FormatHitLineRecord(b, index, scratch, line.matched ? std::min(line.result, kMaxFields) : 0);
                    }
                }
            },
            options);

        std::vector<OrderedBatchWriter::Body> bodies;
        if (display)
            bodies.push_back(HitLinesWriter(*m_req.hitLines, m_req.runId, &m_asideFailed));
        if (streams) {
            // Each entry's stream takes its matched lines in order, at the
            // event time of the lines so far (whichever entry split them).
            struct EntryLines {
                std::vector<CaptureStream::PreparedLine> given;
                std::unique_ptr<ParsedLine> parsed;   // the kept values of a stream without a layout
            };
            auto entries = std::make_shared<std::vector<EntryLines>>(table.size());
            for (size_t k = 0; k < table.size(); ++k) {
                if (layouts[k] || !table[k].stream)
                    continue;
                auto cl = std::make_unique<ParsedLine>();
                PresetSlots(*cl, table[k].format);
                cl->event.moduleName = pl.event.moduleName;
                cl->event.itemName = pl.event.itemName;
                cl->event.sourceText = pl.event.sourceText;
                (*entries)[k].parsed = std::move(cl);
            }
            bodies.push_back([&table, layouts, entries, records = m_req.summary || m_req.dataMapping,
                              failed = &m_asideFailed, eventTime = LineEvent{}.eventTime](
                                 const LineBatch& b, size_t decided, int64_t first, int64_t) mutable {
                for (size_t k = 0; k < layouts.size(); ++k) {
                    (*entries)[k].given.clear();
                    if (layouts[k])
                        table[k].stream->BeginBatch(*b.captures[k]);
                }
                for (size_t i = 0; i < decided; ++i) {
                    const SplitLine& line = b.lines[i];
                    if (line.timeSet)
                        eventTime = line.eventTime;
                    if (!line.matched)
                        continue;
                    const auto k = static_cast<size_t>(line.entry);
                    CaptureStream* stream = table[k].stream;
                    if (!stream)
                        continue;
                    const auto number = static_cast<int32_t>(first + static_cast<int64_t>(i));
                    if (layouts[k]) {
                        (*entries)[k].given.push_back(CaptureStream::MakePreparedLine(line.prepared, eventTime, number));
                        continue;
                    }
                    ParsedLine& cl = *(*entries)[k].parsed;
                    RestoreSplitValues(b, line, b.data.data() + line.start, cl);
                    cl.event.eventTime = eventTime;
                    cl.event.lineNumber = number;
                    stream->AddEvent(&cl, line.result);
                    if (records)
                        stream->WriteRecord(number, &cl, line.result);
                }
                for (size_t k = 0; k < layouts.size(); ++k) {
                    CaptureStream* stream = table[k].stream;
                    if (!stream)
                        continue;
                    const auto& given = (*entries)[k].given;
                    if (layouts[k])
                        stream->AddPreparedLines(*b.captures[k], given.data(), given.size(), records);
                    if (stream->HasWriteError())
                        failed->store(true, std::memory_order_relaxed);
                }
            });
        }
        const auto writers = StartBatchWriters(std::move(bodies), pipe, UsableCores());
        const bool ordered = !writers.empty();
        m_writersAside = streams;
        m_hitLinesAside = display;
        pipe.Start();
        while (!m_stopped && !m_writeFailed) {
            LineBatch* b = pipe.Next();
            if (!b)
                break;
            m_notes.loneCarriageReturns |= b->loneCarriageReturn && !m_notes.utf16;
            const int64_t first = number + 1;
            size_t decided = 0;
            const size_t lineCount = b->lines.size();
            for (const SplitLine& line : b->lines) {
                if (decided + kSplitLinesAhead < lineCount)
                    __builtin_prefetch(&line + kSplitLinesAhead);
                const char* text = b->data.data() + line.start;
                // The last byte of a little-endian UTF-16 log belongs to its last line end: no line.
                if (IsUtf16EndByte(m_notes, text, b->FileLength(line), bytes, fileSize)) [[unlikely]] {
                    bytes += b->FileLength(line);
                    break;
                }
                if (!NextLine(number, bytes, fileSize))
                    break;
                if (m_alerts || !ordered) {
                    pl.event.lineNumber = static_cast<int32_t>(number);
                    if (line.entry >= 0)
                        PresetSlots(pl, table[static_cast<size_t>(line.entry)].format);
                    RestoreSplitValues(*b, line, text, pl);
                }
                if (m_alerts) {
                    // The alert check sees every format tried, as a split on
                    // this thread would: those before the winner with no values.
                    for (size_t k = 0; k < table.size(); ++k) {
                        if (!table[k].plan)
                            continue;
                        const bool winner = static_cast<int>(k) == line.entry;
                        m_alerts->CheckEvent(table[k].format, text, static_cast<int>(line.length),
                                             winner ? line.result : 0, &pl);
                        if (winner)
                            break;
                    }
                }
                if (ordered)
                    m_counters.CountLine(line.entry >= 0);
                else
                    finish(line.entry, line.result, static_cast<int64_t>(b->FileLength(line)));
                bytes += b->FileLength(line);
                ++decided;
            }
            PassBatch(pipe, writers, b, decided, first);
        }
        for (auto& w : writers)
            w->Finish();
        pipe.Stop();
        m_writersAside = false;
        m_hitLinesAside = false;
    }
    UpdatePercent(bytes, fileSize);
    // The streams write out their dictionaries and release their graph views.
    for (SignatureFilterEntry& e : table)
        if (e.stream) {
            e.stream->UnmapFiles();
            if (m_req.summary || m_req.dataMapping)
                e.stream->CloseFile();
        }
    m_alerts.reset();
    return CheckWrites();
}

// ---- modes 3 and 4 ---------------------------------------------------------------

bool ApplyFilterEngine::StartSelectRun(const char* runPrefix)
{
    const LogFormat* format = m_req.format;
    if (m_observer) {
        ApplyLabels labels;
        labels.item = m_req.itemName;
        labels.file = m_req.sourcePath;
        labels.count = CountFields(format);
        m_observer->OnLabels(labels);
    }
    if (m_req.capture) {
        m_req.capture->Start(RunName(runPrefix, m_req.runId).c_str());
        m_stream = m_req.capture->AddStream(format, m_req.graph);
        if (!m_stream) {
            Fail();
            return false;
        }
        m_streams.push_back(m_stream);
    }
    return true;
}

// ---- mode 4 ----------------------------------------------------------------------

bool ApplyFilterEngine::RunSelectResult()
{
    const LogFormat* format = m_req.format;
    if (!StartSelectRun("Select Result - "))
        return false;
    std::FILE* log = CreateSelectLog(m_req.resultFolder, m_selectLog);
    if (!log) {
        promptMessage(kCaption, "Cannot open the file : " + m_selectLog.string());
        Fail();
        return false;
    }
    HitLineList* list = m_req.hitLines;
    bool ownedByRun = list && list->SetSourceFile(log, m_req.runId);
    if (list && m_req.display)
        list->SetRunFields(m_req.runId, FieldTexts(format));
    const int64_t rows = list ? list->GetLineCount(-1) : 0;
    if (m_req.conditions)
        m_req.conditions->LoadStatementFiles();
    m_alerts = m_req.makeAlerts ? m_req.makeAlerts() : nullptr;
    // The caller's format stays as it is for the whole run.
    const SplitPlanPtr plan = compileSplitPlan(format);

    LineState st;
    st.format = format;
    st.fields = std::min(CountFields(format), kMaxFields);
    const std::string lineEnd = list ? list->LineEndOf(list->ShownRun()) : std::string("\n");
    // The rows are copied to the log a chunk at a time, each chunk written
    // (and handed to the system, where the run's list reads its lines) before
    // any of its lines is split and recorded: one write for many lines.
    constexpr size_t kChunkRows = 256;
    std::string chunk;
    std::vector<size_t> ends;   // of each line in the chunk
    CachedRow row;
    bool more = true;
    for (int64_t r = 0; more && r < rows;) {
        const int64_t chunkFirst = r;
        chunk.clear();
        ends.clear();
        while (r < rows && ends.size() < kChunkRows) {
            if (r % 1000 == 0) {
                UpdatePercent(static_cast<uint64_t>(r), static_cast<uint64_t>(rows));
                if (r > 0 && WritesFailed()) {
                    more = false;
                    break;
                }
                list->FillCache(r, std::min(r + 1000, rows - 1));
            }
            if (!TakeLine(r + 1)) {
                m_stopped = true;
                more = false;
                break;
            }
            // The list's own painting may refill its cache meanwhile: read again.
            if (!list->GetRow(r, row)) {
                list->FillCache(r, std::min(r + 1000, rows - 1));
                if (!list->GetRow(r, row)) {
                    more = false;
                    break;
                }
            }
            // A line the log no longer holds ends the rows, as the end of the list
            // does; the result says how many rows were read and why no more.
            // A row without its line end that other rows follow is a line torn
            // by a cut of the log, which holds its first bytes only: as the apply
            // reads a torn last line, it is no line of the log, and ends the rows.
            const bool torn = !row.missing && !row.Cut() && r + 1 < rows &&
                              (row.text.empty() || row.text.back() != '\n');
            if (row.missing || torn) {
                m_notes.rowsReadBeforeLogEnd = r;
                m_notes.selectedFromRows = rows;
                more = false;
                break;
            }
            // The line keeps its own bytes and line end; only the log's last line can
            // lack one, and gets the line end of the log's other lines.
            chunk += row.text;
            if (row.text.empty() || row.text.back() != '\n')
                chunk += lineEnd;
            ends.push_back(chunk.size());
            ++r;
        }
        if (chunk.empty())
            break;
        if (std::fwrite(chunk.data(), 1, chunk.size(), log) != chunk.size() || std::fflush(log) != 0) {
            m_failedFile = m_selectLog;
            break;
        }
        size_t begin = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            const char* text = chunk.data() + begin;
            const size_t length = ends[i] - begin;
            begin = ends[i];
            st.lineNumber = chunkFirst + static_cast<int64_t>(i) + 1;
            m_counters.lines.store(st.lineNumber, std::memory_order_relaxed);
            *st.parsed = ParsedLine{};
            const int32_t result = applySplitPlanWithAlerts(plan.get(), text, static_cast<int>(length),
                                                            st.parsed.get(), m_alerts.get());
            FinishLine(st, text, static_cast<int64_t>(length), result);
        }
    }
    UpdatePercent(static_cast<uint64_t>(m_counters.lines.load()), static_cast<uint64_t>(rows));
    CloseStream();
    m_alerts.reset();
    if (m_req.conditions)
        m_req.conditions->FreeStatementFiles();
    if (!ownedByRun)
        std::fclose(log);
    return CheckWrites();
}

// ---- mode 3 ----------------------------------------------------------------------

bool ApplyFilterEngine::RunSelectMapping()
{
    const LogFormat* format = m_req.format;
    if (!StartSelectRun("Select Data Mapping - "))
        return false;
    FieldRowSource* source = m_req.rows;
    const int64_t rows = source ? source->RowCount() : 0;
    if (m_req.conditions)
        m_req.conditions->LoadStatementFiles();

    const int fields = std::min(CountFields(format), kMaxFields);
    std::vector<int32_t> formats;
    for (const FieldDef* f = format ? format->head : nullptr; f && static_cast<int>(formats.size()) < fields;
         f = f->next)
        formats.push_back(f->Format);
    auto parsed = std::make_unique<ParsedLine>();
    ParsedLine& pl = *parsed;
    PresetSlots(pl, format);
    // Each value as the capture holds it (its word, its held list, a text's
    // whole value), never the text its cell shows.
    std::vector<std::string> texts(static_cast<size_t>(fields));

    if (source)
        source->SetBusy(true);
    for (int64_t r = 0; r < rows; ++r) {
        if (r % 1000 == 0) {
            UpdatePercent(static_cast<uint64_t>(r), static_cast<uint64_t>(rows));
            if (r > 0 && WritesFailed())
                break;
        }
        if (!TakeLine(r + 1)) {
            m_stopped = true;
            break;
        }
        if (r % 64 == 0)
            source->LoadRows(r, std::min(r + 64, rows));
        const int32_t lineNumber = source->RawWord(r, 0);
        pl.event.lineNumber = lineNumber;
        // The event as the capture keeps it (EventWord.h): the time it is, or
        // one its word cannot hold, which a statement on the event cannot
        // decide: the line is left out, and counted.
        const int32_t eventWord = source->RawWord(r, 1);
        pl.event.eventTime = EventWordTimeNoted(eventWord, eventWord == 0 && source->EventIsTimeZero(r));
        bool undecided = EventWordOutOfRange(eventWord) && m_req.conditions &&
                         m_req.conditions->Slot(0).mode != COND_NONE;
        // A value past its word (a date or stamp past 2038, a number past 32 bits) is
        // kept without its number: against an operand or a value-file entry past the
        // word on its side it is compared as the number its line of the log holds, and
        // left out, and counted, when that line cannot say.
        for (int i = 0; i < fields; ++i) {
            const int32_t format = formats[static_cast<size_t>(i)];
            const value_marks::StoredValue& stored = source->StoredValueOf(r, i);
            std::string& text = texts[static_cast<size_t>(i)];
            value_marks::FoundValueOf(format, stored, pl.values[i], text);
            if (m_req.conditions && !stored.mapped &&
                value_marks::MeaningOf(format, stored.word, stored.kind, stored.known) ==
                    value_marks::Meaning::kOutOfRange) [[unlikely]] {
                const bool above = format == FF_DECIMAL ? stored.above
                                   : format == FF_HEXADECIMAL ? true
                                                              : stored.word != INT32_MIN;
                if (!m_req.conditions->UndecidedPastWord(i, above))
                    continue;
                if (source->HeldNumberTextOf(r, i, format, text)) {
                    // As the found value's reader reads it (FoundValueOf): a date's seconds,
                    // a number's digits, every one (its sign from the side of its word).
                    pl.values[i].text = text.c_str();
                    pl.values[i].length = static_cast<int32_t>(text.size());
                } else {
                    undecided = true;
                }
            }
        }
        pl.count = fields;
        m_counters.lines.store(r + 1, std::memory_order_relaxed);
        if (undecided) [[unlikely]]
            ++m_notes.leftOutOfRange;
        const bool matched =
            fields >= 1 && !undecided && (!m_req.conditions || m_req.conditions->MatchLine(pl));
        if (matched) {
            if (m_stream) {
                m_stream->AddEvent(&pl, fields);
                if (m_req.summary || m_req.dataMapping)
                    m_stream->WriteRecord(lineNumber, &pl, fields);
            }
            m_counters.matched.fetch_add(1, std::memory_order_relaxed);
        } else {
            m_counters.unmatched.fetch_add(1, std::memory_order_relaxed);
        }
    }
    UpdatePercent(static_cast<uint64_t>(m_counters.lines.load()), static_cast<uint64_t>(rows));
    if (m_req.conditions)
        m_req.conditions->FreeStatementFiles();
    CloseStream();
    if (source)
        source->SetBusy(false);
    return CheckWrites();
}
