// Files put in place whole: on a full disk the old file stays, the failure is
// reported with its reason and no copy is left behind.
#include "platform/SaveFile.h"
#include "platform/tables/TmpfsMount.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"
