/*
 * Turns bytes into widget text, read as Latin-1 when they are not valid UTF-8, and text into UTF-8
 * bytes, so a lone byte E9 comes back as C3 A9.
 */
#include "console/logs/ui/LogText.h"

#include <QStringDecoder>

QString BytesToQString(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!decoder.hasError()) return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string QStringToBytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}
