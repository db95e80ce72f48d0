#include "console/results/CaptureStream.h"

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/UsableCores.h"
#include "console/results/EventWord.h"
#include "console/results/StringDictionary.h"
#include "console/results/TextCut.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <system_error>

std::filesystem::path MakeCaptureFilePath(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream)
{
    return resultFolder / "tmp" / ("VF" + std::to_string(serial) + "-" + std::to_string(stream) + ".bin");
}

std::filesystem::path MakeCaptureSlotBase(const std::filesystem::path& resultFolder, int32_t serial, int32_t stream,
                                          int32_t slot)
{
    return resultFolder / "tmp" /
           ("VF" + std::to_string(serial) + "-" + std::to_string(stream) + "_" + std::to_string(slot));
}

namespace {

// A field is found in a line when its value has a length (and, for texts, the text).
inline bool Found(const FieldValue& v, int32_t type)
{
    return v.length > 0 && (v.text != nullptr || type != FF_VARIABLE_STRING);
}

inline int32_t ValueLength(const FieldValue& v)
{
    return std::min(v.length, kMaxValueLength);
}

// The id of value `local` of a batch's `table` in the slot's dictionary, the
// value added when new, with its place in sorted order; 0 when refused.
inline int32_t BatchValueId(CaptureFieldSlot& slot, uint8_t kind, const CaptureBatch& batch, int32_t table,
                            uint32_t local, int32_t& position)
{
    if (kind == CaptureLayout::kText) {
        const CaptureBatch::Text& text = batch.TextOf(table, local);
        return std::max(
            slot.Strings()->Insert(text.text, text.length, &position, StringDictionary::Hashed{text.hash, text.whole}),
            0);
    }
    return std::max(slot.Numbers()->Insert(batch.AddressOf(table, local), &position), 0);
}

// A batch value's dictionary id: the one the batch already found for it, else
// what `insert` gives (kept for the batch's next lines); 0 without a dictionary.
template <class Dictionary, class Insert>
inline int32_t KnownOrInserted(Dictionary* d, int32_t& known, int32_t& position, Insert&& insert)
{
    if (d == nullptr)
        return 0;
    if (known > 0)
        return d->Known(known, &position);
    const int32_t id = insert(*d);
    if (id > 0)
        known = id;
    return id;
}

// Copies a record's `count` words in pieces of a fixed size (records are
// short: a copy of a length known only here costs more to start).
inline void CopyWords(char* out, const int32_t* words, size_t count)
{
    const auto bytes = 4 * count;
    const auto* from = reinterpret_cast<const char*>(words);
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16)
        std::memcpy(out + k, from + k, 16);
    for (; k < bytes; k += 4)
        std::memcpy(out + k, from + k, 4);
}

} // namespace

CaptureStream::CaptureStream() = default;

CaptureStream::~CaptureStream()
{
    UnmapFiles();
    CloseFile();
}

const FieldDef* CaptureStream::Field(int32_t k) const
{
    if (k < 0 || k >= static_cast<int32_t>(m_fields.size()))
        return nullptr;
    return m_fields[static_cast<size_t>(k)].get();
}

CaptureFieldSlot* CaptureStream::Slot(int32_t slot)
{
    if (slot < 0 || slot > m_fieldCount)
        return nullptr;
    return m_slots[static_cast<size_t>(slot)].get();
}

const CaptureFieldSlot* CaptureStream::Slot(int32_t slot) const
{
    if (slot < 0 || slot > m_fieldCount)
        return nullptr;
    return m_slots[static_cast<size_t>(slot)].get();
}

std::string CaptureStream::SlotName(int32_t slot) const
{
    const CaptureFieldSlot* s = Slot(slot);
    return s ? s->Name() : std::string();
}

int32_t CaptureStream::SlotType(int32_t slot) const
{
    const CaptureFieldSlot* s = Slot(slot);
    return s ? s->Type() : -1;
}

std::filesystem::path CaptureStream::SlotGraphPath(int32_t slot) const
{
    const CaptureFieldSlot* s = Slot(slot);
    return s ? s->GraphPath() : std::filesystem::path();
}

std::filesystem::path CaptureStream::SlotBasePath(int32_t slot) const
{
    return MakeCaptureSlotBase(m_resultFolder, m_serial, m_number, slot);
}

