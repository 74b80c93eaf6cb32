/*
 * Reads and writes a printer set-up kept in the ini section "Printer". Locate finds the file in
 * its folder regardless of case and falls back to the given name. Read parses the fields and
 * clamps the numbers. Applicable also rejects a set-up whose named printer is not installed. Write
 * replaces the whole section.
 */
#include "quillo/print/window/PrinterSetupFile.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("Printer");
} // namespace

namespace PrinterSetupFile {

QString Locate(const QString &file)
{
    // An empty name stays empty, so Read reports it as not found.
    if (file.isEmpty())
        return file;
    const QFileInfo fi(file);
    const QString found = Paths::findNoCase(fi.path(), fi.fileName());
    // A file that does not exist yet keeps the given name, so Write can create it.
    return QFileInfo(found).isFile() ? found : file;
}

Result<PrinterSettings> Read(const QString &file)
{
    const QString path = Locate(file);
    if (file.isEmpty() || !QFileInfo(path).isFile())
        return ResultError(QStringLiteral("Datei nicht gefunden: ") + file);
    const IniFile ini(path);
    PrinterSettings s;
    s.PrinterName = ini.readString(kSection, QStringLiteral("Name"));
    s.OutputFile = ini.readString(kSection, QStringLiteral("PdfFile"));
    s.PaperSize = ini.readString(kSection, QStringLiteral("Paper"));
    // Missing or out-of-range values are clamped: a Duplex of 7 reads as 3, and a missing
    // ColorMode reads as -1.
    s.Resolution = qMax(0, ini.readInteger(kSection, QStringLiteral("Resolution"), 0));
    s.Duplex = qBound(0, ini.readInteger(kSection, QStringLiteral("Duplex"), 0), 3);
    s.ColorMode = qBound(-1, ini.readInteger(kSection, QStringLiteral("ColorMode"), -1), 1);
    return s;
}

Result<PrinterSettings> Applicable(const QString &file, const QStringList &installed)
{
    Result<PrinterSettings> saved = Read(file);
    // A set-up that writes to an output file, or names no printer, passes even when the printer is
    // absent.
    if (saved && saved->OutputFile.isEmpty() && !saved->PrinterName.isEmpty()
        && !installed.contains(saved->PrinterName))
        return ResultError(QStringLiteral("Drucker nicht gefunden: ") + saved->PrinterName);
    return saved;
}

Result<> Write(const QString &file, const PrinterSettings &s)
{
    // One save: a save cut short leaves the old set-up, never a part of the new one.
    return IniFile(Locate(file)).replaceSection(kSection, {
        {QStringLiteral("Name"), s.PrinterName},
        {QStringLiteral("PdfFile"), s.OutputFile},
        {QStringLiteral("Paper"), s.PaperSize},
        {QStringLiteral("Resolution"), QString::number(s.Resolution)},
        {QStringLiteral("Duplex"), QString::number(s.Duplex)},
        {QStringLiteral("ColorMode"), QString::number(s.ColorMode)},
    });
}

} // namespace PrinterSetupFile
