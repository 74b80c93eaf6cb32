// End to end: the report choice sends the customer report, the report generator,
// started by the client, runs it and prints it to a PDF file through the report's
// printer set-up file, then ends; the PDF holds the customer.
#include "kora/core/QVRClient.h"
#include "kora/ReportAusw.h"
#include "platform/Paths.h"

#include "CustomerData.h"
#include "JobCapture.h"

#include <QProcess>
#include <QRadioButton>
#include <QtTest>

namespace {

QString pdfText(const QString &pdf)
{
    if (!QFileInfo::exists(pdf))
        return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReportPrint : public QObject
{
    Q_OBJECT

private slots:
    void customerReportToPdf()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        usePrivateRuntimeDir(d.folder.runtimeDir());
        const QString prog = d.folder.programDir();
        const QDir dist(QStringLiteral(DIST_DIR "/report"));
        QDir().mkpath(prog + QStringLiteral("/report"));
        for (const QString &f : dist.entryList(QDir::Files))
            QVERIFY(QFile::copy(dist.filePath(f), prog + QStringLiteral("/report/") + f));
        QVERIFY(QFile::copy(QStringLiteral(QUILLO_EXE), prog + QStringLiteral("/Quillo")));
        Paths::setProgramDir(prog);
        const QString pdf = d.folder.path(QStringLiteral("ksm.pdf"));
        {
            QFile cfg(prog + QStringLiteral("/report/KSM.CFG"));
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            cfg.write("[Printer]\r\nPdfFile=" + QFile::encodeName(pdf) + "\r\n");
        }
        d.addCustomer(QStringLiteral("K1"), QStringLiteral("Jörg Müller"), {{QStringLiteral("Ort"), QStringLiteral("Stuttgart")}});
        d.addHeader(QStringLiteral("K1"), 5, QDateTime(QDate(2024, 11, 3), QTime(14, 5)));
        d.addValue(5, 1, QStringLiteral("145,2"), QStringLiteral("°C"), QStringLiteral("TGas"));
        d.stamm.Refresh();

        TQVRClient client;
        // Printed at once, so no preview waits for a user.
        client.Preview = false;
        TFormReport *form = OpenReportForm(&d.connection, {&d.stamm, &d.messInfo, &d.mess, &client});
        form->RadioButtons[TFormReport::CustomerReport]->setChecked(true);
        form->BtOKClick();
        QVERIFY(TQVRClient::WaitForJobs(60000));
        QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Jörg Müller")), 60000);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("Kundenbericht")));
        QVERIFY(text.contains(QStringLiteral("145,2")));
    }
};

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
