#pragma once
// Starting other programs: always with an argument list, never through a shell.
// Failures are reported with the codes of the original shell start, so callers can
// show the same German texts (ShellErrorText).
#include <QString>
#include <QStringList>

namespace Process {

// Codes of a failed start; a successful start gives Ok (above 32, as the shell did).
enum StartCode : int {
    FileNotFound = 2,      // program or document missing
    PathNotFound = 3,      // its folder or the working folder missing
    OutOfMemory = 8,
    BadExecutable = 11,    // not executable (no exec permission, unknown format, a folder)
    NoAssociation = 31,    // no program to open a document with
    Ok = 42,
};

// The program a file name names: a name with "/" as it stands (relative to the
// current folder), a bare name looked up in PATH. Empty when a bare name is not
// found there.
QString resolveProgram(const QString &file);

// Starts `program` detached with `arguments` in `workingDir` (empty: the current
// folder). Returns Ok or a failure code; *pid gets the process id on success.
int startDetached(const QString &program, const QStringList &arguments,
                  const QString &workingDir = QString(), qint64 *pid = nullptr);

// Opens a document with the desktop's program for its type (xdg-open).
int openDocument(const QString &file);

} // namespace Process