bool CaptureStream::Init(const LogFormat& format, bool graphs, int32_t serial, int32_t number,
                         const std::filesystem::path& resultFolder, std::string* error)
{
    m_slotFailed = false;
    if (resultFolder.empty()) {
        if (error)
            *error = "The result folder is not set";
        return false;
    }
    std::vector<const FieldDef*> defs;
    for (const FieldDef* f = format.head; f != nullptr; f = f->next) {
        if (defs.size() == static_cast<size_t>(kMaxFields)) {
            if (error)
                *error = "The log format has more than 128 fields";
            return false;
        }
        defs.push_back(f);
    }
    m_serial = serial;
    m_number = number;
    m_graphs = graphs;
    m_resultFolder = resultFolder;
    m_fieldCount = static_cast<int32_t>(defs.size());

    std::error_code ec;
    std::filesystem::create_directory(resultFolder / "tmp", ec);   // the result folder itself must exist

    for (int32_t k = 0; k <= m_fieldCount; ++k) {
        auto slot = std::make_unique<CaptureFieldSlot>();
        if (k == 0) {
            slot->Setup(CaptureFieldSlot::kEventSlotName, FF_EVENT);
        } else {
            const FieldDef* f = defs[static_cast<size_t>(k - 1)];
            slot->Setup(std::string(f->Name, strnlen(f->Name, sizeof f->Name)), f->Format);
        }
        m_slots[static_cast<size_t>(k)] = std::move(slot);
        if (!m_slots[static_cast<size_t>(k)]->OpenFiles(*this, k, error)) {
            Abandon();
            return false;
        }
    }

    // The stream's own copy of the log format, its fields relinked in order.
    m_format = std::make_unique<LogFormat>(format);
    m_format->head = nullptr;
    m_readOn = ReadOnStopsOf(m_format.get());
    m_fields.clear();
    m_multi.clear();
    m_multiOfField.assign(defs.size(), -1);
    FieldDef* previous = nullptr;
    for (size_t i = 0; i < defs.size(); ++i) {
        auto copy = std::make_unique<FieldDef>(*defs[i]);
        copy->next = nullptr;
        if (previous)
            previous->next = copy.get();
        else
            m_format->head = copy.get();
        previous = copy.get();
        if (copy->Format == FF_VARIABLE_STRING && copy->ListSeparator != 0) {
            m_multiOfField[i] = static_cast<int32_t>(m_multi.size());
            MultiValueField mv;
            mv.field = static_cast<int32_t>(i);
            mv.ids.reserve(16);
            m_multi.push_back(std::move(mv));
        }
        m_fields.push_back(std::move(copy));
    }

    m_capturePath = MakeCaptureFilePath(resultFolder, serial, number);
    std::vector<int32_t> formats;
    formats.reserve(defs.size());
    for (const FieldDef* f : defs)
        formats.push_back(f->Format);
    if (!m_file.Create(m_capturePath, formats, error)) {
        m_capturePath.clear();
        Abandon();
        return false;
    }
    m_record.assign(static_cast<size_t>(m_fieldCount), 0);
    m_words.assign(static_cast<size_t>(m_fieldCount), RecordWord{});
    for (int32_t i = 0; i < m_fieldCount; ++i) {
        const CaptureFieldSlot& slot = *m_slots[static_cast<size_t>(i + 1)];
        RecordWord& w = m_words[static_cast<size_t>(i)];
        w.empty = (slot.Type() == FF_VARIABLE_STRING || slot.Type() == FF_IPV4) ? 0 : -1;
        if (slot.Type() == FF_VARIABLE_STRING && m_multiOfField[static_cast<size_t>(i)] < 0)
            w.textSlot = &slot;
    }
    m_layout.reset();
    if (m_multi.empty()) {
        auto layout = std::make_shared<CaptureLayout>();
        layout->fieldCount = m_fieldCount;
        layout->kinds.assign(static_cast<size_t>(m_fieldCount), CaptureLayout::kPlain);
        layout->table.assign(static_cast<size_t>(m_fieldCount), -1);
        for (int32_t i = 0; i < m_fieldCount; ++i) {
            const int32_t type = m_slots[static_cast<size_t>(i + 1)]->Type();
            layout->empty.push_back(m_words[static_cast<size_t>(i)].empty);
            auto& kind = layout->kinds[static_cast<size_t>(i)];
            if (type == FF_VARIABLE_STRING)
                kind = CaptureLayout::kText;
            else if (type == FF_IPV4)
                kind = CaptureLayout::kAddress;
            else if (type == FF_DECIMAL || type == FF_HEXADECIMAL)
                kind = CaptureLayout::kNumber;
            if (kind != CaptureLayout::kPlain)
                layout->counted.push_back(i);
            if (kind == CaptureLayout::kText)
                layout->textFields.push_back(i);
        }
        // Text tables first, then address tables.
        for (const auto want : {CaptureLayout::kText, CaptureLayout::kAddress}) {
            for (int32_t i = 0; i < m_fieldCount; ++i)
                if (layout->kinds[static_cast<size_t>(i)] == want)
                    layout->table[static_cast<size_t>(i)] = layout->tables++;
        }
        layout->readOn = m_readOn;
        m_layout = std::move(layout);
    }
    return true;
}

