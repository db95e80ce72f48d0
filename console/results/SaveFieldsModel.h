#pragma once
// Save Fields to File: the fields of a capture stream offered for the
// export (every field of format String, Decimal, Hexadecimal or IP address,
// and "[Filter Event]"; "String" for one a mapping rule rewrites), and the
// COUNT tuple over the chosen fields (a summary of the same values; the file
// itself is written from the field-value list, FieldValuesFile.h).
// Plain functions; thread-safe.

#include "console/results/TupleList.h"

#include <functional>
#include <string>
#include <vector>

class CaptureStream;

struct SaveFieldsRow {
    std::string name;
    std::string format;   // "Event", "String", "Decimal", "Hexadecimal", "IP Addr"
    bool mapped = false;  // a mapping rule rewrites its values (listed "<name> (mapped)")
};

// The fields of `stream` in format order, "[Filter Event]" first (none when
// the format has no field). `isFieldMapped` (may be empty) turns a rewritten
// field into "String".
std::vector<SaveFieldsRow> SaveFieldsRows(
    const CaptureStream& stream,
    const std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>&
        isFieldMapped);

// The mapped COUNT tuple set over `fields` (names, in the order chosen).
TupleList SaveFieldsTuples(const CaptureStream& stream, const std::vector<std::string>& fields);

// What tells that a file of field values holds mapped values, where a mapping
// rule rewrites one of the chosen fields: the file itself stays one line per
// value (it is declared as a reference log and read as one), so the mark is in
// the name proposed for it ("Status_mapped.log") and in the comment its
// reference log is offered with ("Mapped values of \"Status\""). Both empty
// when no chosen field is rewritten.
struct SaveFieldsMark {
    std::string fileName;
    std::string comment;
};
SaveFieldsMark SaveFieldsMappedMark(
    const CaptureStream& stream, const std::vector<std::string>& fields,
    const std::function<bool(const std::string& filter, const std::string& field, const std::string& source)>&
        isFieldMapped);
