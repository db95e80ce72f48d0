#pragma once
// Small shared pieces of the network map: the invariant check AssertBox, the
// text-to-integer conversion of the style dialogs, and the integer attribute
// reader and element copy that the map uses with TinyXML (the library itself
// is used unchanged; these are free functions of ours). Stateless; any thread.

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// When `failed` is set: writes "Assert (<expression>) failed\n\tIn <file>:<line>" on standard
// error (and to the installed sink, for tests) and returns true, so that the caller skips the
// item it was working on. Never ends the process. False when `failed` is not set.
bool AssertBox(bool failed, const char* expression, const char* file, int line);
// Receives every assertion text (null restores standard error only). Returns the previous sink.
using AssertSink = std::function<void(const std::string&)>;
AssertSink SetAssertSink(AssertSink sink);

// The check as the map's code writes it: evaluates to true when the condition failed.
#define TESS_ASSERT_FAILED(cond) AssertBox(!(cond), #cond, __FILE__, __LINE__)

// No text: `defaultValue`. "0x" (lower-case x) then base 16, else base 10, with the unsigned
// conversion of the C library (leading blanks and a sign accepted); characters left after the
// number give 0. The empty text gives 0.
std::int32_t TextToInt(const char* text, std::int32_t defaultValue);

// The integer value of an attribute: TIXML_SUCCESS, TIXML_WRONG_TYPE (an empty value, or a
// character after the number other than the end or '.'), TIXML_NO_ATTRIBUTE. "0x" (lower-case
// x) then base 16, else base 10 with the signed conversion; "42", "0x2A" and "42.9" read 42.
int QueryIntAttr(const TiXmlAttribute& attribute, int* value);
int QueryIntAttr(const TiXmlElement& element, const char* name, int* value);

// A new element (owned by the caller) with the same name, user data and attributes (in order),
// and with `deep` a deep copy of every child node.
TiXmlElement* CloneElement(const TiXmlElement& element, bool deep);

// Whether `text` is well-formed UTF-8 (no stray continuation byte, no sequence cut short, no
// overlong form, no surrogate, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Parses `text` (up to its first NUL, as TinyXML reads it) into `document`. Text that is valid
// UTF-8 is parsed in `encoding`; any other text in the legacy (one byte, one character) mode,
// whatever its byte order mark or declaration say: TinyXML's UTF-8 mode takes a lead byte's
// length on trust and would read past the end of a text cut inside a sequence.
void ParseMapText(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding);
