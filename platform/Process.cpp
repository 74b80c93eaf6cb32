#include "platform/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Process {

namespace {

// Missing file: tells a missing folder from a missing file in an existing folder.
int missingCode(const QFileInfo &fi)
{
    return QFileInfo(fi.absolutePath()).isDir() ? FileNotFound : PathNotFound;
}

} // namespace

QString resolveProgram(const QString &file)
{
    if (file.contains(QLatin1Char('/')))
        return file;
    return QStandardPaths::findExecutable(file);
}

int startDetached(const QString &program, const QStringList &arguments,
                  const QString &workingDir, qint64 *pid)
{
    if (program.isEmpty())
        return FileNotFound;
    const QString path = resolveProgram(program);
    if (path.isEmpty())
        return FileNotFound;
    const QFileInfo fi(path);
    if (!fi.exists())
        return missingCode(fi);
    if (fi.isDir() || !fi.isExecutable())
        return BadExecutable;
    if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir())
        return PathNotFound;

    QProcess process;
    // Absolute, so that a relative program does not resolve against the working folder.
    process.setProgram(fi.absoluteFilePath());
    process.setArguments(arguments);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (!process.startDetached(pid))
        return BadExecutable;
    return Ok;
}

int openDocument(const QString &file)
{
    if (file.isEmpty())
        return FileNotFound;
    const QFileInfo fi(file);
    if (!fi.exists())
        return missingCode(fi);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return NoAssociation;
    // Absolute path: a name starting with "-" must not read as an option.
    return startDetached(opener, {fi.absoluteFilePath()});
}

} // namespace Process
