#pragma once
// Generated Syslog lines of the throughput programs: the message part that
// follows a line's head, and the writing of a whole file of lines.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace bench_support {

// The "Mmm dd hh:mm:ss" of a Syslog line `clock` seconds after 1 December
// 00:00:00 (the day padded with a blank, as syslog writes it). The days run
// through the real calendar, December to November with a February of 28
// days, and begin again after a year, so every date is valid however many
// lines a log has.
inline std::string SyslogTime(long clock)
{
    static const char* const months[] = {"Dec", "Jan", "Feb", "Mar", "Apr", "May",
                                         "Jun", "Jul", "Aug", "Sep", "Oct", "Nov"};
    static const int days[] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
    const long second = clock % 86400;
    long day = clock / 86400 % 365;
    int month = 0;
    while (day >= days[month])
        day -= days[month++];
    char text[32];
    std::snprintf(text, sizeof text, "%s %2ld %02ld:%02ld:%02ld", months[month], day + 1, second / 3600,
                  second / 60 % 60, second % 60);
    return text;
}

// A number below n from the generator.
inline int Pick(std::mt19937& rng, int n)
{
    return static_cast<int>(rng() % static_cast<uint32_t>(n));
}

// Appends one message after the line's head: sshd logins and failures, cron,
// a firewall block or a mail connection, with `address()` giving the peers.
template <class Address>
void AppendSyslogMessage(std::string& line, std::mt19937& rng, Address&& address)
{
    static const char* users[] = {"alice", "bob", "carol", "root", "admin", "deploy", "git", "www-data"};
    auto pick = [&](int n) { return Pick(rng, n); };
    const int kind = pick(10);
    const std::string pid = std::to_string(100 + pick(60000));
    if (kind < 4) {
        line += "sshd[" + pid + "]: Accepted password for " + users[pick(8)] + " from " + address() + " port " +
                std::to_string(1024 + pick(64000)) + " ssh2";
    } else if (kind < 7) {
        line += "sshd[" + pid + "]: Failed password for invalid user " + users[pick(8)] + " from " + address() +
                " port " + std::to_string(1024 + pick(64000)) + " ssh2";
    } else if (kind < 8) {
        line += "CRON[" + pid + "]: (" + users[pick(8)] + ") CMD (run-parts /etc/cron.hourly)";
    } else if (kind < 9) {
        line += "kernel: [UFW BLOCK] IN=eth0 OUT= SRC=" + address() + " DST=" + address() +
                " LEN=" + std::to_string(40 + pick(1400)) + " PROTO=TCP SPT=" + std::to_string(1024 + pick(64000)) +
                " DPT=22";
    } else {
        line += "postfix/smtpd[" + pid + "]: connect from unknown[" + address() + "]";
    }
}

// Writes `lines` lines of `generate(rng, clock)`, each ended by '\n', from a
// fixed seed, so that every run measures the same file.
template <class Generate>
void WriteSyslogFile(const std::string& path, long lines, Generate&& generate)
{
    std::mt19937 rng(1213);
    std::ofstream out(path, std::ios::binary);
    std::string buffer;
    long clock = 0;
    for (long i = 0; i < lines; ++i) {
        buffer += generate(rng, clock);
        buffer += '\n';
        if (buffer.size() > (1 << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

}  // namespace bench_support