void CaptureStream::Abandon()
{
    DeleteFiles();
    FreeFieldList();
}

void CaptureStream::CountText(CaptureFieldSlot& slot, const char* text, int32_t length, int32_t t,
                              MultiValueField* multi)
{
    int32_t position = 0;
    const int32_t id = StringDictionaryInsert(slot, text, length, &position);
    CountTextId(slot, id, position, t, multi);
}

void CaptureStream::CountTextId(CaptureFieldSlot& slot, int32_t id, int32_t position, int32_t t,
                                MultiValueField* multi) const
{
    if (id <= 0)
        return;   // the dictionary could not grow: not counted
    if (t == slot.lastGraphTime && id == slot.lastValue) {
        if (multi && multi->repeatId == 0)
            multi->repeatId = id;   // not counted again, but still this event's value
        return;   // the same value again in the same second
    }
    slot.lastValue = id;
    if (m_graphs)
        GraphValueFileAppend(slot, t, id);
    if (multi)
        multi->ids.push_back(id);
    slot.CountId(id, position, t);
}

void CaptureStream::AddEvent(const ParsedLine* line, int32_t count)
{
    if (line == nullptr || count <= 0 || !m_format)
        return;
    count = std::min(count, m_fieldCount);
    const int32_t t = GraphEventWord(line->event.eventTime);
    for (MultiValueField& mv : m_multi) {
        mv.ids.clear();
        mv.repeatId = 0;
    }
    if (m_graphs)
        GraphValueFileAppend(*m_slots[0], t, 1);

    for (int32_t i = 0; i < count; ++i) {
        CaptureFieldSlot& slot = *m_slots[static_cast<size_t>(i + 1)];
        const FieldValue& fv = line->values[i];
        const int32_t type = slot.Type();
        if (!Found(fv, type))
            continue;
        switch (type) {
        case FF_VARIABLE_STRING: {
            const int32_t length = ValueLength(fv);
            const int32_t m = m_multiOfField[static_cast<size_t>(i)];
            if (m < 0) {
                CountText(slot, fv.text, CapturedTextLength(*line, fv, m_readOn), t, nullptr);
                break;
            }
            // The last piece of a list the split cut at a control byte is cut there too.
            const int32_t readOn = CapturedTextLength(*line, fv, m_readOn) - length;
            MultiValueField& mv = m_multi[static_cast<size_t>(m)];
            const char sep = m_fields[static_cast<size_t>(i)]->ListSeparator;
            const char* text = fv.text;
            int32_t pos = 0;
            while (true) {
                while (pos < length && (text[pos] == sep || text[pos] == ' '))
                    ++pos;
                if (pos >= length)
                    break;
                const void* next = pos + 1 < length ? std::memchr(text + pos + 1, sep, static_cast<size_t>(length - pos - 1))
                                                    : nullptr;
                const int32_t end = next ? static_cast<int32_t>(static_cast<const char*>(next) - text) : length;
                CountText(slot, text + pos, end - pos + (end == length ? readOn : 0), t, &mv);
                pos = end + 1;
            }
            break;
        }
        case FF_DECIMAL:
        case FF_HEXADECIMAL: {
            const int32_t v = keptNumberWord(fv);
            const bool beyond = value_marks::MayBePastItsWord(type, v) &&
                                value_marks::PastItsWord(type, v, value_marks::KindOfFound(fv, v));
            const auto append = [&](int32_t pt, int32_t pv) { GraphValueFileAppend(slot, pt, pv); };
            CountNumberPoint(slot, t, v, beyond, append);
            break;
        }
        case FF_IPV4: {
            const int32_t v = fv.value;
            if (t == slot.lastGraphTime && v == slot.lastValue)
                break;
            slot.lastValue = v;
            int32_t position = 0;
            const int32_t id = NumberDictionaryInsert(slot, static_cast<uint32_t>(v), &position);
            if (id == 0)
                break;
            GraphValueFileAppend(slot, t, id);
            slot.CountId(id, position, t);
            break;
        }
        default:
            break;   // dates, times, fixed strings: only in the capture file
        }
    }
}

