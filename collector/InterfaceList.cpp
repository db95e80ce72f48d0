/*
 * Turns the system's address list into entries to choose from, and takes the address back out of
 * such an entry; the two functions share only the "name (address)" form.
 */
#include "collector/InterfaceList.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <set>

#include "common/net/NetSocket.h"

std::vector<std::string> InterfaceEntries()
{
    std::vector<std::string> entries;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        std::set<std::string> seen;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // An interface may come without an address, so the pointer is tested before its family
            // is read.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
                (a->ifa_flags & IFF_LOOPBACK))
                continue;
            // Comes after the filter, so that a skipped IPv6 address does not use up the name.
            if (!seen.insert(a->ifa_name).second)
                continue;   // the first IPv4 address of each interface
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            entries.push_back(std::string(a->ifa_name) + " (" + Ipv4Text(in->sin_addr.s_addr) + ")");
        }
        ::freeifaddrs(list);
    }
    // Added even when getifaddrs fails, so the list is never empty.
    entries.push_back("Loopback Interface (127.0.0.1)");
    return entries;
}

std::string AddressOfEntry(const std::string& entry)
{
    const auto open = entry.rfind('(');
    const auto close = entry.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return entry.substr(open + 1, close - open - 1);
}
