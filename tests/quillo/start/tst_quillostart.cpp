#include "platform/MessageService.h"
#include "quillo/QuilloStart.h"
#include "quillo/print/PrintForm.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Three pages under one header, each with two texts.
const QByteArray kPrintFile = "H+\r\nTL080Kopf der Liste\r\nNL\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n"
                              "TD    \r\nZE010   Arial\r\nTL080Alpha eins\r\nNL\r\nTL080Alpha zwei\r\nNL\r\nPG\r\n"
                              "ZE010   Arial\r\nTD    \r\nTL080Beta eins\r\nNL\r\nTL080Beta zwei\r\nNL\r\nPG\r\n"
                              "ZE010   Arial\r\nTD    \r\nTL080Gamma Gr\xf6\xdf""e\r\nNL\r\nPG\r\n";

} // namespace

class TestQuilloStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(WriteFile(m_dir.filePath("Liste.pmt"), kPrintFile));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("printFile");
        QTest::addColumn<QString>("scriptFile");
        QTest::addColumn<QString>("execReport");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("nothing") << QStringList{} << "" << "" << "" << QStringList{};
        QTest::newRow("Kommando") << QStringList{"Kommando"} << "" << "" << "" << QStringList{};
        QTest::newRow("print file, any case") << QStringList{"/a/B.PmT", "x"} << "/a/B.PmT" << "" << ""
                                              << QStringList{};
        QTest::newRow("script") << QStringList{"/a/b.Qvr"} << "" << "/a/b.Qvr" << "" << QStringList{};
        QTest::newRow("exec") << QStringList{"exec", "/r/K.QVR", "4711", "ABC"} << "" << "" << "/r/K.QVR"
                              << QStringList{"4711", "ABC"};
        QTest::newRow("exec alone") << QStringList{"EXEC"} << "" << "" << "" << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, printFile);
        QFETCH(QString, scriptFile);
        QFETCH(QString, execReport);
        QFETCH(QStringList, params);
        TFormPrint print;
        TQuilloStart start(args, print);
        QCOMPARE(start.StartPrintFile, printFile);
        QCOMPARE(start.StartScriptFile, scriptFile);
        QCOMPARE(start.ExecReport, execReport);
        QCOMPARE(start.JobParams, params);
        QCOMPARE(start.PrintFilePending, !printFile.isEmpty());
        QCOMPARE(start.Timer1.isActive(), !printFile.isEmpty());
    }

    void printFileStartEndsWhenTheFormCloses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<int>("errors");
        QTest::newRow("readable") << "Liste.pmt" << "1/3" << 0;
        QTest::newRow("missing") << "Fehlt.pmt" << "1/1" << 1;
    }
    void printFileStartEndsWhenTheFormCloses()
    {
        QFETCH(QString, file);
        QFETCH(QString, pageText);
        QFETCH(int, errors);
        TFormPrint print;
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        TQuilloStart start({m_dir.filePath(file)}, print);
        QSignalSpy quit(&start, &TQuilloStart::Quit);
        start.Timer1Timer();
        QVERIFY(!start.PrintFilePending);
        QVERIFY(start.ExitMode);
        QVERIFY(print.Busy);
        QVERIFY(print.isVisible());
        QCOMPARE(print.EditSeite->text(), pageText);
        QCOMPARE(messages.entries.size(), errors);
        start.Timer1Timer();
        QCOMPARE(quit.size(), 0);
        QCOMPARE(messages.entries.size(), errors); // the load is not repeated
        print.close();
        start.Timer1Timer();
        QCOMPARE(quit.size(), 1);
    }

    void printsAPrintFileToPdf()
    {
        const QString program = QStringLiteral(DIST_DIR "/Quillo");
        if (!QFileInfo::exists(program))
            QSKIP("Quillo is not built");
        const QString pdf = m_dir.filePath("liste.pdf");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert(TQuilloStart::kPrintPdfEnv, pdf);
        QProcess quillo;
        quillo.setProcessEnvironment(env);
        quillo.start(program, {m_dir.filePath("Liste.pmt")});
        QVERIFY(quillo.waitForFinished(60000));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);

        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        if (!text.waitForStarted())
            QSKIP("pdftotext is not installed");
        QVERIFY(text.waitForFinished(30000));
        QCOMPARE(text.exitCode(), 0);
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // Every page ends with a form feed, a blank one too.
        QCOMPARE(out.count(QLatin1Char('\f')), 3);
        const QStringList pages = out.split(QLatin1Char('\f'));
        const QStringList expected[] = {{"Kopf der Liste", "Alpha eins", "Alpha zwei"},
                                        {"Kopf der Liste", "Beta eins", "Beta zwei"},
                                        {"Kopf der Liste", "Gamma Größe"}};
        for (int p = 0; p < 3; ++p) {
            qsizetype at = -1;
            for (const QString &t : expected[p]) {
                const qsizetype next = pages.at(p).indexOf(t);
                QVERIFY2(next > at, qPrintable(QString("page %1: %2").arg(p + 1).arg(t)));
                at = next;
            }
        }
    }
};

QTEST_MAIN(TestQuilloStart)
#include "tst_quillostart.moc"
