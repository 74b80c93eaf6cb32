#pragma once
// Printer set-up files (".CFG"): the chosen printer and its settings as an INI file
// of our own. The editor writes them; the print form applies them before it prints.
#include "quillo/print/PrintBackend.h"
#include "platform/Result.h"

namespace PrinterSetupFile {

inline constexpr const char *kDefaultName = "PrinterSetup.cfg";

// Reads the set-up; false when the file does not exist (found without regard to case).
bool Read(const QString &file, PrinterSettings *settings);
// Applies the saved set-up to settings when the file exists and the printer it names
// is installed (a set-up that names a PDF file always applies). Returns whether it did.
bool Apply(const QString &file, PrinterSettings &settings, const QStringList &installed);
// Replaces the file's set-up.
Result<> Write(const QString &file, const PrinterSettings &settings);

} // namespace PrinterSetupFile
