/*
 * Keeps an INI file as a list of lines, each with its decoded text, its own line end and its raw
 * bytes, so lines that no write touches go back to disk byte for byte. Reads use the lines that
 * the constructor, or the last write, loaded. Every write goes through locked: it takes the lock
 * file and reloads, then lets its change edit m_lines through setString or removals, and save
 * encodes the file and replaces it whole. findSection, sectionEnd, contentEnd and findKey turn
 * names into line indexes, matching without regard to case. m_utf8 and m_unreadable, both set by
 * load, decide how save encodes and whether it may write at all.
 */
#include "platform/IniFile.h"

#include "platform/Cp1252.h"
#include "platform/Logging.h"
#include "platform/SaveFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

namespace {
const QByteArray kCrLf("\r\n");
const QByteArray kUtf8Bom("\xef\xbb\xbf");

bool isBlankLine(const QString &t) { return t.trimmed().isEmpty(); }

// Short steps instead of QLockFile's own doubling waits, so a waiting writer is not
// passed over again and again by others that write meanwhile.
bool takeLock(QLockFile &lock, int timeoutMs)
{
    // A writer killed between creating the lock file and writing its id into it
    // leaves an empty file, which QLockFile takes over only once it is this old
    // (30 s by default: longer than a write waits). A live holder keeps its lock
    // regardless: it holds the file's system lock as well.
    lock.setStaleLockTime(2000);
    // Example: with the default 5000 ms timeout this makes up to about 500 tries, 10 ms apart.
    const QDeadlineTimer deadline(timeoutMs);
    // tryLock(0) returns at once, so the waiting is done by this loop alone.
    while (!lock.tryLock(0)) {
        // Any error other than a lock held elsewhere (for example, a lock file that cannot be
        // created) ends the wait at once, without using up the timeout.
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    // Reads see this snapshot until a write reloads the file; changes by other processes in
    // between are not seen.
    load();
}

QString IniFile::lockFileName(const QString &fileName)
{
    return fileName + QStringLiteral(".lock");
}

void IniFile::load()
{
    // Every load starts from nothing, so a reload under the lock drops all lines from the earlier
    // state.
    m_lines.clear();
    m_unreadable = false;
    m_utf8 = false;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be read must not be replaced by our few lines.
        m_unreadable = f.exists();
        return;
    }
    const QByteArray data = f.readAll();
    // A BOM switches the whole file to UTF-8, for reading and for save; the BOM itself never
    // becomes part of the first line.
    m_utf8 = data.startsWith(kUtf8Bom);
    qsizetype start = m_utf8 ? kUtf8Bom.size() : 0;
    const qsizetype n = data.size();
    // Splits at CR LF, a lone LF or a lone CR, and each line keeps its own end, so mixed line ends
    // survive a save. Example: "a\r\nb\rc" gives "a" with CR LF, "b" with CR and "c" with none.
    while (start < n) {
        qsizetype i = start;
        while (i < n && data[i] != '\r' && data[i] != '\n')
            ++i;
        Line line;
        line.raw = data.mid(start, i - start);
        // Without a BOM every byte maps through code page 1252, so decoding cannot fail.
        line.text = m_utf8 ? QString::fromUtf8(line.raw) : Cp1252::decode(line.raw);
        // A line end at the very end of the data adds no empty line, because the loop stops when
        // start reaches n; an empty file gives no lines at all.
        if (i < n) {
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') {
                line.eol = kCrLf;
                i += 2;
            } else {
                line.eol = QByteArray(1, data[i]);
                i += 1;
            }
        }
        m_lines.append(line);
        start = i;
    }
}

