#pragma once
// Program-wide values and helpers of Kora: folders, settings file, version text,
// date codes, help documents, the link's error names.
#include <QDate>
#include <QString>

// The program folder, ending in "/".
QString ProgramDir();
// The data folder `ProgramDir` + "Daten/" (found without regard to case).
QString DataDir();
// The one settings file of every reader and writer: `ProgramDir` + "Kora.INI".
QString SettingsFileName();

// The running program's version, without the date code.
QString ProgramVersion();
// The running program's version + " -" + DateCode of the program file's date; empty
// when the program carries no version.
QString FileVersionText();
// The main window's caption text before the version.
inline constexpr const char *kMainCaption = "VOQ Korabase  ";

// The last-write date of a file (an invalid date when it does not exist).
QDate FileDate(const QString &file);
// Year, month and day as one letter each. Years outside 2001..2010 have no letter:
// their two last digits stand in its place.
QString DateCode(const QDate &date);

// "hhmm" -> "hh:mm:00" (defined with the ZIV codec, kora/link).
QString HHMMToTime(const QString &text);

// The help document's path for a topic and language name: "Hilfe/" + topic + ".pdf"
// for German (also when no language is set), "_GB.pdf" otherwise. ShowHelpFile
// (kora/HelpFile.h) opens it.
QString HelpFileName(const QString &topic, const QString &languageName);

// The name of a link error code: TdaErrorName in kora/link/Tda.h.
