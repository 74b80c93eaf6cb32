#pragma once
// Code page 1252 at every byte boundary. All 256 bytes map losslessly; the five
// bytes that 1252 leaves unassigned map to the C1 controls of the same value.
#include <QByteArray>
#include <QString>

namespace Cp1252 {

QString decode(const QByteArray &bytes);
QChar decodeByte(unsigned char byte);

// Characters outside the code page become '?'. When `lost` is given it is set to
// whether that happened, so callers can report data that would be lost.
QByteArray encode(const QString &text, bool *lost = nullptr);
bool canEncode(QChar ch);
bool canEncode(const QString &text);
// The first character that the code page cannot hold, or -1.
qsizetype firstUnencodable(const QString &text);

} // namespace Cp1252