// Runs under the lock only.
Result<> IniFile::save()
{
    // The refusal comes here and not in load, so reads of an unreadable file still fall back to
    // their defaults.
    if (m_unreadable) {
        return ResultError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(m_fileName));
    }
    QByteArray out = m_utf8 ? kUtf8Bom : QByteArray();
    for (const Line &l : m_lines) {
        // A line counts as unchanged when it has raw bytes (lines built in memory have a null raw)
        // and those bytes still decode to its text. Such a line is written as its original bytes,
        // which keeps bytes that are not UTF-8 intact in a UTF-8 file.
        const bool unchanged = !l.raw.isNull() && (m_utf8 ? QString::fromUtf8(l.raw) : Cp1252::decode(l.raw)) == l.text;
        // Changed lines are encoded from their text; without a BOM, characters outside code page
        // 1252 would become '?', and checkEncodable refuses written entries with such characters
        // beforehand.
        out += unchanged ? l.raw : m_utf8 ? l.text.toUtf8() : Cp1252::encode(l.text);
        out += l.eol;
    }
    // Runs before writing, so the copy that this save makes does not exist yet and cannot be
    // matched.
    removeStaleCopies();
    if (Result<> saved = SaveWholeFile(m_fileName, out); !saved)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_fileName, saved.error()));
    return ResultOk;
}

void IniFile::removeStaleCopies() const
{
    // Only the copies a save makes (TSaveFile's own names): whatever else a user keeps
    // beside the file ("Kora.INI.sicher") stays. A file reached through a link is
    // written beside its target, which another name's lock may guard.
    const QFileInfo file(m_fileName);
    if (file.isSymLink())
        return;
    QDir dir = file.absoluteDir();
    // The glob only narrows the listing; IsSaveCopyName makes the decision. Hidden and system
    // files are listed too, and names match with case.
    const QStringList names = dir.entryList({file.fileName() + QStringLiteral(".~neu~*")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString &name : names) {
        if (!IsSaveCopyName(name, file.fileName()))
            continue;
        // A copy that cannot be removed is only logged; the save goes on.
        if (dir.remove(name))
            qCInfo(lcIni) << "stale copy removed:" << dir.filePath(name);
        else
            qCWarning(lcIni) << "stale copy not removed:" << dir.filePath(name);
    }
}

Result<> IniFile::locked(const std::function<Result<>()> &change)
{
    // A new QLockFile for each write; it unlocks when it is destroyed, which is after change has
    // saved.
    QLockFile lock(lockFileName(m_fileName));
    if (!takeLock(lock, m_lockTimeout)) {
        qCWarning(lcIni) << "lock not taken:" << lockFileName(m_fileName) << lock.error();
        // LockFailedError means another process still holds the lock after the timeout, so a retry
        // may help; any other error means the lock file itself cannot be created.
        if (lock.error() == QLockFile::LockFailedError)
            return ResultError(QStringLiteral("Die Datei %1 wird gerade von einem anderen Programm geändert. "
                                              "Bitte versuchen Sie es noch einmal.").arg(m_fileName));
        return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: "
                                          "die Sperrdatei %2 kann nicht angelegt werden.")
                               .arg(m_fileName, lockFileName(m_fileName)));
    }
    // Reloading under the lock lets change work on whatever other writers saved last, not on what
    // this object read earlier.
    load();
    return change();
}

bool IniFile::isSectionLine(const QString &text, QString *name)
{
    // Leading blanks are allowed and anything after the first ']' is ignored: "  [Main] ; x" gives
    // the name "Main". A '[' without a ']' is no header, so that line belongs to the section
    // before it.
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::splitKeyLine(const QString &text, QString *key, QString *value)
{
    const QString t = text.trimmed();
    // A comment line is never a key, even when it contains '='.
    if (t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // eq <= 0 rejects lines without '=' and lines that start with it. The first '=' splits the
    // line, so "a=b=c" gives the key "a" and the value "b=c".
    if (eq <= 0)
        return false;
    if (key)
        *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

int IniFile::findSection(const QString &section) const
{
    QString name;
    // The first matching header wins; a later header with the same name is neither read nor
    // changed.
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i].text, &name) && name.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    // For the last section this is m_lines.size().
    int i = header + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i].text))
        ++i;
    return i;
}

