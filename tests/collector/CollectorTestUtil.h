#pragma once
// Working folders of test collectors: Cfg/Gatherholm.gcf, an uploaded
// configuration with equipment, collects and one log format, free ports.

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <cstdint>
#include <zlib.h>

namespace collector_test {

// A port for a test's server or collector, free now for `type` on 127.0.0.1. It is taken
// below the system's range of automatic ports, so that no client socket (a sender's datagram
// socket, a connect) is given it, and it is kept for this process: a lock on its byte of a file
// that every test process shares keeps the other tests that run meanwhile from taking it before
// this test's collector binds it. When none is found that way, the system picks one.
inline int FreePort(int type = SOCK_STREAM)
{
    auto bindable = [type](int port) {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (port == 0 && free) {
            socklen_t n = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        }
        if (fd >= 0)
            ::close(fd);
        return !free ? -1 : port == 0 ? ntohs(a.sin_port) : port;
    };
    static std::mutex lock;
    static std::set<int> given;   // a process's own locks never stop it
    static const int shared = ::open((std::filesystem::temp_directory_path() / "tessaron-test-ports.lock").c_str(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    static std::mt19937 random{std::random_device{}()};
    int automaticFrom = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> automaticFrom;
    const int from = std::max(10000, automaticFrom - 12000);
    std::lock_guard hold(lock);
    for (int attempt = 0; shared >= 0 && from < automaticFrom && attempt < 4000; ++attempt) {
        const int port = from + static_cast<int>(random() % static_cast<unsigned>(automaticFrom - from));
        if (given.count(port))
            continue;
        struct flock mine {};
        mine.l_type = F_WRLCK;
        mine.l_whence = SEEK_SET;
        mine.l_start = port;
        mine.l_len = 1;
        if (::fcntl(shared, F_SETLK, &mine) != 0)
            continue;   // another test process has it
        given.insert(port);
        if (bindable(port) == port)
            return port;
    }
    return bindable(0);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ZlibCrcHex(const std::string& bytes)
{
    const uLong crc = ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%lx", crc);
    return text;
}

struct Equip {
    std::string name, address, port;   // port empty: no PortNumber
};

struct Collect {
    std::string name, equipment;
    bool saveOriginal = false, saveFiltered = false, displayOriginal = false, displayFiltered = false;
    std::string filter = "(NO FILTER)";
};

// The text of an uploaded configuration for the collector at `ihm`.
inline std::string ConfigText(const std::string& ihm, const std::vector<Equip>& equipment,
                              const std::vector<Collect>& collects)
{
    std::string t = "smp( \"__root__\", 0 ) {\n\tsmp( \"IHM_Locals\", 0 ) {\n\t\tstr( \"IPAddr\", 0 ) = \"" + ihm +
                    "\"\n\t}\n\tsmp( \"environment\", 0 ) {\n\t\tsmp( \"Equip_List\", 0 ) {\n";
    for (const auto& e : equipment) {
        t += "\t\t\tsmp( \"" + e.name + "\", 0 ) {\n";
        if (!e.address.empty())
            t += "\t\t\t\tstr( \"IPAddr\", 0 ) = \"" + e.address + "\"\n";
        if (!e.port.empty())
            t += "\t\t\t\tstr( \"PortNumber\", 0 ) = \"" + e.port + "\"\n";
        t += "\t\t\t}\n";
    }
    t += "\t\t}\n\t}\n\tsmp( \"process\", 0 ) {\n\t\tsmp( \"Collect_List\", 0 ) {\n";
    auto flag = [](const char* key, bool on) {
        return std::string("\t\t\t\tstr( \"") + key + "\", 0 ) = \"" + (on ? "true" : "false") + "\"\n";
    };
    for (const auto& c : collects) {
        t += "\t\t\tsmp( \"" + c.name + "\", 0 ) {\n\t\t\t\tstr( \"Equipment\", 0 ) = \"" + c.equipment + "\"\n";
        t += flag("SaveOriginal", c.saveOriginal) + flag("SaveFiltered", c.saveFiltered) +
             flag("DisplayOriginal", c.displayOriginal) + flag("DisplayFiltered", c.displayFiltered);
        t += "\t\t\t\tstr( \"Filter\", 0 ) = \"" + c.filter + "\"\n\t\t\t}\n";
    }
    // One log format: lines with "Failed password for " followed by a word and a blank.
    t += "\t\t}\n\t}\n\tsmp( \"Logs\", 0 ) {\n\t\tvec( \"Filters\", 0 ) {\n\t\t\tsmp( 0, 0 ) {\n"
         "\t\t\t\tstr( \"Name\", 0 ) = \"(NoType)->fail\"\n\t\t\t\tvec( \"Data\", 0 ) {\n\t\t\t\t\tsmp( 0, 0 ) {\n"
         "\t\t\t\t\t\tstr( \"Name\", 0 ) = \"user\"\n\t\t\t\t\t\tstr( \"Prefix\", 0 ) = \"Failed password for \"\n"
         "\t\t\t\t\t\tstr( \"Suffix\", 0 ) = \" \"\n\t\t\t\t\t\tint( \"Mandatory\", 0 ) = 1\n"
         "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
    return t;
}

// The CRC-32 of `zeros` NUL bytes followed by `tail`, computed without reading them.
inline std::string ZerosThenCrcHex(std::uint64_t zeros, const std::string& tail)
{
    static const std::vector<unsigned char> block(1 << 20, 0);
    const uLong blockCrc = ::crc32(0L, block.data(), static_cast<uInt>(block.size()));
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::uint64_t n = zeros; n >= block.size(); n -= block.size())
        crc = ::crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
    const std::size_t rest = static_cast<std::size_t>(zeros % block.size());
    crc = ::crc32_combine(crc, ::crc32(0L, block.data(), static_cast<uInt>(rest)), static_cast<z_off_t>(rest));
    crc = ::crc32_combine(crc, ::crc32(0L, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
                          static_cast<z_off_t>(tail.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%lx", crc);
    return text;
}

// A sparse file of `zeros` NUL bytes and then `tail`.
inline void SparseFile(const std::filesystem::path& path, std::uint64_t zeros, const std::string& tail)
{
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, zeros);
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::ate);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// A working folder with Cfg/ (and Logs/ made by the core), removed afterwards.
class WorkDir {
public:
    WorkDir()
    {
        char tmpl[] = "/tmp/tess-collector-XXXXXX";
        m_path = ::mkdtemp(tmpl);
        std::filesystem::create_directories(m_path / "Cfg");
    }
    ~WorkDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path cfg() const { return m_path / "Cfg"; }
    std::filesystem::path logs() const { return m_path / "Logs"; }

    // Cfg/Gatherholm.gcf with the given Locals lines (each like `str( "IPAddr", 0 ) = "..."`).
    void Settings(const std::vector<std::string>& locals) const
    {
        std::string t = "smp( \"__root__\", 0 ) {\n\tsmp( \"Locals\", 0 ) {\n";
        for (const auto& l : locals)
            t += "\t\t" + l + "\n";
        t += "\t}\n}\n";
        WriteFile(cfg() / "Gatherholm.gcf", t);
    }
    void StandardSettings(int monitorPort, const std::string& extra = "") const
    {
        std::vector<std::string> locals = {"str( \"IPAddr\", 0 ) = \"127.0.0.1\"",
                                           "int( \"MonitorPort\", 0 ) = " + std::to_string(monitorPort),
                                           "str( \"Name\", 0 ) = \"c1\""};
        if (!extra.empty())
            locals.push_back(extra);
        Settings(locals);
    }
    void Config(const std::string& text) const { WriteFile(cfg() / "TessaronConfiguration.gcf", text); }

private:
    std::filesystem::path m_path;
};

// The CR LF lines of a saved collect file, without their line ends; `whole` (when given) is
// false when the text ends in a line with no line end (a torn line).
inline std::vector<std::string> SavedLinesOf(const std::string& text, bool* whole = nullptr)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (whole)
        *whole = start == text.size();
    return lines;
}

// Sends datagrams to a port of 127.0.0.1, from `from` when given (a loopback address such as
// 127.0.0.2: the socket is bound to it).
class Sender {
public:
    explicit Sender(int port, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        }
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(static_cast<uint16_t>(port));
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(m_fd); }
    void Send(const std::string& text)
    {
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&m_to), sizeof m_to);
    }

    // False when the socket could not be bound to `from`.
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = true;
    sockaddr_in m_to{};
};

}  // namespace collector_test
