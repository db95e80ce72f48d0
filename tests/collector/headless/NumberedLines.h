#pragma once
// Numbered datagrams for tests of the real gatherlyn: a stream that numbers every line it
// sends, the numbers read back from a saved file, and the check that each number is there once
// and in order, so that a lost, cut or doubled line shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "collector/CollectorTestUtil.h"
#include "collector/ConsoleClient.h"

namespace collector_test {

// "<tag>-<n>-" and a run of 'x' whose length follows from n: a cut line never passes.
inline std::string Numbered(const std::string& tag, long n)
{
    return tag + "-" + std::to_string(n) + "-" + std::string(20 + static_cast<std::size_t>(n % 13), 'x');
}

// The numbers of the lines of `tag` in a saved file, in file order; -1 for a line that is not
// a whole numbered datagram of that tag.
inline std::vector<long> SavedNumbers(const std::filesystem::path& file, const std::string& tag)
{
    const std::string text = ReadFile(file);
    std::vector<long> numbers;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        const std::string head = tag + "-";
        long n = -1;
        if (line.rfind(head, 0) == 0) {
            const auto dash = line.find('-', head.size());
            if (dash != std::string::npos && dash > head.size()) {
                n = std::stol(line.substr(head.size(), dash - head.size()));
                if (line != Numbered(tag, n))
                    n = -1;
            }
        }
        numbers.push_back(n);
    }
    return numbers;
}

// Sends Numbered(tag, 0), Numbered(tag, 1), ... to 127.0.0.1:port at about `rate` a second
// (bursts every 2 ms) until stopped, or until `limit` lines are sent when it is not 0; Sent() is
// the count sent.
class NumberedStream {
public:
    NumberedStream(int port, std::string tag, long rate, long limit = 0) : m_tag(std::move(tag))
    {
        m_thread = std::thread([this, port, rate, limit] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto start = std::chrono::steady_clock::now();
            long n = 0;
            while (!m_stop) {
                auto due = static_cast<long>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * rate);
                if (limit > 0)
                    due = std::min(due, limit);
                for (; n < due; ++n) {
                    const std::string text = Numbered(m_tag, n);
                    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                    m_sent = n + 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::close(fd);
        });
    }
    ~NumberedStream() { Stop(); }
    long Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }
    long Sent() const { return m_sent; }

private:
    std::string m_tag;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

inline // Every number 0..sent-1 exactly once and in order, and nothing else.
void ExpectEveryNumberOnce(const std::vector<long>& numbers, long sent, const char* what)
{
    long lost = 0, other = 0;
    std::vector<bool> seen(static_cast<std::size_t>(sent), false);
    long doubled = 0, disordered = 0, previous = -1;
    for (long n : numbers) {
        if (n < 0 || n >= sent) {
            ++other;
            continue;
        }
        if (seen[static_cast<std::size_t>(n)])
            ++doubled;
        seen[static_cast<std::size_t>(n)] = true;
        if (n < previous)
            ++disordered;
        previous = n;
    }
    for (bool s : seen)
        lost += !s;
    std::printf("%s: %ld sent, %zu saved, %ld lost, %ld doubled, %ld not numbered\n", what, sent, numbers.size(), lost,
                doubled, other);
    EXPECT_EQ(lost, 0) << what;
    EXPECT_EQ(doubled, 0) << what;
    EXPECT_EQ(other, 0) << what;
    EXPECT_EQ(disordered, 0) << what;
}

// The numbers of `tag` in `file` once `count` lines are there or their count has not grown for
// 10 s; FILES makes the collector write out what it holds.
inline std::vector<long> SettledNumbers(ConsoleClient& console, const std::filesystem::path& file,
                                        const std::string& tag, long count)
{
    std::vector<long> numbers;
    std::size_t last = 0;
    auto changed = std::chrono::steady_clock::now();
    for (;;) {
        console.Command("FILES");
        numbers = SavedNumbers(file, tag);
        if (numbers.size() != last) {
            last = numbers.size();
            changed = std::chrono::steady_clock::now();
        }
        if (static_cast<long>(numbers.size()) >= count ||
            std::chrono::steady_clock::now() - changed > std::chrono::seconds(10))
            return numbers;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace collector_test
