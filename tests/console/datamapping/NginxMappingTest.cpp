// End to end over a real access log: COUNT over the clients mapped to subnet
// names by IPMASK rules must equal `sort | uniq -c` over the mapped texts, and
// LENGTH over the requested paths must equal awk's byte length of the mapped texts.

#include "console/datamapping/DataMappingJob.h"

#include "MappingTestSupport.h"
#include "console/results/CaptureTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace mapping_test;
using namespace summary_test;

namespace {

struct LogLine {
    int32_t client;
    std::string path;
};

// Lines that do not begin with four dotted numbers are skipped. A log that cannot be opened gives
// an empty list, which the size check at the start of the test turns into a failure.
std::vector<LogLine> ReadNginxLog()
{
    std::ifstream in(std::string(tess_test::sourceDir()) + "/tests/console/logs/data/nginx_loopback_access.log");
    std::vector<LogLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        unsigned a, b, c, d;
        if (std::sscanf(line.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
            continue;
        // For `"GET /index.html HTTP/1.1"`, q is the opening quote, s1 the space after GET and s2
        // the space before HTTP, so the substring is `/index.html`.
        const size_t q = line.find('"');
        const size_t s1 = line.find(' ', q);
        const size_t s2 = line.find(' ', s1 + 1);
        lines.push_back({Address(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d)),
                         line.substr(s1 + 1, s2 - s1 - 1)});
    }
    return lines;
}

} // namespace

