// Syslog intake without loss: one million RFC 3164 datagrams sent paced on loopback at every
// rate from 50,000 to 300,000 per second (steps of 50,000), then faster while nothing is lost,
// into a headless collector whose collect saves and forwards every line (a bench console drains
// the lines and asks STATUS every 20 s), and in the same run into rsyslog (imudp with
// rcvbufSize set to the collector's receive buffer, omfile), a fair peer. Prints, per rate and
// receiver, the datagrams sent, the kernel's receive-buffer drops, the lines saved (and
// forwarded), the loss, the peak memory of the receiver and, for the collector, the drops its
// own log reports (its queue and the system's count); then both losses side by side, and the
// receive buffers the two sockets really got. A last row sends the datagrams at 100,000/s while
// a console uploads the collector's configuration (the same ports) every second, and prints
// what that loses.
//
// Then the log lines per minute: of that collector over the whole run, and of one whose
// console never reads while 300,000 datagrams a second are forwarded to it (--log-seconds,
// 0 to skip).
//
// collector_intake [--count N] [--max-rate R] [--step S] [--no-rsyslog] [--log-seconds N]
//                 [--upload-rate R]

#include "bench/support/BenchSupport.h"
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/support/SyslogLines.h"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReceiveBuffer = 8 * 1024 * 1024;   // the collector's Syslog socket buffer

int FreePort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& errors)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Peak resident memory of a process, in MiB (VmHWM).
double PeakMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The kernel's count of datagrams dropped for a full receive buffer (all UDP sockets).
long long UdpReceiveBufferErrors()
{
    std::ifstream in("/proc/net/snmp");
    std::string header, values;
    while (std::getline(in, header)) {
        if (header.rfind("Udp:", 0) != 0)
            continue;
        std::getline(in, values);
        std::istringstream h(header), v(values);
        std::string name, value;
        while (h >> name && v >> value)
            if (name == "RcvbufErrors")
                return std::stoll(value);
    }
    return -1;
}

// The receive buffer the system gave the UDP socket bound to 127.0.0.1:port ("rb" of ss -m);
// -1 when ss cannot tell.
long long ReceiveBufferOf(int port)
{
    const std::string command = "ss -u -a -m -n 'sport = :" + std::to_string(port) + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    const auto at = out.find(",rb");
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 3);
}

// Sums the collector's "Syslog datagrams dropped ..." lines of its log from `offset` on
// (advanced past what was read): its own queue's drops and the system's.
void CollectorDropLines(const fs::path& log, std::streamoff& offset, long long& queue, long long& system)
{
    std::ifstream in(log, std::ios::binary);
    in.seekg(offset);
    std::string line;
    const std::string head = "Syslog datagrams dropped on port ";
    while (std::getline(in, line)) {
        if (in.eof())
            break;   // a line not yet ended: read again next time
        offset = in.tellg();
        if (line.rfind(head, 0) != 0)
            continue;
        long long q = 0, k = 0;
        const auto colon = line.find(": ");
        if (colon != std::string::npos &&
            std::sscanf(line.c_str() + colon + 2, "%lld in the collector's queue, %lld by the system", &q, &k) >= 1) {
            queue += q;
            system += k;
        }
    }
}

// Lines (LF count) in a file, 0 when it does not exist.
long long CountLines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::vector<char> buffer(1 << 20);
    long long lines = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i)
            lines += buffer[static_cast<std::size_t>(i)] == '\n';
    }
    return lines;
}

