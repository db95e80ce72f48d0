// The collector's switch to an uploaded configuration, for 1,000, 10,000 and 75,001 equipment
// (a 75,001-entry file is about 8 MB, the largest upload the collector takes), replacing one of
// the same size: the upload's thread receives the file, checks it and turns it into records
// beside the main loop; the main loop then only puts them in place. Printed: the upload's thread,
// the main loop's part (the time nothing else is served), and a load from the file as at a
// start. The equipment spread over 64 Syslog ports, one in a hundred has a collect that is
// running when the upload comes.
// Then the ports: the Syslog listeners of 1,000 to 15,000 ports (chosen by the system), served by
// the receiving threads, closed at once as a switch closes the ports that go away.
//
// collector_config_load [--dir DIR] [--repeat N]

#include "bench/support/BenchSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "collector/CollectorCore.h"
#include "collector/SyslogListener.h"
#include "collector/SyslogReceivers.h"
#include "tests/collector/CollectorTestUtil.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace bench_support;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The configuration of `count` equipment for the collector at 127.0.0.1.
std::string Configuration(int count)
{
    std::string t = "smp( \"__root__\", 0 ) {\n\tsmp( \"IHM_Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
                    "\t}\n\tsmp( \"environment\", 0 ) {\n\t\tsmp( \"Equip_List\", 0 ) {\n";
    for (int i = 0; i < count; ++i) {
        char entry[256];
        std::snprintf(entry, sizeof entry,
                      "\t\t\tsmp( \"eq%06d\", 0 ) {\n\t\t\t\tstr( \"IPAddr\", 0 ) = \"127.%d.%d.%d\"\n"
                      "\t\t\t\tstr( \"PortNumber\", 0 ) = \"%d\"\n\t\t\t}\n",
                      i, 1 + ((i >> 16) & 255), (i >> 8) & 255, i & 255, 20000 + i % 64);
        t += entry;
    }
    t += "\t\t}\n\t}\n\tsmp( \"process\", 0 ) {\n\t\tsmp( \"Collect_List\", 0 ) {\n";
    for (int i = 0; i < count; i += 100) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "\t\t\tsmp( \"collect-%06d\", 0 ) {\n\t\t\t\tstr( \"Equipment\", 0 ) = \"eq%06d\"\n"
                      "\t\t\t\tstr( \"SaveOriginal\", 0 ) = \"false\"\n\t\t\t\tstr( \"Filter\", 0 ) = \"(NO FILTER)\"\n"
                      "\t\t\t}\n",
                      i, i);
        t += entry;
    }
    t += "\t\t}\n\t}\n}\n";
    return t;
}

// Sends `text` to the transfer port of an upload, as a console does.
std::thread Sender(int port, const std::string& text)
{
    return std::thread([port, &text] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 500 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

// Seconds to close `count` Syslog ports at once, or a negative figure when they cannot be opened.
double ClosePorts(int count)
{
    std::vector<std::unique_ptr<SyslogListener>> listeners;
    SyslogReceivers receivers;
    std::vector<SyslogListener*> all;
    for (int i = 0; i < count; ++i) {
        listeners.push_back(std::make_unique<SyslogListener>(0, AF_INET, SOCK_DGRAM, 17));
        std::string error;
        if (!listeners.back()->Alive() || !receivers.Add(*listeners.back(), error)) {
            std::fprintf(stderr, "port %d of %d cannot be opened\n", i + 1, count);
            for (SyslogListener* l : all)
                receivers.Remove(*l, false);
            return -1;
        }
        all.push_back(listeners.back().get());
    }
    const auto start = Clock::now();
    receivers.Remove(all, true);
    listeners.clear();
    receivers.Trim();
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path parent;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: collector_config_load [--dir DIR] [--repeat N]\n");
            return 1;
        }
    }
    PrintRunHead("collector_config_load");
    const fs::path run = MakeRunFolder(parent, "collector-config-load");
    if (run.empty())
        return 1;
    fs::create_directories(run / "Cfg");
    Write(run / "Cfg" / "Gatherholm.gcf", "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = "
                                          "\"127.0.0.1\"\n\t\tint( \"MonitorPort\", 0 ) = 4242\n\t}\n}\n");
    std::printf("%10s %10s %10s %16s %12s %12s\n", "equipment", "file MB", "ports", "upload thread", "main loop",
                "from file");
    for (int count : {1000, 10000, 75001}) {
        const std::string text = Configuration(count);
        Write(run / "Cfg" / "TessaronConfiguration.gcf", text);
        double best[3] = {1e9, 1e9, 1e9};
        std::size_t ports = 0;
        for (int r = 0; r < repeat; ++r) {
            CollectorCore core(run, [](const std::string&) { return 0; }, std::chrono::hours(1));
            core.LoadCoreConfig();
            // A start: the file is loaded, and some collects run, as before an upload.
            const auto fileStart = Clock::now();
            core.LoadConfiguration();
            const double fromFile = Seconds(fileStart);
            for (int i = 0; i < count; i += 100) {
                char name[32];
                std::snprintf(name, sizeof name, "COLLECT 1 collect-%06d", i);
                core.Dispatch(name);
            }
            // The upload of a configuration of the same size.
            const int port = collector_test::FreePort();
            core.SetCommandPeer("127.0.0.1");
            const auto uploadStart = Clock::now();
            core.Dispatch("UPLCONF c1_godconf.gcf " + std::to_string(port));
            std::thread sender = Sender(port, text);
            while (!core.UploadEnded() && Seconds(uploadStart) < 120)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const double uploadThread = Seconds(uploadStart);
            sender.join();
            const auto switchStart = Clock::now();
            const int code = core.FinishUpload();
            ports = core.NextConfigurationPorts().value_or(std::vector<int>{}).size();
            core.LoadConfiguration();
            const double mainLoop = Seconds(switchStart);
            if (code != CollectorCore::kRestart || core.Equipment().size() != static_cast<std::size_t>(count)) {
                std::fprintf(stderr, "upload: %s; %zu equipment records loaded of %d\n", core.ReplyText().c_str(),
                             core.Equipment().size(), count);
                return 1;
            }
            best[0] = std::min(best[0], uploadThread);
            best[1] = std::min(best[1], mainLoop);
            best[2] = std::min(best[2], fromFile);
        }
        std::printf("%10d %10.2f %10zu %14.3f s %10.3f s %10.3f s\n", count, text.size() / 1e6, ports, best[0], best[1],
                    best[2]);
    }
    std::error_code ec;
    fs::remove_all(run, ec);

    // Every port is a socket: more than the usual first limit of open files.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::printf("\n%10s %12s\n", "ports", "close all");
    for (int count : {1000, 5000, 15000}) {
        double best = 1e9;
        for (int r = 0; r < repeat; ++r) {
            const double seconds = ClosePorts(count);
            if (seconds < 0)
                return 1;
            best = std::min(best, seconds);
        }
        std::printf("%10d %10.3f s\n", count, best);
    }
    return 0;
}
