/*
 * Builds alert trees and parsed log lines for tests, and captures what the engines send to the
 * alerter. A test adds an alert to the alerts node, appends rules and actions to the node it gets
 * back, fills a TestLine and hands it to an engine with Check. While a RecordingAlerter exists it
 * is the installed sink, and its lists share one mutex because calls may come from other threads.
 * Log texts hold the time of the run, so their dates are checked against a time span and replaced
 * by a marker before comparison.
 */
#pragma once
// Builders of alert trees and parsed lines for the alert engine's tests, and
// an Alerter that records what the engines send it.

#include "common/config/GodNode.h"
#include "common/logformat/LogFormat.h"
#include "console/alerts/AlertEngine.h"
#include "console/alerts/AlerterRows.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace alerts_test {

inline std::filesystem::path TempFolder(const std::string& tag)
{
    // The process id separates parallel runs. The low 16 bits of the argument's address only make
    // a clash within one process less likely, as an address can be reused.
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("tess-alerts-" + tag + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(reinterpret_cast<uintptr_t>(&tag) & 0xffff));
    // A name can come up again, so leftovers are removed first and the caller starts with an empty
    // folder.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Tests fill this by position and leave out trailing members, which keep these defaults.
// Reordering members would change the meaning of existing tables, in places without a compile
// error.
struct RuleSpec {
    int oper = 0;
    int opc = 0;
    std::string fun = "VALUE";
    std::string name;   // "(NoType)->fmt->field"
    int type = 0;
    int cond = 0;
    std::string arg1;
    std::string arg2;
    int cpc = 0;
};

// An empty source or status leaves the key out of the alert, which is different from storing an
// empty text. Rules and actions start as empty lists, so the alert has both keys from the start.
inline GodNode& AddAlert(GodNode& alerts, const std::string& name, const std::string& source = "[ANY] ",
                         const std::string& status = "On")
{
    GodNode& a = alerts[name];
    a.make_smp();
    if (!source.empty())
        a["source"].set_str(source);
    if (!status.empty())
        a["status"].set_str(status);
    a["comment"].set_str("");
    a["rules"].make_vec();
    a["actions"].make_vec();
    return a;
}

// Rules are appended, so their order in the alert is the order of the calls.
inline void AddRule(GodNode& alert, const RuleSpec& r)
{
    GodNode& e = alert["rules"].push_back();
    e["oper"].set_int(r.oper);
    e["opc"].set_int(r.opc);
    e["fun"].set_str(r.fun);
    e["name"].set_str(r.name);
    e["type"].set_int(r.type);
    e["cond"].set_int(r.cond);
    e["arg1"].set_str(r.arg1);
    e["arg2"].set_str(r.arg2);
    e["cpc"].set_int(r.cpc);
}

// Writes only the keys common to all actions; the entry is returned so that the caller can add
// those its type needs.
inline GodNode& AddAction(GodNode& alert, const std::string& name, int type, int notify = 0)
{
    GodNode& c = alert["actions"].push_back();
    c["name"].set_str(name);
    c["notify"].set_int(notify);
    c["desc"].set_str("");
    c["type"].set_int(type);
    return c;
}

// A parsed line of one format with named text/number values.
struct TestLine {
    struct Field {
        std::string name;
        int format = 0;
        std::string text;
        int32_t value = 0;
    };
    std::string format = "(NoType)->fmt";
    std::string module = "Filters";
    std::string source = "[FLE] /logs/a.log";
    std::string text = "a line of the log\r\n";
    int32_t lineNumber = 1;
    std::vector<Field> fields;
    LogFormat logFormat;
    std::unique_ptr<ParsedLine> parsed = std::make_unique<ParsedLine>();

    // The text and the number are stored as given; neither is derived from the other, so a numeric
    // field needs both. Returns the line itself so that calls can be chained.
    TestLine& Add(const std::string& name, int format, const std::string& text, int32_t value = 0)
    {
        fields.push_back({name, format, text, value});
        return *this;
    }
    // Fills the parsed line; the result applyFilter gives (the number of fields).
    int Build()
    {
        std::snprintf(logFormat.Name, sizeof logFormat.Name, "%s", format.c_str());
        // The parsed line gets pointers into this object's strings, not copies. The TestLine must
        // stay alive and in place while an engine uses it, and a changed field needs a new Build.
        ParsedLine& pl = *parsed;
        // Clears what an earlier Build left, so a line can be filled again with other fields.
        pl = ParsedLine{};
        pl.event.moduleName = module.c_str();
        pl.event.itemName = logFormat.Name;
        pl.event.sourceText = source.c_str();
        pl.event.lineNumber = lineNumber;
        pl.event.eventTime = 1700000000;
        // There is no bound check here: the number of fields must not exceed the size of
        // ParsedLine's values.
        for (size_t i = 0; i < fields.size(); ++i) {
            FieldValue& v = pl.values[i];
            std::snprintf(v.Name, sizeof v.Name, "%s", fields[i].name.c_str());
            v.format = fields[i].format;
            v.text = fields[i].text.c_str();
            v.length = static_cast<int32_t>(fields[i].text.size());
            v.value = fields[i].value;
        }
        pl.count = static_cast<int32_t>(fields.size());
        return static_cast<int>(fields.size());
    }
    // Builds anew on each call, so one TestLine can be changed between checks.
    void Check(AlertCheck& engine)
    {
        const int result = Build();
        engine.CheckEvent(&logFormat, text.c_str(), static_cast<int>(text.size()), result, parsed.get());
    }
};

class RecordingAlerter : public AlerterSink {
public:
    // Remembers the sink it replaces and the destructor puts that one back. Nested recorders must
    // therefore be destroyed in reverse order, as local variables are.
    RecordingAlerter() : m_previous(installAlerter(this)) {}
    ~RecordingAlerter() override { installAlerter(m_previous); }
    void AddRow(AlerterRow row) override
    {
        std::lock_guard<std::mutex> hold(lock);
        rows.push_back(std::move(row));
        // `calls` keeps rows, popups and hides in one sequence, so a test can check their order;
        // pending counts are kept apart.
        calls.push_back("row");
    }
    void Popup() override
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back("popup");
    }
    void Hide() override
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back("hide");
    }
    void NotifyPending(int64_t count) override
    {
        std::lock_guard<std::mutex> hold(lock);
        pending.push_back(count);
    }
    std::mutex lock;
    std::vector<AlerterRow> rows;
    std::vector<std::string> calls;
    std::vector<int64_t> pending;

