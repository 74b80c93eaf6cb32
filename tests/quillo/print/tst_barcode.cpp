/*
 * Checks the bar codes of the print interpreter: the element and symbol values that Barcode
 * computes for Code 39 and the three EAN-128 sets, and how TPrintOutput draws a BC line under the
 * settings of the last BP line. Most tests render a page onto a RecordingCanvas and compare its
 * "bars" and "text" calls with strings built by BarsOp. readsBack paints the page into a real
 * image at 600 dpi and, where zbarimg is installed, has it decode the code, so the drawn bars are
 * checked by an independent reader.
 */
#include "quillo/print/Barcode.h"
#include "quillo/print/PrintOutput.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

namespace {

// Pixels per millimetre at 600 dpi, about 23.6; for example 10 mm comes out as 236 pixels.
constexpr double k600Dpi = 600 / 25.4;

// An output for the printer (or the preview).
TPrintOutput Output(const QStringList &lines, bool printing = true, double pixelsPerMm = k600Dpi, int zoom = 100)
{
    // Printing chooses printer or preview; both densities get the same value, so either path uses
    // it.
    TPrintOutput out;
    out.Printing = printing;
    out.PrinterPixelsPerMm = pixelsPerMm;
    out.ScreenPixelsPerMm = pixelsPerMm;
    out.Zoom = zoom;
    for (const QString &l : lines)
        out.AddLine(l);
    return out;
}

// The interpreter's bar and text calls for a page.
QStringList Ops(TPrintOutput &&out, int page = 0)
{
    RecordingCanvas canvas;
    out.RenderPage(page, canvas);
    // Only bar and text calls are kept, so other canvas calls cannot disturb the comparisons.
    return canvas.Ops.filter(QRegularExpression("^(bars|text) "));
}

// Builds the op string RenderPage is expected to record: each element count is multiplied by the
// module width in pixels, so elements {2,1} at module 9 give "18,9".
QString BarsOp(int left, int top, int height, int angle, const QVector<int> &modules, int module)
{
    QStringList w;
    for (int m : modules)
        w << QString::number(m * module);
    return QString("bars %1 %2 %3 %4 %5").arg(left).arg(top).arg(height).arg(angle).arg(w.join(','));
}

// Code 39 full ASCII as a reader without that mode reports it, turned back into text.
QString FullAscii(const QString &raw)
{
    // A reader without full ASCII reports each extended character as a sign among $, %, / and +
    // followed by a letter; each pair becomes one character, offset by the letter's distance from
    // 'A'. For example "+A" gives 'a', "$A" gives character 1 and "/Z" gives ':'. A sign at the
    // very end stays as it is.
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i].toLatin1();
        if (!QByteArray("$%/+").contains(c) || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const int n = raw[++i].toLatin1() - 'A';
        switch (c) {
        case '$': out += QChar(n + 1); break;
        case '+': out += QChar('a' + n); break;
        case '/': out += n == 25 ? QChar(':') : QChar('!' + n); break;
        default: {
            // The '%' pairs take their character from this table, indexed by the same letter
            // offset.
            static const char percent[] = "\x1b\x1c\x1d\x1e\x1f;<=>?[\\]^_{|}~\x7f\0@`";
            out += QChar(uchar(percent[n]));
            break;
        }
        }
    }
    return out;
}

} // namespace