void CaptureStream::WriteRecord(int32_t lineNumber, const ParsedLine* line, int32_t count)
{
    if (line == nullptr || count <= 0 || !m_format)
        return;
    count = std::min(count, m_fieldCount);
    // The record keeps the time it is, past 2038 too (EventWord.h).
    const int32_t t = CaptureEventWord(line->event.eventTime);
    const bool timeZero = EventIsTimeZero(line->event.eventTime);

    if (m_multi.empty()) {
        NoteEvent(t, timeZero);
        // One record; each word from the compact table (as the loop below makes it).
        const RecordWord* w = m_words.data();
        for (int32_t i = 0; i < m_fieldCount; ++i, ++w) {
            int32_t word = w->empty;
            if (i < count) {
                const FieldValue& v = line->values[i];
                if (v.length > 0) {
                    if (w->textSlot == nullptr) {
                        word = keptNumberWord(v);
                        if (value_marks::IsMarkWord(word)) [[unlikely]]
                            NoteKind(i, v, word);
                    }
                    else if (v.text != nullptr)
                        word = w->textSlot->lastValue;
                }
            }
            m_record[static_cast<size_t>(i)] = word;
        }
        m_file.AppendRecord(lineNumber, t, m_record.data(), m_fieldCount);
        return;
    }

    // One record per value of the multi-valued text fields; each such field
    // takes its own k-th value, or 0 once it has no more.
    size_t records = 1;
    for (const MultiValueField& mv : m_multi)
        if (mv.field < count && Found(line->values[mv.field], FF_VARIABLE_STRING))
            records = std::max(records, mv.ids.size());

    for (size_t k = 0; k < records; ++k) {
        NoteEvent(t, timeZero);
        for (int32_t i = 0; i < m_fieldCount; ++i) {
            const CaptureFieldSlot& slot = *m_slots[static_cast<size_t>(i + 1)];
            const int32_t type = slot.Type();
            int32_t word;
            if (i >= count || !Found(line->values[i], type)) {
                word = (type == FF_VARIABLE_STRING || type == FF_IPV4) ? 0 : -1;
            } else if (type == FF_VARIABLE_STRING) {
                const int32_t m = m_multiOfField[static_cast<size_t>(i)];
                if (m < 0) {
                    word = slot.lastValue;
                } else {
                    const MultiValueField& mv = m_multi[static_cast<size_t>(m)];
                    if (!mv.ids.empty())
                        word = k < mv.ids.size() ? mv.ids[k] : 0;
                    else   // no piece counted: a same-second repeat writes its own id; else empty
                        word = k == 0 ? mv.repeatId : 0;
                }
            } else {
                word = keptNumberWord(line->values[i]);
                if (value_marks::IsMarkWord(word)) [[unlikely]]
                    NoteKind(i, line->values[i], word);
            }
            m_record[static_cast<size_t>(i)] = word;
        }
        m_file.AppendRecord(lineNumber, t, m_record.data(), m_fieldCount);
    }
}

void CaptureStream::NoteKind(int32_t field, const FieldValue& value, int32_t word)
{
    const int32_t kind = value_marks::KindOfFound(value, word);
    if (kind != value_marks::kMark)
        m_file.NoteKind(field, kind);
    if (const int32_t side = value_marks::SideNoteOf(value, word); side != value_marks::kMark)
        m_file.NoteKind(field, side);
}

void CaptureStream::NoteBatchKinds(const CaptureBatch& batch, uint32_t index, size_t& at)
{
    const std::vector<value_marks::Entry>& kinds = batch.Kinds();
    while (at < kinds.size() && kinds[at].record < static_cast<int64_t>(index))
        ++at;
    for (; at < kinds.size() && kinds[at].record == static_cast<int64_t>(index); ++at)
        m_file.NoteKind(kinds[at].field, kinds[at].kind);
}

void CaptureStream::BeginBatch(const CaptureBatch& batch)
{
    const CaptureLayout* layout = batch.Layout();
    if (layout == nullptr || layout != m_layout.get())
        return;   // not prepared for this stream
    m_batchIds.resize(static_cast<size_t>(layout->tables));
    for (int32_t k = 0; k < layout->tables; ++k)
        m_batchIds[static_cast<size_t>(k)].assign(size_t{batch.TableSize(k)} + 1, 0);
    m_prepared.clear();
    for (const int32_t i : layout->counted) {
        PreparedField f;
        f.field = i;
        f.kind = layout->kinds[static_cast<size_t>(i)];
        f.slot = m_slots[static_cast<size_t>(i + 1)].get();
        f.table = layout->table[static_cast<size_t>(i)];
        if (f.table >= 0)
            f.known = m_batchIds[static_cast<size_t>(f.table)].data();
        m_prepared.push_back(f);
    }
    // The dictionaries' memory for the batch's texts is fetched all at once,
    // not one miss at a time as the lines come.
    for (const int32_t i : layout->textFields) {
        const int32_t table = layout->table[static_cast<size_t>(i)];
        if (const StringDictionary* d = m_slots[static_cast<size_t>(i + 1)]->Strings())
            for (uint32_t id = 1; id <= batch.TableSize(table); ++id)
                d->Prefetch(batch.TextOf(table, id).hash);
    }
    for (const PreparedField& f : m_prepared)
        if (f.kind == CaptureLayout::kAddress)
            if (const NumberDictionary* d = f.slot->Numbers())
                for (uint32_t id = 1; id <= batch.TableSize(f.table); ++id)
                    d->Prefetch(batch.AddressOf(f.table, id));
}