private:
    AlerterSink* m_previous;
};

// Whether `date` is the alert date (AlertDate) of a moment from `from` to `to`: when an
// alert fired during that time.
inline bool FiredBetween(const std::string& date, time_t from, time_t to)
{
    // Tries every second with both ends included, so 100 to 102 tries three dates. A span with
    // `from` after `to` matches nothing.
    for (time_t t = from; t <= to; ++t)
        if (AlertDate(t) == date)
            return true;
    return false;
}

// The alert log's text with the date of each entry (its fifth field) replaced by "<fired>";
// `dated` becomes false when one is not the date of a moment from `from` to `to`.
inline std::string FiredDatesMarked(const std::string& log, time_t from, time_t to, bool& dated)
{
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        // The line keeps its newline, so the output has the same line ends as the input; a last
        // line without one runs to the end of the text.
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(start, end - start);
        // The date lies after the fourth tab.
        size_t at = 0;
        // For "a\tb\tc\td\tDATE\tx" the loop stops at position 8, the start of DATE.
        for (int tab = 0; tab < 4 && at != std::string::npos; ++tab) {
            at = line.find('\t', at);
            if (at != std::string::npos)
                ++at;
        }
        // The date must also be followed by a tab. A line with fewer than five tabs is copied
        // unchanged and does not affect `dated`.
        const size_t next = at == std::string::npos ? at : line.find('\t', at);
        if (next != std::string::npos) {
            if (!FiredBetween(line.substr(at, next - at), from, to))
                dated = false;
            line.replace(at, next - at, "<fired>");
        }
        out += line;
        start = end;
    }
    return out;
}

inline std::string ReadAll(const std::filesystem::path& p)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f)
        return {};
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

} // namespace alerts_test
