/*
 * Puts small result files on disk and shows them through a real grid, so tests can compare cell
 * texts without running a summary. Make writes the dictionaries and the tuple file first, opens
 * them into a ResultSource, passes its ownership to the grid and reloads; Column then reads the
 * shown texts back row by row. The serial and stream set on the source are the ones its file paths
 * are built from.
 */
#pragma once
// A result grid over hand-made result files and dictionaries in a scratch
// result folder: field entries of chosen types, one tuple, its records.

#include "SummaryTestFiles.h"
#include "console/results/ResultGrid.h"

#include <cstdlib>
#include <ctime>

namespace grid_test {

using summary_test::PutLE32;

struct FieldSpec {
    FieldSpec(std::string n, int32_t t, std::vector<std::string> tx = {}, bool dict = true, std::string fixed = " ")
        : name(std::move(n)), type(t), texts(std::move(tx)), withDictionary(dict), fixedText(std::move(fixed))
    {
    }
    std::string name;
    int32_t type = 0;
    std::vector<std::string> texts;   // type 0: the dictionary's texts, ids from 1
    bool withDictionary = true;
    std::string fixedText = " ";
};

// Changes the time zone of the whole process and does not put the old one back; tzset makes the C
// library take up the new value.
inline void PinUtc()
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// `folder` is declared before `grid` because the grid is constructed from its path, and so it is
// also destroyed after the grid.
class GridFixture {
public:
    GridFixture() : grid(folder.path()) { std::filesystem::create_directories(folder.path() / "tmp"); }

    // Adds a temporary result of serial 7, stream 1 with `fields` and one
    // tuple over `keys` (indexes into fields) whose records are `records`
    // (k keys, result, first, last), then reloads.
    void Make(const std::vector<FieldSpec>& fields, const std::vector<int32_t>& keys, const std::string& function,
              const std::vector<std::vector<int32_t>>& records, std::vector<TypedValue> parameters = {})
    {
        auto source = std::make_unique<ResultSource>();
        source->runSerial = 7;
        source->streamNumber = 1;
        source->fieldCount = static_cast<int32_t>(fields.size());
        source->sourceName = "/var/log/test.log";
        source->filterName = "Test";
        int32_t slot = 0;
        for (const FieldSpec& f : fields) {
            auto entry = std::make_unique<ResultFieldEntry>();
            entry->name = f.name;
            entry->displayType = f.type;
            entry->slot = slot;
            entry->fixedText = f.fixedText;
            entry->basePath = TemporaryResultPath(folder.path(), 7, 1, slot, false, "");
            // For other types, or with withDictionary false, the entry's dictionary stays null.
            if (f.type == 0 && f.withDictionary) {
                summary_test::TestDictionary dict;
                for (const std::string& t : f.texts)
                    dict.Id(t);
                dict.Write(entry->basePath);
                entry->dictionary = std::make_unique<DictionaryReader>();
                // A dictionary that does not open leaves the same null pointer as no dictionary,
                // so the failure shows up in the cell texts and not here.
                if (!entry->dictionary->Open(entry->basePath, true))
                    entry->dictionary.reset();
            }
            source->fields.push_back(std::move(entry));
            ++slot;
        }
        auto tuple = std::make_unique<ResultTupleEntry>();
        tuple->fieldIndexes = keys;
        tuple->functionName = function;
        tuple->parameters = std::move(parameters);
        // Words are packed without separators or a width check: with one key, {1, 5, 100, 200}
        // becomes 16 bytes, and a record of the wrong length shifts those after it.
        std::string bytes;
        for (const auto& record : records)
            for (int32_t w : record)
                PutLE32(bytes, w);
        const std::string path = TemporaryResultPath(folder.path(), 7, 1, 0, false, ".bin");
        summary_test::WriteAll(path, bytes);
        tuple->OpenFile(path);
        source->tuples.push_back(std::move(tuple));
        grid.AddSource(std::move(source));
        grid.Reload();
    }

    std::vector<std::string> Column(int32_t column) const
    {
        std::vector<std::string> out;
        for (int64_t r = 0; r < grid.RowCount(); ++r)
            out.push_back(grid.GetCellText(r, column));
        return out;
    }

    summary_test::ScratchDir folder;
    ResultGrid grid;
};

}  // namespace grid_test
