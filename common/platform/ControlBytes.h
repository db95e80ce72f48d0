#pragma once
// Control bytes of received text written as rsyslog writes them: '#' and the
// byte's three octal digits ("#012" for a line feed, "#000" for a NUL), so
// that a saved line, a log line or a forwarded message keeps every byte it
// was given and can hold no line end or NUL of its own. The console writes
// them the same way wherever a raw control byte would do harm or not show
// (report pages, the names a list shows).
// Thread-safe (no state).

#include <string>
#include <string_view>

namespace control_bytes {

// Whether `c` is written escaped: a byte below 0x20, or 0x7F.
inline bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Appends `text` to `out`, each byte for which `escape` holds written as '#' and three octal digits.
template <class Escape>
void AppendEscapedIf(std::string& out, std::string_view text, Escape escape)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!escape(c))
            continue;
        out.append(text.data() + start, i - start);
        const char escaped[4] = {'#', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7))};
        out.append(escaped, 4);
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

// Appends `text` with every control byte escaped.
inline void AppendEscaped(std::string& out, std::string_view text)
{
    AppendEscapedIf(out, text, [](unsigned char c) { return IsControl(c); });
}

// `text` with every control byte escaped (a copy only when there is one).
inline std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

// `text` as a line is shown: every control byte escaped but the tab, which the
// view turns into blanks (a copy only when there is one).
inline std::string ShownEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscapedIf(out, text, [](unsigned char c) { return IsControl(c) && c != '\t'; });
    return out;
}

// `text` with its NUL bytes written "#000" and every other byte kept: what goes into a
// NUL-ended message.
inline std::string NulEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscapedIf(out, text, [](unsigned char c) { return c == 0; });
    return out;
}

// A peer's text as a log line quotes it: whole when it has at most `keep` bytes, else its first
// `keep` bytes (never the first half of a UTF-8 character), then "...] (" and its length in
// bytes and ")". `open` is what comes before the text ("Server: ["); the "]" is added.
inline std::string Quoted(std::string_view open, std::string_view text, std::size_t keep)
{
    std::string out(open);
    if (text.size() <= keep) {
        out.append(text);
        out += ']';
        return out;
    }
    std::size_t cut = keep;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    out.append(text.substr(0, cut));
    out += "...] (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace control_bytes
