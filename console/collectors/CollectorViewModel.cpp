/*
 * Prepares what the collector list and the control dialog display. ReadCollectorRows joins the
 * configured collectors with the poller's state texts, and CollectorCellColour picks a background
 * for such a text. For the dialog, ApplyControlMessage derives the button states from a message,
 * while ControlReplies decides which messages get a row. Sent must be called for each dialog
 * command so that Accept can match the reply by kind; Accept then has ControlMessageText put it
 * into words. Both sides of that matching depend on the kind names that ReplyKind returns.
 */
#include "console/collectors/CollectorViewModel.h"

#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorProtocol.h"
#include "console/collectors/ThreadScanner.h"
#include "common/config/ConfRights.h"
#include "common/config/ConfVisible.h"

#include <algorithm>
#include <cctype>

// Works in two passes: names and texts are copied out of the configuration under the lock, then
// the states are filled in without it. The rows hold copies only, so they stay valid when the
// configuration changes afterwards.
std::optional<std::vector<CollectorRow>> ReadCollectorRows(GodNode& environment, ThreadScanner* poller,
                                                           const std::shared_ptr<SyncObject>& lock,
                                                           std::chrono::milliseconds wait,
                                                           const std::string& profile)
{
    std::vector<CollectorRow> rows;
    {
        SyncHold hold(lock, wait);
        if (!hold.owns())
            return std::nullopt;
        GodNode& list = conf_MakeChild(environment, "Collector_List");
        if (list.is_nil())
            list.make_smp();
        // A node of another type gives an empty list, not nullopt: the caller then shows no
        // collectors instead of keeping its old rows.
        if (!list.is_smp())
            return rows;
        for (const std::string& name : conf_VisibleKeys(list, profile)) {
            const GodNode* entry = list.find_child(name);
            if (!entry)
                continue;
            CollectorRow row;
            row.name = name;
            const GodNode* ip = entry->find_child("IPAddr");
            const GodNode* location = entry->find_child("Location");
            const GodNode* comment = entry->find_child("Comment");
            // An entry lacking one of the three fields still gets a row, with its name alone;
            // `full` stays false and the second pass leaves its states empty.
            if (ip && location && comment) {
                row.full = true;
                row.address = ip->str_value();
                row.location = location->str_value();
                row.comment = comment->str_value();
            }
            rows.push_back(std::move(row));
        }
    }
    // The poller's tables are read after "godlock" is released (never both at once).
    for (CollectorRow& row : rows) {
        if (!row.full)
            continue;
        row.link = poller ? poller->GetIPLink(row.address) : "Down";
        row.status = poller ? poller->CollectorStateText(row.address) : "Idle";
        const std::string conf = poller ? poller->GetIPConf(row.address) : "Not Configured";
        // Without a poller `conf` is "Not Configured", so the poller is dereferenced only when it
        // exists. The up-to-date check replaces the text only for a configured collector;
        // otherwise the reason it is not configured is shown.
        row.configuration = conf == "Configured" ? poller->GetIPConfChk(row.address) : conf;
    }
    return rows;
}

// The texts are compared exactly, so a state text reworded in the poller loses its colour here
// until both are changed.
std::optional<std::uint32_t> CollectorCellColour(int column, const std::string& text)
{
    constexpr std::uint32_t green = 0x64FF64, red = 0xFF6464, blue = 0x78A0FF;
    switch (column) {
    case kColLink:
        if (text == "Up")
            return green;
        if (text == "Down" || text == "...")
            return red;
        return std::nullopt;
    case kColStatus:
        if (text == "Running")
            return green;
        if (text == "Idle")
            return blue;
        // A collector that runs while a Syslog port is held elsewhere is shown in red, not in the
        // green of "Running".
        if (text == "Status Time Out" || text == "..." || text == ThreadScanner::kRunningPortInUse)
            return red;
        return std::nullopt;
    case kColConfiguration:
        if (text == "Up-To-Date")
            return green;
        if (text == "Out Of Date")
            return blue;
        // Unlike in the two columns above, any other text is red here, "Not Configured" included.
        return red;
    default:
        return std::nullopt;
    }
}

