#pragma once
// The console's reading of the collector link: messages cut at NUL bytes (and
// joined again when a receive cut one in two), their kinds, and the parsers
// of the replies the console understands (STATUS digits, FILES records, the
// collect list, PING states). Pure functions over text, no state beyond the
// joiner's; thread-safe except a MessageJoiner, which belongs to one reader.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/net/FilesRecords.h"

// Kind of a received message by the text before its first ','.
enum class MessageKind { Info, Collect, Other };
MessageKind ClassifyMessage(std::string_view message);

// Every piece that precedes a `separator` (empty pieces included), then the rest after the last
// separator when it is not empty.
std::vector<std::string> SplitAtChar(std::string_view text, char separator);

// The text between the first ',' and the first ':' of an "Info" message ("STATUS", "FILES",
// "LISTCOLLECT", ...); empty when either is missing or ':' comes first.
std::string InfoKeyword(std::string_view message);
// The text after the first ':'; empty when there is none.
std::string_view AfterColon(std::string_view message);

// Cuts the byte stream of one connection into NUL-ended messages. A message that one receive
// cut in two is completed by the next. The unfinished tail is bounded: past kMaxPending bytes it
// is dropped (and the rest of that message up to its NUL with it). One reader only.
class MessageJoiner {
public:
    static constexpr std::size_t kMaxPending = 1 << 20;
    // Appends `length` bytes and moves every completed message to `out`, in order.
    void Feed(const char* data, std::size_t length, std::vector<std::string>& out);
    std::size_t Pending() const { return m_pending.size(); }
    // Messages whose beginning was dropped because they outgrew the bound.
    std::size_t Dropped() const { return m_dropped; }

private:
    std::string m_pending;
    bool m_skipping = false;   // inside an oversized message: discard up to its NUL
    std::size_t m_dropped = 0;
};

// The six STATUS digits as the console reads them (positions 1, 2, 5 and 6).
struct StatusDigits {
    bool running = false;
    bool configured = false;
    bool reload = false;     // configuration replaced, reload under way
    bool crcMatch = false;
};
// Nullopt for fewer than six characters.
std::optional<StatusDigits> ReadStatusDigits(std::string_view digits);

// One record of a FILES reply: name (its escapes undone), size, creation and modification times
// as sent.
using FileRecord = FilesRecord;
// The records of the text after "FILES:" (ParseFilesRecordText): names unescaped, records of
// other than four fields skipped.
std::vector<FileRecord> ParseFilesRecords(std::string_view list);

// Gathers a FILES reply as a collector sends it: the one message "Info,FILES:" and its records,
// or, for a long list, pages "Info,FILES+:" and their records ended by the "Info,FILES:" message
// that holds the last ones. One reader per connection.
class FilesReplyReader {
public:
    // Takes one message: true when it ended a FILES reply (List then holds the whole list);
    // false for a page, which is held, and for any other message, which is left alone.
    bool Feed(std::string_view message);
    // The records of the last whole reply, in the order sent; taken over by the caller.
    std::vector<FileRecord> TakeList();

private:
    std::vector<FileRecord> m_records;
    bool m_whole = false;   // m_records is a whole reply (the next page starts a new one)
};

// The collect names of a collect-list reply ("Info,LISTCOLLECT:" or "Info,COLL_LIST:" then
// records "address(name)[collect/.../...;...]:"), in order, repeats included; empty for any
// other message.
std::vector<std::string> ParseCollListNames(std::string_view message);
// One collect of a collect-list reply: its name, and whether the collector said that it could
// not open the collect's Syslog port (another program holds it: the item's sixth field
// "portinuse"; collectors that never say so send five fields).
struct ListedCollect {
    std::string name;
    bool portInUse = false;
};
std::vector<ListedCollect> ParseCollListItems(std::string_view message);

// What a collector's ping says of an address: "ok" it answers, "ko" it does not, anything else
// ("untested": not pinged yet) says nothing of it.
enum class PingState { Answers, Silent, Untested };
// The (address, state) items of a "PING ..." reply ("Info,PING a:ok,b:ko,c:untested," or a
// single "Info,PING a:ok"); empty for any other message.
std::vector<std::pair<std::string, PingState>> ParsePingItems(std::string_view message);
