#include "quillo/print/PrintFile.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString FileError(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::OpenError:
        return QFileInfo::exists(file.fileName()) ? QStringLiteral("Dateizugriff verweigert") : QStringLiteral("Datei nicht gefunden");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Dateizugriff verweigert");
    default:
        return file.errorString();
    }
}

} // namespace

namespace PrintFile {

QString Filter(PrintVariant variant)
{
    return variant == PrintVariant::Tabwick ? QStringLiteral("Druckdateien (*.prn);;Alle Dateien (*.*)")
                                            : QStringLiteral("Druckdateien (*.pmt);;Alle Dateien (*.*)");
}

QString DefaultSuffix(PrintVariant variant)
{
    return variant == PrintVariant::Tabwick ? QStringLiteral("prn") : QStringLiteral("pmt");
}

QStringList Lines(const TPrintOutput &output)
{
    QStringList lines;
    lines << QStringLiteral("H+") << output.HeaderLines() << QStringLiteral("H-");
    lines << QStringLiteral("S+") << output.Header2Lines() << QStringLiteral("S-");
    lines << QStringLiteral("F+") << output.FooterLines() << QStringLiteral("F-");
    for (int page = 0; page <= output.LastPage(); ++page)
        lines << output.PageLines(page) << QStringLiteral("PG");
    return lines;
}

Result Save(const TPrintOutput &output, const QString &fileName)
{
    Result r;
    QByteArray bytes;
    for (const QString &line : Lines(output)) {
        bool lost = false;
        bytes += Cp1252::encode(line, &lost);
        bytes += "\r\n";
        r.CharactersLost = r.CharactersLost || lost;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        r.Ok = false;
        r.Error = FileError(file) + QStringLiteral(": ") + fileName;
    }
    return r;
}

Result Load(TPrintOutput &output, const QString &fileName)
{
    Result r;
    output.BeginPrintFileLoad();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        output.EndPrintFileLoad();
        r.Ok = false;
        r.Error = FileError(file) + QStringLiteral(": ") + fileName;
        return r;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        output.EndPrintFileLoad();
        output.ResetOutput();
        r.Ok = false;
        r.Error = FileError(file) + QStringLiteral(": ") + fileName;
        return r;
    }
    // Lines end in CR LF; a lone CR or LF ends one too, as in files edited elsewhere.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        output.AddLine(Cp1252::decode(bytes.mid(start, i - start)));
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    output.EndPrintFileLoad();
    return r;
}

} // namespace PrintFile
