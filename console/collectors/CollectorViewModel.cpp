#include "console/collectors/CollectorViewModel.h"

#include "common/config/GodNode.h"
#include "common/platform/NamedSync.h"
#include "console/collectors/CollectorProtocol.h"
#include "console/collectors/ThreadScanner.h"
#include "common/config/ConfRights.h"

std::optional<std::vector<CollectorRow>> ReadCollectorRows(GodNode& environment, ThreadScanner* poller,
                                                           const std::shared_ptr<SyncObject>& lock,
                                                           std::chrono::milliseconds wait)
{
    std::vector<CollectorRow> rows;
    {
        SyncHold hold(lock, wait);
        if (!hold.owns())
            return std::nullopt;
        GodNode& list = conf_MakeChild(environment, "Collector_List");
        if (list.is_nil())
            list.make_smp();
        if (!list.is_smp())
            return rows;
        for (const auto& [name, entry] : *list.smp_map()) {
            CollectorRow row;
            row.name = name;
            const GodNode* ip = entry->find_child("IPAddr");
            const GodNode* location = entry->find_child("Location");
            const GodNode* comment = entry->find_child("Comment");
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
        row.status = poller ? poller->GetIPStatus(row.address) : "Idle";
        const std::string conf = poller ? poller->GetIPConf(row.address) : "Not Configured";
        row.configuration = conf == "Configured" ? poller->GetIPConfChk(row.address) : conf;
    }
    return rows;
}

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
        if (text == "Status Time Out" || text == "...")
            return red;
        return std::nullopt;
    case kColConfiguration:
        if (text == "Up-To-Date")
            return green;
        if (text == "Out Of Date")
            return blue;
        return red;
    default:
        return std::nullopt;
    }
}

bool ApplyControlMessage(ControlButtons& buttons, const std::string& message)
{
    const ControlButtons before = buttons;
    if (message == "Info,Stop ok") {
        buttons.run = true;
        buttons.stop = false;
    } else if (message == "Info,Run ok") {
        buttons.stop = true;
        buttons.run = false;
    } else {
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
        if (digits[4] == '1') {
            buttons.waitCursor = true;
            buttons.update = buttons.ok = buttons.cancel = buttons.stop = buttons.run = false;
        } else {
            buttons.waitCursor = false;
            buttons.update = buttons.ok = buttons.cancel = true;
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

std::string ControlMessageText(const std::string& message)
{
    if (ClassifyMessage(message) != MessageKind::Info || InfoKeyword(message) != "STATUS")
        return message;
    const std::string_view digits = AfterColon(message);
    const auto s = ReadStatusDigits(digits);
    if (!s)
        return message;
    std::string text = s->running ? "Running" : "Stopped";
    text += s->configured ? ", configured" : ", not configured";
    if (s->reload)
        text += ", new configuration received, restarting";
    else if (s->configured)
        text += s->crcMatch ? ", configuration up to date" : ", configuration out of date";
    return text + " (STATUS:" + std::string(digits) + ")";
}
