// What the README tells a newcomer holds: the programs it names (benchmarks aside) are where
// the build puts them, and its example collector settings start a collector.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "collector/CollectorTestUtil.h"
#include "collector/headless/CollectorProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string Readme()
{
    std::ifstream in(fs::path(TESS_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Readme, NamedProgramsExistInTheBuild)
{
    const std::string readme = Readme();
    ASSERT_FALSE(readme.empty());
    // Program paths the README names: `build/...` and lines that begin with build/... in its
    // command blocks; pictures the tests leave behind are not programs.
    const std::regex named(R"((?:^|`)build/([A-Za-z0-9_./-]+))", std::regex::multiline);
    int checked = 0;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), named); it != std::sregex_iterator(); ++it) {
        const std::string rest = (*it)[1];
        if (rest.ends_with(".png") || rest.ends_with("/"))
            continue;
        // Benchmarks are built with everything but not before this suite; the programs it
        // depends on are.
        if (rest.starts_with("bench/"))
            continue;
        const fs::path program = fs::path(TESS_BINARY_DIR) / rest;
        EXPECT_TRUE(fs::is_regular_file(program) && ::access(program.c_str(), X_OK) == 0) << "build/" << rest;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The settings file shown under "The collector", as a user copies it; only its command port is
// moved to a free one, so that the test never meets a console or another test on 4242.
TEST(Readme, ExampleCollectorSettingsStartACollector)
{
    const std::string readme = Readme();
    const size_t start = readme.find("smp( \"__root__\"");
    ASSERT_NE(start, std::string::npos) << "no example settings in the README";
    const size_t end = readme.find("```", start);
    ASSERT_NE(end, std::string::npos);
    std::string settings = readme.substr(start, end - start);
    const std::string port = "int( \"MonitorPort\", 0 ) = 4242";
    const size_t at = settings.find(port);
    ASSERT_NE(at, std::string::npos) << settings;
    const int free = collector_test::FreePort();
    settings.replace(at, port.size(), "int( \"MonitorPort\", 0 ) = " + std::to_string(free));

    collector_test::WorkDir dir;
    collector_test::WriteFile(dir.cfg() / "Gatherholm.gcf", settings);
    collector_test::CollectorProcess collector(dir);
    ASSERT_TRUE(collector.WaitForLog("Collector is ready")) << collector.Log();
    EXPECT_NE(collector.Log().find("Consoles: 127.0.0.1"), std::string::npos) << collector.Log();
    EXPECT_EQ(collector.Stop(), 0);
}
