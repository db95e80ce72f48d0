/*
 * Turns the in-memory format built for the apply benchmarks into configuration nodes: one entry is
 * appended to the list passed in, then its names, separators and field settings are copied over.
 */
#pragma once
// The 10-field format of the apply benchmarks, stored as a Logs/Filters entry, for the
// live-collect benchmarks.

#include "bench/apply/SyslogBenchLog.h"
#include "common/config/GodNode.h"
#include "common/logformat/FieldFormats.h"

namespace collectors_bench {

// Each call appends, so a second call on the same list adds a second entry.
inline void StoreFormat(GodNode& filters)
{
    apply_bench::OwnedFormat o;
    apply_bench::SyslogFormat(o);
    GodNode& entry = filters.push_back();
    entry["Name"].set_str(o.format.Name);
    entry["WordSeparators"].set_str(o.format.WordSeparators);
    GodNode& data = entry["Data"];
    data.make_vec();
    // Follows the linked list from its head, so the stored vector keeps the field order.
    for (const FieldDef* f = o.format.head; f; f = f->next) {
        GodNode& item = data.push_back();
        item["Name"].set_str(f->Name);
        item["Format"].set_int(f->Format);
        item["Mandatory"].set_int(f->Mandatory);
        item["WordNumber"].set_int(f->WordNumber);
        item["WordCount"].set_int(f->WordCount);
        item["BaseWordNum"].set_int(f->BaseWordNum);
        item["Prefix"].set_str(f->Prefix);
        item["Suffix"].set_str(f->Suffix);
    }
}

} // namespace collectors_bench
