#pragma once
// The key of an equipment record in the collector's record index: its address
// and port in one number. Inline: every received datagram looks its sender up.
// Used by the collector's core only.

#include <cstdint>

#include <netinet/in.h>

namespace equipment_record {

inline std::uint64_t RecordKey(in_addr_t address, int port)
{
    return (static_cast<std::uint64_t>(address) << 16) ^ static_cast<std::uint64_t>(port & 0xFFFF) ^
           (static_cast<std::uint64_t>(port >> 16) << 48);
}

}  // namespace equipment_record
