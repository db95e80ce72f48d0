#pragma once
// Bytes of a log or of the configuration shown in widgets: UTF-8 when they
// are valid UTF-8, else Latin-1; text typed in widgets is stored as UTF-8.

#include <QString>

#include <string>
#include <string_view>

QString BytesToQString(std::string_view bytes);
std::string QStringToBytes(const QString& text);
