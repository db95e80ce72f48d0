#pragma once
// RowWalker: reads the rows of a result grid's tuple in blocks and writes
// their cells, for the passes over every row (export, search). Its calls are
// made per row and per cell, so it is defined inline here. Not thread-safe;
// one per pass. Inside the results room only.

#include "console/results/CaptureFile.h"
#include "console/results/DictionarySnapshot.h"
#include "console/results/ResultCellText.h"
#include "console/results/ResultGrid.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace result_grid {

// Reads the records of rows in display order in blocks (one read when the
// rows are consecutive records, else one per record) and formats their cells
// with the dictionaries held in memory where they fit.
class RowWalker {
public:
    RowWalker(const ResultGrid& grid, const ResultTupleEntry& tuple, const ResultSource& source,
              const std::vector<uint32_t>& order)
        : m_grid(grid), m_tuple(tuple), m_order(&order), m_k(tuple.KeyCount()), m_eventTimes(source.eventTimes), m_zone(source.savedZone.get())
    {
        for (int32_t c = 0; c < m_k; ++c) {
            const int32_t index = tuple.fieldIndexes[static_cast<size_t>(c)];
            const ResultFieldEntry* field =
                index >= 0 && index < static_cast<int32_t>(source.fields.size())
                    ? source.fields[static_cast<size_t>(index)].get()
                    : nullptr;
            m_types.push_back(tuple.KeyColumnType(field));
            std::unique_ptr<DictionarySnapshot> snap;
            if (field != nullptr && field->displayType == 0 && field->dictionary != nullptr)
                snap = DictionarySnapshot::Load(field->basePath + (source.mapped ? "_x" : ""), size_t{512} << 20);
            m_dicts.push_back(std::move(snap));
        }
    }

    // Loads the rows from `first` (at most a block); false on a read error.
    bool Load(int64_t first, int64_t count)
    {
        const size_t recordWords = static_cast<size_t>(m_k + 3);
        m_first = first;
        m_count = count;
        m_words.resize(static_cast<size_t>(count) * recordWords);
        m_valid.assign(static_cast<size_t>(count), 0);
        int64_t i = 0;
        m_runs = 0;
        std::vector<unsigned char> bytes;
        while (i < count) {
            // The longest run of consecutive records from row first + i.
            int64_t run = 1;
            uint32_t start = static_cast<uint32_t>(first + i);
            if (m_order == nullptr) {
                run = count - i;
            } else {
                const std::vector<uint32_t>& order = *m_order;
                start = order[static_cast<size_t>(first + i)];
                while (i + run < count && order[static_cast<size_t>(first + i + run)] == start + run)
                    ++run;
            }
            ++m_runs;
            bytes.resize(static_cast<size_t>(run) * recordWords * 4);
            const bool ok = m_tuple.fd >= 0 &&
                            capture_io::ReadAllAt(m_tuple.fd, bytes.data(), bytes.size(),
                                                  int64_t{start} * static_cast<int64_t>(recordWords) * 4);
            for (int64_t r = 0; r < run; ++r) {
                int32_t* out = &m_words[static_cast<size_t>(i + r) * recordWords];
                for (size_t w = 0; w < recordWords; ++w)
                    out[w] = ok ? capture_io::GetLE32(bytes.data() + (static_cast<size_t>(r) * recordWords + w) * 4)
                                : -1;
            }
            i += run;
        }
        return true;
    }

    int32_t Word(int64_t row, int32_t w) const
    {
        return m_words[static_cast<size_t>(row - m_first) * static_cast<size_t>(m_k + 3) + static_cast<size_t>(w)];
    }

