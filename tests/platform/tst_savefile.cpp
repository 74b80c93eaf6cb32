// Files put in place whole: on a full disk or a failed sync the old file stays, the
// failure is reported with its reason and no copy is left behind; a save keeps the
// file's permission bits and writes through a link.
#include "platform/SaveFile.h"
#include "platform/tables/TmpfsMount.h"
#include "support/Files.h"
#include "support/KillAtCall.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace {



mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDisk_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("roomKb"); // free space left on the disk
        QTest::addColumn<bool>("pieces"); // written in lines rather than at once
        QTest::addColumn<bool>("fits");
        QTest::newRow("small, no room") << 100 << 0 << false << false;
        QTest::newRow("small, room") << 100 << 8 << false << true;
        QTest::newRow("larger than the room") << 100 * 1024 << 8 << false << false;
        QTest::newRow("lines larger than the room") << 100 * 1024 << 8 << true << false;
        QTest::newRow("lines, no room") << 300 << 0 << true << false;
        QTest::newRow("lines, room") << 6000 << 16 << true << true;
    }
    void fullDisk()
    {
        QFETCH(int, bytes);
        QFETCH(int, roomKb);
        QFETCH(bool, pieces);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TmpfsMount mount;
        if (!mount.mount(dir.path(), 256))
            QSKIP("no right to mount a tmpfs here");
        const QString path = dir.filePath(QStringLiteral("Kora.INI"));
        const QByteArray before = "[Main]\r\nolddevice=1\r\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(before), before.size());
        }
        QVERIFY(mount.fill());
        if (roomKb > 0) {
            QFile fill(dir.filePath(QStringLiteral("fill.bin")));
            QVERIFY(fill.resize(fill.size() - roomKb * 1024));
        }

        QByteArray content;
        for (int i = 0; content.size() < bytes; ++i)
            content += "key" + QByteArray::number(i) + "=value\r\n";
        content.truncate(bytes);
        bool ok = false;
        QString error;
        if (pieces) {
            TSaveFile file(path);
            ok = file.open();
            for (qsizetype at = 0; ok && at < content.size(); at += 20)
                file.write(content.mid(at, 20));
            ok = ok && file.commit();
            error = file.errorString();
        } else {
            const Result<> saved = SaveWholeFile(path, content);
            ok = bool(saved);
            error = ok ? QString() : saved.error();
        }

        QCOMPARE(ok, fits);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fits ? content : before);
        if (!fits)
            QVERIFY2(error.contains(QStringLiteral("Nicht genug Speicherplatz")) && error.contains(dir.path()),
                     qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("fill.bin"), QStringLiteral("Kora.INI")}));
    }

    // The sync of the copy and of its folder fail (an I/O error of the disk): the save
    // says so, and a copy that was not synced never takes the old file's place.
    void failedSyncIsReported_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("onFolder"); // the failing call is limited to the folder
        QTest::addColumn<bool>("oldKept");
        QTest::newRow("sync of the copy") << "fdatasync" << false << true;
        QTest::newRow("sync of the folder") << "fsync" << true << false;
    }
    void failedSyncIsReported()
    {
        QFETCH(QString, call);
        QFETCH(bool, onFolder);
        QFETCH(bool, oldKept);
        if (!KillAtCall::traceable())
            QSKIP("strace is missing or cannot trace here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Kora.INI"));
        QVERIFY(writeAll(path, "alt"));
        QByteArray out;
        const int status = KillAtCall::runFailing(QStringLiteral(SAVE_CHILD_EXE), {path, QStringLiteral("neu")}, call,
                                                  QStringLiteral("EIO"), &out, onFolder ? QStringList{dir.path()} : QStringList());
        QVERIFY2(status == 1, out.constData());
        const QString said = QString::fromUtf8(out);
        QVERIFY2(said.contains(qt_error_string(EIO)), qPrintable(said));
        if (onFolder)
            QVERIFY2(said.contains(QStringLiteral("Das Verzeichnis %1 ").arg(dir.path())), qPrintable(said));
        QCOMPARE(readAll(path), oldKept ? QByteArray("alt") : QByteArray("neu"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Kora.INI")});
    }

    // What QSaveFile kept and callers rely on: the permission bits of the file, 0666
    // less the umask for a new one, and a link that stays a link.
    void modeAndLinksStay()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const mode_t umask = ::umask(022);
        const QString created = dir.filePath(QStringLiteral("neu.txt"));
        const Result<> first = SaveWholeFile(created, "eins");
        ::umask(umask);
        QVERIFY2(first, qPrintable(first.error()));
        QCOMPARE(modeOf(created), mode_t(0644));

        const QString existing = dir.filePath(QStringLiteral("Kora.INI"));
        QVERIFY(writeAll(existing, "alt"));
        QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0640) == 0);
        QVERIFY(SaveWholeFile(existing, "neu"));
        QCOMPARE(modeOf(existing), mode_t(0640));
        QCOMPARE(readAll(existing), QByteArray("neu"));

        // Kora.INI in the program folder as a link to a shared copy elsewhere.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("prog")));
        const QString link = dir.filePath(QStringLiteral("prog/Kora.INI"));
        QVERIFY(QFile::link(existing, link));
        const Result<> through = SaveWholeFile(link, "durch den Link");
        QVERIFY2(through, qPrintable(through.error()));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(existing), QByteArray("durch den Link"));
        QCOMPARE(modeOf(existing), mode_t(0640));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("prog"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("Kora.INI")});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("Kora.INI"), QStringLiteral("neu.txt")}));
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"
