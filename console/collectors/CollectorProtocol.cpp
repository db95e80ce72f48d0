/*
 * Turns the byte stream of a collector connection into messages and the messages into typed
 * values. MessageJoiner restores message boundaries first; ClassifyMessage and InfoKeyword then
 * tell what a message is, and the parsers read the text behind its keyword. Parsers answer a
 * message of another kind with an empty result, so a caller may offer them one without checking
 * first. State between calls exists only in MessageJoiner, for a message cut in two, and in
 * FilesReplyReader, for a reply sent in pages.
 */
#include "console/collectors/CollectorProtocol.h"

#include "console/frame/SharedHelpers.h"
#include "common/net/FilesRecords.h"

MessageKind ClassifyMessage(std::string_view message)
{
    const auto comma = message.find(',');
    if (comma == std::string_view::npos)
        return MessageKind::Other;
    const std::string_view head = message.substr(0, comma);
    if (head == "Info")
        return MessageKind::Info;
    if (head == "Collect")
        return MessageKind::Collect;
    return MessageKind::Other;
}

// An empty piece in the middle is kept but an empty last one is not: "a//b/" gives "a", "" and
// "b". Field positions therefore stay reliable for callers that index the result.
std::vector<std::string> SplitAtChar(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos)
            break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string InfoKeyword(std::string_view message)
{
    const auto comma = message.find(',');
    const auto colon = message.find(':');
    if (comma == std::string_view::npos || colon == std::string_view::npos || colon < comma)
        return {};
    // In "Info,STATUS:110001" the comma is at 4 and the colon at 11, so six characters from
    // position 5 are taken: "STATUS".
    return std::string(message.substr(comma + 1, colon - comma - 1));
}

// The result is a view into `message` and must not outlive its text.
std::string_view AfterColon(std::string_view message)
{
    const auto colon = message.find(':');
    return colon == std::string_view::npos ? std::string_view{} : message.substr(colon + 1);
}

// Each round consumes the bytes up to one NUL, or the whole remainder when there is none. Fed
// "ab\0c" and then "d\0", it delivers "ab" from the first call, holds "c", and delivers "cd" from
// the second.
void MessageJoiner::Feed(const char* data, std::size_t length, std::vector<std::string>& out)
{
    std::string_view rest(data, length);
    while (!rest.empty()) {
        const auto nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            if (!m_skipping) {
                // Checked before appending, so m_pending never grows past the bound. From here on
                // the message's bytes are discarded until its NUL turns up, and it is counted
                // once.
                if (m_pending.size() + rest.size() > kMaxPending) {
                    m_pending.clear();
                    m_skipping = true;
                    ++m_dropped;
                } else {
                    m_pending.append(rest);
                }
            }
            return;
        }
        if (m_skipping) {
            // This NUL ends the oversized message; nothing is delivered for it, and the next byte
            // starts a fresh one.
            m_skipping = false;
        } else if (m_pending.size() + nul > kMaxPending) {
            // The message is too long but its NUL is already here, so it is dropped whole without
            // entering the skipping state.
            m_pending.clear();
            ++m_dropped;
        } else {
            m_pending.append(rest.substr(0, nul));
            out.push_back(std::move(m_pending));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // message is gathered in it.
            m_pending.clear();
        }
        rest.remove_prefix(nul + 1);
    }
}

std::optional<StatusDigits> ReadStatusDigits(std::string_view digits)
{
    if (digits.size() < 6)
        return std::nullopt;
    StatusDigits s;
    s.running = digits[0] == '1';
    s.configured = digits[1] == '1';
    s.reload = digits[4] == '1';
    s.crcMatch = digits[5] == '1';
    return s;
}

std::vector<FileRecord> ParseFilesRecords(std::string_view list)
{
    return ParseFilesRecordText(list);
}

