/*
 * Collects helpers shared by the programs: reading typed dates and times into a DateValue double,
 * formatting such values, message boxes through MessageService, path joining, starting programs
 * and documents, and registering a document type. ParseDateTime reads day, month and year, then
 * hour, minute and second, skipping blanks, points or colons between the parts, and works through
 * the Scan functions and their global ScanCh. Program and document starts report failures through
 * ShellErrorText and ShowInfo.
 */
#include "shared/Tools.h"

#include "platform/DateValue.h"
#include "platform/DocumentTypes.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "platform/RegionalFormats.h"
#include "shared/Funcs.h"
#include "shared/Scan.h"

#include <QProcess>

const QString WeekdayNames[8] = {
    QStringLiteral("--"), QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
    QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("So"),
};

namespace {

// The parts are 16-bit unsigned: a negative number counts as a large one.
quint16 clampPart(qint32 value, quint16 max, bool zeroIsOne)
{
    // The cast turns -1 into 65535, so it clamps to max: day -1 gives 31, day 0 gives 1, hour 0
    // stays 0, minute 75 gives 59.
    quint16 v = quint16(value);
    if (zeroIsOne && v == 0)
        v = 1;
    return v > max ? max : v;
}

} // namespace

double ParseDateTime(const QString &text)
{
    static const TCharSet blank(" ");
    static const TCharSet blankPoint(" .");
    static const TCharSet blankPointColon(" .:");

    qsizetype pos = 0;
    // Without a point the date part is skipped entirely: "13:45" returns a time alone, and a bare
    // "7" reads as hour 7.
    const bool hasDate = text.contains(QLatin1Char('.'));
    quint16 day = 0, month = 0, year = 0;
    if (hasDate) {
        // Trace of " 7. 3.01 8:05": the skips and reads give day 7, month 3, year 1, hour 8 and
        // minute 5; the text then ends, so ScanCh is CR and the second reads as 0.
        ScanSkipSet(text, pos, blank);
        day = clampPart(ScanReadInt(text, pos), 31, true);
        ScanSkipSet(text, pos, blankPoint);
        month = clampPart(ScanReadInt(text, pos), 12, true);
        ScanSkipSet(text, pos, blankPoint);
        year = quint16(ScanReadInt(text, pos));
        // Two-digit years 0 to 49 mean 2000 to 2049 and 50 to 99 mean 1950 to 1999, so "01" gives
        // 2001; a missing year reads as 0 and gives 2000.
        if (year < 50)
            year += 2000;
        else if (year < 100)
            year += 1900;
    }
    ScanSkipSet(text, pos, blank);
    const quint16 hour = clampPart(ScanReadInt(text, pos), 23, false);
    ScanSkipSet(text, pos, blankPointColon);
    const quint16 minute = clampPart(ScanReadInt(text, pos), 59, false);
    ScanSkipSet(text, pos, blankPointColon);
    const quint16 second = clampPart(ScanReadInt(text, pos), 59, false);

    const double time = DateValue::encodeTime(hour, minute, second, 0);
    if (!hasDate)
        return time;
    double date = 0;
    if (!DateValue::encodeDate(year, month, day, &date))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    // Before 30.12.1899 the time counts away from zero, or the value would decode
    // as the following day.
    return date < 0 ? date - time : date + time;
}

int WeekdayMon(double dateTime)
{
    return DateValue::toDate(dateTime).dayOfWeek();
}

QString TimeToHHMM(double dateTime)
{
    // Keeps the first five characters, e.g. "13:45:10" gives "13:45".
    return RegionalFormats::instance().formatTime(dateTime).left(5);
}

QString DateTimeToText(double dateTime)
{
    // Sixteen blanks, the width of "dd.mm.yyyy hh:mm".
    if (dateTime == 0)
        return QString(16, QLatin1Char(' '));
    const QDateTime dt = DateValue::toDateTime(dateTime);
    const QChar point = QLatin1Char('.');
    return IntToStrZero(dt.date().day(), 2) + point + IntToStrZero(dt.date().month(), 2) + point
           + IntToStrZero(dt.date().year(), 4) + QLatin1Char(' ') + IntToStrZero(dt.time().hour(), 2)
           + QLatin1Char(':') + IntToStrZero(dt.time().minute(), 2);
}

bool AskYesNo(const QString &text)
{
    return MessageService::instance().askYesNo(text);
}

void ShowError(const QString &text)
{
    MessageService::instance().showError(text);
}

int ShowInfo(const QString &text)
{
    return MessageService::instance().showInfo(text);
}

QString JoinPath(const QString &folder, const QString &name)
{
    // Examples: ("", "a") gives "a", ("/x", "/y") gives "/y", ("/x/", "a") gives "/x/a" and ("/x",
    // "a") gives "/x/a".
    if (folder.isEmpty() || name.startsWith(QLatin1Char('/')))
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

namespace {

bool reportStart(int code)
{
    // Codes above 32 count as started; any other code is shown as its ShellErrorText and gives
    // false.
    if (code > 32)
        return true;
    ShowInfo(ShellErrorText(code));
    return false;
}

} // namespace

bool ExecuteFile(const QString &file, const QString &params, const QString &folder)
{
    return reportStart(Process::startDetached(file, QProcess::splitCommand(params), folder));
}

bool OpenDocument(const QString &file)
{
    return reportStart(Process::openDocument(file));
}

QString ShellErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("Zuwenig Speicher, Anwendung zerstört oder Relokationswerte ungültig");
    case 2: return QStringLiteral("Anwendung nicht gefunden");
    case 3: return QStringLiteral("Verzeichnis nicht gefunden.");
    case 5: return QStringLiteral("Gescheiterter dynamischer Link");
    case 6: return QStringLiteral("Bibliothek forderte separate Datensegmente für jede Task an.");
    case 8: return QStringLiteral("Zuwenig Speicher, um die Anwendung zu starten.");
    case 10: return QStringLiteral("Falsche Windows-Version.");
    case 11: return QStringLiteral("Ungültige ausführbare Anwendnung.");
    case 12: return QStringLiteral("Anwendung für ein anderes Betriebssystem.");
    case 13: return QStringLiteral("Anwendung für MS-DOS 4.0.");
    case 14: return QStringLiteral("Typ der ausführbaren Datei unbekannt.");
    case 15: return QStringLiteral("Versuch, eine Real-Mode-Anwendung (frühere Windows-Version) zu laden.");
    case 16: return QStringLiteral("Versuch, eine zweite Instanz zu laden.");
    case 19: return QStringLiteral("Versuch, eine komprimierte ausführbare Datei zu laden.");
    case 20: return QStringLiteral("Ungültige dynamische Linkbibliothek (DLL).");
    case 21: return QStringLiteral("Anwendung benötigt Windows-32-Bit-Erweiterungen.");
    // Unlisted codes up to 32 get a generic text with their number, e.g. "Ausführungsfehler 7";
    // codes above 32 are no failure and give an empty text.
    default:
        if (code > 32)
            return QString();
        return QStringLiteral("Ausführungsfehler ") + QString::number(code);
    }
}

void RegisterFileType(const QString &programId, const QString &description,
                      const QString &extension, const QString &programPath)
{
    if (!DocumentTypes::registerType(programId, description, extension, programPath))
        throw ERegistryException(QStringLiteral("Konnte Daten für '' nicht setzen"));
}