bool ApplyControlMessage(ControlButtons& buttons, const std::string& message)
{
    // Kept for the comparison at the end, so a repeated status returns false although the fields
    // were assigned again.
    const ControlButtons before = buttons;
    if (message == "Info,Stop ok") {
        buttons.run = true;
        buttons.stop = false;
    } else if (message == "Info,Run ok") {
        buttons.stop = true;
        buttons.run = false;
    } else {
        // With no colon, `head` is the whole message and `colon` is npos; the test below rejects
        // that case before colon + 1 is used.
        const auto colon = message.find(':');
        std::string head = message.substr(0, colon);
        const auto comma = head.find(',');
        if (comma != std::string::npos)
            head = head.substr(comma + 1);
        if (head != "STATUS" || colon == std::string::npos)
            return false;
        const std::string digits = message.substr(colon + 1);
        if (digits.size() < 6)
            return false;
        // The fifth digit, a reload, outranks the others: every button is disabled and the wait
        // cursor shown until a status arrives without it.
        if (digits[4] == '1') {
            buttons.waitCursor = true;
            buttons.update = buttons.ok = buttons.cancel = buttons.stop = buttons.run = false;
        } else {
            buttons.waitCursor = false;
            buttons.update = buttons.ok = buttons.cancel = true;
            // A collector that has no configuration can be neither run nor stopped. With "110001"
            // this test fails and the first digit is '1', so Stop is enabled and Run disabled.
            if (digits[1] == '0') {
                buttons.run = buttons.stop = false;
            } else if (digits[0] == '1') {
                buttons.stop = true;
                buttons.run = false;
            } else {
                buttons.run = true;
                buttons.stop = false;
            }
        }
    }
    return !(before == buttons);
}