bool CaptureStream::WholeBatch(const CaptureBatch& batch, const PreparedLine* lines, size_t count) const
{
    const CaptureLayout* layout = batch.Layout();
    if (!m_format || layout == nullptr || layout != m_layout.get() || count == 0 || count != batch.LineCount() ||
        m_batchIds.size() != static_cast<size_t>(layout->tables))
        return false;
    // Without graphs a value is counted once per line, unless its line has the
    // slot's last graph time (a same-second repeat): that time then stays put.
    const int32_t graphTime = m_prepared.empty() ? 0 : m_prepared.front().slot->lastGraphTime;
    for (const PreparedField& f : m_prepared) {
        if (!m_graphs && f.slot->lastGraphTime != graphTime)
            return false;
        if (f.table < 0)
            continue;
        const uint32_t size = batch.TableSize(f.table);
        if (m_batchIds[static_cast<size_t>(f.table)].size() != size_t{size} + 1)
            return false;   // not the batch begun last
        if (f.kind == CaptureLayout::kText) {
            const StringDictionary* d = f.slot->Strings();
            if (d == nullptr || !d->HasRoomFor(size, batch.TextBytes(f.table)))
                return false;
        } else {
            const NumberDictionary* d = f.slot->Numbers();
            if (d == nullptr || !d->HasRoomFor(size))
                return false;
        }
        // With graphs, an address that repeats the slot's last value in the
        // same second is not looked up. Within a batch taken whole, the one
        // before it was looked up and taken (there is room for all); but the
        // value before the batch may be one never taken (refused, or the
        // slot's first state): the field's first address must not repeat it.
        if (m_graphs && f.kind == CaptureLayout::kAddress) {
            for (size_t k = 0; k < count; ++k) {
                if (batch.Ids(static_cast<uint32_t>(k))[f.field] == 0)
                    continue;
                if (lines[k].t == f.slot->lastGraphTime &&
                    batch.Words(static_cast<uint32_t>(k))[f.field] == f.slot->lastValue)
                    return false;
                break;
            }
        }
    }
    for (size_t k = 0; k < count; ++k)
        if (lines[k].index != k || (!m_graphs && lines[k].t == graphTime))
            return false;
    return true;
}

void CaptureStream::SetGraphHelpers(unsigned helpers)
{
    m_graphHelpers = static_cast<int>(std::min(helpers, 64u));
    m_graphCrew.reset();
}

