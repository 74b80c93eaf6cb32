/*
 * Draws pages through QPainterCanvas into RGB images at 4 pixels per mm and checks real pixels:
 * font family mapping, rectangle fills and outlines in print and in preview, cell fills, where a
 * landscape footer lands, the pattern of a dotted pen, where text glyphs begin, and that a page
 * gives the same image whatever order the pages are drawn in. Output fixes both densities and zoom
 * 100, and Render sizes the image as A4 at that density, 840 × 1188 or turned for landscape.
 */
#include "quillo/print/PrintOutput.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QtTest>

// Pages drawn with QPainter onto images at 4 pixels per mm.
class TestPageRender : public QObject
{
    Q_OBJECT

private:
    static TPrintOutput Output(const QStringList &lines, bool printing = true)
    {
        TPrintOutput out;
        out.Printing = printing;
        out.PrinterPixelsPerMm = 4;
        out.ScreenPixelsPerMm = 4;
        out.Zoom = 100;
        for (const QString &l : lines)
            out.AddLine(l);
        return out;
    }
    static QImage Render(TPrintOutput &out, int page)
    {
        QImage img(out.Landscape() ? QSize(1188, 840) : QSize(840, 1188), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        QPainterCanvas canvas(painter);
        out.RenderPage(page, canvas);
        return img;
    }
    static bool Dark(QRgb c) { return qGray(c) < 128; }

private slots:
    void fontNamesResolveToInstalledFamilies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        // Needs the Liberation families installed; QFontInfo reports the family actually matched
        // for MapFontFamily's name, and the Courier row shows that case is ignored.
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
        QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif";
        QTest::newRow("Courier New") << "courier new" << "Liberation Mono";
    }
    void fontNamesResolveToInstalledFamilies()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QCOMPARE(QFontInfo(QFont(QPainterCanvas::MapFontFamily(name))).family(), family);
    }

    void pixels_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("colour");
        const QStringList box = {"RE020010"}; // 40..120 x 40..80 pixels
        QTest::newRow("RE filled silver") << box << true << QPoint(80, 60) << "#c0c0c0";
        QTest::newRow("RE outline left") << box << true << QPoint(40, 60) << "#000000";
        // The outline covers columns 40 to 119, so x 120 is outside; in preview the outline is
        // drawn one pixel further in, at 41.
        QTest::newRow("RE outline right") << box << true << QPoint(119, 60) << "#000000";
        QTest::newRow("RE outside") << box << true << QPoint(120, 60) << "#ffffff";
        QTest::newRow("preview one pixel in") << box << false << QPoint(40, 60) << "#ffffff";
        QTest::newRow("preview outline") << box << false << QPoint(41, 60) << "#000000";
        // The TL020 cell spans x 40 to 120 and is filled red from $0000FF.
        QTest::newRow("red TC cell") << QStringList({"TC$0000FF", "TL020"}) << true << QPoint(80, 50) << "#ff0000";
        QTest::newRow("next cell white") << QStringList({"TC$0000FF", "TL020", "TL020"}) << true << QPoint(160, 50)
                                         << "#ffffff";
        // In landscape the footer starts at 200 mm, pixel 800, and the 5 mm box covers 800 to 820,
        // so row 797 stays white.
        QTest::newRow("landscape footer at 210 - 10")
            << QStringList({"ORL", "F+", "RE020005", "F-"}) << true << QPoint(80, 810) << "#c0c0c0";
        QTest::newRow("landscape footer not above")
            << QStringList({"ORL", "F+", "RE020005", "F-"}) << true << QPoint(80, 797) << "#ffffff";
    }
    void pixels()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, printing);
        QFETCH(QPoint, at);
        QFETCH(QString, colour);
        TPrintOutput out = Output(lines, printing);
        QCOMPARE(QColor(Render(out, 0).pixel(at)).name(), colour);
    }

    void penStyle_data()
    {
        QTest::addColumn<QString>("pen");
        QTest::addColumn<double>("minDark");
        QTest::addColumn<double>("maxDark");
        QTest::newRow("dotted") << "LW005D" << 0.2 << 0.8;
        QTest::newRow("solid") << "LW005d" << 0.95 << 1.0;
    }
    void penStyle()
    {
        QFETCH(QString, pen);
        QFETCH(double, minDark);
        QFETCH(double, maxDark);
        TPrintOutput out = Output({pen, "LH050"});
        const QImage img = Render(out, 0);
        int dark = 0;
        // The 50 mm line runs from x 40 to 240; the 196 columns from 42 on count as dark if either
        // row 39 or row 40 is dark, and the share of dark columns tells dots from a solid line.
        for (int x = 42; x < 238; ++x)
            dark += Dark(img.pixel(x, 40)) || Dark(img.pixel(x, 39)) ? 1 : 0;
        const double share = dark / 196.0;
        QVERIFY2(share >= minDark && share <= maxDark, qPrintable(QString::number(share)));
    }

    void textHangsFromItsOrigin()
    {
        TPrintOutput out = Output({"TL080HHHH"}); // origin y 10.5 mm = 42 pixels
        const QImage img = Render(out, 0);
        int top = -1;
        for (int y = 0; y < 100 && top < 0; ++y)
            for (int x = 40; x < 120; ++x)
                if (Dark(img.pixel(x, y))) {
                    top = y;
                    break;
                }
        // The first dark row must lie at the 42-pixel origin or a little below it, so text hangs
        // down from y and does not sit on it as a baseline.
        QVERIFY2(top >= 42 && top <= 48, qPrintable(QString::number(top)));
    }

    void pageDrawingIndependentOfOrder()
    {
        TPrintOutput out = Output({"TL020Seite 1", "PG",
                                   "LW010D", "ZE016BI Times New Roman", "MT040", "TC$00FF00", "TL040Zwei", "TDOULR", "PG",
                                   "ML030", "TL030Drei", "LH050", "MP", "PG",
                                   "TL040Vier", "NL", "LH080", "RE030010", "RP", "TL020Fuenf"});
        QCOMPARE(out.LastPage(), 3);
        const QImage first = Render(out, 3);
        // Drawing another page in between must not change page 3.
        Render(out, 1);
        QCOMPARE(Render(out, 3), first);
        TPrintOutput fresh = Output({});
        // fresh becomes a copy of out; the unknown QQ line added to it must still give the same
        // page 3.
        fresh = out;
        fresh.AddLine("QQ"); // drops the cached states
        QCOMPARE(Render(fresh, 3), first);
    }
};

QTEST_MAIN(TestPageRender)
#include "tst_pagerender.moc"