namespace {

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// Keeps the empty last piece, unlike SplitAtChar: "a,b," gives "a", "b" and "". The pieces are
// views, so the text passed in must outlive them.
std::vector<std::string_view> Split(std::string_view text, char at)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(at, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

// The kind of reply an "Info" body is, as the commands wait for them.
std::string ReplyKind(std::string_view body)
{
    // The short confirmations count as STATUS because they too tell whether the collector runs;
    // RUN and STOP are settled by either form.
    if (body.starts_with("STATUS:") || body == "Run ok" || body == "Stop ok")
        return "STATUS";
    if (body.starts_with("PING "))
        return "PING";
    // A "FILES+:" page does not match and would end up as a refusal, which is why Accept sets
    // pages aside before asking for the kind.
    if (body.starts_with("FILES:"))
        return "FILES";
    if (body.starts_with("LISTCOLLECT:") || body.starts_with("COLL_LIST:"))
        return "LISTCOLLECT";
    if (body.starts_with("CRC:"))
        return "CRC";
    // The equipment list carries no keyword: its body starts directly with the ':' of its first
    // record.
    if (body.starts_with(":"))
        return "LISTEQUIP";
    if (body == "launched")
        return "DOWNLOAD";
    return "REFUSAL";   // "error: unknown command ...", "... ko - ...", "... failed with error ..."
}

std::string StatusWords(std::string_view digits)
{
    // Fewer than six digits give an empty text, which tells the caller to show the message
    // unchanged.
    const auto s = ReadStatusDigits(digits);
    if (!s)
        return {};
    std::string text = s->running ? "Running" : "Stopped";
    text += s->configured ? ", configured" : ", not configured";
    // During a reload the checksum digit is left out of the text; without a reload it is mentioned
    // only for a configured collector.
    if (s->reload)
        text += ", new configuration received, restarting";
    else if (s->configured)
        text += s->crcMatch ? ", configuration up to date" : ", configuration out of date";
    return text + " (STATUS:" + std::string(digits) + ")";
}

}  // namespace

std::string ControlMessageText(const std::string& message)
{
    if (ClassifyMessage(message) != MessageKind::Info)
        return message;
    // An Info message is known to contain a comma, so the find cannot fail here.
    const std::string_view body = std::string_view(message).substr(message.find(',') + 1);
    const std::string kind = ReplyKind(body);
    if (kind == "STATUS") {
        if (body == "Run ok")
            return "Running";
        if (body == "Stop ok")
            return "Stopped";
        const std::string words = StatusWords(AfterColon(message));
        return words.empty() ? message : words;
    }
    if (kind == "PING") {
        std::string text;
        // Cuts off "PING " with its space. The string is kept in a local because the pieces split
        // from it below are views into it.
        const std::string items = Trimmed(body.substr(5));
        // A reply in words ("127.0.0.1 - not tested yet", "- no address given") is shown as said.
        if (items.starts_with("-") || items.find(" - ") != std::string::npos)
            return "Ping: " + (items.starts_with("- ") ? items.substr(2) : items);
        for (std::string_view item : Split(items, ',')) {
            // Searched from the end, so an address that itself contains colons stays whole and
            // only the last part is taken as the state.
            const auto colon = item.rfind(':');
            if (item.empty() || colon == std::string_view::npos || colon == 0)
                continue;
            const std::string_view state = item.substr(colon + 1);
            text += (text.empty() ? "" : ", ") + std::string(item.substr(0, colon)) +
                    (state == "ok"   ? " answers"
                     : state == "ko" ? " does not answer"
                                     : " not tested yet");
        }
        return "Ping: " + (text.empty() ? std::string("no address is watched") : text);
    }
    if (kind == "FILES") {
        std::string text;
        for (const FileRecord& r : ParseFilesRecords(body.substr(6)))
            text += (text.empty() ? "" : "; ") + r.name + " " + Trimmed(r.size) + ", modified " + Trimmed(r.modified);
        return "Files: " + (text.empty() ? std::string("none") : text);
    }
    if (kind == "LISTCOLLECT") {
        std::string text;
        // Gets the whole message, not the body, because the parser looks for the keyword between
        // the comma and the colon itself.
        for (const ListedCollect& item : ParseCollListItems(message))
            text += (text.empty() ? "" : ", ") + item.name +
                    (item.portInUse ? " (its Syslog port is held by another program)" : "");
        return "Collects running: " + (text.empty() ? std::string("none") : text);
    }
    if (kind == "CRC") {
        const std::string_view rest = body.substr(4);
        // The last colon separates the checksum, so a name may contain colons. With no colon at
        // all, the body is returned as it came at the end of the function.
        const auto colon = rest.rfind(':');
        if (colon != std::string_view::npos)
            return "Checksum of " + std::string(rest.substr(0, colon)) + ": " + std::string(rest.substr(colon + 1));
    }
    if (kind == "LISTEQUIP") {
        // ":address:port(name)detected:" per equipment.
        std::string text;
        std::string_view rest = body.substr(1);
        while (!rest.empty()) {
            // Each delimiter is searched from the one before it, and npos is passed along when one
            // is missing. "hostA:514(web)1:" becomes "web (hostA port 514, seen)"; an incomplete
            // record ends the list.
            const auto colon = rest.find(':');
            const auto open = colon == std::string_view::npos ? colon : rest.find('(', colon);
            const auto close = open == std::string_view::npos ? open : rest.find(')', open);
            const auto end = close == std::string_view::npos ? close : rest.find(':', close);
            if (end == std::string_view::npos)
                break;
            text += (text.empty() ? "" : ", ") + std::string(rest.substr(open + 1, close - open - 1)) + " (" +
                    std::string(rest.substr(0, colon)) + " port " + std::string(rest.substr(colon + 1, open - colon - 1)) +
                    (rest.substr(close + 1, end - close - 1) == "1" ? ", seen)" : ", not seen yet)");
            rest.remove_prefix(end + 1);
        }
        return "Equipment: " + (text.empty() ? std::string("none") : text);
    }
    if (kind == "DOWNLOAD")
        return "Download started";
    // The prefix is 22 characters long, so what follows it, with its leading space, is the command
    // that was refused.
    if (body.starts_with("error: unknown command"))
        return "Unknown command:" + std::string(body.substr(22));
    return std::string(body);
}

// Records which kinds of reply would settle the command. The command word is compared in upper
// case, so the dialog may send it in any case.
void ControlReplies::Sent(const std::string& command)
{
    std::string word = command.substr(0, command.find(' '));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Pending p;
    // These commands are all settled by a status, so a reply is matched by its kind and not by the
    // exact command.
    if (word == "RUN" || word == "STOP" || word == "STATUS" || word == "CONFCRC" || word == "COLLECT" ||
        word == "UPLCONF")
        p.kinds = {"STATUS"};
    else if (word == "PING" || word == "PINGALL")
        p.kinds = {"PING"};
    else if (word == "FILES" || word == "LISTCOLLECT" || word == "LISTEQUIP" || word == "DOWNLOAD" || word == "CRC")
        p.kinds = {word};
    else if (word == "LOGCRC")
        p.kinds = {"CRC"};
    // Any command may be refused, and one not listed above can be settled only by a refusal.
    p.kinds.push_back("REFUSAL");
    m_pending.push_back(std::move(p));
    // Commands the collector leaves unanswered (a PING of an unknown address) do not pile up.
    constexpr std::size_t kKept = 32;
    // The 33rd waiting command pushes out the oldest, which is at the front.
    if (m_pending.size() > kKept)
        m_pending.erase(m_pending.begin());
}

// A message is shown for either of two reasons: a waiting command expects its kind, or it is a
// status that differs from the last one. Anything else, such as an answer to the poller's own
// commands, gives nullopt.
std::optional<std::string> ControlReplies::Accept(const std::string& message)
{
    if (ClassifyMessage(message) != MessageKind::Info)
        return std::nullopt;
    std::string_view body = std::string_view(message).substr(message.find(',') + 1);
    // A long FILES reply comes in pages ("FILES+:" and records) before its last one ("FILES:"):
    // they are shown together, as one reply.
    if (body.starts_with("FILES+:")) {
        // Only the records are kept, without the seven characters of "FILES+:", so that the pages
        // can be joined end to end.
        m_filesPages.append(body.substr(7));
        return std::nullopt;
    }
    std::string joined;
    if (body.starts_with("FILES:") && !m_filesPages.empty()) {
        // Rebuilt as if it had come as one message: the header, the records of the earlier pages,
        // then those of the last one.
        joined = "Info,FILES:" + m_filesPages + std::string(body.substr(6));
        m_filesPages.clear();
        // The view now points into `joined`, five characters in, past "Info,"; `joined` is
        // declared outside this block so that the view stays valid.
        body = std::string_view(joined).substr(5);
    }
    const std::string kind = ReplyKind(body);
    bool shown = false;
    // The oldest waiting command that accepts this kind is settled, and one reply settles one
    // command. The loop must stop after the erase, which invalidates the iterator.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (std::find(it->kinds.begin(), it->kinds.end(), kind) != it->kinds.end()) {
            m_pending.erase(it);
            shown = true;
            break;
        }
    if (kind == "STATUS") {
        std::string state(body);
        // Reduced to the six digits, so text behind them does not count as a change, while a
        // change in any one digit does.
        if (state.starts_with("STATUS:"))
            state = state.substr(7, 6);
        if (state != m_state) {
            // Updated for replies that were asked for as well, so the same status arriving again
            // unasked is not shown twice.
            m_state = state;
            shown = true;
        }
    }
    if (!shown)
        return std::nullopt;
    return ControlMessageText(joined.empty() ? message : joined);
}
