#pragma once
// A small tmpfs mounted over a test folder, so a test can make the folder read-only
// (a backup disk) even as root, for whom mode bits do not stop writes. Needs the
// right to mount: tests skip when mount() answers false. Unmounted when it goes.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <sys/mount.h>

struct TmpfsMount
{
    QString folder;
    bool mounted = false;

    // Mounts over the existing folder `path`; the files it held are copied in.
    bool mount(const QString &path, int sizeKb = 8192)
    {
        QHash<QString, QByteArray> files;
        const QDir dir(path);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            files.insert(name, f.readAll());
        }
        const QByteArray options = "size=" + QByteArray::number(sizeKb) + "k";
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        folder = path;
        mounted = true;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile f(dir.filePath(it.key()));
            if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
                return false;
        }
        return true;
    }

    // Fills the file system up to its last byte with a file of its own.
    bool fill()
    {
        QFile f(QDir(folder).filePath(QStringLiteral("fill.bin")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        for (qsizetype n = block.size(); n >= 1; n /= 2)
            while (f.write(block.constData(), n) == n) {
            }
        return true;
    }

    bool remountReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    bool remountWritable()
    {
        return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT, nullptr) == 0;
    }

    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
};
