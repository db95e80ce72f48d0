#pragma once
// A generated nginx access log in the "combined" format, as nginx writes it:
//   $remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent"
// Times go forward one to two seconds a line over real calendar days (UTC),
// clients come from a few thousand addresses (the busiest most often), and
// the statuses, sizes, referers and agents vary as on a small public site.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace console_bench {

// One line (without its line end); `clock` is the seconds since the log's start.
inline void AppendNginxLine(std::string& out, std::mt19937& rng, int64_t& clock)
{
    static const char* const kPaths[] = {"/index.html", "/", "/images/logo.png", "/css/site.css", "/js/app.js",
                                         "/download/report-unique-7731.pdf", "/search?q=disk+full",
                                         "/api/v1/items?page=2", "/login", "/wp-login.php", "/favicon.ico",
                                         "/blog/2026/12/post-with-a-rather-long-name.html"};
    static const char* const kAgents[] = {
        "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Wget/1.21.3", "curl/7.88.1", "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"};
    static const char* const kReferers[] = {"-", "-", "http://127.0.0.1:57363/index.html",
                                            "https://www.example.org/search?q=tessaron"};
    auto pick = [&](uint32_t n) { return rng() % n; };
    clock += 1 + static_cast<int64_t>(pick(2));
    // Clients: a few thousand addresses, the low ones most often.
    const uint32_t peer = (pick(1 + pick(3000)) + 1) * 2654435761u;
    const time_t t = static_cast<time_t>(1796947200 + clock);   // 2026-12-11 00:00:00 UTC onwards
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const uint32_t roll = pick(100);
    const char* method = roll < 82 ? "GET" : roll < 92 ? "POST" : roll < 97 ? "HEAD" : "PUT";
    const uint32_t s = pick(100);
    const int status = s < 70 ? 200 : s < 80 ? 304 : s < 86 ? 301 : s < 94 ? 404 : s < 97 ? 206 : s < 99 ? 403 : 500;
    const uint32_t bytes = status == 304 || method[0] == 'H' ? 0 : 150 + pick(60000);
    char line[640];
    const int n = std::snprintf(line, sizeof line,
                                "%u.%u.%u.%u - %s [%02d/%s/%04d:%02d:%02d:%02d +0000] \"%s %s HTTP/%s\" %d %u \"%s\" \"%s\"",
                                1 + (peer >> 24) % 223, (peer >> 16) & 255, (peer >> 8) & 255, 1 + peer % 254,
                                pick(20) == 0 ? "alice" : "-", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900,
                                tm.tm_hour, tm.tm_min, tm.tm_sec, method, kPaths[pick(12)],
                                pick(5) == 0 ? "2.0" : "1.1", status, bytes, kReferers[pick(4)], kAgents[pick(5)]);
    out.append(line, static_cast<size_t>(n));
}

// Writes `lines` lines ending in "\n" to `path`; false when it cannot be written.
inline bool WriteNginxLog(const std::string& path, long lines)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::mt19937 rng(20261212);
    int64_t clock = 0;
    std::string chunk;
    bool ok = true;
    for (long i = 0; i < lines && ok; ++i) {
        AppendNginxLine(chunk, rng, clock);
        chunk += '\n';
        if (chunk.size() >= (1u << 20)) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
            chunk.clear();
        }
    }
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace console_bench