// Waits until the count stops growing for a second (at most 60 s); the last count.
template <class Count>
long long SettledCount(Count count, long long target)
{
    long long last = -1;
    auto changed = Clock::now();
    const auto start = Clock::now();
    for (;;) {
        const long long now = count();
        if (now != last) {
            last = now;
            changed = Clock::now();
        }
        if (now >= target || Clock::now() - changed > std::chrono::seconds(1) ||
            Clock::now() - start > std::chrono::seconds(60))
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The datagrams: RFC 3164 lines from a few hosts and programs.
std::vector<std::string> MakeLines(long count)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    std::mt19937 rng(1213);
    const char* hosts[] = {"fw-edge1", "web02", "mail01", "db-main", "vpn-gw"};
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto address = [&] {
        return "10." + std::to_string(bench_support::Pick(rng, 255)) + "." +
               std::to_string(bench_support::Pick(rng, 255)) + "." + std::to_string(1 + bench_support::Pick(rng, 254));
    };
    for (long i = 0; i < count; ++i) {
        char head[96];
        const long t = i / 1000;
        std::snprintf(head, sizeof head, "<%d>%s %2ld %02ld:%02ld:%02ld %s ", 8 * (1 + bench_support::Pick(rng, 20)) + 6,
                      months[(t / 86400) % 12], 1 + (t / 86400) % 28, (t / 3600) % 24, (t / 60) % 60, t % 60,
                      hosts[bench_support::Pick(rng, 5)]);
        std::string line = head;
        bench_support::AppendSyslogMessage(line, rng, address);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Sends every line to 127.0.0.1:port at `rate` datagrams per second (batches of 32).
double SendPaced(const std::vector<std::string>& lines, int port, long rate)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr int kBatch = 32;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    const auto start = Clock::now();
    const double interval = 1e9 / static_cast<double>(rate);
    for (std::size_t sent = 0; sent < lines.size();) {
        const auto due = start + std::chrono::nanoseconds(static_cast<long long>(interval * static_cast<double>(sent)));
        std::this_thread::sleep_until(due);
        const int n = static_cast<int>(std::min<std::size_t>(kBatch, lines.size() - sent));
        for (int i = 0; i < n; ++i) {
            vectors[i].iov_base = const_cast<char*>(lines[sent + static_cast<std::size_t>(i)].data());
            vectors[i].iov_len = lines[sent + static_cast<std::size_t>(i)].size();
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &to;
            messages[i].msg_hdr.msg_namelen = sizeof to;
        }
        int done = 0;
        while (done < n) {
            const int r = ::sendmmsg(fd, messages + done, static_cast<unsigned>(n - done), 0);
            if (r <= 0)
                continue;
            done += r;
        }
        sent += static_cast<std::size_t>(n);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return static_cast<double>(lines.size()) / seconds;
}

// The bench console: drains the collector's messages, counts forwarded lines, asks STATUS
// every 20 seconds.
class BenchConsole {
public:
    explicit BenchConsole(int port)
    {
        for (int i = 0; i < 200; ++i) {
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                break;
            ::close(m_fd);
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_reader = std::thread([this] { Read(); });
        m_poller = std::thread([this] { Poll(); });
    }
    ~BenchConsole()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_reader.join();
        m_poller.join();
        ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    void Command(const std::string& text)
    {
        const std::string message = text + std::string(1, '\0');
        ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL);
    }
    long long Forwarded() const { return m_forwarded; }
    long long Statuses() const { return m_statuses; }

private:
    void Read()
    {
        std::vector<char> buffer(1 << 20);
        std::string partial;
        const std::string forward = "Collect,Network,";
        while (!m_stop) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            std::size_t start = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                if (buffer[i] != '\0')
                    continue;
                partial.append(buffer.data() + start, i - start);
                if (partial.compare(0, forward.size(), forward) == 0)
                    ++m_forwarded;
                else if (partial.rfind("Info,STATUS:", 0) == 0)
                    ++m_statuses;
                partial.clear();
                start = i + 1;
            }
            partial.append(buffer.data() + start, static_cast<std::size_t>(n) - start);
        }
    }
    void Poll()
    {
        auto next = Clock::now() + std::chrono::seconds(20);
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Clock::now() >= next) {
                Command("STATUS");
                next += std::chrono::seconds(20);
            }
        }
    }
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_forwarded{0};
    std::atomic<long long> m_statuses{0};
    std::thread m_reader;
    std::thread m_poller;
};

struct Result {
    double sentRate = 0;
    long long kernelDrops = 0;
    long long saved = 0;
    long long forwarded = -1;
    long long queueDropsSaid = -1;    // the collector's log: its queue's drops
    long long systemDropsSaid = -1;   // the collector's log: the system's drops
};

