#pragma once
// One capture stream: the typed field values that one log format of a run
// yields, in a CaptureFile (CaptureFile.h) with per-field dictionaries and graph
// value files (CaptureFieldSlot.h). Created and owned by a CaptureSet.
//
// Files, under the result folder:  tmp/VF<serial>-<stream>.bin          records
//                                  tmp/VF<serial>-<stream>_<slot>.grf   graph points
//                                  tmp/VF<serial>-<stream>_<slot>.idx   dictionary index
//                                  tmp/VF<serial>-<stream>_<slot>.str   dictionary texts
//
// Calling order of a run, on the run's thread: AddEvent then WriteRecord for each
// matched line (or, for lines prepared on other threads, BeginBatch for each
// batch and AddPrepared for its lines), then UnmapFiles and CloseFile. Not thread-safe, except the
// getters of the identity (paths, numbers, names, formats) and the slots'
// statistics, which other threads may read while the run goes on.

#include "console/results/CaptureBatch.h"
#include "console/results/CaptureFieldSlot.h"
#include "console/results/CaptureFile.h"
#include "console/results/EventWord.h"
#include "console/results/TaskCrew.h"

#include <array>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct FieldDef;
struct FieldValue;
struct LogFormat;
struct ParsedLine;

// tmp/VF<serial>-<stream>.bin under `resultFolder`.
std::filesystem::path MakeCaptureFilePath(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream);
// tmp/VF<serial>-<stream>_<slot> under `resultFolder` (no extension).
std::filesystem::path MakeCaptureSlotBase(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream,
                                          int32_t slot);

class CaptureStream {
public:
    static constexpr int32_t kMaxFields = 128;
    static constexpr int32_t kSlotCount = kMaxFields + 1;

    CaptureStream();
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Sets the stream up for `format` (copied with its fields) and creates its
    // slot files and its capture file under `resultFolder`. False, with `error`,
    // when the result folder is empty, the format has more than 128 fields, or a
    // file cannot be created; the files made so far are removed again.
    bool Init(const LogFormat& format, bool graphs, int32_t serial, int32_t number,
              const std::filesystem::path& resultFolder, std::string* error);

    // Counts the values of one matched line into the slots (dictionaries, graph
    // files, last values, multi-value lists). Nothing when `count` is 0.
    void AddEvent(const ParsedLine* line, int32_t count);
    // Appends the record(s) of the line last given to AddEvent: one per value of
    // its multi-valued text fields, at least one. Every record has all the
    // stream's fields (fields at or beyond `count` count as empty).
    void WriteRecord(int32_t lineNumber, const ParsedLine* line, int32_t count);

    // Lines prepared on other threads (CaptureBatch.h). The layout to prepare
    // them with; null when the stream has a multi-valued text field (its
    // lines go through AddEvent and WriteRecord) or is not set up.
    std::shared_ptr<const CaptureLayout> PreparedLayout() const { return m_layout; }
    // Starts the lines of `batch` (prepared with this stream's layout; any
    // other batch is ignored): AddPrepared then takes them in line order.
    void BeginBatch(const CaptureBatch& batch);
    // AddEvent, and with `record` WriteRecord, for prepared line `index` of
    // the batch begun last, at event time `eventTime`, with line number `lineNumber`.
    void AddPrepared(const CaptureBatch& batch, uint32_t index, time_t eventTime, int32_t lineNumber, bool record);
    // A line for AddPreparedLines: its index in the batch, event time and line number.
    // (The event time in the two words it is kept in: `t` the graphs' and
    // the slots' (GraphEventWord), `event` the records' (CaptureEventWord).)
    struct PreparedLine {
        uint32_t index = 0;
        int32_t t = 0;
        int32_t lineNumber = 0;
        int32_t event = 0;
        bool timeZero = false;   // `event` 0 is the time 0, not a line without its date (EventIsTimeZero)
    };
    // Prepared line `index` at event time `eventTime`, with line number `lineNumber`.
    static PreparedLine MakePreparedLine(uint32_t index, time_t eventTime, int32_t lineNumber)
    {
        return {index, GraphEventWord(eventTime), lineNumber, CaptureEventWord(eventTime), EventIsTimeZero(eventTime)};
    }
    // AddPrepared for each of `count` lines of the batch begun last, in order.
    // When they are all of the batch's lines, in the batch's order, and every
    // dictionary has room for all the batch's values, each distinct value is
    // looked up once and the lines only take its id: without graphs, when
    // nothing can make a value count differently than once per line (no time
    // equal to a slot's last graph time); with graphs, each field's points
    // and counts are then made a field at a time, the fields side by side
    // on the stream's graph helpers (see AddGraphedBatch). The files and
    // statistics come out the same either way.
    void AddPreparedLines(const CaptureBatch& batch, const PreparedLine* lines, size_t count, bool record);

