#pragma once
// Helpers of the apply tests: the sshd log format, a scratch result folder,
// generated Syslog logs, file comparison and an observer that records what a
// run tells its dialog.

#include "common/config/GodGlobals.h"
#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"
#include "common/platform/Prompt.h"
#include "console/filters/ApplyFilterEngine.h"
#include "console/results/CaptureSet.h"
#include "tests/support/ScratchResultFolder.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace apply_test {

// A LogFormat with its fields, owned by the test.
struct OwnedFormat {
    LogFormat format;
    std::vector<std::unique_ptr<FieldDef>> fields;

    FieldDef& Add(const char* name, int fmt)
    {
        fields.push_back(std::make_unique<FieldDef>());
        FieldDef& f = *fields.back();
        std::snprintf(f.Name, sizeof f.Name, "%s", name);
        f.Format = fmt;
        if (fields.size() > 1)
            fields[fields.size() - 2]->next = &f;
        format.head = fields.front().get();
        return f;
    }
};

// The name, the word separators and the fields of the syslog head
// "Dec  1 00:00:01 web01 ": Date, Time and Host.
inline void SyslogHead(OwnedFormat& o, const char* name)
{
    std::snprintf(o.format.Name, sizeof o.format.Name, "%s", name);
    std::snprintf(o.format.WordSeparators, sizeof o.format.WordSeparators, " ;");
    o.Add("Date", FF_DATE_MOND);
    o.Add("Time", FF_TIME_HMS);
    FieldDef& host = o.Add("Host", FF_VARIABLE_STRING);
    host.WordNumber = 4;
    host.BaseWordNum = 'b';
    host.WordCount = 1;
}

// "Dec  1 00:00:01 web01 sshd[6806]: Accepted password for alice from 10.1.2.3 port 51234 ssh2":
// eight fields; a line matches when it has " for <word> " followed by "from <address>" and "port <n>".
inline void SshdFormat(OwnedFormat& o, const char* name = "(NoType)->sshd")
{
    SyslogHead(o, name);
    FieldDef& prog = o.Add("Program", FF_VARIABLE_STRING);
    prog.WordCount = 1;
    std::strcpy(prog.Suffix, "[");
    FieldDef& pid = o.Add("Pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& user = o.Add("User", FF_VARIABLE_STRING);
    std::strcpy(user.Prefix, "for ");
    user.WordCount = 1;
    FieldDef& source = o.Add("Source", FF_IPV4);
    std::strcpy(source.Prefix, "from ");
    FieldDef& port = o.Add("Port", FF_DECIMAL);
    std::strcpy(port.Prefix, "port ");
}

// "Dec  1 00:00:02 gateway CRON[101]: (root) CMD (run-parts /etc/cron.hourly)": the cron lines,
// and every line whose program has a pid (sshd lines too).
inline void CronFormat(OwnedFormat& o, const char* name = "(NoType)->cron")
{
    SyslogHead(o, name);
    FieldDef& pid = o.Add("Pid", FF_DECIMAL);
    std::strcpy(pid.Prefix, "[");
    std::strcpy(pid.Suffix, "]");
    FieldDef& user = o.Add("CronUser", FF_VARIABLE_STRING);
    std::strcpy(user.Prefix, "(");
    std::strcpy(user.Suffix, ")");
}

// Runs the calling thread (and the threads it starts) on the first `cores`
// of the cores it may use, until destroyed; `ok` is false when it has fewer.
class ScopedCores {
public:
    explicit ScopedCores(int cores)
    {
        CPU_ZERO(&m_before);
        if (::sched_getaffinity(0, sizeof m_before, &m_before) != 0 || CPU_COUNT(&m_before) < cores)
            return;
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &few);
                ++taken;
            }
        ok = ::sched_setaffinity(0, sizeof few, &few) == 0;
    }
    ~ScopedCores()
    {
        if (ok)
            ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    ScopedCores(const ScopedCores&) = delete;
    ScopedCores& operator=(const ScopedCores&) = delete;

    bool ok = false;

private:
    cpu_set_t m_before;
};

class Scratch : public tess_test::ScratchResultFolder {
public:
    Scratch() : ScratchResultFolder("apply") {}
};

