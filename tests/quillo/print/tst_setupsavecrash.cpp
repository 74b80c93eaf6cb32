// The printer set-up save killed (SIGKILL) at many moments: the file then holds the
// whole set-up of one save, never a part, and the other sections stay.
#include "quillo/print/window/PrinterSetupFile.h"
#include "support/Files.h"
#include "support/KillAtCall.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class TestSetupSaveCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSaving()
    {
        QTemporaryDir dir;
        const QString cfg = dir.filePath("LISTE.CFG");
        const QByteArray other = "[Andere]\r\nWert=1\r\n\r\n";
        // The two whole files the child writes in turn.
        QByteArrayList whole;
        for (const char *printer : {"Name=Laser\r\nPdfFile=\r\nPaper=A4\r\nResolution=600\r\nDuplex=1\r\nColorMode=0\r\n",
                                    "Name=\r\nPdfFile=/tmp/ausgabe.pdf\r\nPaper=A5\r\nResolution=300\r\nDuplex=0\r\nColorMode=1\r\n"})
            whole << other + "[Printer]\r\n" + printer;

        int killedInSave = 0;
        for (int round = 0; round < 40; ++round) {
            {
                QFile f(cfg);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(other + "[Printer]\r\nName=Alt\r\n");
            }
            QProcess child;
            child.start(QStringLiteral(SETUPSAVE_CHILD_EXE), {cfg});
            QVERIFY(child.waitForReadyRead(30000));
            QCOMPARE(child.readAllStandardOutput(), QByteArray("ready\n"));
            // Moments spread over a few saves.
            ::usleep(useconds_t(round % 20) * 300);
            if (const qint64 pid = child.processId(); pid > 0 && child.state() == QProcess::Running) {
                ::kill(pid_t(pid), SIGKILL);
                ++killedInSave;
            }
            QVERIFY(child.waitForFinished(30000));
            const QByteArray found = readAll(cfg);
            QVERIFY2(whole.contains(found), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(found))));
            // The lock the killed writer left does not stop the next save.
            PrinterSettings next;
            next.PrinterName = QStringLiteral("Tinte");
            const Result<> saved = PrinterSetupFile::Write(cfg, next);
            QVERIFY2(saved, qPrintable(saved.error()));
            QCOMPARE(PrinterSetupFile::Read(cfg)->PrinterName, QStringLiteral("Tinte"));
        }
        QVERIFY(killedInSave > 30);
    }

    // Killed right before its rename, a save leaves its whole copy beside the file; the
    // next save removes it, and only it: the user's own copies stay.
    void copyLeftAtTheRenameGoesAtTheNextSave()
    {
        if (!KillAtCall::traceable())
            QSKIP("strace cannot trace here (scripts/setup.sh installs it)");
        QTemporaryDir dir;
        const QString cfg = dir.filePath("LISTE.CFG");
        const QByteArray before = "[Printer]\r\nName=Alt\r\n";
        {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        const QStringList own = {QStringLiteral("LISTE.CFG.backup"), QStringLiteral("LISTE.CFG.sicher")};
        for (const QString &name : own) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        bool failed = false;
        QVERIFY(KillAtCall::run(QStringLiteral(SETUPSAVE_CHILD_EXE), {cfg}, QStringLiteral("rename"), 1, &failed));
        QCOMPARE(readAll(cfg), before);
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("LISTE.CFG.~neu~??????")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(readAll(dir.filePath(copies.first())).contains("Name=Laser"));
        PrinterSettings next;
        next.PrinterName = QStringLiteral("Tinte");
        const Result<> saved = PrinterSetupFile::Write(cfg, next);
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(PrinterSetupFile::Read(cfg)->PrinterName, QStringLiteral("Tinte"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("LISTE.CFG")} + own);
        for (const QString &name : own)
            QCOMPARE(readAll(dir.filePath(name)), before);
    }
};

QTEST_GUILESS_MAIN(TestSetupSaveCrash)
#include "tst_setupsavecrash.moc"
