#pragma once
// The log and the log format of the apply benchmarks: generated Syslog lines
// as /var/log/syslog has them, and a 10-field word-mode format over them.

#include "bench/support/BenchSupport.h"
#include "bench/support/SyslogLines.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "console/results/CaptureSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace apply_bench {

// ---- the log ------------------------------------------------------------------------

// Lines in time order, none to two seconds apart, as /var/log/syslog has
// them, from 1 December through the real calendar (SyslogTime), so that the
// date of every line is valid at any size. Addresses come from a few
// thousand peers, the busiest ones most often, as in a real log; process ids
// and ports vary freely.
inline std::string GenerateLine(std::mt19937& rng, long& clock)
{
    static const char* hosts[] = {"vmhost", "web01", "db-02", "gateway", "mail01", "backup-node-7"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    auto ip = [&] {
        const uint32_t peer = static_cast<uint32_t>(pick(1 + pick(4000))) * 2654435761u;
        return std::to_string(1 + (peer >> 24) % 223) + "." + std::to_string((peer >> 16) & 255) + "." +
               std::to_string((peer >> 8) & 255) + "." + std::to_string(1 + peer % 254);
    };
    clock += pick(3);
    std::string line = bench_support::SyslogTime(clock);
    line += ' ';
    line += hosts[pick(6)];
    line += ' ';
    bench_support::AppendSyslogMessage(line, rng, ip);
    return line;
}

inline void WriteLog(const std::string& path, long lines)
{
    bench_support::WriteSyslogFile(path, lines, GenerateLine);
}

// The options the apply, job and query programs take: --lines N, --file PATH
// (a file that exists is read as it is, never written or removed; else the
// log is generated there), --keep (a generated log stays) and --results
// FOLDER (where the run files go, each run in a folder of its own). Without
// --file the log is generated in a folder of the run's own inside --results.
struct LogOptions {
    long lines = 1000000;
    std::string path;  // set by --file, else by Prepare
    std::filesystem::path results = std::filesystem::temp_directory_path();
    bool keep = false;
    bool generate = true;

    // Takes argv[i], and its value after it, when it is one of these options.
    bool Take(int argc, char** argv, int& i)
    {
        const std::string a = argv[i];
        if (a == "--lines" && i + 1 < argc)
            lines = std::atol(argv[++i]);
        else if (a == "--file" && i + 1 < argc) {
            path = argv[++i];
            generate = !std::filesystem::exists(path);
        } else if (a == "--keep")
            keep = true;
        else if (a == "--results" && i + 1 < argc)
            results = argv[++i];
        else
            return false;
        return true;
    }

    // Writes the log when it is to be generated; its size in MB. Exits when
    // no folder can be made for it.
    double Prepare()
    {
        if (path.empty()) {
            m_folder = bench_support::MakeRunFolder(results, "tess-bench-log");
            if (m_folder.empty())
                std::exit(1);
            path = (m_folder / "syslog.log").string();
        }
        if (generate) {
            std::printf("generating %ld Syslog lines into %s\n", lines, path.c_str());
            WriteLog(path, lines);
        }
        return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    }

    // Removes a generated log (and the folder made for it) unless it is to be kept.
    void Finish() const
    {
        if (keep || !generate)
            return;
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
        else
            std::filesystem::remove(path, ec);
    }

private:
    std::filesystem::path m_folder;  // made by Prepare for a log without --file
};

// ---- the log format: ten fields, the first three mandatory ------------------------------

struct OwnedFormat {
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> fields;
    FieldDef& Add(const char* name, int fmt, bool mandatory)
    {
        fields.push_back(std::make_unique<FieldDef>());
        FieldDef& f = *fields.back();
        std::snprintf(f.Name, sizeof f.Name, "%s", name);
        f.Format = fmt;
        f.Mandatory = mandatory ? 1 : 0;
        if (fields.size() > 1)
            fields[fields.size() - 2]->next = &f;
        format.head = fields.front().get();
        return f;
    }
};

// Dec  1 13:46:07 web01 sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2
inline void SyslogFormat(OwnedFormat& o)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "(NoType)->syslog");
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ;");
    o.Add("Date", FF_DATE_MOND, true);
    o.Add("Time", FF_TIME_HMS, true);
    FieldDef& host = o.Add("Host", FF_VARIABLE_STRING, true);
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
    FieldDef& prog = o.Add("Program", FF_VARIABLE_STRING, false);
    prog.WordCount = 1;
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = o.Add("Pid", FF_DECIMAL, false);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& action = o.Add("Action", FF_VARIABLE_STRING, false);
    std::strcpy(action.Prefix, ": ");
    action.WordCount = 1;
    FieldDef& user = o.Add("User", FF_VARIABLE_STRING, false);
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    FieldDef& source = o.Add("Source", FF_IPV4, false);
    std::strcpy(source.Prefix, "from ");
    FieldDef& port = o.Add("Port", FF_DECIMAL, false);
    std::strcpy(port.Prefix, "port ");
    FieldDef& len = o.Add("Length", FF_DECIMAL, false);
    std::strcpy(len.Prefix, "LEN=");
}

// ---- the results -----------------------------------------------------------------

// A new folder for a run's results (with its "tmp" folder) under `parent`,
// named from `prefix`, made the captures' default result folder.
inline std::filesystem::path NewResultFolder(const std::filesystem::path& parent, const char* prefix)
{
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        std::perror(pattern.c_str());
        std::exit(1);
    }
    const std::filesystem::path folder = made;
    std::filesystem::create_directory(folder / "tmp");
    CaptureSet::SetDefaultResultFolder(folder);
    return folder;
}

} // namespace apply_bench
