// Every reader of a file a person names (a conditions file, a value file, a configuration file
// chosen to load or import, a bookmark file, the one check the dialogs make when a file is
// chosen) with a named pipe that has no writer, a device and a folder: each refuses at once,
// naming what the path is, and none waits on the pipe.
#include "common/config/GodLoad.h"
#include "common/config/GodNode.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/FileOps.h"
#include "common/platform/InputFiles.h"
#include "common/platform/RegularFile.h"
#include "console/charts/BookmarkStore.h"
#include "console/datamapping/ConditionsFile.h"
#include "console/queries/values/ValueList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A reader still waiting in its open of `fifo` after a while is let through (the pipe opened
// for writing ends its wait) and noted, so that a reader that waits fails the test instead of
// hanging it.
class PipeWatch {
public:
    explicit PipeWatch(std::string fifo)
        : m_fifo(std::move(fifo)), m_thread([this](std::stop_token stop) {
              using namespace std::chrono_literals;
              const auto patience = std::chrono::steady_clock::now() + 3s;
              while (!stop.stop_requested() && std::chrono::steady_clock::now() < patience)
                  std::this_thread::sleep_for(10ms);
              while (!stop.stop_requested()) {
                  const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      m_waited = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(10ms);
              }
          })
    {
    }
    bool Waited() const { return m_waited.load(); }

private:
    std::string m_fifo;
    std::atomic<bool> m_waited{false};
    std::jthread m_thread;
};

class InputReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tess-inputs-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_fifo = (m_dir / "pipe.txt").string();
        ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        m_folder = (m_dir / "folder.txt").string();
        fs::create_directory(m_folder);
        // A read of /dev/zero would never end: the process ends instead of the test hanging.
        ::alarm(120);
    }
    void TearDown() override
    {
        ::alarm(0);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path m_dir;
    std::string m_fifo, m_folder;
};

TEST_F(InputReaders, EveryReaderRefusesAPipeADeviceAndAFolderAtOnce)
{
    struct Reader {
        const char* name;
        // Reads `path`; false with what it said in `said` when it refused.
        std::function<bool(const std::string& path, std::string& said)> read;
    };
    const Reader readers[] = {
        {"the check of a chosen file",
         [](const std::string& path, std::string& said) {
             said = InputFileRefusal(path);
             return said.empty();
         }},
        {"a conditions file (Data Mapping > Get Data From File)",
         [](const std::string& path, std::string& said) {
             std::vector<MappingCondition> records;
             return ReadConditionsFile(said, path, &records);
         }},
        {"a query's value file",
         [](const std::string& path, std::string& said) {
             ValueList list;
             list.type = FF_VARIABLE_STRING;
             list.mode = VL_EQUAL;
             list.fromFile = true;
             list.text1 = path;
             return list.Load(&said) == ValueList::LoadStatus::Ok;
         }},
        {"a configuration file loaded, restored or imported",
         [](const std::string& path, std::string& said) {
             GodNode node;
             const GodLoadResult result = god_load_report(path, node);
             for (const std::string& m : result.messages)
                 said += m;
             return result.ok;
         }},
        {"a whole file read (services, users, lists)",
         [](const std::string& path, std::string& said) {
             std::error_code ec;
             const bool ok = ReadInputFileBytes(path, ec, &said).has_value();
             return ok;
         }},
        {"a bookmark file",
         [](const std::string& path, std::string& said) {
             BookmarkStore store;
             const bool ok = store.Read(path);
             said = NotRegularFileText(fs::path(path));
             return ok;
         }},
    };
    struct Hostile {
        const char* kind;
        std::string path;
        const char* words;
    };
    const Hostile paths[] = {{"named pipe", m_fifo, "a named pipe, not a regular file"},
                             {"device", "/dev/zero", "a device, not a regular file"},
                             {"folder", m_folder, "a folder, not a regular file"}};
    for (const Reader& r : readers) {
        for (const Hostile& h : paths) {
            SCOPED_TRACE(std::string(r.name) + ", " + h.kind);
            std::string said;
            bool ok = true, waited = false;
            {
                PipeWatch watch(m_fifo);
                ok = r.read(h.path, said);
                waited = watch.Waited();
            }
            EXPECT_FALSE(ok);
            EXPECT_FALSE(waited) << "the reader waited on the named pipe";
            EXPECT_NE(said.find(h.words), std::string::npos) << said;
        }
    }
    // The words the dialogs show.
    EXPECT_EQ(InputFileRefusal(m_fifo), "Cannot open the file : " + m_fifo + " (a named pipe, not a regular file)");
    // A regular file, and a path that names nothing (its open says why), are no refusal.
    const std::string plain = (m_dir / "plain.txt").string();
    std::error_code ec;
    ASSERT_TRUE(AtomicReplaceFile(plain, "\"a\" = \"b\"\n", ec));
    EXPECT_EQ(InputFileRefusal(plain), "");
    EXPECT_EQ(InputFileRefusal((m_dir / "none.txt").string()), "");
}

} // namespace
