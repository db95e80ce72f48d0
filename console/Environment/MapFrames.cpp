/*
 * Turns map messages into a byte stream and back. FrameMessage writes the terminating 0; Feed
 * collects bytes in m_pending up to the next 0 and then calls Deliver, which parses the frame and
 * passes its root element to the handler within the same call.
 */
#include "console/Environment/MapFrames.h"

#include "console/Environment/MapXml.h"

#include <cstring>
#include <iostream>

std::string FrameMessage(const TiXmlElement& element)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    std::string bytes = printer.Str();
    // The 0 counts in the string's size, so a sender must go by size() and not by a C string
    // length.
    bytes.push_back('\0');
    return bytes;
}

void MapFrameReader::Deliver()
{
    std::string text;
    text.swap(m_pending);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return; // an empty frame (a lone 0) carries nothing
    TiXmlDocument document;
    ParseMapText(document, text, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root || root->NextSiblingElement()) {
        ++m_dropped;
        std::cerr << "network map: a message that is no single element was dropped\n";
        return;
    }
    m_handler(*root);
}

void MapFrameReader::Feed(const char* data, std::size_t size)
{
    while (size > 0) {
        const char* zero = static_cast<const char*>(std::memchr(data, '\0', size));
        const std::size_t take = zero ? static_cast<std::size_t>(zero - data) : size;
        if (!m_overlong) {
            if (m_pending.size() + take > kMaxFrame) {
                m_overlong = true;
                m_pending.clear();
                ++m_dropped;
                std::cerr << "network map: a message over 4 MiB was dropped\n";
            } else {
                m_pending.append(data, take);
            }
        }
        if (!zero)
            return;
        // The 0 that ends an overlong frame just clears the flag, so the next frame is read
        // normally.
        if (m_overlong)
            m_overlong = false;
        else
            Deliver();
        data += take + 1;
        size -= take + 1;
    }
}
