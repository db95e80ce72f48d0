#pragma once
// A console's configuration upload to a real gatherlyn (UPLCONF, then the file on its transfer
// connection) and the wait for one of its replies.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"
#include "common/net/DwlUpl.h"

namespace collector_test {

// Sends UPLCONF and, unless `text` is empty, the file on the transfer connection.
inline void Upload(ConsoleClient& console, const std::string& text, const std::string& name = "c1_godconf.gcf")
{
    const int port = FreePort();
    console.Command("UPLCONF " + name + " " + std::to_string(port));
    if (text.empty())
        return;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tess-upload-" + std::to_string(port) + ".gcf");
    WriteFile(file, text);
    DwlUpl client("127.0.0.1", port, file.string());
    EXPECT_FALSE(client.ErrorFlag()) << client.ErrorText();
    EXPECT_TRUE(client.SendFile()) << client.ErrorText();
    std::filesystem::remove(file);
}

// Reads replies until `wanted` comes (false after `ms`); every reply read is kept in `seen`.
inline bool ReplyComes(ConsoleClient& console, const std::string& wanted, std::vector<std::string>& seen,
                       int ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        bool ok = false;
        std::string m = console.Next(200, &ok);
        if (!ok)
            continue;
        seen.push_back(m);
        if (m == wanted)
            return true;
    }
    return false;
}

}  // namespace collector_test