    // The threads beside the writer's that take the fields' graph points of
    // a batch (AddPreparedLines); by default one for every four cores the
    // program may use (none on fewer), started when first needed and ended
    // by UnmapFiles.
    void SetGraphHelpers(unsigned helpers);

    // Writes out the dictionaries and releases the graph views of every slot.
    void UnmapFiles();
    // Closes the capture file; nothing when already closed.
    void CloseFile();
    // Makes what the run wrote so far readable on disk (capture file buffer,
    // dictionaries, the open event count), for readers that follow a running capture.
    bool SyncFiles();
    // Deletes every slot's files, with their "_x" copies, and the capture file.
    void DeleteFiles();
    // Writes the open event count of the last second into the events' graph
    // file, for the charts that follow a live run (GraphValueFile::Publish).
    void PublishEventCounts();
    // Frees the copy of the log format, the source name and the capture path.
    void FreeFieldList();
    // Gives the copy of the log format another name (cut to its 63 bytes); nothing without a copy.
    void RenameFormat(const std::string& name);

    void SetSourceName(const std::string& name) { m_sourceName = name; }
    const std::string& SourceName() const { return m_sourceName; }
    const std::filesystem::path& CapturePath() const { return m_capturePath; }
    const std::filesystem::path& ResultFolder() const { return m_resultFolder; }
    int32_t RunSerial() const { return m_serial; }
    int32_t StreamNumber() const { return m_number; }
    int32_t FieldCount() const { return m_fieldCount; }
    bool HasGraphs() const { return m_graphs; }
    // The stream's own copy of the log format (its fields chained in order);
    // null after FreeFieldList.
    const LogFormat* FieldList() const { return m_format.get(); }
    // The k-th field (0-based) of the copy; null when out of range.
    const FieldDef* Field(int32_t k) const;
    // Slot 0 .. FieldCount(); null for any other number.
    CaptureFieldSlot* Slot(int32_t slot);
    const CaptureFieldSlot* Slot(int32_t slot) const;
    std::string SlotName(int32_t slot) const;
    int32_t SlotType(int32_t slot) const;
    std::filesystem::path SlotGraphPath(int32_t slot) const;
    std::filesystem::path SlotBasePath(int32_t slot) const;
    // True after a write of the capture file, or of a slot's dictionary at
    // UnmapFiles, failed (a full disk).
    bool HasWriteError() const { return m_file.HasError() || m_slotFailed; }
    // The file whose write failed: the capture file, else the first slot's
    // dictionary file; empty while every write succeeded.
    std::filesystem::path FailedPath() const;

private:
    // AddPrepared with the event time in its two words (PreparedLine).
    void AddPreparedWords(const CaptureBatch& batch, uint32_t index, int32_t t, int32_t event, bool timeZero,
                          int32_t lineNumber, bool record);
    // Notes the kind of a number word equal to a mark (value_marks) for the
    // record being written; of the batch's lines, those of line `index`
    // (`at`: where the kinds of the lines before it ended).
    void NoteKind(int32_t field, const FieldValue& value, int32_t word);
    void NoteBatchKinds(const CaptureBatch& batch, uint32_t index, size_t& at);
    // Notes, for the record being put together, that its event word 0 is the time 0, or that
    // its event is one the capture does not hold (the summaries count those they leave out
    // from these notes). Inline: every record's writer calls it.
    void NoteEvent(int32_t word, bool timeZero)
    {
        if (timeZero) [[unlikely]]
            m_file.NoteKind(kEventField, value_marks::kHeldValue);
        else if (static_cast<uint32_t>(word) == kEventOutOfRange) [[unlikely]]
            m_file.NoteKind(kEventField, value_marks::kEventNotHeld);
    }
    struct MultiValueField {
        int32_t field = 0;               // 0-based field number
        std::vector<int32_t> ids;        // ids counted in the current event
        int32_t repeatId = 0;            // a piece of the current event skipped as a same-second repeat
    };

