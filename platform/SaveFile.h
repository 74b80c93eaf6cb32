#pragma once
// A file written under a temporary name and put in place whole (QSaveFile), with every
// failure seen. QSaveFile alone misses two on a full disk: a short write sets no error,
// and commit() does not check the flush of its own buffer; either way a cut or empty
// file took the old one's place and the commit said success.
#include "platform/Result.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class TSaveFile
{
public:
    explicit TSaveFile(const QString &path);
    TSaveFile(const TSaveFile &) = delete;
    TSaveFile &operator=(const TSaveFile &) = delete;

    bool open();
    // Appends. After a failure nothing more is written and commit() fails.
    bool write(const QByteArray &bytes);
    // Puts the file in place; on any failure the old file stays and the copy goes.
    bool commit();
    // Drops the copy; the old file stays.
    void cancel();

    QString fileName() const { return m_file.fileName(); }
    // Why the last step failed: a full disk in German with its folder, else the system's text.
    QString errorString() const { return m_error; }
    QFileDevice::FileError error() const { return m_file.error(); }

private:
    bool writeOut(const char *data, qsizetype size);
    bool fail();

    QSaveFile m_file;
    QByteArray m_buffer;
    QString m_error;
    bool m_failed = false;
};

// `bytes` as the whole of `path`; on a failure the old file stays and the error is the
// reason alone (callers name the file in their own words).
Result<> SaveWholeFile(const QString &path, const QByteArray &bytes);

// Makes the renames, new files and removals in `folder` durable; the error is the
// reason alone.
Result<> SyncFolder(const QString &folder);
