/*
 * Tests the PC picture command and PictureCache: pictures are written into a temporary folder that
 * is made the program folder, then drawn into a box on page 0, either as RecordingCanvas ops or as
 * QPainter pixels. The cases check aspect-kept placement, Windows-style names resolved against the
 * program folder, decoding each file once even across ResetOutput, skipping missing and
 * undecodable files, the image formats that load, and that mail text mode neither draws nor
 * decodes.
 */
#include "platform/Paths.h"
#include "quillo/print/Picture.h"
#include "quillo/print/PrintOutput.h"

#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A one-colour picture of the given size.
bool WritePicture(const QString &file, QSize size, QColor colour = Qt::red, const QByteArray &format = "png")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(file, format);
    // Returns false when the format has no writer or the file cannot be written, which
    // initTestCase checks.
    return writer.write(image);
}

// A 3 x 2 GIF (Qt reads GIF but does not write it).
const unsigned char kGif[] = {
    'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 0, 0, 0xff, 0, 0, 0xff, 0xff, 0xff,
    ',', 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, 2, 0x84, 0x5F, 0, ';'};

// A box of 40 x 20 mm at the top-left margin corner (10, 10), drawn at 4 pixels per mm.
QString PictureLine(const QString &file, const QString &box = "04000200")
{
    // PC takes width and height as four digits of tenths of mm each, then the file name.
    return "PC" + box + file;
}

QStringList Draw(TPrintOutput &out, const QStringList &lines)
{
    // ResetOutput empties the lines while the same out keeps its picture cache, which
    // samePictureIsDecodedOnce relies on.
    out.ResetOutput();
    for (const QString &l : lines)
        out.AddLine(l);
    RecordingCanvas canvas;
    out.RenderPage(0, canvas);
    // Only image and text ops are kept, in drawn order.
    return canvas.Ops.filter(QRegularExpression("^(image|text) "));
}