class TestBarcode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Draws the output at 600 dpi into an image just large enough for its bar code and
    // reads it back; empty when nothing was read.
    QString ReadBack(const QStringList &lines)
    {
        TPrintOutput out = Output(lines);
        RecordingCanvas probe;
        out.RenderPage(0, probe);
        const QStringList bars = probe.Ops.filter(QRegularExpression("^bars "));
        if (bars.size() != 1)
            return QString();
        // The fields are "bars", left, top, height, angle and widths; the sum of the widths is the
        // code's length across the bars.
        const QStringList f = bars.first().split(' ');
        int width = 0;
        for (const QString &w : f[5].split(','))
            width += w.toInt();
        QTransform turn;
        // Rotates the unturned box about the code's origin by the negative angle, so the mapped
        // rectangle covers the code however it is turned; 200 pixels on each side leave the reader
        // a white margin.
        turn.translate(f[1].toInt(), f[2].toInt()).rotate(-f[4].toInt());
        const QRect box = turn.mapRect(QRect(0, 0, width, f[3].toInt())).adjusted(-200, -200, 200, 200);
        QImage image(box.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // Shifting by the box's corner brings the code into the image even when the turned box
            // starts at negative coordinates.
            painter.translate(-box.topLeft());
            QPainterCanvas canvas(painter);
            out.RenderPage(0, canvas);
        }
        const QString file = m_dir.filePath("code.png");
        if (!image.save(file))
            return QString();
        QProcess zbar;
        zbar.start("zbarimg", {"-q", "--raw", file});
        // A reader that does not finish within 60 seconds counts as nothing read.
        if (!zbar.waitForFinished(60000))
            return QString();
        QString read = QString::fromLatin1(zbar.readAllStandardOutput());
        // A trailing newline from the reader is dropped before the comparison.
        if (read.endsWith('\n'))
            read.chop(1);
        return read;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void ean128SymbolValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QVector<int>>("values");
        // check = start + 1 x FNC1 + 2 x first value + ..., mod 103
        QTest::newRow("set A, control character") << 2 << "A\t1" << QVector<int>{103, 102, 33, 73, 17, 43, 106};
        QTest::newRow("set B") << 3 << "ab" << QVector<int>{104, 102, 65, 66, 19, 106};
        // For example set C "1234": 105 + 102 + 2 × 12 + 3 × 34 = 333, and 333 mod 103 = 24, the
        // value just before the stop value 106.
        QTest::newRow("set C") << 4 << "1234" << QVector<int>{105, 102, 12, 34, 24, 106};
    }
    void ean128SymbolValues()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(QVector<int>, values);
        QCOMPARE(Barcode::Ean128Values(type, data), values);
    }

    void code39HasRatioTwoAndGaps()
    {
        const QVector<int> star{1, 2, 1, 1, 2, 1, 2, 1, 1};
        const QVector<int> a{2, 1, 1, 1, 1, 2, 1, 1, 2};
        // Each Code 39 character is nine elements whose wide ones are two modules, with a
        // one-module gap between characters; start and stop stars frame the "A".
        QCOMPARE(Barcode::Code39Modules("A"), star + QVector<int>{1} + a + QVector<int>{1} + star);
    }

    void dataOutsideTheSetDrawsNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::newRow("Code 39 umlaut") << 1 << "Müller";
        QTest::newRow("set A lower case") << 2 << "Abc";
        QTest::newRow("set B control character") << 3 << "A\tB";
        QTest::newRow("set B umlaut") << 3 << "Straße";
        QTest::newRow("set C odd digit count") << 4 << "12345";
        QTest::newRow("set C letter") << 4 << "12A4";
        QTest::newRow("empty") << 1 << "";
    }
    void dataOutsideTheSetDrawsNothing()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        // Data outside a type's set, and empty data, yield no elements at all.
        QVERIFY(Barcode::Modules(type, data).isEmpty());
        // the page goes on
        const QStringList ops = Ops(Output({QString("BP%1").arg(type, 2, 10, QChar('0')), "BC" + data, "TL020weiter"}));
        QCOMPARE(ops.size(), 1);
        QVERIFY(ops.first().startsWith("text "));
    }

    void settingsOfBp_data()
    {
        QTest::addColumn<QString>("bp");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("angle");
        // at 600 dpi: x 11 mm -> 260, y 10.5 mm -> 248; 10 mm -> 236; 0.4 mm -> 9
        QTest::newRow("no BP: defaults") << "" << 1 << 236 << 9 << 0;
        QTest::newRow("type 0 clamps to 1, module 00 is 0.4 mm") << "BP001000000" << 1 << 236 << 9 << 0;
        QTest::newRow("type 9 clamps to 4") << "BP0905" << 4 << 118 << 9 << 0;
        // The digits after BP read as type (2), height in mm (2), module in tenths of a mm (2) and
        // angle (3): module 03 is 0.3 mm, so 7 pixels. "BP0905" shows that a shorter line keeps
        // the defaults for the fields it leaves out.
        QTest::newRow("module and angle") << "BP021003090" << 2 << 236 << 7 << 90;
    }
    void settingsOfBp()
    {
        QFETCH(QString, bp);
        QFETCH(int, type);
        QFETCH(int, height);
        QFETCH(int, module);
        QFETCH(int, angle);
        QStringList lines{"BC1234"};
        if (!bp.isEmpty())
            lines.prepend(bp);
        QCOMPARE(Ops(Output(lines)), QStringList{BarsOp(260, 248, height, angle, Barcode::Modules(type, "1234"), module)});
    }

    void barSettingsLastUntilTheNextBp()
    {
        // the BP of page 1 still holds on page 2, and the position follows extra spacing
        QCOMPARE(Ops(Output({"BP0405", "PG", "LH100", "BC12"}, true, 10), 1),
                 QStringList{BarsOp(110, 110, 50, 0, Barcode::Modules(4, "12"), 4)});
    }

    void narrowModulesStayVisibleOnThePreview()
    {
        // 96 dpi at 60 %: a 0.1 mm module is 0.23 pixels
        const QStringList ops = Ops(Output({"BP030501", "BCAB"}, false, 96 / 25.4, 60));
        QCOMPARE(ops.size(), 1);
        const QStringList widths = ops.first().section(' ', 5).split(',');
        QVERIFY(!widths.contains("0"));
        QCOMPARE(widths.first(), QString("2")); // start B begins with a 2-module bar
    }

    void readsBack_data()
    {
        QTest::addColumn<QString>("bp");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected"); // what a reader reports
        QTest::newRow("Code 39 full ASCII") << "BP011004000" << "Kunde 4711-a/b.c+d%e!:;@" << "Kunde 4711-a/b.c+d%e!:;@";
        QTest::newRow("EAN-128 set A") << "BP021004000" << "HEIZUNG-42/7" << "HEIZUNG-42/7";
        QTest::newRow("EAN-128 set B") << "BP031004000" << "Brenner 3b {x}" << "Brenner 3b {x}";
        QTest::newRow("EAN-128 set C") << "BP041004000" << "0123456789" << "0123456789";
        QTest::newRow("turned by 90 degrees") << "BP031004090" << "Abc" << "Abc";
        QTest::newRow("turned by 180 degrees") << "BP021004180" << "ABC" << "ABC";
    }
    void readsBack()
    {
        QFETCH(QString, bp);
        QFETCH(QString, data);
        QFETCH(QString, expected);
        // Skips rather than fails where the reader is missing.
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            QSKIP("zbarimg is not installed");
        QString read = ReadBack({bp, "BC" + data});
        // Code 39 rows are read without full ASCII, so the reported pairs are turned back with
        // FullAscii before comparing.
        if (bp.startsWith("BP01"))
            read = FullAscii(read);
        QCOMPARE(read, expected);
    }
};

QTEST_MAIN(TestBarcode)
#include "tst_barcode.moc"
