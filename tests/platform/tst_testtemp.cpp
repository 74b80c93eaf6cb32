// Test programs keep their temporary files in a folder of their own, gone when they end.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestTestTemp : public QObject
{
    Q_OBJECT

private slots:
    void temporaryFilesStayInTheProgramsHome()
    {
        // The suite sets this variable. The program's temp path must be exactly that folder, and
        // new temporary folders must land inside it.
        const QString own = qEnvironmentVariable("HEATSERVICE_TEST_TMPDIR");
        if (own.isEmpty())
            QSKIP("run by hand, not by the suite");
        QCOMPARE(QDir::tempPath(), QDir(own).absolutePath());
        QTemporaryDir dir;
        QVERIFY(dir.path().startsWith(own + QLatin1Char('/')));
    }

    void leftoversGoWhenTheProgramEnds()
    {
        QTemporaryDir parent;
        // The child's folder is named but not created, inside a parent that is removed when this
        // test ends.
        const QString folder = parent.filePath("child-tmp");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HEATSERVICE_TEST_TMPDIR", folder);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(TEMP_CHILD_EXE));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // The child prints the path of a leftover it made. After it exits, both that path and its
        // whole folder must be gone.
        const QString left = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY2(left.startsWith(folder + QLatin1Char('/')), qPrintable(left));
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(TestTestTemp)
#include "tst_testtemp.moc"
