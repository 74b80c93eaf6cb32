/*
 * Lists a folder's files that match a wildcard mask, checks that a data folder can be read, and
 * maps a list item back to its table name and real file. `List` builds the upper-cased, sorted,
 * unique items that the tool shows. `TableOfItem` turns an item back into a table name. `Find`,
 * `RealTableName` and `FileFor` then recover the spelling the disk actually uses, through
 * `Paths::findNoCase`.
 */
#include "tabwick/ops/TableFiles.h"

#include "platform/Paths.h"
#include "shared/Funcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <dirent.h>
#include <unistd.h>

namespace TableFiles {

QStringList List(const QString &folder, const QString &mask)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // The wildcard pattern is anchored to the whole name and ignores case, so "*.ADT" matches
    // kunden.adt but not kunden.adt.bak.
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                     QRegularExpression::CaseInsensitiveOption);
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList out;
    for (const QString &e : entries)
        if (pattern.match(e).hasMatch())
            out << UpperUml(e);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool CanList(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // opendir succeeding proves read permission only; the access check below covers search
    // permission.
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    ::closedir(dir);
    // Without search permission the names list, but no entry can be looked at.
    return ::access(path.constData(), X_OK) == 0;
}

Result<> CheckDataFolder(const QString &folder, bool (*canList)(const QString &))
{
    if (folder.isEmpty())
        return ResultError(QStringLiteral("Kein Datenpfad angegeben: bitte wählen Sie zuerst eine Datenbank"));
    if (!QFileInfo(folder).isDir())
        return ResultError(QStringLiteral("Das Datenverzeichnis %1 existiert nicht").arg(folder));
    if (!canList(folder))
        return ResultError(QStringLiteral("Das Datenverzeichnis %1 kann nicht gelesen werden").arg(folder));
    return ResultOk;
}

QString TableOfItem(const QString &item)
{
    // Up to the extension: the item KUNDEN.ALT.ADT is the table Kunden.alt, not Kunden.
    const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? item : item.left(dot);
}

QString Find(const QString &folder, const QString &name)
{
    return Paths::findNoCase(folder, name);
}

QString RealTableName(const QString &folder, const QString &table)
{
    const QString file = Find(folder, table + QStringLiteral(".adt"));
    // Find returns folder/name even when nothing matches, so the existence check tells a real file
    // from that fallback.
    if (!QFileInfo::exists(file))
        return table;
    return TableOfItem(QFileInfo(file).fileName());
}

QString FileFor(const QString &folder, const QString &table, const QString &ext, const QString &tableFolder)
{
    const QString existing = Find(folder, table + ext);
    if (QFileInfo::exists(existing))
        return existing;
    // With no file of that extension yet, the spelling comes from the table file in tableFolder:
    // table "KUNDEN", ext ".TXT" and Kunden.adt there give folder/Kunden.TXT.
    return Paths::withSlash(folder) + RealTableName(tableFolder, table) + ext;
}

} // namespace TableFiles
