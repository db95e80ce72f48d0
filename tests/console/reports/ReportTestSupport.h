/*
 * Builds the inputs the report tests share: a scratch folder, saved summaries on disk and report
 * definitions in memory. Both summary writers emit records of four little-endian 32-bit words
 * (key, result, two zeros) and fill a node that points to the file; the text writer first puts its
 * strings in a dictionary and uses the ids it gets back as keys. The item helpers append to a
 * definition and keep its stored count in step with the list. An image class records drawing
 * instead of painting and gives up its record on destruction. The folders are not removed here, so
 * the caller deletes them.
 */
#pragma once
// Fixtures of the report tests: a temporary folder, saved summaries written
// with the real dictionary writer, and report definitions.

#include "common/config/GodNode.h"
#include "console/charts/RecordingCanvas.h"
#include "console/reports/ReportOutput.h"
#include "console/results/StringDictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace report_test {

inline std::filesystem::path MakeTempDir()
{
    // Seeded once per process, so later calls draw new numbers, while the process id in the name
    // keeps test programs running side by side apart.
    static std::mt19937_64 rng{std::random_device{}()};
    auto p = std::filesystem::temp_directory_path()
             / ("tess_reports_" + std::to_string(::getpid()) + "_" + std::to_string(rng()));
    std::filesystem::create_directories(p);
    return p;
}

// A file that cannot be opened gives an empty string, not a failure, so callers notice it only
// through their own checks.
inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
inline void PutLe(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 255);
}

// A one-field text summary: rows of (text, result). Writes <dir>/<base>.bin-less result file
// "<dir>/<base>_0.bin" and the dictionary "<dir>/<base>_f0.idx/.str"; fills `summary`.
inline void WriteTextSummary(const std::filesystem::path& dir, const std::string& base,
                             const std::vector<std::pair<std::string, uint32_t>>& rows, GodNode& summary,
                             const std::string& fieldName = "user")
{
    StringDictionary dict;
    const auto dictBase = dir / (base + "_f0");
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test goes on with a summary that was
    // not filled.
    ASSERT_TRUE(dict.Create(dictBase.string() + ".idx", dictBase.string() + ".str", &error)) << error;
    std::string records;
    for (const auto& [text, result] : rows) {
        int32_t pos = 0;
        const int32_t id = dict.Insert(text.data(), static_cast<int32_t>(text.size()), &pos);
        PutLe(records, static_cast<uint32_t>(id));
        PutLe(records, result);
        PutLe(records, 0);
        PutLe(records, 0);
    }
    ASSERT_TRUE(dict.Close());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed on.
    std::ofstream(dir / (base + "_0.bin"), std::ios::binary) << records;
    summary.make_smp();
    summary["path"].set_str((dir / (base + "_0.bin")).string());
    summary["field_name"].set_str("COUNT(" + fieldName + ")");
    summary["src_name"].set_str(base);
    summary["is_mapped"].set_int(0);
    GodNode& c = summary["content"][0];
    c["field_name"].set_str(fieldName);
    c["type"].set_int(0);
    c["field_ID"].set_int(1);
    // The base path without an extension, from which both dictionary file names above were made.
    c["path"].set_str(dictBase.string());
}

// A one-field numeric summary (type 1) with the results given.
inline void WriteNumberSummary(const std::filesystem::path& dir, const std::string& base,
                               const std::vector<std::pair<uint32_t, uint32_t>>& rows, GodNode& summary)
{
    std::string records;
    for (const auto& [key, result] : rows) {
        PutLe(records, key);
        PutLe(records, result);
        PutLe(records, 0);
        PutLe(records, 0);
    }
    std::ofstream(dir / (base + "_0.bin"), std::ios::binary) << records;
    summary.make_smp();
    summary["path"].set_str((dir / (base + "_0.bin")).string());
    summary["is_mapped"].set_int(0);
    GodNode& c = summary["content"][0];
    c["field_name"].set_str("port");
    // The key is the value itself, so there is no dictionary to name.
    c["type"].set_int(1);
    c["path"].set_str("");
}

// Tests keep using a returned item after adding more, so the reference has to stay valid while the
// list grows.
inline GodNode& AddItem(GodNode& def, const std::string& type)
{
    GodNode& list = def["report_item"];
    if (list.is_nil())
        list.make_imp();
    // Taken before the new entry exists, so the first item gets key 0; the count below is read
    // afterwards and includes it.
    const auto key = static_cast<int32_t>(list.size());
    GodNode& item = list[key];
    item["type"].set_str(type);
    def["nb_item"].set_str(std::to_string(list.size()));
    return item;
}

inline GodNode& AddNote(GodNode& def, const std::string& text)
{
    GodNode& item = AddItem(def, "Notes");
    item["notes"].set_str(text);
    item["source"].set_str("User input");
    return item;
}

// An image that records what is drawn on it and hands the record to `out` when it is dropped.
struct Drawn {
    int width = 0, height = 0;
    std::vector<RecordingCanvas::Op> ops;
    std::string file;
};

// The list passed in must outlive the image, and its entries come in the order the images are
// destroyed, not created.
class KeptImage : public ReportImage {
public:
    KeptImage(std::vector<Drawn>& out, int w, int h) : m_out(out) { m_drawn.width = w, m_drawn.height = h; }
    ~KeptImage() override
    {
        m_drawn.ops = m_canvas.ops;
        m_out.push_back(std::move(m_drawn));
    }
    ChartCanvas& Canvas() override { return m_canvas; }
    // Writes no file: it keeps only the file name and reports success.
    bool SavePng(const std::filesystem::path& p) override
    {
        m_drawn.file = p.filename().string();
        return true;
    }

private:
    std::vector<Drawn>& m_out;
    Drawn m_drawn;
    RecordingCanvas m_canvas;
};

} // namespace report_test
