/*
 * Splits a report path into folder and file name at its last "/" or "\".
 */
#include "quillo/ReportPath.h"

namespace {

qsizetype LastSeparator(const QString &path)
{
    // With no separator both searches give -1, so Folder is empty and FileName is the whole path.
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

namespace ReportPath {

QString Folder(const QString &path)
{
    QString folder = path.left(LastSeparator(path) + 1);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
}

QString FileName(const QString &path)
{
    return path.mid(LastSeparator(path) + 1);
}

} // namespace ReportPath
