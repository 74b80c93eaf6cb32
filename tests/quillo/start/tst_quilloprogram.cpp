// The program itself, started from the program folder of the build, offscreen: the
// print-file and EXEC starts printing into PDF files (the unattended hook), a job
// from another program, CLOSE, and a script start.
#include "quillo/EditMain.h"

#include "platform/Cp1252.h"
#include "platform/jobs/JobChannel.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

const QString kProgram = QStringLiteral(DIST_DIR "/Quillo");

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

// The text of a PDF, or nothing when pdftotext is missing.
std::optional<QString> PdfText(const QString &pdf)
{
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    if (!text.waitForStarted() || !text.waitForFinished(30000) || text.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(text.readAllStandardOutput());
}

// Sends a job to the program once it serves jobs.
Result<> SendWhenServed(const QByteArray &job)
{
    QDeadlineTimer deadline(60000);
    Result<> sent = ResultError("nicht gesendet");
    while (!deadline.hasExpired()) {
        Jobs::SendOptions options;
        options.waitForAck = true;
        sent = Jobs::sendJob(job, options);
        if (sent)
            break;
        QThread::msleep(50);
    }
    return sent;
}

} // namespace

class TestQuilloProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    void start(QProcess &quillo, const QStringList &args, const QProcessEnvironment &env)
    {
        quillo.setProcessEnvironment(env);
        quillo.start(kProgram, args);
        QVERIFY(quillo.waitForStarted());
    }
    void endsWell(QProcess &quillo)
    {
        QVERIFY(quillo.waitForFinished(60000));
        QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quillo.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(kProgram).isExecutable())
            QSKIP("Quillo is not built");
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"prog", "run", "config", "data", "report"})
            QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(WriteFile(path("prog/Ads.INI"), "[DataBases]\r\n"));
        // This test's jobs and the programs it starts meet in this runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("run")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("HEATSERVICE_PROGRAM_DIR", path("prog"));
        m_env.insert("XDG_RUNTIME_DIR", path("run"));
        m_env.insert("XDG_CONFIG_HOME", path("config"));
        m_env.insert("XDG_DATA_HOME", path("data"));
        m_env.remove(TFormEditMain::kPrintPdfEnv);
    }

    void printsAPrintFileToPdf()
    {
        QVERIFY(WriteFile(path("Liste.pmt"), kPrintFile));
        const QString pdf = path("liste.pdf");
        QProcessEnvironment env = m_env;
        env.insert(TFormEditMain::kPrintPdfEnv, pdf);
        QProcess quillo;
        start(quillo, {path("Liste.pmt")}, env);
        endsWell(quillo);
        const std::optional<QString> out = PdfText(pdf);
        if (!out)
            QSKIP("pdftotext is not installed");
        // Every page ends with a form feed, a blank one too.
        QCOMPARE(out->count(QLatin1Char('\f')), 3);
        const QStringList pages = out->split(QLatin1Char('\f'));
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

    // EXEC previews with the parameters; the hook prints the preview and closes it,
    // and closing the preview ends the program.
    void execPreviewsWithTheParameters()
    {
        QVERIFY(WriteFile(path("report/Kunde.QVR"), "TEXT V 'Kunde ' + P1 + ' Gruppe ' + P2; NL;"));
        const QString pdf = path("exec.pdf");
        QProcessEnvironment env = m_env;
        env.insert(TFormEditMain::kPrintPdfEnv, pdf);
        QProcess quillo;
        start(quillo, {"EXEC", path("report/Kunde.QVR"), "4711", "ABC"}, env);
        endsWell(quillo);
        const std::optional<QString> out = PdfText(pdf);
        if (!out)
            QSKIP("pdftotext is not installed");
        QVERIFY2(out->contains("Kunde 4711 Gruppe ABC"), qPrintable(*out));
    }

    // The job of the report client: two copies into the PDF file of the report's
    // printer set-up, then the program ends by itself.
    void jobPrintsTwoCopiesAndEnds()
    {
        QVERIFY(WriteFile(path("report/Protokoll.QVR"), "TEXT V 'Protokoll ' + P1; NL;"));
        QVERIFY(WriteFile(path("report/Protokoll.CFG"),
                          "[Printer]\r\nPdfFile=" + Cp1252::encode(path("job.pdf")) + "\r\n"));
        QProcess quillo;
        start(quillo, {"Kommando"}, m_env);
        Jobs::JobText job;
        job.add("PAR", "4711");
        job.add("COPIES", "2");
        job.add("PRINT");
        job.add("Execute", path("report") + "/Protokoll.QVR");
        const Result<> sent = SendWhenServed(job.bytes());
        QVERIFY2(sent, qPrintable(sent.error()));
        endsWell(quillo);
        for (const QString &pdf : {path("job.pdf"), path("job_2.pdf")}) {
            QVERIFY2(QFileInfo::exists(pdf), qPrintable(pdf));
            const std::optional<QString> out = PdfText(pdf);
            if (!out)
                QSKIP("pdftotext is not installed");
            QVERIFY2(out->contains("Protokoll 4711"), qPrintable(*out));
        }
    }

    void closeEndsAnIdleProgram()
    {
        QProcess quillo;
        start(quillo, {}, m_env);
        const Result<> sent = SendWhenServed("CLOSE");
        QVERIFY2(sent, qPrintable(sent.error()));
        endsWell(quillo);
    }

    // A script start shows the editor with the script in its first tab.
    void scriptStartOpensTheTab()
    {
        const QString script = path("report/Liste.qvr");
        QVERIFY(WriteFile(script, "NL;\r\n"));
        QProcessEnvironment env = m_env;
        env.insert("QT_LOGGING_RULES", "hs.quillo.info=true");
        QProcess quillo;
        start(quillo, {script}, env);
        QByteArray log;
        QDeadlineTimer deadline(60000);
        while (!log.contains("tab 1 opened: " + QFile::encodeName(script)) && !deadline.hasExpired()) {
            quillo.waitForReadyRead(100);
            log += quillo.readAllStandardError();
        }
        QVERIFY2(log.contains("tab 1 opened: " + QFile::encodeName(script)), log.constData());
        const Result<> sent = SendWhenServed("CLOSE");
        QVERIFY2(sent, qPrintable(sent.error()));
        endsWell(quillo);
    }
};

QTEST_MAIN(TestQuilloProgram)
#include "tst_quilloprogram.moc"
