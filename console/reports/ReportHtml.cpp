/*
 * Escapes text for the places a report page puts it (HTML text, attributes, script strings, CSS
 * strings, ini values) and writes dates and times in the user's locale. Each escaper walks its
 * input once and returns a new string; the choice depends on where the text lands, and running two
 * HTML escapers in a row would escape the ampersands of the first. Locale-dependent texts pass
 * through LocaleText, which takes the calling thread's cached locale from UserTimeLocale and uses
 * a fixed format when there is none.
 */
#include "console/reports/ReportHtml.h"

#include "common/platform/ControlBytes.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ': out += "&nbsp;"; break;
        // Dropping CR lets a CRLF pair give a single "<br>"; a lone CR disappears.
        case '\r': break;
        case '\n': out += "<br>"; break;
        // The pages quote attributes with ' too: never let one end there.
        case '\'': out += "&#39;"; break;
        case '\t': out += c; break;
        default:
            // Other control bytes (ESC, BEL, NUL...) are written as the system writes them
            // elsewhere ("#033"): seen, never acted on by whatever shows the page.
            control_bytes::AppendEscaped(out, std::string_view(&c, 1));
        }
    }
    // Reached for an empty input and also for one made only of CRs.
    if (out.empty())
        out = "&nbsp;";
    return out;
}

// Unlike EscapeHtml, blanks stay blanks and an empty input gives an empty result.
std::string EscapeHtmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += c; break;
        default: control_bytes::AppendEscaped(out, std::string_view(&c, 1));
        }
    }
    return out;
}

std::string EscapeScriptString(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (char ch : text) {
        // With a signed char, bytes from 0x80 up would be negative: they would pass the c < 0x20
        // test and index hex out of range.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c < 0x20 || c == 0x7F) {
            // Exactly two digits follow, so a hex digit next in the text is not absorbed: "<a"
            // becomes "\x3Ca".
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string EscapeCssString(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'
            || c == '_' || c == '.' || c >= 0x80) {
            out += ch;
        } else if (c != 0) {
            out += '\\';
            out += hex[c >> 4];
            out += hex[c & 15];
            // The blank ends the escape; without it, following hex digits would be read as part of
            // it. "A'B" becomes "A\27 B".
            out += ' ';
        }
    }
    return out;
}

std::string IniSafeValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A line end left in would start a new line of the ini file. CRLF gives two blanks.
        if (c == '\r' || c == '\n')
            out += ' ';
        else if (c != '\0')
            out += c;
    }
    return out;
}

void ReplaceAll(std::string& text, std::string_view key, std::string_view value)
{
    // An empty key would match at every position without moving pos, and the loop would not end.
    if (key.empty())
        return;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(key, pos);
        if (at == std::string::npos)
            break;
        out.append(text, pos, at - pos);
        out += value;
        // The search goes on behind the match in the original text, so a value that contains the
        // key is not expanded again: "aXb" with X replaced by "XX" gives "aXXb".
        pos = at + key.size();
    }
    // A match moves pos to at least 1, so 0 means that nothing was found and text stays as it is.
    if (pos == 0)
        return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

namespace {

// The name of the user's time locale: LC_ALL, else LC_TIME, else LANG; "C" when none is set.
std::string TimeLocaleName()
{
    // A variable that is set but empty counts as unset, and the next one is tried.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return "C";
}

bool IsPlainLocale(const std::string& name)
{
    // The prefix test also takes names such as "C.UTF-8".
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The time locale of the calling thread, made again when the environment names another one;
// null for the C locale and for a name the system does not know.
locale_t UserTimeLocale()
{
    struct Cache {
        std::string name;
        locale_t loc = nullptr;
        bool made = false;
        ~Cache()
        {
            if (loc)
                freelocale(loc);
        }
    };
    thread_local Cache cache;
    const std::string name = TimeLocaleName();
    // The made flag lets a null result count as cached too, so an unknown locale name is not
    // looked up again at each call.
    if (cache.made && cache.name == name)
        return cache.loc;
    // A handle returned earlier on this thread ends here, so callers must not keep it across
    // calls.
    if (cache.loc)
        freelocale(cache.loc);
    cache.loc = IsPlainLocale(name) ? nullptr : newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    cache.name = name;
    cache.made = true;
    return cache.loc;
}

// `format` ("%x" or "%X") in the user's locale, at most 31 bytes; `fallback` in the C locale.
std::string LocaleText(const std::tm& tm, const char* format, const char* fallback)
{
    char buf[32];
    if (locale_t loc = UserTimeLocale()) {
        const size_t n = strftime_l(buf, sizeof buf, format, &tm, loc);
        // Zero means that the text did not fit in buf or was empty; the fallback format is then
        // used.
        if (n > 0)
            return std::string(buf, n);
    }
    const size_t n = std::strftime(buf, sizeof buf, fallback, &tm);
    return std::string(buf, n);
}

} // namespace

std::string FormatLocalDate(const std::tm& tm)
{
    return LocaleText(tm, "%x", "%d/%m/%Y");
}

std::string FormatLocalTime(const std::tm& tm)
{
    return LocaleText(tm, "%X", "%H:%M:%S");
}

std::string FormatLocalDateTime(std::time_t when, int kind)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    switch (kind) {
    case 0: return FormatLocalTime(tm);
    case 1: return FormatLocalDate(tm);
    case 2: return FormatLocalDate(tm) + " " + FormatLocalTime(tm);
    default: return FormatLocalTime(tm) + " " + FormatLocalDate(tm);
    }
}

std::string FormatGenerationStamp(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    char date[48];
    // The date keeps this order in every locale; only the time follows the user's. tm_year counts
    // from 1900 and tm_mon from 0, so 124, 4, 7 gives "2024/05/07".
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return std::string(date) + " " + FormatLocalTime(tm);
}