    // The cell as ResultGrid::GetCellText gives it, appended to `out`; with
    // WriteWholeValues, as a file holds it.
    void AppendCell(int64_t row, int32_t column, std::string& out)
    {
        const size_t before = out.size();
        if (column >= 1 && column <= m_k) {
            const int32_t value = Word(row, column - 1);
            const DictionarySnapshot* snap = m_dicts[static_cast<size_t>(column - 1)].get();
            std::string_view text;
            if (m_types[static_cast<size_t>(column - 1)] == 0 && snap != nullptr && value != 0 && value != -1 &&
                snap->TextOfId(value, text)) {
                // A text kept cut ends in its digest: the whole value is read where it is kept.
                if (m_whole && CutDigestTailLength(text) != 0) [[unlikely]]
                    out += m_grid.KeyWholeText(value, column - 1);
                else
                    out.append(text);
            } else if (m_whole && m_types[static_cast<size_t>(column - 1)] == 0 && value != 0 && value != -1) {
                out += m_grid.KeyWholeText(value, column - 1);
            } else if ((m_types[static_cast<size_t>(column - 1)] == 1 && !value_marks::IsMarkWord(value)) ||
                     m_types[static_cast<size_t>(column - 1)] == kValueCountDisplayType)
                out += IntText(value);
            else
                out += m_grid.FormatKey(RecordOf(row), value, m_types[static_cast<size_t>(column - 1)], column - 1);
        } else if (column == 0) {
            out += IntText(row + 1);
        } else if (column == m_k + 1 && m_resultType == 1) {
            out += IntText(Word(row, m_k));
        } else if ((column == m_k + 3 || column == m_k + 4) && Word(row, column - 2) != 0 &&
                   AppendEventTime(out, static_cast<uint32_t>(Word(row, column - 2)), m_eventTimes, m_zone)) {
            // the event time, written in place
        } else {
            // Result as float, percent and times: the grid's own texts from the words.
            out += CellFromWords(row, column);
        }
        if (!m_whole && out.size() - before > kMaxCellBytes) [[unlikely]] {
            std::string cell = out.substr(before);
            CutCellText(cell);
            out.replace(before, std::string::npos, cell);
        }
    }

    // From now on text keys are written as the whole values they stand for,
    // and no cell is cut to what a screen shows: for the files written from the grid.
    void WriteWholeValues() { m_whole = true; }
    // From now on rows are the records in file order, not the grid's rows.
    void UseFileOrder() { m_order = nullptr; }
    // The reads the last Load needed.
    int64_t LastReads() const { return m_runs; }
    // The result column's type, as ResultGrid::ResultDisplayType gives it.
    void SetResultType(int32_t type) { m_resultType = type; }
    int32_t ResultType() const { return m_resultType; }
    std::function<std::string(int32_t result)> percent;
    int32_t KeyCount() const { return m_k; }
    int32_t TypeOf(int32_t key) const { return m_types[static_cast<size_t>(key)]; }
    const DictionarySnapshot* SnapshotOf(int32_t key) const { return m_dicts[static_cast<size_t>(key)].get(); }

private:
    // The file record of a row.
    uint32_t RecordOf(int64_t row) const
    {
        return m_order != nullptr ? (*m_order)[static_cast<size_t>(row)] : static_cast<uint32_t>(row);
    }
    std::string CellFromWords(int64_t row, int32_t column)
    {
        if (column == m_k + 1)
            return m_grid.FormatResult(RecordOf(row), Word(row, m_k), m_resultType);
        if (column == m_k + 2)
            return percent(Word(row, m_k));
        return m_grid.FormatValue(Word(row, column - 2), 12, -1);
    }

    const ResultGrid& m_grid;
    const ResultTupleEntry& m_tuple;
    const std::vector<uint32_t>* m_order;   // null: rows are records
    int32_t m_k;
    EventTimeHolds m_eventTimes;
    const ShownZone* m_zone;
    int32_t m_resultType = 1;
    bool m_whole = false;
    std::vector<int32_t> m_types;
    std::vector<std::unique_ptr<DictionarySnapshot>> m_dicts;
    std::vector<int32_t> m_words;
    std::vector<char> m_valid;
    int64_t m_first = 0;
    int64_t m_count = 0;
    int64_t m_runs = 0;
};

}  // namespace result_grid
