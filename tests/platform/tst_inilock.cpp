// Several processes share one INI file (Ads.INI, Kora.INI): writes must not lose
// each other's keys, and a lock that is never released must not hang a program.
#include "platform/IniFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Runs the INI_WRITER_EXE helper in separate processes to test IniFile across processes:
// concurrent writers, a live lock holder, a killed holder, an empty lock file and leftover
// temporary copies.
class TestIniLock : public QObject
{
    Q_OBJECT

    static void startHolder(QProcess &holder, const QString &file)
    {
        // The hold command makes the helper take the lock and print ready; waiting for that line
        // makes sure the lock is held before the test goes on.
        holder.start(QStringLiteral(INI_WRITER_EXE), {QStringLiteral("hold"), file});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
    }

private slots:
    void concurrentWritersKeepEveryKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Ads.INI");
        // The seeded key makes the file exist before any writer starts, and it is the +1 in the
        // final section count.
        QVERIFY(IniFile(path).writeString("Werte", "start", "0"));
        constexpr int writers = 8;
        constexpr int keys = 25;
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int w = 0; w < writers; ++w) {
            procs.push_back(std::make_unique<QProcess>());
            // Writer w writes keys p<w>_1 to p<w>_25, each with its number as value; all eight are
            // started before any is awaited, so their writes overlap.
            procs.back()->start(QStringLiteral(INI_WRITER_EXE),
                                {QStringLiteral("write"), path, QStringLiteral("p%1").arg(w), QString::number(keys)});
        }
        for (auto &p : procs) {
            QVERIFY(p->waitForFinished(120000));
            // A writer that fails passes its standard output on as the failure message.
            QVERIFY2(p->exitCode() == 0, p->readAllStandardOutput().constData());
        }
        const IniFile ini(path);
        QStringList missing;
        for (int w = 0; w < writers; ++w)
            for (int k = 1; k <= keys; ++k)
                if (ini.readString("Werte", QStringLiteral("p%1_%2").arg(w).arg(k)) != QString::number(k))
                    missing << QStringLiteral("p%1_%2").arg(w).arg(k);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
        // 8 writers times 25 keys plus the seeded start key gives 201 entries; any other count
        // means keys were lost or duplicated.
        QCOMPARE(ini.readSection("Werte").size(), writers * keys + 1);
        QVERIFY(!QFile::exists(IniFile::lockFileName(path)));
    }

    void heldLockIsAReportedFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Kora.INI");
        QVERIFY(IniFile(path).writeString("Main", "x", "1"));
        QProcess holder;
        startHolder(holder, path);
        // The copy the holder would be writing is its own while it holds the lock.
        const QString copy = path + QStringLiteral(".~neu~QwErTy");
        // The copy is created while the holder runs, to check that a save that cannot get the lock
        // leaves another writer's temporary copy alone.
        QVERIFY(QFile(copy).open(QIODevice::WriteOnly));
        IniFile ini(path);
        // With a 200 ms timeout the write gives up instead of waiting for the holder.
        ini.setLockTimeout(200);
        const Result<> r = ini.writeString("Main", "x", "2");
        // The failure comes back as a Result whose error names the file, and the stored value
        // stays 1.
        QVERIFY(!r);
        QVERIFY2(r.error().contains(path), qPrintable(r.error()));
        QCOMPARE(IniFile(path).readString("Main", "x"), QString("1"));
        // deleteKey and eraseSection need the same lock and fail the same way.
        QVERIFY(!ini.deleteKey("Main", "x"));
        QVERIFY(!ini.eraseSection("Main"));
        QVERIFY(QFile::exists(copy));
        // Closing the helper's input lets it release the lock and exit; afterwards the same
        // IniFile object writes with no change to its timeout.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(ini.writeString("Main", "x", "2"));
        QCOMPARE(IniFile(path).readString("Main", "x"), QString("2"));
        QVERIFY(!QFile::exists(copy)); // left by a writer that is gone
    }

    // Temporary copies left by writers killed before their rename go at the next save;
    // a user's own files beside the settings, and names that only look alike, stay.
    void staleCopiesGoAtTheNextSave_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Kora.INI") << "Kora.INI";
        QTest::newRow("Ads.INI") << "Ads.INI";
        QTest::newRow("printer set-up") << "LISTE.CFG";
    }
    void staleCopiesGoAtTheNextSave()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QStringList stale, kept;
        // A stale copy is the file's exact name, then .~neu~, then six ASCII letters.
        for (const char *end : {".~neu~AbCdEf", ".~neu~zzzzzz"})
            stale << file + QLatin1String(end);
        // A user's own files (six letters after the name among them) and names that
        // only look like a copy's.
        for (const char *end : {".backup", ".sicher", ".Sicher", ".xyzabc", ".AbCdEf", ".bak", ".~neu~AbCdE1",
                                ".~neu~AbCdEfG", ".~neu~", "~neu~AbCdEf", ".~neu~AbCdäf"})
            kept << file + QString::fromUtf8(end);
        // The name must match with its case, so a lower-cased name or a different file's copy is
        // not removed.
        kept << file.toLower() + QStringLiteral(".~neu~AbCdEf") << QStringLiteral("Andere.INI.~neu~AbCdEf");
        for (const QString &name : stale + kept)
            QVERIFY2(QFile(dir.filePath(name)).open(QIODevice::WriteOnly), qPrintable(name));
        // Ordner has six letters and so fits the pattern, but it is a directory; it must survive,
        // so only files are removed.
        QVERIFY(QDir().mkdir(dir.filePath(file + QStringLiteral(".~neu~Ordner"))));
        const Result<> r = IniFile(path).writeStrings({{"Main", "x", "1"}});
        QVERIFY2(r, qPrintable(r.error()));
        // Hidden entries are listed too, so the folder must contain exactly the kept names, the
        // saved file and the directory.
        QStringList found = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QStringList expected = kept + QStringList{file, file + QStringLiteral(".~neu~Ordner")};
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    void staleLockOfADeadProcessIsTakenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Ads.INI");
        QProcess holder;
        startHolder(holder, path);
        // Killing the holder leaves its lock file behind, held by a process that no longer runs.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(QFile::exists(IniFile::lockFileName(path))); // left behind
        IniFile ini(path);
        // The write must take over the dead process's lock with the default timeout, and it must
        // remove the lock when it is done.
        const Result<> r = ini.writeString("DataBases", "KORA", "Daten;A");
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(IniFile(path).readString("DataBases", "KORA"), QString("Daten;A"));
        QVERIFY(!QFile::exists(IniFile::lockFileName(path)));
    }

    // A writer killed right after creating the lock file left it empty.
    void emptyLockFileIsTakenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Ads.INI");
        QFile lock(IniFile::lockFileName(path));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The lock file is left empty and dated ten seconds back; the next write must take it over
        // and remove it.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        lock.close();
        const Result<> r = IniFile(path).writeString("DataBases", "KORA", "Daten;A");
        QVERIFY2(r, qPrintable(r.error()));
        QVERIFY(!QFile::exists(IniFile::lockFileName(path)));
    }
};

QTEST_GUILESS_MAIN(TestIniLock)
#include "tst_inilock.moc"
