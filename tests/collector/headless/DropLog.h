#pragma once
// What a test reads of the drops of the real gatherlyn: the system's own count for a port
// (/proc/net/udp), whether the process is held by SIGSTOP, and the drops its log reports.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/types.h>

namespace collector_test {

// The system's drop count of the UDP socket bound to `port`; -1 when none is bound to it.
inline long KernelDrops(int port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);   // the titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        const auto colon = local.find(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        std::string field, last;
        while (fields >> field)
            last = field;
        return std::stol(last);
    }
    return -1;
}

// Whether the process is stopped by a signal (state T of /proc/<pid>/stat).
inline bool Stopped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

struct Logged {
    unsigned long long queue = 0, system = 0;
    // Received but not saved: while the collector was stopped, or from equipment that no
    // running collect takes (between an upload's switch of the collects, for one).
    unsigned long long notSaved = 0;
    int lines = 0;
};

// The drops the log reports for `port`, summed over its lines.
inline Logged LoggedDrops(const std::string& log, int port)
{
    const std::regex line("Syslog datagrams dropped on port " + std::to_string(port) +
                          ": (\\d+) in the collector's queue, (\\d+) by the system \\(receive buffer full\\)");
    Logged sum;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        sum.queue += std::stoull((*it)[1]);
        sum.system += std::stoull((*it)[2]);
        ++sum.lines;
    }
    const std::regex notSaved("Syslog datagrams on port " + std::to_string(port) +
                              " (?:received while the collector was stopped|from equipment that no running collect "
                              "takes), not saved: (\\d+) \\(");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), notSaved); it != std::sregex_iterator(); ++it)
        sum.notSaved += std::stoull((*it)[1]);
    return sum;
}

}  // namespace collector_test
