#pragma once
// The alias list "Ads.INI" in the program folder: alias name -> data folder,
// table type and the server kinds allowed for it. Every operation opens the file
// anew; nothing is cached.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

struct AliasServers
{
    bool remote = false;
    bool local = false;
    bool internet = false;
};

struct AliasEntry
{
    QString name;
    QString value; // raw value of [DataBases]: folder, optionally ";" and a letter
    QString flags; // raw value of [DataBasesFlags]

    // The text before the first ";" (the whole value without one); backslashes read as "/".
    QString folder() const;
    bool hasTypeSeparator() const;
    // The character after the first ";" exactly as the editor reads it: 'A', 'C',
    // 'N', or a null QChar for anything else.
    QChar editorType() const;
    // As the database components read it: case-insensitive 'A', 'C', 'N', or null.
    QChar engineType() const;
    // The report connection opener: an empty value counts as "LR".
    AliasServers connectionServers() const;
    // The table lister: exactly the letters present (case-sensitive).
    AliasServers listedServers() const;
};

namespace AliasList {

inline constexpr const char *kSection = "DataBases";
inline constexpr const char *kFlagsSection = "DataBasesFlags";

// "Ads.INI" in the program folder, found without regard to case.
QString defaultFileName();

// Every alias once, in file order (a name listed twice counts where it first stands).
QStringList aliases(const QString &fileName = defaultFileName());
// A missing alias reads as an empty folder, no type and no flags.
AliasEntry read(const QString &name, const QString &fileName = defaultFileName());
// Writes both sections; the editor passes the folder, the type letter ('A' when
// none is chosen) and the ticked letters in the order R, L, I.
Result<> write(const QString &name, const QString &folder, QChar type, const QString &flags,
               const QString &fileName = defaultFileName());
Result<> remove(const QString &name, const QString &fileName = defaultFileName());

// The data folder of an alias with "/" at the end, or an empty text when unknown.
QString folderOf(const QString &name, const QString &fileName = defaultFileName());

} // namespace AliasList
