#include "common/config/TreeFileShape.h"

#include "common/config/DamagedCopies.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a quoted text at `at` (at its opening quote): the position after its closing quote, or
// npos when it does not close on this line.
size_t SkipQuoted(std::string_view line, size_t at)
{
    for (size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// Skips an optional minus sign and digits; npos when there is no digit.
size_t SkipInteger(std::string_view line, size_t at)
{
    if (at < line.size() && line[at] == '-')
        ++at;
    const size_t start = at;
    while (at < line.size() && IsDigit(line[at]))
        ++at;
    return at == start ? std::string_view::npos : at;
}

enum class LineKind { Bad, Container, Value, StringOpen };

// One node line without its tabs: "word( key, default[, rights] )" then " {" for a container or
// " = value" for the others. A string value may go on over the following lines (StringOpen).
LineKind NodeLine(std::string_view line)
{
    static const std::string_view containers[] = {"smp", "imp", "vec"};
    static const std::string_view values[] = {"str", "int", "flt", "lnk", "dep"};
    if (line.size() < 4 || line[3] != '(')
        return LineKind::Bad;
    const std::string_view word = line.substr(0, 3);
    bool container = false, known = false;
    for (std::string_view w : containers)
        if (word == w)
            container = known = true;
    for (std::string_view w : values)
        if (word == w)
            known = true;
    if (!known || line.substr(4, 1) != " ")
        return LineKind::Bad;
    size_t at = 5;
    at = at < line.size() && line[at] == '"' ? SkipQuoted(line, at) : SkipInteger(line, at);
    if (at == std::string_view::npos || line.substr(at, 2) != ", ")
        return LineKind::Bad;
    at = SkipInteger(line, at + 2);
    if (at == std::string_view::npos)
        return LineKind::Bad;
    // The rights: ", name:level" (a name quoted when it is no identifier).
    while (line.substr(at, 2) == ", ") {
        at += 2;
        if (at < line.size() && line[at] == '"') {
            at = SkipQuoted(line, at);
        } else {
            const size_t start = at;
            while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
                ++at;
            if (at == start)
                return LineKind::Bad;
        }
        if (at == std::string_view::npos || at >= line.size() || line[at] != ':')
            return LineKind::Bad;
        at = SkipInteger(line, at + 1);
        if (at == std::string_view::npos)
            return LineKind::Bad;
    }
    if (line.substr(at, 2) != " )")
        return LineKind::Bad;
    const std::string_view rest = line.substr(at + 2);
    if (container)
        return rest == " {" ? LineKind::Container : LineKind::Bad;
    if (rest.substr(0, 3) != " = " || rest.size() == 3)
        return LineKind::Bad;
    const std::string_view value = rest.substr(3);
    if (word == "str") {
        if (value[0] != '"')
            return LineKind::Bad;
        const size_t end = SkipQuoted(value, 0);
        if (end == std::string_view::npos)
            return LineKind::StringOpen;
        return end == value.size() ? LineKind::Value : LineKind::Bad;
    }
    if (word == "int")
        return SkipInteger(value, 0) == value.size() ? LineKind::Value : LineKind::Bad;
    if (word == "flt") {
        for (char c : value)
            if (!IsDigit(c) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
                return LineKind::Bad;
        return LineKind::Value;
    }
    return LineKind::Value;  // a path of a link or a dependency
}

// Where an open string of a value closes on `line`: the position after its quote, or npos.
size_t CloseOfString(std::string_view line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

} // namespace

TreeFileShape FindShapeDamage(std::string_view text)
{
    int depth = 0;
    bool rootClosed = false, inString = false;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (inString) {
            const size_t close = CloseOfString(line);
            if (close == std::string_view::npos)
                continue;
            if (close != line.size())
                return {number, false};
            inString = false;
            continue;
        }
        if (rootClosed)
            return {number, false};  // text after the root's last line
        size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t')
            ++tabs;
        const std::string_view body = line.substr(tabs);
        if (body == "}") {
            if (depth == 0 || static_cast<int>(tabs) != depth - 1)
                return {number, false};
            if (--depth == 0)
                rootClosed = true;
            continue;
        }
        if (static_cast<int>(tabs) != depth)
            return {number, false};
        const LineKind kind = NodeLine(body);
        if (kind == LineKind::Bad || (depth == 0 && kind != LineKind::Container))
            return {number, false};
        if (kind == LineKind::Container)
            ++depth;
        else if (kind == LineKind::StringOpen)
            inString = true;
    }
    if (!rootClosed || inString)
        return {number + 1, true};
    return {};
}

std::string ShapeDamageText(const std::string& path, const TreeFileShape& shape)
{
    if (!shape)
        return {};
    if (shape.cutShort)
        return path + ":" + std::to_string(shape.line) +
               ": the file ends before its last closing line: it was cut short or a line was taken away\n";
    return path + ":" + std::to_string(shape.line) +
           ": the first line that differs from the shape of a whole file: the damage is on this line or just "
           "before it\n";
}

namespace {

// The line (from 1) a reader's message names ("<path>:<line>:<column>: ..."); 0 when none.
int ReaderLine(const std::string& path, const std::string& message)
{
    if (message.compare(0, path.size() + 1, path + ":") != 0)
        return 0;
    int line = 0;
    for (size_t i = path.size() + 1; i < message.size() && IsDigit(message[i]); ++i)
        line = line * 10 + (message[i] - '0');
    return line;
}

} // namespace

std::string LoadDamageReason(const std::string& path, std::string_view bytes, const std::vector<std::string>& messages)
{
    const std::string reader = LoadFailureReason(path, messages);
    const TreeFileShape shape = FindShapeDamage(bytes);
    const int readerLine = messages.empty() ? 0 : ReaderLine(path, messages.front());
    // Only where the reader stopped at what it expected (the text stopped making sense there): a
    // limit it stopped at (containers nested too deep) is said where it is.
    const bool parseError = !messages.empty() && messages.front().find(": expecting ") != std::string::npos;
    if (shape && parseError && readerLine > 0 && shape.line < readerLine)
        return ShapeDamageText(path, shape) + reader;
    return reader;
}
