#pragma once
// The one reading of stored bytes (names, configuration values, lines of a log) in widgets, and
// the one writing back of what a person typed or picked. Every list, form, picker and message of
// the console converts through these, so that a name looks the same in every view and is written
// back unchanged when the person did not change it.
//
// Shown: bytes that are valid UTF-8 are read as UTF-8, any others as Latin-1 (one character a
// byte), so no byte is lost or shown as a replacement mark. Stored: typed text is written as
// UTF-8. Text that shows exactly as a known name did is written back as that name's bytes.
// Stateless; any thread.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// `bytes` as a person sees them: UTF-8 when they are valid UTF-8, else Latin-1.
QString BytesToQString(std::string_view bytes);

// Typed text as stored: its UTF-8 bytes.
std::string QStringToBytes(const QString& text);

// Text read back from a field that was filled with `original`: `original` itself while the text is
// still what BytesToQString(original) shows, else the UTF-8 bytes of the text.
std::string QStringToBytes(const QString& text, std::string_view original);

// Text picked or left in a list or picker filled with `names`: the first name that shows as the
// text, else the UTF-8 bytes of the text (a name typed that is not listed).
std::string PickedName(const QString& text, const std::vector<std::string>& names);
