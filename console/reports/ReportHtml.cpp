#include "console/reports/ReportHtml.h"

#include <cstdio>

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
        case '\r': break;
        case '\n': out += "<br>"; break;
        // The pages quote attributes with ' too: never let one end there.
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    if (out.empty())
        out = "&nbsp;";
    return out;
}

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
        case '\0': break;
        default: out += c;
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
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c < 0x20 || c == 0x7F) {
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
        if (c == '\r' || c == '\n')
            out += ' ';
        else if (c != '\0')
            out += c;
    }
    return out;
}

void ReplaceAll(std::string& text, std::string_view key, std::string_view value)
{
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
        pos = at + key.size();
    }
    if (pos == 0)
        return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

std::string FormatLocalDateTime(std::time_t when, int kind)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    switch (kind) {
    case 0: return time;
    case 1: return date;
    case 2: return std::string(date) + " " + time;
    default: return std::string(time) + " " + date;
    }
}

std::string FormatGenerationStamp(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
