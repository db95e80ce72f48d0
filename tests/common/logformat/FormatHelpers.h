/*
 * Gives the log format tests their models, a fixed time zone and their fixture lines. TestFormat
 * builds a format in memory field by field and keeps the list linked after each addition, so it
 * can be passed to the code under test at any point. It owns what it builds, so its pointer must
 * never go to freeFilter. ZoneGuard changes the time zone of the whole process, and midnight()
 * gives results in whichever zone is set when it is called.
 */
#pragma once
// Building log formats by hand in tests, pinning the time zone, and reading
// fixtures.

#include "support/TestPaths.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/logformat/FieldFormats.h"
#include "common/logformat/LogFormat.h"

namespace lftest {

// A LogFormat that owns its fields.
class TestFormat {
public:
    explicit TestFormat(char separator = 0, const char* wordSeparators = " ;")
        : m_format(std::make_unique<LogFormat>())
    {
        m_format->separator = separator;
        std::snprintf(m_format->WordSeparators, sizeof m_format->WordSeparators, "%s", wordSeparators);
        std::strncpy(m_format->Name, "test", sizeof m_format->Name - 1);
    }
    // head and the next links point into the object's own fields, so a copy would share nodes that
    // the original frees.
    TestFormat(const TestFormat&) = delete;
    TestFormat& operator=(const TestFormat&) = delete;

    // A field with the given name and format; Mandatory 1, WordNumber 0.
    FieldDef& add(const char* name, int format = FF_VARIABLE_STRING)
    {
        // Each field is allocated on its own, so growing the vector moves only the pointers: the
        // next links and the references returned earlier stay valid.
        m_fields.push_back(std::make_unique<FieldDef>());
        FieldDef& f = *m_fields.back();
        std::strncpy(f.Name, name, sizeof f.Name - 1);
        f.Format = format;
        relink();
        return f;
    }
    FieldDef& addFixed(const char* name, const char* text)
    {
        FieldDef& f = add(name, FF_FIXED_STRING);
        // The text goes into Value and into an equality rule, so the field matches only where the
        // line holds exactly this text.
        std::strncpy(f.Value, text, sizeof f.Value - 1);
        f.cRules = 1;
        f.WordNumber = -1;
        f.rules[0].Operator1 = RO_EQUAL;
        std::strncpy(f.rules[0].Operand1, text, sizeof f.rules[0].Operand1 - 1);
        return f;
    }
    FieldDef& field(size_t i) { return *m_fields.at(i); }
    size_t size() const { return m_fields.size(); }
    LogFormat* get() { return m_format.get(); }
    operator LogFormat*() { return m_format.get(); }

private:
    void relink()
    {
        m_format->head = m_fields.empty() ? nullptr : m_fields.front().get();
        for (size_t i = 0; i < m_fields.size(); ++i)
            m_fields[i]->next = i + 1 < m_fields.size() ? m_fields[i + 1].get() : nullptr;
    }
    std::unique_ptr<LogFormat> m_format;
    std::vector<std::unique_ptr<FieldDef>> m_fields;
};

inline void setRule(FieldDef& f, int slot, int op1, const char* operand1, int op2 = RO_NONE, const char* operand2 = "")
{
    FieldRule& r = f.rules[slot];
    r.Operator1 = op1;
    r.Operator2 = op2;
    // One byte less than the array is copied, so the closing zero already in its last byte is
    // kept.
    std::strncpy(r.Operand1, operand1, sizeof r.Operand1 - 1);
    std::strncpy(r.Operand2, operand2, sizeof r.Operand2 - 1);
}

// Pins TZ for the lifetime of the guard and restores the previous zone.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv(), which may invalidate the pointer from getenv(). m_had tells an
        // unset TZ from an empty one, so the destructor can restore either.
        if (m_had) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
        // Comes after tzset(), so that times cached under the old zone are not used in the new
        // one.
        resetTimeCaches();
    }
    ~ZoneGuard()
    {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        resetTimeCaches();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// Local midnight of a date in the current zone.
inline int64_t midnight(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Leaves it to mktime to find out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

inline std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the CR of a CRLF line end is still there and is
        // dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string dataPath(const char* name) { return std::string(TESS_TEST_DATA) + "/" + name; }

// The text of a parsed slot.
inline std::string slotText(const ParsedLine& p, int k)
{
    const FieldValue& v = p.values[k];
    // The length decides where the text ends, not a closing zero. An empty slot, with null text or
    // no length, gives "".
    return v.text && v.length > 0 ? std::string(v.text, static_cast<size_t>(v.length)) : std::string();
}

}  // namespace lftest
