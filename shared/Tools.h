#pragma once
// Date and time texts, message boxes, program and document start, document types.
#include "platform/Errors.h"

#include <QString>

// Day-of-week abbreviations indexed by WeekdayMon (entry 0 is never a date's).
extern const QString WeekdayNames[8];

// Hand-typed date and/or time ("24.12.2001 13:45:10", " 7. 3.01 8:05", "13:45");
// out-of-range parts are clamped, never rejected. A text without "." is a time alone.
// Throws EConvertError for a day the month lacks or a year above 9999.
double ParseDateTime(const QString &text);
// 1 = Monday .. 7 = Sunday.
int WeekdayMon(double dateTime);
// "hh:mm" in the regional long time format.
QString TimeToHHMM(double dateTime);
// "dd.mm.yyyy hh:mm"; exactly 0 gives 16 blanks.
QString DateTimeToText(double dateTime);

// Modal boxes through the installed MessageService.
bool AskYesNo(const QString &text);
void ShowError(const QString &text);
int ShowInfo(const QString &text);

// The name alone when the folder is empty or the name is absolute ("/..."),
// else folder + "/" (unless it ends in one) + name.
QString JoinPath(const QString &folder, const QString &name);

// Starts a program (no shell). A file without "/" is looked up in PATH. The
// parameters are split into arguments at blanks; double quotes group ("a b" is one
// argument, three double quotes make a literal one). An empty folder keeps the
// current one. A failure shows ShellErrorText in ShowInfo and gives false.
bool ExecuteFile(const QString &file, const QString &params, const QString &folder);
// Opens a document with the desktop's program for its type; failures as above.
bool OpenDocument(const QString &file);
QString ShellErrorText(int code);

// Registers a document type that the desktop opens with programPath (the document
// is its only argument). Throws ERegistryException when it cannot be written.
void RegisterFileType(const QString &programId, const QString &description,
                      const QString &extension, const QString &programPath);