int IniFile::contentEnd(int header) const
{
    // Blank separators at a section's end belong to the gap before the next one.
    int end = sectionEnd(header);
    // Example: header at 0, a key at 1, blank lines at 2 and 3, the next header at 4: sectionEnd
    // is 4 and contentEnd is 2. The result never drops below header + 1.
    while (end > header + 1 && isBlankLine(m_lines[end - 1].text))
        --end;
    return end;
}

int IniFile::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    QString k;
    // Only the first matching key in the section counts.
    for (int i = header + 1; i < end; ++i)
        if (splitKeyLine(m_lines[i].text, &k, nullptr) && k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int h = findSection(section);
    if (h < 0)
        return def;
    const int k = findKey(h, key);
    if (k < 0)
        return def;
    QString value;
    // The value comes back trimmed; a key that exists with an empty value gives an empty string,
    // not def.
    splitKeyLine(m_lines[k].text, nullptr, &value);
    return value;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString s = readString(section, key).trimmed();
    if (s.isEmpty())
        return def;
    bool ok = false;
    int v;
    // "0x1F" and "$1F" are both read as hexadecimal 31, anything else as decimal; text that does
    // not parse as a whole number gives def.
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero number is true; words such as "true" do not parse, so they give def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const int h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
}

QStringList IniFile::readSections() const
{
    QStringList out;
    QString name;
    // A section name that occurs twice is listed twice.
    for (const Line &l : m_lines)
        if (isSectionLine(l.text, &name))
            out << name;
    return out;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    QString k;
    for (int i = h + 1; i < end; ++i)
        if (splitKeyLine(m_lines[i].text, &k, nullptr))
            out << k;
    return out;
}

QStringList IniFile::readSectionValues(const QString &section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    QString k, v;
    for (int i = h + 1; i < end; ++i)
        if (splitKeyLine(m_lines[i].text, &k, &v))
            out << k + QLatin1Char('=') + v;
    return out;
}

Result<> IniFile::checkLineBreaks(const QString &what) const
{
    // CR or LF would start a new line in the file and change its structure; NUL is refused along
    // with them.
    if (what.contains(QLatin1Char('\r')) || what.contains(QLatin1Char('\n')) || what.contains(QChar(0))) {
        return ResultError(QStringLiteral("Ein Eintrag für %1 enthält einen Zeilenumbruch und kann nicht gespeichert werden.").arg(m_fileName));
    }
    return ResultOk;
}

Result<> IniFile::checkEncodable(const QString &what) const
{
    // Only files without a BOM are limited to code page 1252. The check depends on m_utf8, so it
    // must run after the reload under the lock.
    if (!m_utf8 && !Cp1252::canEncode(what)) {
        return ResultError(QStringLiteral("Ein Eintrag für %1 enthält Zeichen, die nicht gespeichert werden können.").arg(m_fileName));
    }
    return ResultOk;
}

Result<> IniFile::checkEntry(const QString &section, const QString &key, const QString &value) const
{
    for (const QString *part : {&section, &key, &value})
        if (Result<> storable = checkLineBreaks(*part); !storable)
            return storable;
    // A '=' in the key would move the split on reading, a ']' in the section would end the header
    // early, and a blank key could never be found again.
    if (key.trimmed().isEmpty() || key.contains(QLatin1Char('=')) || section.contains(QLatin1Char(']'))) {
        return ResultError(QStringLiteral("Ungültiger Schlüssel für %1.").arg(m_fileName));
    }
    return ResultOk;
}

int IniFile::appendSection(const QString &section)
{
    // A last line without a line end gets one, so the header starts on a line of its own; a blank
    // line separates the new section unless one is already there.
    if (!m_lines.isEmpty()) {
        if (m_lines.last().eol.isEmpty())
            m_lines.last().eol = kCrLf;
        if (!isBlankLine(m_lines.last().text))
            m_lines.append({QString(), kCrLf, {}});
    }
    m_lines.append({QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), kCrLf, {}});
    return int(m_lines.size()) - 1;
}

