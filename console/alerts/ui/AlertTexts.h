#pragma once
// Text conversions of the alert views: stored names are UTF-8, or Latin-1 in older files.

#include <QString>

#include <string>

namespace alert_texts {

// `s` read as UTF-8 when it is valid UTF-8, else as Latin-1.
inline QString Text(const std::string& s)
{
    const QString utf8 = QString::fromUtf8(s.data(), static_cast<int>(s.size()));
    if (utf8.toUtf8().toStdString() == s)
        return utf8;
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

inline std::string Std(const QString& s)
{
    return s.toUtf8().toStdString();
}

} // namespace alert_texts
