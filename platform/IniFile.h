#pragma once
// INI files with the semantics of the Windows profile functions: section and key
// names match without regard to case, the order of lines is kept, an existing key
// is replaced in place, a new key goes to the end of its section, every other line
// stays as it was. Code page 1252; new lines end in CR LF.
//
// Like the profile functions, every write goes to disk at once (atomically) and
// re-reads the file first, so short-lived objects never undo each other's work. The
// three programs share some files: re-reading and writing happen under a lock file
// beside the file ("<file>.lock"), so writers in other processes lose nothing either.
//
// A save writes a temporary copy beside the file and renames it over the file
// (TSaveFile). A copy left by a writer killed before its rename is removed by the next
// save: saves run under the lock, so no other writer is at work on one then. Only
// names of TSaveFile's own pattern go; a user's "Kora.INI.sicher" stays.
//
// A file that starts with a UTF-8 byte-order mark (saved by an editor) is read as
// UTF-8 and written back in that form.
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

#include <functional>

struct IniEntry
{
    QString section;
    QString key;
    QString value;
};

class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    QString fileName() const { return m_fileName; }

    // The lock file that guards writes to fileName.
    static QString lockFileName(const QString &fileName);
    // How long a write waits for another process's lock before it fails (ms). A lock
    // left by a process that no longer runs is taken over at once.
    void setLockTimeout(int msecs) { m_lockTimeout = msecs; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSections() const;
    // Key names of a section in file order (as spelt in the file).
    QStringList readSection(const QString &section) const;
    // "key=value" lines of a section in file order.
    QStringList readSectionValues(const QString &section) const;

    // Each fails when the file cannot be written or locked in time, or the value cannot
    // be stored (line breaks, characters the file's encoding cannot hold); the file is
    // then unchanged.
    Result<> writeString(const QString &section, const QString &key, const QString &value);
    Result<> writeInteger(const QString &section, const QString &key, int value);
    Result<> writeBool(const QString &section, const QString &key, bool value);
    // Writes the entries in order, as writeString would, in one save: the file holds
    // all of them or none (the keys that one user action changes).
    Result<> writeStrings(const QList<IniEntry> &entries);
    Result<> deleteKey(const QString &section, const QString &key);
    Result<> eraseSection(const QString &section);
    // Replaces the section's keys with `values` (key, value; in this order) in one
    // save: the file holds either the old section or the new one, never a part.
    Result<> replaceSection(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    struct Line {
        QString text;
        QByteArray eol; // "\r\n", "\n", "\r" or empty for a last line without one
        // The bytes as read: a line whose text is unchanged is written back as it was
        // (a UTF-8 file may hold bytes that are no UTF-8).
        QByteArray raw;
    };
    void load();
    Result<> save();
    void removeStaleCopies() const;
    // Takes the lock, re-reads the file and runs change, which saves when it changed
    // anything.
    Result<> locked(const std::function<Result<>()> &change);
    int findSection(const QString &section) const;            // index of the header line or -1
    int sectionEnd(int header) const;                          // index after the section's last line
    int contentEnd(int header) const;                          // ... and before its trailing blank lines
    int findKey(int header, const QString &key) const;         // index of the key line or -1
    static bool isSectionLine(const QString &text, QString *name = nullptr);
    static bool splitKeyLine(const QString &text, QString *key, QString *value);
    Result<> checkLineBreaks(const QString &what) const;
    Result<> checkEntry(const QString &section, const QString &key, const QString &value) const;
    int appendSection(const QString &section); // the new header's index
    static Line keyLine(const QString &key, const QString &value); // a new "key=value" line
    void setString(const QString &section, const QString &key, const QString &value);
    Result<> checkEncodable(const QString &what) const;

    QString m_fileName;
    QList<Line> m_lines;
    bool m_unreadable = false;
    bool m_utf8 = false;
    int m_lockTimeout = 5000;
};
