#pragma once
// The file list of the tool: the files of a folder that match a mask, shown in
// capitals, and the way back from a list item to the real file.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace TableFiles {

// Files of `folder` matching `mask` ("*.ADT", "*.DTX") without regard to case,
// upper-cased (UpperUml), sorted, each name once. Empty for a missing folder.
QStringList List(const QString &folder, const QString &mask);
// Whether the entries of `folder` can be read: a folder without read or search
// permission lists as empty, which must not pass for a folder without tables.
bool CanList(const QString &folder);
// The data folder a function works on: an error naming it when none is given, when
// it does not exist (also when it is a file) or when it cannot be listed.
Result<> CheckDataFolder(const QString &folder, bool (*canList)(const QString &) = CanList);
// The table name of a list item (a file name): the text before its extension.
QString TableOfItem(const QString &item);
// The file `name` of `folder`, found without regard to case (folder/name when none).
QString Find(const QString &folder, const QString &name);
// The table name as its file spells it ("Kunden" for "KUNDEN" when Kunden.adt
// exists); the name as given when there is no such file.
QString RealTableName(const QString &folder, const QString &table);
// The file of `table` with extension `ext` (".dtx", ".TXT") in `folder`: an existing
// one in any case, else the real table name with `ext`.
QString FileFor(const QString &folder, const QString &table, const QString &ext, const QString &tableFolder);

} // namespace TableFiles
