// INI files and the alias list: any file reads; writing a key changes that key's
// line and no other, reads back as written, and deleting it leaves it gone.
#include "FuzzSupport.h"

#include "platform/AliasList.h"
#include "platform/IniFile.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

// An unreadable or missing file gives an empty array, which the line comparison then treats as a
// file of no lines.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's lines with their ends.
QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    // CR, LF and CR LF each end a line and stay on it, and CR LF counts as one end because the LF
    // is skipped. For example, "a\r\nb\rc" gives "a\r\n", "b\r" and "c".
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        out << bytes.mid(start, i + 1 - start);
        start = i + 1;
    }
    // A last line without an end is kept as well, so the lines joined again give back every byte
    // of the file.
    if (start < bytes.size())
        out << bytes.mid(start);
    return out;
}

// Prints where the check failed and then aborts, which the fuzzer reports as a crash together with
// the input that caused it.
void fail(const char *what, const QString &section, const QString &key)
{
    std::fprintf(stderr, "%s: [%s] %s\n", what, qPrintable(section), qPrintable(key));
    abort();
}

void checkIni(const QString &path)
{
    IniFile ini(path);
    // Every read runs only to drive the parser over each section and key, and the results are not
    // checked.
    for (const QString &section : ini.readSections()) {
        ini.readSectionValues(section);
        for (const QString &key : ini.readSection(section)) {
            ini.readString(section, key);
            ini.readInteger(section, key, 7);
            ini.readBool(section, key, true);
        }
    }
    // The first section and its first key are used if there are any. A file without them falls
    // back to fixed names, so the write below then adds a section or key instead of replacing one.
    const QStringList sections = ini.readSections();
    const QString section = sections.value(0, QStringLiteral("Neu"));
    const QStringList keys = ini.readSection(section);
    const QString key = keys.value(0, QStringLiteral("Schluessel"));

    // The bytes from before the write are kept so that a replacement can be compared line by line.
    const QByteArray before = fileBytes(path);
    const bool existed = ini.valueExists(section, key);
    if (!ini.writeString(section, key, QStringLiteral("Wert 1")))
        return; // refused (a name the file cannot hold), the file unchanged
    // A second IniFile on the same path reads back what the write left in the file.
    if (IniFile(path).readString(section, key) != QLatin1String("Wert 1"))
        fail("written value not read back", section, key);
    if (existed) {
        // Replaced in place: one line differs, every other is kept byte for byte.
        const QList<QByteArray> a = lines(before), b = lines(fileBytes(path));
        int differ = 0;
        // Lines are compared by position. value() gives an empty array past the end of the shorter
        // list, so extra lines also count as differing.
        for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
            differ += a.value(i) != b.value(i);
        if (a.size() != b.size() || differ > 1)
            fail("other lines changed", section, key);
    }
    // Keys are matched without regard to case. After the delete the key must still exist exactly
    // when the section listed it more than once, so that another copy can still answer.
    const auto same = [&key](const QString &k) { return k.compare(key, Qt::CaseInsensitive) == 0; };
    const bool twice = std::count_if(keys.cbegin(), keys.cend(), same) > 1;
    if (!ini.deleteKey(section, key) || IniFile(path).valueExists(section, key) != twice)
        fail("key not deleted", section, key);
}

void checkAliases(const QString &path)
{
    // Every alias and each of its accessors is read only to drive the parser, and the results are
    // unused.
    for (const QString &alias : AliasList::aliases(path)) {
        const AliasEntry e = AliasList::read(alias, path);
        e.folder();
        e.editorType();
        e.engineType();
        e.connectionServers();
        e.listedServers();
        AliasList::folderOf(alias, path);
    }
    // If the write is refused, the round trip is skipped.
    if (!AliasList::write(QStringLiteral("FUZZ"), QStringLiteral("Daten/Neu"), QLatin1Char('C'), QStringLiteral("RL"),
                          path))
        return;
    // The entry is read back under a lowercase name, so the check expects alias lookup to ignore
    // case.
    const AliasEntry e = AliasList::read(QStringLiteral("fuzz"), path);
    if (e.folder() != QLatin1String("Daten/Neu") || e.editorType() != QLatin1Char('C'))
        fail("alias not read back", QStringLiteral("DataBases"), e.value);
    // Removal must both report success and leave FUZZ out of the alias list.
    if (!AliasList::remove(QStringLiteral("FUZZ"), path) || AliasList::aliases(path).contains(QStringLiteral("FUZZ")))
        fail("alias not removed", QStringLiteral("DataBases"), QStringLiteral("FUZZ"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    // The same bytes are written to two files, one read as an INI file and one as an alias list,
    // so the writes of one check do not reach the other.
    checkIni(Fuzz::WriteFile(QStringLiteral("Test.INI"), bytes));
    checkAliases(Fuzz::WriteFile(QStringLiteral("Ads.INI"), bytes));
    return 0;
}
