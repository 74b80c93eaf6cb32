// End to end: Quillo prints a print file with a picture and a bar code to PDF, and
// the page is checked as an image.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

// Picture box 40 x 20 mm at (10, 10) mm; bar code at y 50 mm.
const QByteArray kPrintFile = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n"
                              "PC04000200C:\\BILDER\\LOGO.PNG\r\n"
                              "YY040\r\n"
                              "BP031004000\r\n"
                              "BCQuillo-42\r\n"
                              "PG\r\n";

// The tool's output; nothing when it failed.
std::optional<QString> Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestPrintPdf : public QObject
{
    Q_OBJECT

private slots:
    void pictureAndBarcodeReachThePaper()
    {
        const QString quillo = QStringLiteral(DIST_DIR "/Quillo");
        if (!QFileInfo::exists(quillo))
            QSKIP("Quillo is not built");
        for (const char *tool : {"pdftoppm", "zbarimg"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP("pdftoppm or zbarimg is not installed");
        QTemporaryDir dir; // the program folder
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("Bilder"));
        QImage logo(400, 100, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(dir.filePath("Bilder/Logo.png")));
        QFile pmt(dir.filePath("Ausgabe.pmt"));
        QVERIFY(pmt.open(QIODevice::WriteOnly));
        pmt.write(kPrintFile);
        pmt.close();

        const QString pdf = dir.filePath("Ausgabe.pdf");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("HEATSERVICE_PROGRAM_DIR", dir.path());
        env.insert("QUILLO_PRINT_PDF", pdf);
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(quillo, {pmt.fileName()});
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitCode(), 0);

        // 300 dpi: 11.811 pixels per mm
        QVERIFY(Run("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, dir.filePath("seite")}));
        const QString png = dir.filePath("seite.png");
        const QImage page(png);
        QVERIFY(!page.isNull());
        // the PDF may compress the picture: colours are compared roughly
        auto at = [&](double xMm, double yMm) {
            const QRgb c = page.pixel(qRound(xMm * 11.811), qRound(yMm * 11.811));
            if (qRed(c) > 230 && qGreen(c) < 25 && qBlue(c) < 25)
                return QString("rot");
            return qGray(c) > 230 ? QString("weiß") : QColor(c).name();
        };
        // the 4:1 picture fills the box's width, 10 mm high, 5 mm below its top
        for (auto [x, y] : {std::pair{11.0, 16.0}, {30.0, 20.0}, {49.0, 24.0}})
            QCOMPARE(at(x, y), QString("rot"));
        QCOMPARE(at(30, 14), QString("weiß"));
        QCOMPARE(at(30, 26), QString("weiß"));
        QCOMPARE(at(9, 20), QString("weiß"));
        QCOMPARE(Run("zbarimg", {"-q", "--raw", png}).value_or("(nichts gelesen)"), QString("Quillo-42"));
    }
};

QTEST_GUILESS_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
