/*
 * Locates the program, data, settings and help files under the program folder and builds the
 * version text. FileVersionText chains ProgramVersion, FileDate and DateCode, so the suffix
 * reflects the program file's last-write date.
 */
#include "kora/core/Global.h"

#include "kora/core/Settings.h"
#include "kora/link/LinkTexts.h"
#include "platform/Paths.h"
#include "shared/Tools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDateTime>

#ifndef KORA_FILE_VERSION
// Without a version from the build, ProgramVersion is empty and FileVersionText returns an empty
// string.
#define KORA_FILE_VERSION ""
#endif

QString ProgramDir() { return Paths::programDir(); }

QString DataDir() { return Paths::withSlash(Paths::findNoCase(ProgramDir(), QStringLiteral("Daten"))); }

QString SettingsFileName() { return Paths::findNoCase(ProgramDir(), QStringLiteral("Kora.INI")); }

QString ProgramVersion() { return QStringLiteral(KORA_FILE_VERSION); }

QString FileVersionText()
{
    const QString version = ProgramVersion();
    if (version.isEmpty())
        return QString();
    // A missing program file gives an invalid date, hence an empty DateCode, and the text ends in
    // " -".
    return version + QStringLiteral(" -") + DateCode(FileDate(QCoreApplication::applicationFilePath()));
}

QDate FileDate(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QDate();
    return info.lastModified().date();
}

QString DateCode(const QDate &date)
{
    static const char *const years = "mnopqrstuv";
    static const char *const codes = "123456789abcdefghiklmnopqrstuvw";
    if (!date.isValid())
        return QString();
    QString out;
    const int y = date.year();
    // E.g. 2005 takes years[4], 2023 falls through to the zero-padded "23"; month and day both
    // index the 31-entry codes table, day 31 taking its last entry.
    if (y >= 2001 && y <= 2010)
        out += QLatin1Char(years[y - 2001]);
    else
        out += QStringLiteral("%1").arg(y % 100, 2, 10, QLatin1Char('0'));
    out += QLatin1Char(codes[date.month() - 1]);
    out += QLatin1Char(codes[date.day() - 1]);
    return out;
}

QString HelpFileName(const QString &topic, const QString &languageName)
{
    const QString name = topic + (LanguageOrGerman(languageName) == QLatin1String("GERMAN") ? QStringLiteral(".pdf") : QStringLiteral("_GB.pdf"));
    return Paths::resolveNoCase(ProgramDir(), QStringLiteral("Hilfe/") + name);
}
