/*
 * Turns a stream's field list into the rows offered for saving, and the chosen names into a
 * one-tuple COUNT specification. The event is a pseudo-field that stands outside the field list,
 * so it is handled apart from the log's own fields. Mapping is asked through a callback, which may
 * be empty; it changes the type shown in a row and supplies the file name and comment that mark
 * mapped output.
 */
#include "console/results/SaveFieldsModel.h"

#include "common/logformat/LogFormat.h"
#include "console/results/CaptureStream.h"

namespace {

constexpr const char* kEvent = "[Filter Event]";

bool KeyType(int32_t type)
{
    return (type >= 0 && type <= 3) || type == 20 || type == 21;
}

}  // namespace

std::vector<SaveFieldsRow> SaveFieldsRows(
    const CaptureStream& stream,
    const std::function<bool(const std::string&, const std::string&, const std::string&)>& isFieldMapped)
{
    std::vector<SaveFieldsRow> rows;
    const LogFormat* format = stream.FieldList();
    if (format == nullptr || format->head == nullptr)
        return rows;
    rows.push_back({kEvent, "Event"});
    int32_t k = 0;
    // k also counts fields whose format is skipped below, so the limit applies to positions in the
    // list and not to rows produced.
    for (const FieldDef* f = format->head; f != nullptr && k < CaptureStream::kMaxFields; f = f->next) {
        ++k;
        std::string text;
        switch (f->Format) {
        case FF_VARIABLE_STRING: text = "String"; break;
        case FF_DECIMAL: text = "Decimal"; break;
        case FF_HEXADECIMAL: text = "Hexadecimal"; break;
        case FF_IPV4: text = "IP Addr"; break;
        default: continue;
        }
        // Asked only for the formats listed above; a mapped field is shown as String whatever its
        // own format, because its values are replaced.
        const bool mapped = isFieldMapped && isFieldMapped(format->Name, f->Name, stream.SourceName());
        if (mapped)
            text = "String";
        rows.push_back({f->Name, text, mapped});
    }
    return rows;
}

TupleList SaveFieldsTuples(const CaptureStream& stream, const std::vector<std::string>& fields)
{
    const LogFormat* format = stream.FieldList();
    const auto n = static_cast<int32_t>(fields.size());
    TupleSpec spec(n);
    int32_t j = 0;
    for (const std::string& name : fields) {
        if (j >= n)
            break;
        // The field's index among the grid's field entries.
        int32_t index = 0;
        // Index 0 belongs to the event, so key fields start at 1. Only earlier slots of a key type
        // count: with slot types 0, 5 and 2, the third field has one key slot before it and gets
        // index 2.
        if (name != kEvent) {
            int32_t k = 0, before = 0;
            for (const FieldDef* f = format != nullptr ? format->head : nullptr; f != nullptr; f = f->next) {
                ++k;
                if (name == f->Name) {
                    index = before + 1;
                    break;
                }
                if (KeyType(stream.SlotType(k)))
                    ++before;
            }
        }
        spec.SetFieldName(j, name);
        spec.SetFieldIndex(j, index);
        // Capture column 0 is the event's; the log's fields use their position in the list,
        // counted from 1.
        if (name == kEvent) {
            spec.SetCaptureColumn(j, 0);
            spec.SetFieldType(j, 12);
            ++j;
            continue;
        }
        int32_t k = 0;
        for (const FieldDef* f = format != nullptr ? format->head : nullptr; f != nullptr && j < n; f = f->next) {
            ++k;
            if (name != f->Name)
                continue;
            spec.SetFieldFormat(j, f->Value);
            spec.SetCaptureColumn(j, k);
            spec.SetFieldType(j, f->Format);
            ++j;
        }
    }
    spec.SetFunctionName("COUNT");
    TupleList tuples;
    tuples.SetMapped(true);
    tuples.AddTuple(spec);
    tuples.SetFilterName(format != nullptr ? format->Name : "");
    tuples.SetSourceName(stream.SourceName());
    return tuples;
}

SaveFieldsMark SaveFieldsMappedMark(
    const CaptureStream& stream, const std::vector<std::string>& fields,
    const std::function<bool(const std::string&, const std::string&, const std::string&)>& isFieldMapped)
{
    SaveFieldsMark mark;
    const LogFormat* format = stream.FieldList();
    if (format == nullptr || !isFieldMapped)
        return mark;
    std::string names;
    std::string quoted;
    for (const std::string& field : fields) {
        // The event is passed over before the callback is asked, so it never appears in the name
        // or the comment.
        if (field == kEvent || !isFieldMapped(format->Name, field, stream.SourceName()))
            continue;
        quoted += (quoted.empty() ? "\"" : ", \"") + field + "\"";
        if (!names.empty())
            names += '_';
        for (const char c : field) {
            // Keeps only ASCII letters, digits and '-' in the file name. "Src IP" and "User-1"
            // together give "Src_IP_User-1_mapped.log", while the comment keeps both names
            // unchanged in quotes.
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            names += plain ? c : '_';
        }
    }
    // With no mapped field both texts of the mark keep their defaults. The test uses the quoted
    // list, which is non-empty after one mapped field even if its name is empty.
    if (quoted.empty())
        return mark;
    mark.fileName = names + "_mapped.log";
    mark.comment = "Mapped values of " + quoted;
    return mark;
}
