/*
 * Reads and writes the entries of an alias INI file. The section DataBases maps a name to
 * "folder;type", and DataBasesFlags maps the same name to server letters. AliasEntry keeps both
 * raw values and parses them on demand, giving a folder, a type letter read strictly or loosely,
 * and a set of servers. Every function opens a new IniFile, and folderOf resolves a relative
 * folder against the program folder.
 */
#include "platform/AliasList.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>

namespace {
// Letters are matched case-sensitively in any order, and others are ignored. Example: "RI" gives
// remote and internet.
AliasServers serversFrom(const QString &letters)
{
    AliasServers s;
    s.remote = letters.contains(QLatin1Char('R'));
    s.local = letters.contains(QLatin1Char('L'));
    s.internet = letters.contains(QLatin1Char('I'));
    return s;
}

QString sec() { return QString::fromLatin1(AliasList::kSection); }
QString flagsSec() { return QString::fromLatin1(AliasList::kFlagsSection); }
} // namespace

QString AliasEntry::folder() const
{
    const qsizetype semi = value.indexOf(QLatin1Char(';'));
    QString folder = semi < 0 ? value : value.left(semi);
    // A list brought from Windows names folders with "\" (".\Daten").
    return folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool AliasEntry::hasTypeSeparator() const { return value.contains(QLatin1Char(';')); }

QChar AliasEntry::editorType() const
{
    const qsizetype semi = value.indexOf(QLatin1Char(';'));
    // A value without ";" or with nothing after it has no type.
    if (semi < 0 || semi + 1 >= value.size())
        return QChar();
    const QChar c = value[semi + 1];
    // Only capitals count here, unlike engineType. Example: "Daten;c" gives null here but 'C'
    // there.
    return (c == QLatin1Char('A') || c == QLatin1Char('C') || c == QLatin1Char('N')) ? c : QChar();
}

QChar AliasEntry::engineType() const
{
    const qsizetype semi = value.indexOf(QLatin1Char(';'));
    if (semi < 0 || semi + 1 >= value.size())
        return QChar();
    const char16_t c = value[semi + 1].unicode();
    switch (c) {
    case u'A': case u'a': return QLatin1Char('A');
    case u'C': case u'c': return QLatin1Char('C');
    case u'N': case u'n': return QLatin1Char('N');
    default: return QChar();
    }
}

AliasServers AliasEntry::connectionServers() const
{
    // With no flags, local and remote are allowed but internet is not.
    return serversFrom(flags.isEmpty() ? QStringLiteral("LR") : flags);
}

AliasServers AliasEntry::listedServers() const { return serversFrom(flags); }

namespace AliasList {

QString defaultFileName() { return Paths::findNoCase(Paths::programDir(), QStringLiteral("Ads.INI")); }

QStringList aliases(const QString &fileName)
{
    // A name listed twice is one alias: reading finds its first line.
    QStringList names;
    // Names are compared case-insensitively, and the spelling that stands first is kept.
    for (const QString &name : IniFile(fileName).readSection(sec()))
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    return names;
}

AliasEntry read(const QString &name, const QString &fileName)
{
    IniFile ini(fileName);
    AliasEntry e;
    e.name = name;
    e.value = ini.readString(sec(), name);
    e.flags = ini.readString(flagsSec(), name);
    return e;
}

Result<> write(const QString &name, const QString &folder, QChar type, const QString &flags,
               const QString &fileName)
{
    // A null type is written as 'A', so every written value has a separator and a type.
    const QString value = folder + QLatin1Char(';') + (type.isNull() ? QLatin1Char('A') : type);
    // One save: an alias never stands without its flags line.
    return IniFile(fileName).writeStrings({{sec(), name, value}, {flagsSec(), name, flags}});
}

Result<> remove(const QString &name, const QString &fileName)
{
    IniFile ini(fileName);
    // Stops at the first failed delete, which can leave the flags line after the value is gone.
    for (const QString &section : {sec(), flagsSec()}) {
        // A name listed twice goes wholly, or its second line would come back.
        while (ini.valueExists(section, name))
            if (Result<> r = ini.deleteKey(section, name); !r)
                return r;
    }
    return ResultOk;
}

QString folderOf(const QString &name, const QString &fileName)
{
    // Trimmed after the backslashes are turned into slashes, so blanks around the folder do not
    // count.
    const QString folder = read(name, fileName).folder().trimmed();
    if (folder.isEmpty())
        return QString();
    // A relative folder counts from the program folder, so an installation can move.
    if (QDir::isRelativePath(folder))
        return Paths::withSlash(QDir::cleanPath(Paths::programDir() + folder));
    return Paths::withSlash(folder);
}

} // namespace AliasList
