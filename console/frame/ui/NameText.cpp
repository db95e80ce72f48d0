/*
 * Converts stored bytes to widget text and back, recognising unchanged text by converting the
 * known bytes again and comparing.
 */
#include "console/frame/ui/NameText.h"

#include <QByteArray>
#include <QUtf8StringView>

QString BytesToQString(std::string_view bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    if (QUtf8StringView(bytes.data(), size).isValidUtf8())
        return QString::fromUtf8(bytes.data(), size);
    return QString::fromLatin1(bytes.data(), size);
}

std::string QStringToBytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string QStringToBytes(const QString& text, std::string_view original)
{
    // The lone byte E9 shows as é, which toUtf8 would store as C3 A9; returning the original keeps
    // E9.
    if (text == BytesToQString(original))
        return std::string(original);
    return QStringToBytes(text);
}

std::string PickedName(const QString& text, const std::vector<std::string>& names)
{
    // Names E9 and C3 A9 both show as é, so list order decides.
    for (const std::string& name : names)
        if (text == BytesToQString(name))
            return name;
    return QStringToBytes(text);
}
