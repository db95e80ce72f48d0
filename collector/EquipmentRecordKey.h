#pragma once
// The key of an equipment record in the collector's record index: its address
// and port in one number. Inline: every received datagram looks its sender up.
// Used by the collector's core only.

#include <cstdint>
#include <string>

#include <netinet/in.h>

namespace equipment_record {

inline std::uint64_t RecordKey(in_addr_t address, int port)
{
    return (static_cast<std::uint64_t>(address) << 16) ^ static_cast<std::uint64_t>(port & 0xFFFF) ^
           (static_cast<std::uint64_t>(port >> 16) << 48);
}

// The key of a record by its address as the configuration writes it: "address/port".
inline std::string RecordText(const std::string& address, int port)
{
    return address + '/' + std::to_string(port);
}

}  // namespace equipment_record
