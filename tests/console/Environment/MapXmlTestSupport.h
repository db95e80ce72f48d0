#pragma once
// Map messages in the environment tests: an element made from its text, and an element
// printed on one line to compare with the text expected.

#include <tinyxml.h>

#include <string>

namespace envtest {

inline TiXmlElement Parse(const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    return *document.RootElement();
}

inline std::string Compact(const TiXmlElement& element)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    return printer.CStr();
}

} // namespace envtest
