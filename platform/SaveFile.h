#pragma once
// A file written whole under a name of its own beside its place and renamed over it,
// with every failure seen. QSaveFile is not used: it ignores the result of its sync,
// misses a short write on a full disk and does not check the flush of its buffer, so
// it put a cut, empty or unsynced file in place and said success.
//
// The copy is written in the folder the file is in (through a symbolic link, the
// link's target is written and the link stays), without a name where the file system
// allows it (O_TMPFILE), so a process killed while it writes leaves nothing. Before
// the rename it gets the name "<file's name>.~neu~" + six letters, made exclusively
// (a name no user gives a file of their own; `IsSaveCopyName` tells it); where a file
// system has no unnamed files, it has that name from the start. The copy takes the
// permission bits of the file it replaces, a new file gets 0666 less the umask.
// commit() syncs the copy, names it, closes it, renames it over the file and syncs the
// folder; a failure before the rename keeps the old file and drops the copy, a failing
// folder sync after it is a failure too (the new file is in place but not known to
// stay after a power cut). A process killed between the naming and the rename leaves
// its copy; IniFile removes such copies of its files under its lock.
#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

class TSaveFile
{
public:
    explicit TSaveFile(const QString &path);
    ~TSaveFile();
    TSaveFile(const TSaveFile &) = delete;
    TSaveFile &operator=(const TSaveFile &) = delete;

    bool open();
    // Appends. After a failure nothing more is written and commit() fails.
    bool write(const QByteArray &bytes);
    // Puts the file in place; on any failure before the rename the old file stays
    // and the copy goes.
    bool commit();
    // Drops the copy; the old file stays.
    void cancel();

    // As given (a link stays a link).
    QString fileName() const { return m_path; }
    // Why the last step failed: a full disk in German with its folder, a failed folder
    // sync naming the folder, else the system's text.
    QString errorString() const { return m_error; }
    // OpenError (the copy not made), PermissionsError (the file is write-protected),
    // ResourceError (full disk), WriteError (any later step).
    QFileDevice::FileError error() const { return m_errorKind; }

private:
    bool writeOut(const char *data, qsizetype size);
    bool fail(QFileDevice::FileError kind, int error);
    // Gives the copy a free name of its own through `make` (open or link, -1 on
    // failure); the copy's descriptor is the result of an open.
    bool nameCopy(const std::function<int(const QByteArray &)> &make);
    void dropCopy();

    QString m_path;
    QString m_target; // m_path with its links followed
    QString m_copy;
    int m_fd = -1;
    QByteArray m_buffer;
    QString m_error;
    QFileDevice::FileError m_errorKind = QFileDevice::NoError;
    bool m_failed = false;
};

// Whether `name` (a name without folder) is one TSaveFile gives its copies of the file
// named `fileName`: the exact name, ".~neu~" and six ASCII letters.
bool IsSaveCopyName(const QString &name, const QString &fileName);

// `bytes` as the whole of `path`; on a failure the old file stays and the error is the
// reason alone (callers name the file in their own words).
Result<> SaveWholeFile(const QString &path, const QByteArray &bytes);

// Makes the renames, new files and removals in `folder` durable; the error names the
// folder ("Das Verzeichnis ... kann nicht auf den Datenträger geschrieben werden: ...").
Result<> SyncFolder(const QString &folder);