void CaptureStream::AddGraphedBatch(const CaptureBatch& batch, const PreparedLine* lines, size_t count, bool record)
{
    // The batch's distinct values into the dictionaries in order of first
    // appearance, the order the lines meet them in, with the place in sorted
    // order each had then: what a value's first line counts with. (Only a new
    // id's first count can move a slot's bounds, and that first line is never
    // a repeat: every id a dictionary holds was counted when it came, so the
    // places of the values it held before do not matter.)
    m_batchPositions.resize(m_batchIds.size());
    for (const PreparedField& f : m_prepared) {
        if (f.table < 0)
            continue;
        const uint32_t size = batch.TableSize(f.table);
        std::vector<int32_t>& positions = m_batchPositions[static_cast<size_t>(f.table)];
        positions.assign(size_t{size} + 1, 0);
        for (uint32_t local = 1; local <= size; ++local) {
            int32_t position = 0;
            f.known[local] = BatchValueId(*f.slot, f.kind, batch, f.table, local, position);
            positions[local] = position;
        }
    }
    // The records: a text field's word is the slot's last id after its line.
    if (record) {
        m_batchFields.clear();
        for (const PreparedField& f : m_prepared)
            if (f.kind == CaptureLayout::kText)
                m_batchFields.push_back(BatchField{f.field, f.kind, f.slot, f.known, 0, 0, f.slot->lastValue});
        const auto fieldCount = static_cast<size_t>(m_fieldCount);
        size_t kindAt = 0;
        // Most batches hold no value of a kind of its own.
        const bool kinds = !batch.Kinds().empty();
        for (size_t k = 0; k < count; ++k) {
            const auto index = static_cast<uint32_t>(k);
            char* out = m_file.BeginRecord(lines[k].lineNumber, lines[k].event, m_fieldCount);
            if (out == nullptr)
                continue;
            NoteEvent(lines[k].event, lines[k].timeZero);
            CopyWords(out, batch.Words(index), fieldCount);
            if (kinds) [[unlikely]]
                NoteBatchKinds(batch, index, kindAt);
            const int32_t* ids = batch.Ids(index);
            for (BatchField& b : m_batchFields) {
                const int32_t local = ids[b.field];
                if (local == 0)
                    continue;   // the field's empty word
                if (b.ids[local] > 0)
                    b.last = b.ids[local];
                std::memcpy(out + 4 * static_cast<size_t>(b.field), &b.last, 4);
            }
            m_file.CommitRecord(m_fieldCount);
        }
    }
    // The events' graph, and each field's points and counts: each slot's
    // files and counts depend on its own values alone, and come in line order
    // as AddPrepared makes them, so the slots go side by side.
    // (On fewer than four cores the splitters want every core; on more, one
    // or two helpers took most of what the writer's thread waited for.)
    if (m_graphHelpers < 0)
        m_graphHelpers = static_cast<int>(UsableCores() / 4);
    const size_t tasks = m_prepared.size() + 1;
    if (!m_graphCrew && m_graphHelpers > 0 && tasks > 1)
        m_graphCrew = std::make_unique<TaskCrew>(static_cast<unsigned>(std::min<size_t>(m_graphHelpers, tasks - 1)));
    const std::function<void(size_t)> task = [&](size_t i) {
        if (i == 0) {
            for (size_t k = 0; k < count; ++k)
                GraphValueFileAppend(*m_slots[0], lines[k].t, 1);
        } else {
            AddGraphedField(m_prepared[i - 1], batch, lines, count);
        }
    };
    if (m_graphCrew)
        m_graphCrew->Run(tasks, task);
    else
        for (size_t i = 0; i < tasks; ++i)
            task(i);
}

void CaptureStream::AddGraphedField(const PreparedField& f, const CaptureBatch& batch, const PreparedLine* lines,
                                    size_t count)
{
    CaptureFieldSlot& slot = *f.slot;
    GraphValueFile& graph = slot.Graph();
    const bool graphed = graph.IsOpen();
    const bool countEvents = slot.Type() == FF_EVENT;
    auto append = [&](int32_t t, int32_t v) {
        if (t == 0 || !graphed)
            return;
        if (countEvents)
            graph.Append(t, v, true, slot.lastGraphTime);
        else
            graph.AppendValue(t, v, slot.lastGraphTime);
    };
    const auto field = static_cast<size_t>(f.field);
    const int32_t* positions = f.table >= 0 ? m_batchPositions[static_cast<size_t>(f.table)].data() : nullptr;
    for (size_t k = 0; k < count; ++k) {
        const auto index = static_cast<uint32_t>(k);
        const int32_t local = batch.Ids(index)[field];
        if (local == 0)
            continue;
        const int32_t t = lines[k].t;
        switch (f.kind) {
        case CaptureLayout::kText: {
            // As CountTextId.
            const int32_t id = f.known[local];
            if (id <= 0 || (t == slot.lastGraphTime && id == slot.lastValue))
                break;
            slot.lastValue = id;
            append(t, id);
            slot.CountId(id, positions[local], t);
            break;
        }
        case CaptureLayout::kNumber: {
            const int32_t v = batch.Words(index)[field];
            const bool beyond = value_marks::MayBePastItsWord(slot.Type(), v) &&
                                value_marks::PastItsWord(slot.Type(), v, batch.KindOf(index, f.field));
            CountNumberPoint(slot, t, v, beyond, append);
            break;
        }
        case CaptureLayout::kAddress: {
            // A repeat is told by the value itself; an address's point is its id.
            const int32_t v = batch.Words(index)[field];
            if (t == slot.lastGraphTime && v == slot.lastValue)
                break;
            slot.lastValue = v;
            if (const int32_t id = f.known[local]; id != 0) {
                append(t, id);
                slot.CountId(id, positions[local], t);
            }
            break;
        }
        default:
            break;
        }
    }
}

