// libFuzzer target: any bytes from a collector, cut anywhere, become messages that the
// console's parsers read without crashing; the joiner's unfinished tail stays bounded and
// every forwarded line keeps the text after its third comma. The first byte chooses the cutting.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/collectors/CollectorProtocol.h"
#include "console/collectors/LiveCollects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    MessageJoiner joiner;
    std::vector<std::string> messages;
    for (std::size_t at = 0; at < length; at += step)
        joiner.Feed(bytes + at, std::min(step, length - at), messages);
    if (joiner.Pending() > MessageJoiner::kMaxPending)
        std::abort();
    for (const std::string& m : messages) {
        (void)ClassifyMessage(m);
        (void)InfoKeyword(m);
        (void)ReadStatusDigits(AfterColon(m));
        (void)ParseFilesRecords(AfterColon(m));
        (void)ParseCollListNames(m);
        (void)ParsePingItems(m);
        if (auto f = ParseForwardedLine(m)) {
            if (f->collect.empty() || f->collect.find(',') != std::string::npos)
                std::abort();
        }
    }
    return 0;
}
