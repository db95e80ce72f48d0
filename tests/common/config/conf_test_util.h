#pragma once
// Helpers of the tests of the configuration files, the INI-style layer, the
// cascades and the extraction: a scratch folder, the fixture database loaded
// into g_god, and hooks that record what the store reports.

#include "support/TestPaths.h"
#include "common/config/ConfigHooks.h"
#include "common/config/ConfigSet.h"
#include "common/config/GodGlobals.h"
#include "common/config/GodLoad.h"
#include "common/platform/FileOps.h"
#include "common/platform/Prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace conftest {

namespace fs = std::filesystem;

// A fresh folder, removed with its content at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tess-confset-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline fs::path fixture_path(const std::string& name)
{
    return fs::path(TESS_TEST_DATA) / name;
}

inline std::string read_file(const fs::path& path)
{
    std::error_code ec;
    auto bytes = ReadFileBytes(path, ec);
    return bytes ? *bytes : std::string();
}

inline void write_file(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    ASSERT_TRUE(AtomicReplaceFile(path, text, ec)) << path << ": " << ec.message();
}

struct HistoryEntry {
    int action;
    std::string module;
    std::string item;
    std::string text;
    bool operator==(const HistoryEntry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HistoryEntry& e)
{
    return out << "{" << e.action << ", " << e.module << ", " << e.item << ", " << e.text << "}";
}

// Hooks that record history entries and refill requests, with a settable profile.
struct Recorder {
    std::vector<HistoryEntry> history;
    int logFormatRefills = 0;
    int signatureRefills = 0;
    std::string profile = "admin";

    ConfigHooks hooks()
    {
        ConfigHooks h;
        h.addHistory = [this](int action, const std::string& module, const std::string& item, const std::string& text) {
            history.push_back({action, module, item, text});
        };
        h.currentProfile = [this] { return profile; };
        h.refillLogFormatList = [this] { ++logFormatRefills; };
        h.signatureListChanged = [this] { ++signatureRefills; };
        return h;
    }
};

// The fixture database in g_god acting as the profile "admin", a ConfigSet on a scratch
// folder, recording hooks and a scripted prompt, all installed for one test.
class DbTest : public ::testing::Test {
protected:
    TempDir dir;
    ConfigSet configSet{dir.path()};
    Recorder recorder;
    ScriptedPrompt prompt;

    void SetUp() override
    {
        m_hooks = std::make_unique<ConfigHooksGuard>(recorder.hooks());
        m_prompt = std::make_unique<PromptGuard>(prompt);
        m_previousSet = installConfigSet(&configSet);
        g_god.clear();
        const GodLoadResult r = god_load_report(fixture_path("config_db.gcf").string(), g_god);
        ASSERT_TRUE(r.clean());
        g_god.set_user("admin");
    }

    void TearDown() override
    {
        installConfigSet(m_previousSet);
        m_prompt.reset();
        m_hooks.reset();
        g_god.clear();
        g_god.set_user("superusers");
    }

    // A top-level tree as the application's handles give it: reached by guarded access, so
    // that it acts as g_god's user.
    GodNode& tree(const char* name) { return g_god.get(name); }

private:
    std::unique_ptr<ConfigHooksGuard> m_hooks;
    std::unique_ptr<PromptGuard> m_prompt;
    ConfigSet* m_previousSet = nullptr;
};

}  // namespace conftest