void CaptureStream::AddPreparedLines(const CaptureBatch& batch, const PreparedLine* lines, size_t count, bool record)
{
    if (!WholeBatch(batch, lines, count)) {
        for (size_t k = 0; k < count; ++k)
            AddPreparedWords(batch, lines[k].index, lines[k].t, lines[k].event, lines[k].timeZero, lines[k].lineNumber,
                             record);
        return;
    }
    if (m_graphs) {
        AddGraphedBatch(batch, lines, count, record);
        return;
    }
    // The batch's distinct values into the dictionaries in order of first
    // appearance, the order the lines meet them in, each counted at its
    // first line: only that count can move a slot's bounds.
    m_batchFields.clear();
    for (const PreparedField& f : m_prepared) {
        BatchField b;
        b.field = f.field;
        b.kind = f.kind;
        b.slot = f.slot;
        b.last = f.slot->lastValue;
        if (f.table >= 0) {
            const uint32_t size = batch.TableSize(f.table);
            for (uint32_t local = 1; local <= size; ++local) {
                int32_t position = 0;
                const int32_t id = BatchValueId(*f.slot, f.kind, batch, f.table, local, position);
                f.known[local] = id;   // a refused value is not counted on any of its lines
                if (id > 0) {
                    f.slot->CountId(id, position, lines[batch.FirstLineOf(f.table, local)].t);
                    ++b.counted;
                }
            }
            b.ids = f.known;
        }
        if (f.kind == CaptureLayout::kText) {
            m_batchFields.push_back(b);
            continue;
        }
        // Numbers and addresses: as the walk of the lines below would count
        // them, from what the splitter found over the batch's lines.
        const CaptureBatch::FieldSummary& sum = batch.SummaryOf(f.field);
        if (sum.found > 0)
            f.slot->lastValue = sum.last;
        if (f.kind == CaptureLayout::kNumber) {
            auto timeOf = [&](uint32_t line) { return line == CaptureBatch::kNoLine ? 0 : lines[line].t; };
            f.slot->CountNumbers(sum.found, sum.high, timeOf(sum.highLine), sum.low, timeOf(sum.lowLine));
        } else if (f.kind == CaptureLayout::kAddress) {
            uint32_t found = 0;
            for (uint32_t local = 1; local <= batch.TableSize(f.table); ++local)
                if (f.known[local] > 0)
                    found += batch.UsesOf(f.table, local);
            f.slot->AddValueCount(found - b.counted);
        }
    }
    // Then the lines: the texts' ids taken, the records written.
    const auto fieldCount = static_cast<size_t>(m_fieldCount);
    size_t kindAt = 0;
    // Most batches hold no value of a kind of its own.
    const bool kinds = !batch.Kinds().empty();
    for (size_t k = 0; k < count; ++k) {
        const auto index = static_cast<uint32_t>(k);
        const int32_t* words = batch.Words(index);
        const int32_t* ids = batch.Ids(index);
        char* out = record ? m_file.BeginRecord(lines[k].lineNumber, lines[k].event, m_fieldCount) : nullptr;
        if (out != nullptr) {
            NoteEvent(lines[k].event, lines[k].timeZero);
            CopyWords(out, words, fieldCount);
            if (kinds) [[unlikely]]
                NoteBatchKinds(batch, index, kindAt);
        }
        for (BatchField& b : m_batchFields) {
            const int32_t local = ids[b.field];
            if (local == 0)
                continue;
            // As WriteRecord: the slot's last id (the line's own, when taken).
            if (const int32_t id = b.ids[local]; id > 0) {
                ++b.found;
                b.last = id;
            }
            if (out != nullptr)
                std::memcpy(out + 4 * static_cast<size_t>(b.field), &b.last, 4);
        }
        if (out != nullptr)
            m_file.CommitRecord(m_fieldCount);
    }
    for (const BatchField& b : m_batchFields) {
        b.slot->AddValueCount(b.found - b.counted);
        b.slot->lastValue = b.last;
    }
}

void CaptureStream::AddPrepared(const CaptureBatch& batch, uint32_t index, time_t eventTime, int32_t lineNumber,
                                bool record)
{
    AddPreparedWords(batch, index, GraphEventWord(eventTime), CaptureEventWord(eventTime), EventIsTimeZero(eventTime),
                     lineNumber, record);
}