TPrintOutput Output(PrintVariant variant = PrintVariant::Quillo)
{
    TPrintOutput out(variant);
    out.Printing = true;
    // At 4 pixels per mm the margin corner is at (40, 40).
    out.PrinterPixelsPerMm = 4;
    return out;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir; // the program folder

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Picture names are resolved against this folder, so it is set before any PC line is
        // drawn.
        Paths::setProgramDir(m_dir.path());
        QVERIFY(QDir(m_dir.path()).mkpath("Bilder"));
        QVERIFY(WritePicture(m_dir.filePath("Bilder/Logo.bmp"), {50, 50}, Qt::red, "bmp"));
        QVERIFY(WritePicture(m_dir.filePath("quer.png"), {200, 50}));
        QVERIFY(WritePicture(m_dir.filePath("hoch.png"), {50, 100}));
    }

    void fitsTheBox_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("drawn"); // empty: nothing
        // box (10, 10) to (50, 30) mm = (40, 40) to (200, 120) pixels
        QTest::newRow("square: 20 x 20 mm, 10 mm in") << "Bilder/Logo.bmp" << "04000200" << "image 80 40 160 120 50x50";
        QTest::newRow("4:1: 40 x 10 mm, 5 mm down") << "quer.png" << "04000200" << "image 40 60 200 100 200x50";
        QTest::newRow("1:2: 10 x 20 mm, 15 mm in") << "hoch.png" << "04000200" << "image 100 40 140 120 50x100";
        // A zero width or height draws nothing.
        QTest::newRow("box without width") << "quer.png" << "00000200" << "";
        QTest::newRow("box without height") << "quer.png" << "04000000" << "";
    }
    void fitsTheBox()
    {
        QFETCH(QString, file);
        QFETCH(QString, box);
        QFETCH(QString, drawn);
        TPrintOutput out = Output();
        QCOMPARE(Draw(out, {PictureLine(file, box)}), drawn.isEmpty() ? QStringList() : QStringList{drawn});
    }

    void pixelsLandInTheBox()
    {
        TPrintOutput out = Output();
        out.AddLine(PictureLine("quer.png"));
        QImage page(240, 160, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            QPainterCanvas canvas(painter);
            out.RenderPage(0, canvas);
        }
        // The 4:1 picture fills y 60 to 100 across x 40 to 200.
        QCOMPARE(QColor(page.pixel(42, 62)), QColor(Qt::red));   // inside, near the top-left corner
        QCOMPARE(QColor(page.pixel(197, 97)), QColor(Qt::red));  // inside, near the bottom-right corner
        QCOMPARE(QColor(page.pixel(120, 55)), QColor(Qt::white)); // above: the box's empty band
        QCOMPARE(QColor(page.pixel(120, 105)), QColor(Qt::white)); // below
    }

    void windowsNamesResolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file"); // relative to the program folder; empty: absolute test folder
        // The drive letter is dropped and the rest is matched against the program folder without
        // regard to case, giving the file's real name.
        QTest::newRow("drive, backslashes, other case") << "C:\\BILDER\\LOGO.BMP" << "Bilder/Logo.bmp";
        QTest::newRow("relative, lower case") << "bilder\\logo.bmp" << "Bilder/Logo.bmp";
        QTest::newRow("blanks around") << "  quer.png  " << "quer.png";
        QTest::newRow("drive naming the root folder") << "" << "";
    }
    void windowsNamesResolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        if (name.isEmpty()) {
            // the test folder named as a Windows path from the root folder
            name = "D:" + QDir::toNativeSeparators(m_dir.filePath("QUER.PNG")).replace('/', '\\');
            file = "quer.png";
        }
        QCOMPARE(ResolvePicturePath(name), m_dir.filePath(file));
    }

    void samePictureIsDecodedOnce_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("Quillo") << int(PrintVariant::Quillo);
        QTest::newRow("Tabwick") << int(PrintVariant::Tabwick);
    }
    void samePictureIsDecodedOnce()
    {
        QFETCH(int, variant);
        TPrintOutput out = Output(PrintVariant(variant));
        // Both lines name one file in different case, so the second draw is served from the cache.
        const QStringList ops = Draw(out, {PictureLine("c:\\bilder\\logo.bmp"), PictureLine("C:\\BILDER\\LOGO.BMP")});
        QCOMPARE(ops.size(), 2);
        QCOMPARE(out.Pictures().Decodes(), 1);
        // also in the next output and on the page drawn again
        Draw(out, {PictureLine("Bilder/Logo.bmp")});
        QCOMPARE(out.Pictures().Decodes(), 1);
    }

    void missingPictureDrawsNothingAndTheNextLoads()
    {
        TPrintOutput out = Output();
        const QStringList ops = Draw(out, {PictureLine("C:\\FEHLT.BMP"), PictureLine("quer.png"), "TL020weiter"});
        QCOMPARE(ops.size(), 2);
        QVERIFY(ops[0].startsWith("image "));
        QVERIFY(ops[1].startsWith("text "));
        // The missing file leaves no op, and CachedPicture names the file that did load.
        QCOMPARE(out.Pictures().CachedPicture(), m_dir.filePath("quer.png"));
    }

    void undecodableFileDrawsNothing()
    {
        QFile bad(m_dir.filePath("kaputt.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("kein Bild");
        bad.close();
        TPrintOutput out = Output();
        QVERIFY(Draw(out, {PictureLine("kaputt.jpg")}).isEmpty());
        // A failed decode leaves nothing cached.
        QVERIFY(out.Pictures().CachedPicture().isEmpty());
    }

    void pictureFormats_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("BMP") << QByteArray("bmp");
        QTest::newRow("JPEG") << QByteArray("jpg");
        QTest::newRow("PNG") << QByteArray("png");
        QTest::newRow("TIFF") << QByteArray("tiff");
        QTest::newRow("GIF") << QByteArray("gif");
    }
    void pictureFormats()
    {
        QFETCH(QByteArray, format);
        const QString file = m_dir.filePath("format." + format);
        QSize size(3, 2);
        if (format == "gif") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The bytes of kGif are written as they are; their picture is 3 × 2, the same as size.
            f.write(reinterpret_cast<const char *>(kGif), sizeof kGif);
        } else {
            QVERIFY2(WritePicture(file, size, Qt::red, format), format.constData());
        }
        PictureCache cache;
        // Load gives null when the file cannot be decoded, so the pointer is checked before it is
        // used.
        const QImage *image = cache.Load(file);
        QVERIFY2(image, format.constData());
        QCOMPARE(image->size(), size);
    }

    void nothingIsDrawnOrLoadedForTheMailText()
    {
        TPrintOutput out = Output();
        out.AddLine(PictureLine("quer.png"));
        out.SetMailTextMode(true);
        RecordingCanvas canvas;
        out.RenderPage(0, canvas);
        QVERIFY(canvas.Ops.isEmpty());
        // Decodes stays 0 because mail text mode skips loading as well as drawing.
        QCOMPARE(out.Pictures().Decodes(), 0);
    }
};

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
