// libFuzzer target: a conditions file made of the input, read through the
// generated scanner and parser. Every record must carry a known kind, and a
// read that stopped must say why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/datamapping/ConditionsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::vector<MappingCondition> records;
    const bool ok = ReadConditionsText(error, text, &records);
    if (!ok && error.empty())
        std::abort();
    for (const MappingCondition& c : records) {
        if (c.kind != CVK_UNREAD && c.kind != CVK_TEXT && c.kind != CVK_INTEGER && c.kind != CVK_IPV4 &&
            c.kind != CVK_DATE && c.kind != CVK_DATE_TIME && c.kind != CVK_TIME)
            std::abort();
        if (c.op.empty())
            std::abort();
    }
    return 0;
}
