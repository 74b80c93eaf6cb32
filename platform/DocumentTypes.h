#pragma once
// Document types of the desktop: a freedesktop MIME type for the extension and a
// desktop entry that opens such files with our program.
#include <QString>

namespace DocumentTypes {

// Writes $XDG_DATA_HOME/mime/packages/<programId>.xml (MIME type
// "application/x-<programid>" with the glob "*<extension>") and
// $XDG_DATA_HOME/applications/<programId>.desktop (Exec=<programPath> %f), in this
// order, overwriting earlier ones; then refreshes the desktop's caches when their
// tools are installed. False on the first file that cannot be written (or invalid
// names), with nothing further done.
bool registerType(const QString &programId, const QString &description,
                  const QString &extension, const QString &programPath);

// The MIME type name for a program id.
QString mimeTypeFor(const QString &programId);

// One argument of a desktop entry's Exec key, quoted and escaped for the file.
QString desktopExecArg(const QString &arg);

} // namespace DocumentTypes