void Print(const char* who, long rate, long long count, const Result& r, double peak)
{
    const long long lost = count - r.saved;
    std::printf("%-10s %8ld/s  sent %8lld at %9.0f/s  kernel drops %7lld  saved %8lld", who, rate, count, r.sentRate,
                r.kernelDrops, r.saved);
    if (r.forwarded >= 0)
        std::printf("  forwarded %8lld", r.forwarded);
    std::printf("  lost %6lld (%.3f %%)  peak RSS %.1f MiB", lost, 100.0 * static_cast<double>(lost) / static_cast<double>(count), peak);
    if (r.queueDropsSaid >= 0)
        std::printf("  its log so far: %lld dropped in its queue, %lld by the system", r.queueDropsSaid, r.systemDropsSaid);
    std::printf("\n");
    std::fflush(stdout);
}

// Log lines per minute of a collector log: `lines` written in `seconds`.
void PrintLogLinesPerMinute(const char* what, long long lines, double seconds)
{
    std::printf("log lines written, %s: %lld in %.1f s, %.1f a minute\n", what, lines, seconds,
                seconds > 0 ? static_cast<double>(lines) * 60.0 / seconds : 0.0);
    std::fflush(stdout);
}

// A collector of its own whose collect forwards (and saves) every line to a console that
// connects, starts the collect and never reads again, fed at `rate` datagrams per second for
// `seconds`: prints the log lines it writes per minute (drops are summed, not logged per
// wake-up or datagram).
void MeasureLogWithUnreadConsole(const std::vector<std::string>& lines, const fs::path& root, long rate, int seconds)
{
    const fs::path work = root / "gatherlyn-unread";
    fs::create_directories(work / "Cfg");
    const int commandPort = FreePort(SOCK_STREAM);
    const int syslogPort = FreePort(SOCK_DGRAM);
    WriteText(work / "Cfg" / "Gatherholm.gcf",
              "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
              "\t\tint( \"MonitorPort\", 0 ) = " + std::to_string(commandPort) + "\n\t\tstr( \"Name\", 0 ) = \"unread\"\n\t}\n}\n");
    WriteText(work / "Cfg" / "TessaronConfiguration.gcf",
              "smp( \"__root__\", 0 ) {\n\tsmp( \"IHM_Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n\t}\n"
              "\tsmp( \"environment\", 0 ) {\n\t\tsmp( \"Equip_List\", 0 ) {\n\t\t\tsmp( \"gw\", 0 ) {\n"
              "\t\t\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n\t\t\t\tstr( \"PortNumber\", 0 ) = \"" +
                  std::to_string(syslogPort) + "\"\n\t\t\t}\n\t\t}\n\t}\n"
              "\tsmp( \"process\", 0 ) {\n\t\tsmp( \"Collect_List\", 0 ) {\n\t\t\tsmp( \"bench\", 0 ) {\n"
              "\t\t\t\tstr( \"Equipment\", 0 ) = \"gw\"\n\t\t\t\tstr( \"SaveOriginal\", 0 ) = \"true\"\n"
              "\t\t\t\tstr( \"DisplayOriginal\", 0 ) = \"true\"\n\t\t\t\tstr( \"Filter\", 0 ) = \"(NO FILTER)\"\n"
              "\t\t\t}\n\t\t}\n\t}\n}\n");
    const fs::path log = root / "gatherlyn-unread.err";
    const pid_t collector = Spawn({GATHERLYN_PATH, "--headless", "--workdir", work.string()}, log);
    int fd = -1;
    for (int i = 0; i < 200 && collector > 0; ++i) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(commandPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            break;
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd < 0) {
        std::fprintf(stderr, "the collector for the unread console did not start (see %s)\n", log.c_str());
        Stop(collector);
        return;
    }
    const std::string commands = std::string("RUN") + '\0' + "COLLECT 1 bench" + '\0';
    ::send(fd, commands.data(), commands.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long before = CountLines(log);
    const auto start = Clock::now();
    long long sent = 0;
    double sentRate = 0;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        const auto left = std::chrono::duration<double>(std::chrono::seconds(seconds) - (Clock::now() - start)).count();
        const auto take = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(std::max(1.0, left * static_cast<double>(rate))));
        if (take == lines.size()) {
            sentRate = SendPaced(lines, syslogPort, rate);
        } else {
            const std::vector<std::string> slice(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(take));
            sentRate = SendPaced(slice, syslogPort, rate);
        }
        sent += static_cast<long long>(take);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long long written = CountLines(log) - before;
    std::printf("unread console: %lld datagrams at %.0f/s to a forwarding collect whose console never reads\n", sent,
                sentRate);
    PrintLogLinesPerMinute("collector with an unread console", written, elapsed);
    ::close(fd);
    Stop(collector);
}