TEST(NginxMapping, CountsAndLengthsMatchTheShellTools)
{
    const std::vector<LogLine> lines = ReadNginxLog();
    ASSERT_GT(lines.size(), 1000u);
    ScratchDir dir;
    GodNode rules;
    // The two masks cannot both hold for one client: the first wants a last byte of 3, the second
    // a last byte of 7 with 127 in front and anything in the two middle bytes. Rule order
    // therefore does not affect the counts.
    AddRule(rules, "net-a", "nginx", "client", 3, {{"IPMASK", "127.0.0.3", "", "subnet-a"}});
    AddRule(rules, "net-b", "nginx", "client", 3, {{"IPMASK", "127.255.255.7", "", "subnet-b"}});
    AddRule(rules, "pages", "nginx", "path", 0, {{"STARTS WITH", "/index", "", "the home page"}});

    // The unmapped result: COUNT per client, LENGTH per path (dictionary of paths).
    std::map<int32_t, std::vector<int32_t>> perClient;   // count, first, last
    TestDictionary paths;
    std::map<int32_t, std::vector<int32_t>> perPath;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Times rise with the line number, so the first time seen for a key is its earliest and
        // the latest one written is its last.
        const int32_t t = static_cast<int32_t>(1000 + i);
        auto& c = perClient[lines[i].client];
        if (c.empty())
            c = {0, t, t};
        c[0]++, c[2] = t;
        const int32_t id = paths.Id(lines[i].path);
        // The length depends on the path alone, so it is stored once; later lines with the same
        // path only move the last time.
        if (!perPath.count(id))
            perPath[id] = {static_cast<int32_t>(lines[i].path.size()), t, t};
        perPath[id][2] = t;
    }
    // The suffix 2 is the capture column given to the LENGTH tuple below. Clients are stored as
    // plain integers in their rows, so column 1 gets no dictionary here.
    paths.Write(dir / "VF7-1_2");
    std::vector<std::vector<int32_t>> countRows, lengthRows;
    for (auto& [client, v] : perClient)
        countRows.push_back({client, v[0], v[1], v[2]});
    for (auto& [id, v] : perPath)
        lengthRows.push_back({id, v[0], v[1], v[2]});
    // The suffixes 0 and 1 are the positions of the tuples, so COUNT has to be added before LENGTH
    // further down.
    WriteAll(dir / "VF7-1_0.bin", ResultBytes(countRows));
    WriteAll(dir / "VF7-1_1.bin", ResultBytes(lengthRows));

    // The filter name, field names and field types repeat those of the rules above, which is how a
    // rule finds the column it maps.
    TupleList tuples;
    tuples.SetFilterName("nginx");
    TupleSpec count(1), length(1);
    count.SetFunctionName("COUNT");
    count.SetFieldName(0, "client");
    count.SetFieldType(0, 3);
    count.SetCaptureColumn(0, 1);
    length.SetFunctionName("LENGTH");
    length.SetFieldName(0, "path");
    length.SetFieldType(0, 0);
    length.SetCaptureColumn(0, 2);
    tuples.AddTuple(count);
    tuples.AddTuple(length);
    DataMappingJob job(dir / "VF7-1.bin", tuples, &rules, "/opt/tess");
    ASSERT_TRUE(job.Run(nullptr, nullptr)) << job.ErrorText();

    // The same mapping done by hand, one text per log line, counted by the shell tools.
    std::ostringstream clientTexts, pathTexts;
    for (const LogLine& l : lines) {
        // IPMASK: each byte of the pattern is 255 or equal.
        const uint32_t a = static_cast<uint32_t>(l.client);
        clientTexts << (a == 0x7F000003u                        ? std::string("subnet-a")
                        : (a >> 24) == 127 && (a & 0xFF) == 7 ? std::string("subnet-b")
                                                              : FormatMappingValue(l.client, 3, nullptr))
                    << "\n";
        pathTexts << (l.path.rfind("/index", 0) == 0 ? std::string("the home page") : l.path) << "\n";
    }
    WriteAll(dir / "clients.txt", clientTexts.str());
    WriteAll(dir / "paths.txt", pathTexts.str());
    // `uniq -c` only merges neighbouring lines, so the texts are sorted first.
    const std::string expected = RunPipeline({{"sort"}, {"uniq", "-c"}}, dir / "clients.txt");

    const auto mappedClients = capture_test::DecodeDictionary(dir.path() / "VF7-1_1_x", true);
    ASSERT_TRUE(mappedClients.ok);
    std::map<std::string, int32_t> counted;
    // Unlike the input, the mapped client column is text: row[0] is now an id in the new `_1_x`
    // dictionary, and row[1] is the count.
    for (const auto& row : ResultFileRows(dir / "VF7-1_0_x.bin", 1))
        counted[mappedClients.texts.at(row[0])] += row[1];
    std::ostringstream got;
    for (const auto& [text, n] : counted) {
        char buf[32];
        // This is the layout of `uniq -c`: the count right-aligned in seven places, then a space.
        // The strings are compared whole, so the map's order must also agree with that of `sort`.
        std::snprintf(buf, sizeof buf, "%7d ", n);
        got << buf << text << "\n";
    }
    EXPECT_EQ(got.str(), expected);
    // The += above would hide two rows that carry the same text; equal sizes show that the job
    // merged them into one.
    EXPECT_EQ(ResultFileRows(dir / "VF7-1_0_x.bin", 1).size(), counted.size());

    // LC_ALL=C makes awk count bytes rather than characters. Duplicates go because each distinct
    // text has one row; all paths starting with /index, for example, become the single line `13
    // the home page`.
    const std::string lengths =
        RunPipeline({{"env", "LC_ALL=C", "awk", "{ print length($0) \" \" $0 }"}, {"sort", "-u"}}, dir / "paths.txt");
    const auto mappedPaths = capture_test::DecodeDictionary(dir.path() / "VF7-1_2_x", true);
    std::set<std::string> mine;
    for (const auto& row : ResultFileRows(dir / "VF7-1_1_x.bin", 1))
        mine.insert(std::to_string(row[1]) + " " + mappedPaths.texts.at(row[0]));
    std::set<std::string> theirs;
    std::istringstream in(lengths);
    for (std::string line; std::getline(in, line);)
        theirs.insert(line);
    EXPECT_EQ(mine, theirs);
}
