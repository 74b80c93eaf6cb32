#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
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

QString findNoCase(const QString &dir, const QString &name)
{
    const QString base = withSlash(dir);
    if (QFileInfo::exists(base + name))
        return base + name;
    QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return base + e;
    return base + name;
}

bool existsNoCase(const QString &dir, const QString &name) { return QFileInfo::exists(findNoCase(dir, name)); }

QString resolveNoCase(const QString &base, const QString &relative)
{
    QString current = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        current = findNoCase(current, p);
    return current;
}

} // namespace Paths
