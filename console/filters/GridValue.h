#pragma once
// The values a select-mapping run gives the cells of a field-result row: the
// value format of a field and the number its cell text stands for. They run
// for every cell. Used by ApplyFilterEngine.cpp only.

#include "common/logformat/FieldFormats.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>

// Internal linkage, as in the one file that includes this header, so that
// the compiler treats them exactly as that file's own helpers.
namespace {

// The value format a select-mapping row gives a field of `format`.
int32_t GridValueFormat(int32_t format)
{
    switch (format) {
    case FF_DECIMAL: return 1;
    case FF_IPV4: return 3;
    case FF_DATE_DMY: case FF_DATE_MDY: case FF_DATE_YMD: case FF_DATE_DMONY: case FF_DATE_MONDY:
    case FF_DATE_YMOND: case FF_DATE_DMON: case FF_DATE_MOND: return 6;
    case FF_DATETIME_COMPACT: case FF_TIMESTAMP: case FF_EVENT: return 7;
    case FF_TIME_HMS: case FF_TIME_AMPM: case FF_TIME_HM: return 8;
    default: return 0;
    }
}

int32_t GridValue(int32_t fieldFormat, const std::string& text)
{
    switch (GridValueFormat(fieldFormat)) {
    case 1: {
        // A number past 32 bits is held at the nearest limit, as the split
        // holds it (never wrapped to another number).
        int64_t v = 0;
        const char* b = text.data();
        const char* e = b + text.size();
        while (b < e && *b == ' ')
            ++b;
        if (std::from_chars(b, e, v).ec == std::errc::result_out_of_range)
            v = *b == '-' ? INT64_MIN : INT64_MAX;
        return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    }
    case 3: return static_cast<int32_t>(ipToInt(text.c_str()));
    case 6: return static_cast<int32_t>(fieldTime(text.c_str(), static_cast<int>(text.size()), fieldFormat, 1));
    case 7: return static_cast<int32_t>(fieldTime(text.c_str(), static_cast<int>(text.size()), fieldFormat, 3));
    case 8: return static_cast<int32_t>(fieldTime(text.c_str(), static_cast<int>(text.size()), fieldFormat, 2));
    default: return 0;
    }
}

} // namespace
