/*
 * Reads and writes report script text in code page 1252. Load decodes the bytes and brings every
 * line end to "\n". Encode checks each line for characters the code page lacks before converting
 * it, and Save writes only after the whole text has been encoded.
 */
#include "quillo/ScriptFile.h"

#include "quillo/report/ReportEngine.h"

#include "platform/Cp1252.h"
#include "platform/SaveFile.h"

#include <QFile>

namespace ScriptFile {

Result<QString> Load(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return ResultError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(file, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll alone does not report a failed read, so the device error is checked afterwards.
    if (f.error() != QFileDevice::NoError)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(file, f.errorString()));
    QString text = Cp1252::decode(bytes);
    // CR LF has to be replaced before a lone CR; the other order would turn every CR LF into two
    // line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

Result<QByteArray> Encode(const QString &text)
{
    const QStringList lines = ScriptTextLines(text);
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype bad = Cp1252::firstUnencodable(lines.at(i));
        if (bad >= 0) {
            QString ch = lines.at(i).mid(bad, 1);
            // A character outside the basic plane is two UTF-16 units; taking both shows the whole
            // character in the message.
            if (ch.at(0).isHighSurrogate())
                ch = lines.at(i).mid(bad, 2);
            return ResultError(QStringLiteral("Zeile %1 enthält das Zeichen \"%2\", das in Codepage 1252 nicht "
                                              "gespeichert werden kann. Die Datei wurde nicht gespeichert.")
                                   .arg(i + 1)
                                   .arg(ch));
        }
        bytes += Cp1252::encode(lines.at(i));
        // Every line gets its own CR LF, the last one included.
        bytes += "\r\n";
    }
    return bytes;
}

Result<> Save(const QString &file, const QString &text)
{
    // Nothing is written when any line fails to encode.
    const Result<QByteArray> bytes = Encode(text);
    if (!bytes)
        return ResultError(bytes.error());
    if (Result<> saved = SaveWholeFile(file, *bytes); !saved)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht gespeichert werden: %2").arg(file, saved.error()));
    return ResultOk;
}

} // namespace ScriptFile