// Uploads `text` as a console does after "UPLCONF name port": connects to 127.0.0.1:port
// (retrying for up to 10 s while the collector opens it), sends the bytes and closes.
bool UploadText(int port, const std::string& text)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
            return done == text.size();
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Intake while the configuration is uploaded: every line sent at `rate` to the collector's port
// while the console uploads `configuration` (which keeps that port) once a second; prints the
// uploads made, the lines saved and the loss. `saved` is the count of lines of the collect's
// file before the row, advanced past it.
void UploadRow(const std::vector<std::string>& lines, long rate, int collectorPort, BenchConsole& console,
               const std::string& configuration, const fs::path& file, long long& saved)
{
    std::atomic<bool> sending{true};
    std::atomic<int> uploads{0}, failed{0};
    std::thread uploader([&] {
        auto next = Clock::now() + std::chrono::milliseconds(500);
        while (sending) {
            std::this_thread::sleep_until(next);
            next += std::chrono::seconds(1);
            if (!sending)
                break;
            const int port = FreePort(SOCK_STREAM);
            console.Command("UPLCONF bench_godconf.gcf " + std::to_string(port));
            (UploadText(port, configuration) ? uploads : failed)++;
        }
    });
    const long long drops = UdpReceiveBufferErrors();
    const double sentRate = SendPaced(lines, collectorPort, rate);
    sending = false;
    uploader.join();
    const long long count = static_cast<long long>(lines.size());
    const long long total = SettledCount([&] { return CountLines(file); }, saved + count);
    const long long rowSaved = total - saved;
    saved = total;
    std::printf("\nuploads during intake: %ld/s, sent %lld at %.0f/s, %d uploads of the configuration (%d failed), "
                "kernel drops %lld, saved %lld, lost %lld (%.3f %%)\n",
                rate, count, sentRate, uploads.load(), failed.load(), UdpReceiveBufferErrors() - drops, rowSaved,
                count - rowSaved, 100.0 * static_cast<double>(count - rowSaved) / static_cast<double>(count));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("collector_intake");
    long count = 1000000;
    long maxRate = 600000;
    long step = 50000;
    bool withRsyslog = true;
    int logSeconds = 60;   // the unread-console run that measures the log's lines per minute
    long uploadRate = 100000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count" && i + 1 < argc)
            count = std::stol(argv[++i]);
        else if (a == "--max-rate" && i + 1 < argc)
            maxRate = std::stol(argv[++i]);
        else if (a == "--step" && i + 1 < argc)
            step = std::stol(argv[++i]);
        else if (a == "--no-rsyslog")
            withRsyslog = false;
        else if (a == "--log-seconds" && i + 1 < argc)
            logSeconds = std::stoi(argv[++i]);
        else if (a == "--upload-rate" && i + 1 < argc)
            uploadRate = std::stol(argv[++i]);
    }
    std::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/tess-intake-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const std::vector<std::string> lines = MakeLines(count);
    std::printf("%ld datagrams, %zu bytes on average\n", count,
                [&] {
                    std::size_t total = 0;
                    for (const auto& l : lines)
                        total += l.size();
                    return total / lines.size();
                }());

    // The collector: one equipment (this machine) whose collect saves and forwards every line.
    const fs::path work = root / "gatherlyn";
    fs::create_directories(work / "Cfg");
    const int commandPort = FreePort(SOCK_STREAM);
    const int collectorPort = FreePort(SOCK_DGRAM);
    WriteText(work / "Cfg" / "Gatherholm.gcf",
              "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n"
              "\t\tint( \"MonitorPort\", 0 ) = " + std::to_string(commandPort) + "\n\t\tstr( \"Name\", 0 ) = \"bench\"\n\t}\n}\n");
    const std::string configuration =
              "smp( \"__root__\", 0 ) {\n\tsmp( \"IHM_Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n\t}\n"
              "\tsmp( \"environment\", 0 ) {\n\t\tsmp( \"Equip_List\", 0 ) {\n\t\t\tsmp( \"gw\", 0 ) {\n"
              "\t\t\t\tstr( \"IPAddr\", 0 ) = \"127.0.0.1\"\n\t\t\t\tstr( \"PortNumber\", 0 ) = \"" +
                  std::to_string(collectorPort) + "\"\n\t\t\t}\n\t\t}\n\t}\n"
              "\tsmp( \"process\", 0 ) {\n\t\tsmp( \"Collect_List\", 0 ) {\n\t\t\tsmp( \"bench\", 0 ) {\n"
              "\t\t\t\tstr( \"Equipment\", 0 ) = \"gw\"\n\t\t\t\tstr( \"SaveOriginal\", 0 ) = \"true\"\n"
              "\t\t\t\tstr( \"DisplayOriginal\", 0 ) = \"true\"\n\t\t\t\tstr( \"Filter\", 0 ) = \"(NO FILTER)\"\n"
              "\t\t\t}\n\t\t}\n\t}\n}\n";
    WriteText(work / "Cfg" / "TessaronConfiguration.gcf", configuration);
    const pid_t collector = Spawn({GATHERLYN_PATH, "--headless", "--workdir", work.string()}, root / "gatherlyn.err");
    BenchConsole console(commandPort);
    if (collector <= 0 || !console.connected()) {
        std::fprintf(stderr, "the collector did not start (see %s)\n", (root / "gatherlyn.err").c_str());
        Stop(collector);
        return 1;
    }
    console.Command("RUN");
    console.Command("COLLECT 1 bench");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long logLinesAtStart = CountLines(root / "gatherlyn.err");
    const auto runStart = Clock::now();

    // rsyslog with its own configuration, the same receive buffer, raw lines to one file.
    pid_t rsyslog = -1;
    const int rsyslogPort = FreePort(SOCK_DGRAM);
    const fs::path rsyslogOut = root / "rsyslog" / "out.log";
    if (withRsyslog && fs::exists("/usr/sbin/rsyslogd")) {
        fs::create_directories(root / "rsyslog");
        WriteText(root / "rsyslog" / "rsyslog.conf",
                  "global(workDirectory=\"" + (root / "rsyslog").string() + "\")\n"
                  "module(load=\"imudp\")\n"
                  "input(type=\"imudp\" port=\"" + std::to_string(rsyslogPort) + "\" address=\"127.0.0.1\" rcvbufSize=\"" +
                  std::to_string(kReceiveBuffer) + "\")\n"
                  "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")\n"
                  "action(type=\"omfile\" file=\"" + rsyslogOut.string() + "\" template=\"raw\")\n");
        rsyslog = Spawn({"/usr/sbin/rsyslogd", "-n", "-f", (root / "rsyslog" / "rsyslog.conf").string(), "-i",
                         (root / "rsyslog" / "rsyslog.pid").string()},
                        root / "rsyslog.err");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    long bestCollector = 0, bestRsyslog = 0;
    bool collectorLost = false, rsyslogLost = false;
    long long collectorSaved = 0, rsyslogSaved = 0, forwardedBefore = 0;
    std::streamoff logOffset = 0;
    long long queueDropsSaid = 0, systemDropsSaid = 0;
    // Every rate up to 300,000/s is measured for both; past it, each goes on while it loses nothing.
    constexpr long kCompared = 300000;
    std::vector<long> rates;
    for (long r = 50000; r <= std::max(maxRate, kCompared); r += (r < kCompared ? 50000 : step))
        rates.push_back(r);
    struct Row {
        long rate;
        double collectorLoss = -1, rsyslogLoss = -1;
    };
    std::vector<Row> rows;
    for (long rate : rates) {
        const bool compared = rate <= kCompared;
        if (!compared && collectorLost && (rsyslogLost || rsyslog <= 0))
            break;
        Row row{rate};
        if (compared || !collectorLost) {
            Result r;
            const long long drops = UdpReceiveBufferErrors();
            r.sentRate = SendPaced(lines, collectorPort, rate);
            const fs::path file = work / "Logs" / "bench_org.log";
            const long long total = SettledCount([&] { return CountLines(file); }, collectorSaved + count);
            r.saved = total - collectorSaved;
            collectorSaved = total;
            SettledCount([&] { return console.Forwarded(); }, forwardedBefore + count);
            r.forwarded = console.Forwarded() - forwardedBefore;
            forwardedBefore = console.Forwarded();
            r.kernelDrops = UdpReceiveBufferErrors() - drops;
            // The system's count reaches the collector with the next datagram it receives, so
            // its log is summed over the whole run so far.
            CollectorDropLines(root / "gatherlyn.err", logOffset, queueDropsSaid, systemDropsSaid);
            r.queueDropsSaid = queueDropsSaid;
            r.systemDropsSaid = systemDropsSaid;
            Print("gatherlyn", rate, count, r, PeakMiB(collector));
            row.collectorLoss = 100.0 * static_cast<double>(count - r.saved) / static_cast<double>(count);
            if (r.saved == count && r.forwarded == count) {
                if (!collectorLost)
                    bestCollector = std::min(rate, static_cast<long>(r.sentRate));   // the sender may fall short
            } else {
                collectorLost = true;
            }
        }
        if (rsyslog > 0 && (compared || !rsyslogLost)) {
            Result r;
            const long long drops = UdpReceiveBufferErrors();
            r.sentRate = SendPaced(lines, rsyslogPort, rate);
            const long long total = SettledCount([&] { return CountLines(rsyslogOut); }, rsyslogSaved + count);
            r.saved = total - rsyslogSaved;
            rsyslogSaved = total;
            r.kernelDrops = UdpReceiveBufferErrors() - drops;
            Print("rsyslog", rate, count, r, PeakMiB(rsyslog));
            row.rsyslogLoss = 100.0 * static_cast<double>(count - r.saved) / static_cast<double>(count);
            if (r.saved == count) {
                if (!rsyslogLost)
                    bestRsyslog = std::min(rate, static_cast<long>(r.sentRate));
            } else {
                rsyslogLost = true;
            }
        }
        rows.push_back(row);
    }
    std::printf("\nloss side by side (lines not saved, %% of %ld datagrams):\n%10s  %10s  %10s\n", count, "rate/s",
                "gatherlyn", rsyslog > 0 ? "rsyslog" : "");
    for (const Row& row : rows) {
        std::printf("%10ld  ", row.rate);
        if (row.collectorLoss >= 0)
            std::printf("%9.3f%%  ", row.collectorLoss);
        else
            std::printf("%10s  ", "-");
        if (row.rsyslogLoss >= 0)
            std::printf("%9.3f%%", row.rsyslogLoss);
        else if (rsyslog > 0)
            std::printf("%10s", "-");
        std::printf("\n");
    }
    std::printf("receive buffers the system gave: gatherlyn %lld bytes", ReceiveBufferOf(collectorPort));
    if (rsyslog > 0)
        std::printf(", rsyslog %lld bytes (both asked for %d)", ReceiveBufferOf(rsyslogPort), kReceiveBuffer);
    std::printf("\nhighest lossless rate reached: gatherlyn %ld/s", bestCollector);
    if (rsyslog > 0)
        std::printf(", rsyslog %ld/s, ratio (gatherlyn's rate / rsyslog's) %.2f; gatherlyn saves and forwards every "
                    "line, rsyslog saves it",
                    bestRsyslog,
                    bestRsyslog > 0 ? static_cast<double>(bestCollector) / static_cast<double>(bestRsyslog) : 0.0);
    std::printf(" (steps of 50000/s to %ld/s, then of %ld/s up to %ld/s)\nSTATUS polls answered: %lld\n", kCompared,
                step, maxRate, console.Statuses());
    if (uploadRate > 0)
        UploadRow(lines, uploadRate, collectorPort, console, configuration, work / "Logs" / "bench_org.log",
                  collectorSaved);
    PrintLogLinesPerMinute("collector of the rows above", CountLines(root / "gatherlyn.err") - logLinesAtStart,
                           std::chrono::duration<double>(Clock::now() - runStart).count());
    Stop(rsyslog);
    Stop(collector);
    if (logSeconds > 0)
        MeasureLogWithUnreadConsole(lines, root, 300000, logSeconds);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
