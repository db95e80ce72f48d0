// The collector a collect runs on, collector names, and the generated collector configuration.
#include <gtest/gtest.h>

#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "console/collectors/CollectorConf.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Two collectors, a gateway on c2, equipment e1 (collector c1), e2 (collector c1, gateway g on
// c2), e3 (collector c2), e4 (no collector); collects on each and one without equipment.
struct Conf : ::testing::Test {
    // Each test has its own tree, handed to the functions as an argument, so nothing carries over
    // between tests.
    GodNode god;
    fs::path folder;

    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tess-collconf-XXXXXX";
        folder = ::mkdtemp(tmpl);
        GodNode& env = god["environment"];
        env["Collector_List"]["c1"]["IPAddr"].set_str("10.0.0.1");
        env["Collector_List"]["c2"]["IPAddr"].set_str("10.0.0.2");
        env["Gateway_List"]["g"]["Collector"].set_link(env["Collector_List"]["c2"]);
        // A null collector or gateway leaves that link out altogether, which is how e4 ends up
        // with no collector.
        auto equip = [&](const char* name, const char* ip, const char* collector, const char* gateway) {
            GodNode& e = env["Equip_List"][name];
            e["IPAddr"].set_str(ip);
            if (collector)
                e["Collector"].set_link(env["Collector_List"][collector]);
            if (gateway)
                e["Gateway"].set_link(env["Gateway_List"][gateway]);
        };
        equip("e1", "10.1.0.1", "c1", nullptr);
        equip("e2", "10.1.0.2", "c1", "g");
        equip("e3", "10.1.0.3", "c2", nullptr);
        equip("e4", "10.1.0.4", nullptr, nullptr);
        GodNode& collects = god["process"]["Collect_List"];
        // The first pair is spelled out because the list's element type is deduced from it; the
        // bare braces after it cannot supply one. "gone" is not in Equip_List.
        for (auto [name, equipment] : {std::pair{"k1", "e1"}, {"k2", "e2"}, {"k3", "e3"}, {"k4", "e4"}, {"k5", "gone"}})
            collects[name]["Equipment"].set_str(equipment);
        collects["k6"]["Filter"].set_str("(NO FILTER)");
        GodNode& format = god["Logs"]["Filters"].push_back();
        format["Name"].set_str("(NoType)->fmt");
    }
    void TearDown() override
    {
        // The error_code form keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TEST_F(Conf, CollectorOfACollectGatewayFirst)
{
    // k2 shows the precedence: e2 links straight to c1, but its gateway g sits on c2, so the
    // answer is 10.0.0.2. A collect that is unknown, or whose equipment is absent or unassigned,
    // gives an empty address.
    struct Case {
        const char* collect;
        const char* address;
    } cases[] = {
        {"k1", "10.0.0.1"}, {"k2", "10.0.0.2"}, {"k3", "10.0.0.2"}, {"k4", ""},
        {"k5", ""},         {"k6", ""},         {"none", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollectorIPOfCollect(god, c.collect), c.address) << c.collect;
}

TEST_F(Conf, CollectorNameOfAddress)
{
    EXPECT_EQ(CollectorNameOfIP(god, "10.0.0.2"), "c2");
    EXPECT_EQ(CollectorNameOfIP(god, "10.0.0.9"), "");
    GodNode empty;
    EXPECT_EQ(CollectorNameOfIP(empty, "10.0.0.1"), "");
}

TEST_F(Conf, GeneratedFileHoldsTheCollectorsPartOnly)
{
    // Both files go into one folder and are named after the collector, so the second build leaves
    // the first in place. An address that no collector has fails and leaves no file with an empty
    // name.
    ASSERT_TRUE(BuildCollectorGodconf(god, "10.0.0.1", folder));
    ASSERT_TRUE(BuildCollectorGodconf(god, "10.0.0.2", folder));
    EXPECT_FALSE(BuildCollectorGodconf(god, "10.0.0.9", folder));
    EXPECT_FALSE(fs::exists(GeneratedConfFile(folder, "")));

    GodNode c1;
    ASSERT_TRUE(god_load_report(GeneratedConfFile(folder, "c1").string(), c1).clean());
    EXPECT_EQ(c1["IHM_Locals"]["IPAddr"].str_value(), "10.0.0.1");
    EXPECT_EQ(c1["Logs"]["Filters"].size(), 1u);
    EXPECT_TRUE(c1["environment"]["Equip_List"].has_key("e1"));
    // e2 belongs here by its direct link to c1, although its collect k2 resolves to c2 through the
    // gateway.
    EXPECT_TRUE(c1["environment"]["Equip_List"].has_key("e2"));
    EXPECT_FALSE(c1["environment"]["Equip_List"].has_key("e3"));
    EXPECT_TRUE(c1["process"]["Collect_List"].has_key("k1"));
    EXPECT_FALSE(c1["process"]["Collect_List"].has_key("k3"));
    // k6 names no equipment, so it has no collector to run on.
    EXPECT_FALSE(c1["process"]["Collect_List"].has_key("k6"));

    GodNode c2;
    ASSERT_TRUE(god_load_report(GeneratedConfFile(folder, "c2").string(), c2).clean());
    EXPECT_TRUE(c2["process"]["Collect_List"].has_key("k3"));
    EXPECT_FALSE(c2["process"]["Collect_List"].has_key("k1"));
}

TEST_F(Conf, UnwritableFolderFails)
{
    // A folder holding an entry cannot be opened as a file or replaced by one, and this holds even
    // for root, whom folder permissions would not stop.
    fs::create_directories(folder / "gen" / "c1_godconf.gcf" / "x");   // a folder where the file goes
    EXPECT_FALSE(BuildCollectorGodconf(god, "10.0.0.1", folder));
}

}  // namespace