IniFile::Line IniFile::keyLine(const QString &key, const QString &value)
{
    // Key and value are trimmed, as reading trims them, so a written value reads back equal.
    return {key.trimmed() + QLatin1Char('=') + value.trimmed(), kCrLf, {}};
}

void IniFile::setString(const QString &section, const QString &key, const QString &value)
{
    const int h = findSection(section);
    if (h < 0) {
        // A new section goes to the end of the file, with the key directly below its header.
        appendSection(section);
        m_lines.append(keyLine(key, value));
        return;
    }
    const int k = findKey(h, key);
    if (k >= 0) {
        QString existing;
        splitKeyLine(m_lines[k].text, &existing, nullptr);
        // The key keeps its spelling from the file and only the value changes; "Key = old" becomes
        // "Key=new".
        m_lines[k].text = existing + QLatin1Char('=') + value.trimmed();
        return;
    }
    // After the section's last non-blank line, so blank separators stay behind it.
    const int pos = contentEnd(h);
    // pos is at least header + 1, so pos - 1 is the header or the last key line, which needs a
    // line end before the new line follows it.
    if (m_lines[pos - 1].eol.isEmpty())
        m_lines[pos - 1].eol = kCrLf;
    m_lines.insert(pos, keyLine(key, value));
}

Result<> IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeStrings({{section, key, value}});
}

Result<> IniFile::writeStrings(const QList<IniEntry> &entries)
{
    // All entries are checked before the lock is taken; one invalid entry fails the whole call and
    // nothing is written.
    QString all;
    for (const IniEntry &e : entries) {
        if (Result<> valid = checkEntry(e.section, e.key, e.value); !valid)
            return valid;
        // Joined only so that one check under the lock can test every character.
        all += e.section + e.key + e.value;
    }
    return locked([&]() -> Result<> {
        // Whether the characters fit depends on the file's encoding, known once it is read.
        if (Result<> storable = checkEncodable(all); !storable)
            return storable;
        // When the same key appears twice, the later entry overwrites the earlier one in m_lines,
        // so the last value wins.
        for (const IniEntry &e : entries)
            setString(e.section, e.key, e.value);
        return save();
    });
}

Result<> IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

Result<> IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

Result<> IniFile::deleteKey(const QString &section, const QString &key)
{
    return locked([&]() -> Result<> {
        const int h = findSection(section);
        // Nothing to delete counts as success, and the file is not rewritten.
        if (h < 0)
            return ResultOk;
        const int k = findKey(h, key);
        if (k < 0)
            return ResultOk;
        // Only the first matching line is removed; a duplicate further down the section then
        // becomes the one that is read.
        m_lines.removeAt(k);
        return save();
    });
}

Result<> IniFile::eraseSection(const QString &section)
{
    return locked([&]() -> Result<> {
        const int h = findSection(section);
        if (h < 0)
            return ResultOk;
        // Removes the header and everything up to the next header, trailing blank lines included.
        m_lines.remove(h, sectionEnd(h) - h);
        return save();
    });
}

Result<> IniFile::replaceSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    QString all = section;
    for (const auto &[key, value] : values) {
        if (Result<> valid = checkEntry(section, key, value); !valid)
            return valid;
        all += key + value;
    }
    return locked([&]() -> Result<> {
        if (Result<> storable = checkEncodable(all); !storable)
            return storable;
        int h = findSection(section);
        if (h < 0) {
            h = appendSection(section);
        } else {
            // The section's lines give way to the new keys; blank separators after
            // them stay.
            m_lines.remove(h + 1, contentEnd(h) - h - 1);
            // With its key lines gone the header may be the last line; it needs a line end before
            // the keys follow.
            if (m_lines[h].eol.isEmpty())
                m_lines[h].eol = kCrLf;
        }
        int pos = h + 1;
        // Keys go directly after the header in the given order; an empty list leaves only the
        // header.
        for (const auto &[key, value] : values)
            m_lines.insert(pos++, keyLine(key, value));
        return save();
    });
}
