/*
 * Finds the program folder and looks up entries whose names may differ in case from the name asked
 * for. programDir prefers a folder fixed by setProgramDir, then the environment override, then the
 * executable's folder, and ends each with "/". The lookups list the folder for case-insensitive
 * matches. When nothing matches, they return dir plus the name as given, so callers still get a
 * path to create or report.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// While this is empty, programDir reads the environment again on each call.
QString g_programDir;
}

namespace Paths {

QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

void setProgramDir(const QString &dir) { g_programDir = withSlash(QDir::cleanPath(QFileInfo(dir).absoluteFilePath())); }

QString programDir()
{
    if (!g_programDir.isEmpty())
        return g_programDir;
    const QByteArray env = qgetenv(kProgramDirEnv);
    if (!env.isEmpty())
        return withSlash(QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(env)).absoluteFilePath()));
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return withSlash(dir);
}

namespace {

// The entries of `dir` whose names equal `name` without regard to case, sorted.
QStringList matchesNoCase(const QString &dir, const QString &name)
{
    // An empty dir lists the current folder but keeps the empty prefix, so entry "a.txt" comes
    // back as "a.txt".
    const QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    QStringList out;
    for (const QString &e : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            out << withSlash(dir) + e;
    return out;
}

} // namespace

QString findNoCase(const QString &dir, const QString &name)
{
    const QString base = withSlash(dir);
    // The exact spelling is checked first, so no listing is needed when the name already matches.
    if (QFileInfo::exists(base + name))
        return base + name;
    const QStringList found = matchesNoCase(dir, name);
    // With several case variants, the first in name order wins.
    return found.isEmpty() ? base + name : found.first();
}

Result<QString> findUniqueNoCase(const QString &dir, const QString &name)
{
    QStringList found = matchesNoCase(dir, name);
    if (found.size() > 1) {
        const QString last = found.takeLast();
        return ResultError(QStringLiteral("Die Dateien %1 und %2 unterscheiden sich nur in der Groß-/Kleinschreibung: "
                                          "es ist nicht eindeutig, welche gemeint ist. Bitte benennen Sie eine davon um.")
                               .arg(found.join(QStringLiteral(", ")), last));
    }
    // There is no exact-spelling shortcut, so an exact match still counts as ambiguous when a case
    // variant sits beside it.
    return found.isEmpty() ? withSlash(dir) + name : found.first();
}

bool existsNoCase(const QString &dir, const QString &name) { return QFileInfo::exists(findNoCase(dir, name)); }

QString resolveNoCase(const QString &base, const QString &relative)
{
    QString current = base;
    // Empty parts are skipped, so doubled or trailing slashes do no harm. Once a component is
    // missing, the remaining ones are appended as given.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        current = findNoCase(current, p);
    return current;
}

} // namespace Paths
