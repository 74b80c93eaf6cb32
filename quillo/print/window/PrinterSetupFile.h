#pragma once
// Printer set-up files (".CFG"): the chosen printer and its settings as an INI file
// of our own. The editor writes them; the print form applies them before it prints.
#include "quillo/print/window/PrintBackend.h"
#include "platform/Result.h"

namespace PrinterSetupFile {

inline constexpr const char *kDefaultName = "PrinterSetup.cfg";

// The file a set-up name stands for: an existing file of that name in any letter case,
// else the name as given (where a new set-up is written).
QString Locate(const QString &file);
// Reads the set-up; fails when the file does not exist (found without regard to case).
Result<PrinterSettings> Read(const QString &file);
// The saved set-up to apply before printing: fails, with the reason, when the file
// does not exist or names a printer that is not installed (a set-up that names a PDF
// file always applies).
Result<PrinterSettings> Applicable(const QString &file, const QStringList &installed);
// Replaces the file's set-up.
Result<> Write(const QString &file, const PrinterSettings &settings);

} // namespace PrinterSetupFile