    void CountText(CaptureFieldSlot& slot, const char* text, int32_t length, int32_t t, MultiValueField* multi);
    // What CountText does once the text's id is known.
    void CountTextId(CaptureFieldSlot& slot, int32_t id, int32_t position, int32_t t, MultiValueField* multi) const;
    void Abandon();

    std::string m_sourceName;
    std::filesystem::path m_resultFolder;
    std::filesystem::path m_capturePath;
    CaptureFile m_file;
    bool m_slotFailed = false;   // a slot's dictionary could not be written
    std::array<std::unique_ptr<CaptureFieldSlot>, kSlotCount> m_slots;
    int32_t m_fieldCount = 0;
    int32_t m_serial = 0;
    int32_t m_number = 0;
    bool m_graphs = false;
    std::unique_ptr<LogFormat> m_format;
    ReadOnStops m_readOn;   // of m_format
    std::vector<std::unique_ptr<FieldDef>> m_fields;
    std::vector<MultiValueField> m_multi;      // fields with a list separator, in field order
    std::vector<int32_t> m_multiOfField;       // by field: index into m_multi, or -1
    // By field, what its record word is, kept together for WriteRecord.
    struct RecordWord {
        const CaptureFieldSlot* textSlot = nullptr;   // a text field without list separator: its last id
        int32_t empty = 0;                            // the word when the field has no value
    };
    std::vector<RecordWord> m_words;
    std::vector<int32_t> m_record;             // words of the record being written
    std::shared_ptr<const CaptureLayout> m_layout;   // see PreparedLayout
    // By table of the batch begun last: the dictionary id of each batch id, 0 not yet known.
    std::vector<std::vector<int32_t>> m_batchIds;
    // By table, for AddGraphedBatch: the place in sorted order each batch id's
    // value had in its dictionary when it was looked up.
    std::vector<std::vector<int32_t>> m_batchPositions;
    // AddGraphedBatch's helpers (see SetGraphHelpers): made when first needed.
    std::unique_ptr<TaskCrew> m_graphCrew;
    int m_graphHelpers = -1;   // -1: as the machine's cores say
    // The counted fields of the batch begun last, as AddPrepared walks them.
    struct PreparedField {
        int32_t field = 0;
        uint8_t kind = 0;
        CaptureFieldSlot* slot = nullptr;
        int32_t* known = nullptr;   // the table's dictionary ids by batch id (text and address fields)
        int32_t table = -1;
    };
    std::vector<PreparedField> m_prepared;
    // Whether AddPreparedLines may take these lines a batch at a time.
    bool WholeBatch(const CaptureBatch& batch, const PreparedLine* lines, size_t count) const;
    // AddPreparedLines of a whole batch of a stream with graphs.
    void AddGraphedBatch(const CaptureBatch& batch, const PreparedLine* lines, size_t count, bool record);
    // The points and counts of one counted field of such a batch.
    void AddGraphedField(const PreparedField& f, const CaptureBatch& batch, const PreparedLine* lines, size_t count);
    // A counted field as AddPreparedLines takes it a batch at a time (the
    // text fields walk the lines; numbers and addresses come counted from
    // the batch).
    struct BatchField {
        int32_t field = 0;
        uint8_t kind = 0;
        CaptureFieldSlot* slot = nullptr;
        const int32_t* ids = nullptr;   // dictionary ids by batch id; 0 where the dictionary refused it
        uint32_t counted = 0;           // values counted so far (each distinct value once, at first)
        uint32_t found = 0;             // lines where the field has a value the dictionary took
        int32_t last = 0;               // the slot's last value after the lines so far
    };
    std::vector<BatchField> m_batchFields;
};
