// Data mapping decides its conditions on the whole value, as queries, alerts
// and value lists do: a log whose paths run past what a result's dictionary
// keeps (255 bytes) or are cut at a control byte is applied with the real
// engine, summarised with COUNT(Path), and the summary mapped through the
// mapping's entry point; each rule's COUNT is compared with the counts
// written in the test.

#include "console/datamapping/DataMappingJob.h"

#include "MappingTestSupport.h"
#include "common/logformat/FilterStore.h"
#include "console/filters/ApplyTestSupport.h"
#include "console/results/AppliedCapture.h"
#include "console/logs/HitLineFiles.h"
#include "console/logs/HitLineList.h"
#include "console/results/CaptureStream.h"
#include "console/results/StringDictionary.h"
#include "console/results/SummaryRun.h"
#include "console/results/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace mapping_test;

namespace {

const std::string kLongPhp = "/" + std::string(300, 'p') + ".php";        // 305 bytes
const std::string kLongHtml = "/" + std::string(300, 'p') + ".html";      // 306 bytes
const std::string kLongPhpBak = "/" + std::string(300, 'p') + ".php.bak"; // 309 bytes
// Cut at the escape byte: the value the engines test is "/b.PHP".
const std::string kCutAtControl = "/b.PHP\x1b[31mx";

// The texts the result keeps for the paths no condition holds for.
std::string Kept(const std::string& span)
{
    std::array<char, StringDictionary::kMaxTextLength> buffer;
    return std::string(StringDictionary::KeyOf(span.data(), static_cast<int32_t>(span.size()), buffer));
}

} // namespace

TEST(WholeValueMapping, RulesAreDecidedOnTheWholeValue)
{
    apply_test::Scratch scratch;
    ScriptedPrompt prompt;
    apply_test::SetUpApplyConfiguration(prompt, scratch.path());
    apply_test::OwnedFormat o;
    applied_capture::SaveOneFieldFormat(o, "(NoType)->web", "Path", FF_VARIABLE_STRING, 2);

    // Path -> lines holding it.
    const std::map<std::string, int> paths = {{kLongPhp, 3},   {kLongHtml, 2}, {kLongPhpBak, 1},
                                              {"/a.php", 2},   {"/c.html", 1}, {kCutAtControl, 2}};
    const std::filesystem::path log = scratch.path() / "web.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (const auto& [p, n] : paths)
            for (int i = 0; i < n; ++i)
                out << "GET " << p << " 200\n";
    }

    applied_capture::AppliedLog applied;
    ASSERT_NO_FATAL_FAILURE(applied.Run(scratch.path(), "(NoType)->web", log.string()));
    const CaptureStream* stream = applied.stream;
    const std::string capturePath = stream->CapturePath().string();

    TupleList tuples = applied_capture::CountTuples("Path", FF_VARIABLE_STRING, "(NoType)->web", *stream);
    tuples.SetMapped(true);
    std::string summaryError;
    ASSERT_TRUE(applied_capture::Summarise(capturePath, tuples, &summaryError)) << summaryError;

    const std::string base = capturePath.substr(0, capturePath.size() - 4);   // without ".bin"
    struct Case {
        const char* op;
        const char* operand;
        std::map<std::string, int> counts;   // the mapped COUNT
    } cases[] = {
        {"ENDS WITH", ".php", {{"php", 7}, {Kept(kLongHtml), 2}, {Kept(kLongPhpBak), 1}, {"/c.html", 1}}},
        {"ENDS WITH", "ppp.PHP", {{"php", 3}, {Kept(kLongHtml), 2}, {Kept(kLongPhpBak), 1}, {"/a.php", 2},
                                  {"/c.html", 1}, {Kept(kCutAtControl), 2}}},
        {"CONTAINS", ".php", {{"php", 8}, {Kept(kLongHtml), 2}, {"/c.html", 1}}},
        {"MISSES", "html", {{"php", 8}, {Kept(kLongHtml), 2}, {"/c.html", 1}}},
        {"STARTS WITH", "/ppp", {{"php", 6}, {"/a.php", 2}, {"/c.html", 1}, {Kept(kCutAtControl), 2}}},
        {"=", "/b.php", {{"php", 2}, {Kept(kLongPhp), 3}, {Kept(kLongHtml), 2}, {Kept(kLongPhpBak), 1},
                         {"/a.php", 2}, {"/c.html", 1}}},
        {"=", kLongPhp.c_str(), {{"php", 3}, {Kept(kLongHtml), 2}, {Kept(kLongPhpBak), 1}, {"/a.php", 2},
                                  {"/c.html", 1}, {Kept(kCutAtControl), 2}}},
        {">", "/ppp", {{"php", 6}, {"/a.php", 2}, {"/c.html", 1}, {Kept(kCutAtControl), 2}}},
    };
    for (const Case& c : cases) {
        GodNode rules;
        rules.make_smp();
        AddRule(rules, "paths", "(NoType)->web", "Path", FF_VARIABLE_STRING, {{c.op, c.operand, "", "php"}});
        TupleList mapped = tuples;
        std::string error;
        ASSERT_TRUE(MapSummaryResult(capturePath, mapped, &rules, nullptr, nullptr, &error)) << error;
        const auto texts = capture_test::DecodeDictionary(base + "_1_x", true);
        ASSERT_TRUE(texts.ok) << c.op << " " << c.operand;
        std::map<std::string, int> counts;
        for (const auto& row : ResultFileRows(base + "_0_x.bin", 1))
            counts[texts.texts.at(row[0])] += row[1];
        EXPECT_EQ(counts, c.counts) << c.op << " " << c.operand;
    }
}
