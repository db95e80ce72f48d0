// The programs that the README tells a newcomer to run (benchmarks aside) are where the build
// puts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

TEST(Readme, NamedProgramsExistInTheBuild)
{
    std::ifstream in(fs::path(TESS_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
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