bool FilesReplyReader::Feed(std::string_view message)
{
    if (ClassifyMessage(message) != MessageKind::Info)
        return false;
    const std::string keyword = InfoKeyword(message);
    const bool page = keyword == "FILES+";
    if (!page && keyword != "FILES")
        return false;
    // The previous reply was complete, so this message begins a new one; records nobody took are
    // discarded rather than mixed with the new list.
    if (m_whole) {
        m_records.clear();
        m_whole = false;
    }
    std::vector<FileRecord> records = ParseFilesRecords(AfterColon(message));
    m_records.insert(m_records.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    // A page leaves the list open for more records, and the plain "FILES" message closes it.
    m_whole = !page;
    return m_whole;
}

// To be called after Feed returned true; in the middle of a paged reply it would hand over only
// the pages received so far.
std::vector<FileRecord> FilesReplyReader::TakeList()
{
    std::vector<FileRecord> list;
    list.swap(m_records);
    m_whole = false;
    return list;
}

std::vector<std::string> ParseCollListNames(std::string_view message)
{
    std::vector<std::string> names;
    for (ListedCollect& item : ParseCollListItems(message))
        names.push_back(std::move(item.name));
    return names;
}

std::vector<ListedCollect> ParseCollListItems(std::string_view message)
{
    std::vector<ListedCollect> collects;
    const std::string keyword = InfoKeyword(message);
    if (keyword != "COLL_LIST" && keyword != "LISTCOLLECT")
        return collects;
    std::string_view rest = AfterColon(message);
    while (rest.find(':') != std::string_view::npos) {
        const auto open = rest.find('(');
        // Each search starts where the previous one ended, and a missing bracket carries npos down
        // the chain, so testing `ket` alone covers all four.
        const auto close = open == std::string_view::npos ? open : rest.find(')', open);
        const auto bra = close == std::string_view::npos ? close : rest.find('[', close);
        const auto ket = bra == std::string_view::npos ? bra : rest.find(']', bra);
        if (ket == std::string_view::npos)
            break;
        std::string_view items = rest.substr(bra + 1, ket - bra - 1);
        while (!items.empty()) {
            // Only items ended by ';' count; text after the last ';' is ignored.
            const auto end = items.find(';');
            if (end == std::string_view::npos)
                break;
            const std::string_view item = items.substr(0, end);
            const auto slash = item.find('/');
            if (slash == std::string_view::npos)
                break;
            ListedCollect listed;
            listed.name = std::string(item.substr(0, slash));
            const std::vector<std::string> fields = SplitAtChar(item.substr(slash + 1), '/');
            // The name is already cut off, so the item's sixth field is index 4 here:
            // "web/1/2/3/4/portinuse" gives five fields and true, "web/1/2/3/4" gives four and
            // false.
            listed.portInUse = fields.size() >= 5 && fields[4] == "portinuse";
            collects.push_back(std::move(listed));
            items.remove_prefix(end + 1);
        }
        // The next record follows the ':' after this record's ']'.
        const auto colon = rest.find(':', ket);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return collects;
}

std::vector<std::pair<std::string, PingState>> ParsePingItems(std::string_view message)
{
    std::vector<std::pair<std::string, PingState>> items;
    const auto comma = message.find(',');
    if (comma == std::string_view::npos)
        return items;
    const auto words = SplitString(message.substr(comma + 1), " ");
    // A reply worded as a sentence splits into more than two words and so yields no items.
    if (words.size() != 2 || words[0] != "PING")
        return items;
    for (const std::string& item : SplitString(words[1], ",")) {
        if (item.empty() || item[0] == ':' || item.find(':') == std::string::npos)
            continue;
        const auto parts = SplitString(item, ":");
        const std::string state = parts.size() > 1 ? parts[1] : std::string();
        items.emplace_back(parts[0], state == "ok"   ? PingState::Answers
                                     : state == "ko" ? PingState::Silent
                                                     : PingState::Untested);
    }
    return items;
}