void CaptureStream::AddPreparedWords(const CaptureBatch& batch, uint32_t index, int32_t t, int32_t event,
                                     bool timeZero, int32_t lineNumber, bool record)
{
    if (!m_format || !m_layout || batch.Layout() != m_layout.get())
        return;
    const CaptureLayout& layout = *batch.Layout();
    const int32_t* words = batch.Words(index);
    const int32_t* ids = batch.Ids(index);
    if (m_graphs)
        GraphValueFileAppend(*m_slots[0], t, 1);

    // As AddEvent: each field that has a value, in field order.
    for (const PreparedField& f : m_prepared) {
        const int32_t i = f.field;
        const int32_t local = ids[i];
        if (local == 0)
            continue;
        CaptureFieldSlot& slot = *f.slot;
        switch (f.kind) {
        case CaptureLayout::kText: {
            int32_t position = 0;
            const int32_t id = KnownOrInserted(slot.Strings(), f.known[local], position, [&](StringDictionary& d) {
                const CaptureBatch::Text& text = batch.TextOf(f.table, static_cast<uint32_t>(local));
                return d.Insert(text.text, text.length, &position, StringDictionary::Hashed{text.hash, text.whole});
            });
            CountTextId(slot, id, position, t, nullptr);
            break;
        }
        case CaptureLayout::kAddress: {
            const int32_t v = words[i];
            if (t == slot.lastGraphTime && v == slot.lastValue)
                break;
            slot.lastValue = v;
            int32_t position = 0;
            const int32_t id = KnownOrInserted(slot.Numbers(), f.known[local], position, [&](NumberDictionary& d) {
                return d.Insert(static_cast<uint32_t>(v), &position);
            });
            if (id == 0)
                break;
            if (m_graphs)
                GraphValueFileAppend(slot, t, id);
            slot.CountId(id, position, t);
            break;
        }
        case CaptureLayout::kNumber: {
            const int32_t v = words[i];
            const bool beyond = value_marks::MayBePastItsWord(slot.Type(), v) &&
                                value_marks::PastItsWord(slot.Type(), v, batch.KindOf(index, i));
            CountNumberPoint(slot, t, v, beyond, [&](int32_t pt, int32_t pv) {
                if (m_graphs)
                    GraphValueFileAppend(slot, pt, pv);
            });
            break;
        }
        default:
            break;
        }
    }
    if (!record)
        return;
    // As WriteRecord: a text field that has a value writes its slot's last
    // id. Put together in the file's own buffer.
    char* out = m_file.BeginRecord(lineNumber, event, m_fieldCount);
    if (out == nullptr)
        return;
    NoteEvent(event, timeZero);
    CopyWords(out, words, static_cast<size_t>(m_fieldCount));
    if (!batch.Kinds().empty()) [[unlikely]] {
        for (const value_marks::Entry& e : batch.Kinds())
            if (e.record == static_cast<int64_t>(index))
                m_file.NoteKind(e.field, e.kind);
    }
    for (const int32_t i : layout.textFields)
        if (ids[i] != 0)
            std::memcpy(out + 4 * static_cast<size_t>(i), &m_slots[static_cast<size_t>(i + 1)]->lastValue, 4);
    m_file.CommitRecord(m_fieldCount);
}

void CaptureStream::UnmapFiles()
{
    m_graphCrew.reset();   // the run is over: its helpers go
    for (auto& slot : m_slots)
        if (slot) {
            slot->UnmapFiles();
            m_slotFailed = m_slotFailed || !slot->FailedPath().empty();
        }
}

std::filesystem::path CaptureStream::FailedPath() const
{
    if (m_file.HasError())
        return m_capturePath;
    for (const auto& slot : m_slots)
        if (slot && !slot->FailedPath().empty())
            return slot->FailedPath();
    return {};
}

void CaptureStream::PublishEventCounts()
{
    if (m_slots[0])
        m_slots[0]->Graph().Publish();
}

void CaptureStream::CloseFile()
{
    m_file.Close();
}

bool CaptureStream::SyncFiles()
{
    bool ok = m_file.Flush();
    for (auto& slot : m_slots)
        if (slot)
            ok = slot->SyncFiles() && ok;
    return ok;
}

void CaptureStream::DeleteFiles()
{
    for (auto& slot : m_slots)
        if (slot)
            slot->DeleteFiles();
    m_file.Close();
    if (!m_capturePath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_capturePath, ec);
        std::filesystem::remove(value_marks::HeldListPath(m_capturePath), ec);
    }
}

void CaptureStream::RenameFormat(const std::string& name)
{
    if (!m_format)
        return;
    const size_t n = std::min(name.size(), sizeof m_format->Name - 1);
    std::memcpy(m_format->Name, name.data(), n);
    m_format->Name[n] = '\0';
}

void CaptureStream::FreeFieldList()
{
    m_format.reset();
    m_fields.clear();
    m_multi.clear();
    m_multiOfField.clear();
    m_words.clear();
    m_layout.reset();
    m_batchIds.clear();
    m_prepared.clear();
    m_sourceName.clear();
    m_capturePath.clear();
}