// The configuration the runs read: an empty g_god acting as "superusers", the
// fixtures' compile date, the test's prompt and its result folder.
inline void SetUpApplyConfiguration(ScriptedPrompt& prompt, const std::filesystem::path& resultFolder)
{
    setCompileDate(2025, 12);
    g_god.clear();
    g_god.rights().clear();
    g_god.set_right("superusers", 2);
    g_god.set_user("superusers");
    installPrompt(&prompt);
    CaptureSet::SetDefaultResultFolder(resultFolder);
}

// Syslog lines in time order (sshd, cron, kernel, postfix), with a few odd ones:
// empty lines, CR LF ends, a very long line, and no line end at the end.
inline void WriteSyslog(const std::filesystem::path& path, int lines, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const char* hosts[] = {"web01", "db-02", "gateway", "mail01", "backup-node-7"};
    const char* users[] = {"alice", "bob", "carol", "root", "admin", "deploy", "git", "www-data"};
    std::ofstream out(path, std::ios::binary);
    long clock = 0;
    for (int i = 0; i < lines; ++i) {
        clock += pick(3);
        char head[64];
        std::snprintf(head, sizeof head, "Dec %2ld %02ld:%02ld:%02ld %s ", clock / 86400 + 1, clock % 86400 / 3600,
                      clock / 60 % 60, clock % 60, hosts[pick(5)]);
        std::string line = head;
        const std::string ip = std::to_string(1 + pick(223)) + "." + std::to_string(pick(256)) + ".0." +
                               std::to_string(1 + pick(254));
        switch (pick(8)) {
        case 0: case 1: case 2:
            line += "sshd[" + std::to_string(100 + pick(9000)) + "]: Accepted password for " + users[pick(8)] +
                    " from " + ip + " port " + std::to_string(1024 + pick(60000)) + " ssh2";
            break;
        case 3: case 4:
            line += "sshd[" + std::to_string(100 + pick(9000)) + "]: Failed password for invalid user " +
                    users[pick(8)] + " from " + ip + " port " + std::to_string(1024 + pick(60000)) + " ssh2";
            break;
        case 5:
            line += "CRON[" + std::to_string(100 + pick(9000)) + "]: (" + users[pick(8)] + ") CMD (run-parts)";
            break;
        case 6:
            line += "kernel: [UFW BLOCK] IN=eth0 OUT= SRC=" + ip + " DPT=22";
            break;
        default:
            line += "postfix/smtpd[" + std::to_string(100 + pick(9000)) + "]: connect from unknown[" + ip + "]";
            break;
        }
        if (i % 997 == 500)
            line.clear();
        if (i % 1499 == 700)
            line += " " + std::string(9000, 'x');   // longer than the splitter looks
        out << line << (i % 13 == 3 ? "\r\n" : "\n");
    }
    out << "Dec 30 23:59:59 web01 sshd[1]: Accepted password for alice from 10.0.0.1 port 1 ssh2";
}

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files of a run folder by name with the run's own numbers taken out
// ("filter1700000000-123a" -> "a", "VF7-1_3.str" -> "VF-1_3.str").
inline std::map<std::string, std::string> RunFiles(const std::filesystem::path& tmp)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) {
        std::string name = e.path().filename().string();
        if (name.rfind("filter", 0) == 0 || name.rfind("signature", 0) == 0) {
            size_t i = name.find('-');
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1])))
                ++i;
            name = "run-" + name.substr(i + 1);
        } else if (name.rfind("VF", 0) == 0) {
            name = "VF" + name.substr(name.find('-'));
        }
        files[name] = ReadAll(e.path());
    }
    return files;
}

// Records the messages of a run.
class RecordingObserver : public ApplyObserver {
public:
    void OnTitle(const std::string& t) override { Add("title:" + t); }
    void OnLabels(const ApplyLabels& l) override
    {
        Add("labels:" + l.item + "|" + l.file + "|" + std::to_string(l.count));
    }
    void OnRefresh() override { Add("refresh"); }
    void OnCompleted() override { Add("completed"); }
    void OnCancel() override { Add("cancel"); }
    void OnClose() override { Add("close"); }
    void OnAlerter(bool show) override { Add(show ? "alerter:show" : "alerter:hide"); }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    bool Has(const std::string& e)
    {
        for (const auto& x : Events())
            if (x == e)
                return true;
        return false;
    }

private:
    void Add(std::string e)
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(std::move(e));
    }
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

} // namespace apply_test
