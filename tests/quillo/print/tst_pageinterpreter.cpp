/*
 * Checks how TPrintOutput interprets its two-letter command lines by replaying them onto a
 * RecordingCanvas and comparing the recorded op strings, such as "text x y 'str'" or "line x1 y1
 * x2 y2", with expected pixel values. Output builds an output in printing mode, Ops draws one page
 * of it, and Only and TextAt pick ops out of that recording. The data-driven slots cover
 * positioning, clipping, fonts, shapes and pens, the header, footer and second-header blocks, page
 * state carried across PG breaks, redrawing after more lines are added, and the plain-text mail
 * mode with its sender and subject.
 */
#include "quillo/print/PrintOutput.h"

#include <QtTest>

// Drawn on a recording canvas at 10 printer pixels per mm, so 1 mm is 10 pixels, a
// 10 pt font is 35 pixels high and every character of it 17 pixels wide.
class TestPageInterpreter : public QObject
{
    Q_OBJECT

private:
    // Printing is set, so fonts are sized from PrinterPixelsPerMm and the preview Zoom is not
    // used; the fonts data shows 10 pt at 600 dpi giving 83 pixels even at zoom 80.
    static TPrintOutput Output(const QStringList &lines, PrintVariant variant = PrintVariant::Quillo)
    {
        TPrintOutput out(variant);
        out.Printing = true;
        out.PrinterPixelsPerMm = 10;
        for (const QString &l : lines)
            out.AddLine(l);
        return out;
    }
    // A new canvas for each call keeps the ops of pages drawn earlier out of the result.
    static QStringList Ops(TPrintOutput &out, int page = 0)
    {
        RecordingCanvas c;
        out.RenderPage(page, c);
        return c.Ops;
    }
    // Keeps the ops whose first word, the kind before the first blank, is listed in kinds, in
    // drawn order.
    static QStringList Only(const QStringList &ops, const QStringList &kinds)
    {
        QStringList r;
        for (const QString &op : ops)
            if (kinds.contains(op.section(' ', 0, 0)))
                r << op;
        return r;
    }
    // "x y" of the text op drawing exactly this text
    static QString TextAt(const QStringList &ops, const QString &text)
    {
        // The blank and both quotes are part of the match, so 'A' does not match 'AB'; with no
        // match the empty string makes the caller's QCOMPARE fail.
        for (const QString &op : ops)
            if (op.startsWith("text ") && op.contains(" '" + text + "'"))
                return op.section(' ', 1, 2);
        return QString();
    }

private slots:
    void textPositions_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("at");
        // Text is drawn 1 mm right of its cell's left edge and 0.5 mm below y, so with 10 mm
        // margins plain text lands at 100 + 10 and 100 + 5.
        QTest::newRow("plain") << QStringList({"TL010A"}) << "110 105";
        // X- drops the decimals and moves back 2 mm (110 - 20 = 90), while X+ takes all 2.5 mm
        // (110 + 25 = 135).
        QTest::newRow("X- reads whole mm") << QStringList({"X-2,5", "TL010A"}) << "90 105";
        QTest::newRow("X+ reads decimals") << QStringList({"X+2,5", "TL010A"}) << "135 105";
        // XX counts from the left margin, not from the current x: X+050 then XX020 gives 100 +
        // 200, and the text is at 310.
        QTest::newRow("XX") << QStringList({"X+050", "XX020", "TL010A"}) << "310 105";
        QTest::newRow("ML moves x") << QStringList({"ML020", "TL010A"}) << "210 105";
        QTest::newRow("MT moves y") << QStringList({"MT030", "TL010A"}) << "110 305";
        // Y- keeps decimals: 105 + 200 - 25 = 280.
        QTest::newRow("Y+ Y-") << QStringList({"Y+020", "Y-2,5", "TL010A"}) << "110 280";
        QTest::newRow("MP RP") << QStringList({"MP", "YY050", "RP", "TL010A"}) << "110 105";
        // XY takes x and y in tenths of mm from the margins: 100 tenths is 10 mm, so 100 + 100 +
        // 10 = 210 and 100 + 200 + 5 = 305.
        QTest::newRow("XY tenths") << QStringList({"XY01000200", "TL010A"}) << "210 305";
        QTest::newRow("first NL does not advance") << QStringList({"NL", "TL010A"}) << "110 105";
        // The line step at 10 pt is 46 pixels: 105 + 46 = 151.
        QTest::newRow("second NL advances") << QStringList({"NL", "NL", "TL010A"}) << "110 151";
        QTest::newRow("NL after text") << QStringList({"TL010x", "NL", "TL010A"}) << "110 151";
        // The step after LH150 is 51 pixels (151 + 51 = 202); with TDO borders it is 56 (161) and
        // with a 12 pt font 55 (160).
        QTest::newRow("LH spacing") << QStringList({"TL010x", "NL", "LH150", "NL", "TL010A"}) << "110 202";
        QTest::newRow("TD O spacing") << QStringList({"TDO", "TL010x", "NL", "TL010A"}) << "110 161";
        QTest::newRow("ZE line height") << QStringList({"ze012bi Arial", "TL010x", "NL", "TL010A"}) << "110 160";
        // ABC is 3 × 17 = 51 pixels wide; the zero-width cell moves x by 5 whole mm, so the next
        // text is at 100 + 50 + 10.
        QTest::newRow("TL000 advances whole mm") << QStringList({"TL000ABC", "TL010A"}) << "160 105";
        QTest::newRow("TR000 keeps x") << QStringList({"TR000ABC", "TL010A"}) << "110 105";
        // T+ moves x by exactly the 51 pixels: 100 + 51 + 10 = 161.
        QTest::newRow("T+ advances exact width") << QStringList({"T+ABC", "TL010A"}) << "161 105";
        // Right-aligned with 1 mm padding: 200 - 10 - 17 = 173; centred: (100 + 200 - 17) / 2 =
        // 141.5, drawn at 141.
        QTest::newRow("TR right-aligned") << QStringList({"TR010A"}) << "173 105";
        QTest::newRow("TM centred") << QStringList({"TM010A"}) << "141 105";
    }
    void textPositions()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, at);
        TPrintOutput out = Output(lines);
        QCOMPARE(TextAt(Ops(out), "A"), at);
    }

    void textClip_data()
    {
        // The clip's right edge is the cell's right plus one pixel: 100 + 100 + 1 = 201.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("op");
        // bottom: 10.5 + 4.5936 mm, plus one pixel
        QTest::newRow("TL010") << "TL010ABC" << "text 110 105 'ABC' clip 100 105 201 152";
        // The zero-width TL clip grows to padding plus text: 100 + 10 + 51 + 1 = 162.
        QTest::newRow("TL000 clip widened to the text") << "TL000ABC" << "text 110 105 'ABC' clip 100 105 162 152";
        // TR000 right-aligns against x itself, 100 - 10 - 51 = 39, while the clip is the strip
        // from 100 to 101, which the text at 39 to 90 does not reach.
        QTest::newRow("TR000 one pixel") << "TR000ABC" << "text 39 105 'ABC' clip 100 105 101 152";
        QTest::newRow("T+ unclipped") << "T+ABC" << "text 110 105 'ABC'";
        // PN draws the page number counted from 1, with no clip, as T+ does.
        QTest::newRow("PN") << "PN" << "text 110 105 '1'";
    }
    void textClip()
    {
        QFETCH(QString, line);
        QFETCH(QString, op);
        TPrintOutput out = Output({line});
        QCOMPARE(Only(Ops(out), {"text"}), QStringList({op}));
    }

    // Pixel size is points × 25.4 / 72 × pixels per mm: 12 pt at 10 px/mm is 42.3, drawn as 42.
    // The three characters after the size are style letters, folded to upper case, with '-' in the
    // op when there are none; the name starts at the ninth character and is trimmed.
    void fonts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("printing");
        QTest::addColumn<double>("pixelsPerMm");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("op");
        QTest::newRow("folded code and styles") << "ze012bi Arial" << true << 10.0 << 100 << "font Arial 42 BI";
        QTest::newRow("name trimmed") << "ZE010u  Times New Roman   " << true << 10.0 << 100 << "font Times New Roman 35 U";
        QTest::newRow("other style letters ignored") << "ZE008x-.Courier New" << true << 10.0 << 100 << "font Courier New 28 -";
        QTest::newRow("600 dpi printer") << "ZE010   Arial" << true << 600 / 25.4 << 80 << "font Arial 83 -";
        // In preview the point size is scaled by Zoom first: 8 pt at 96 dpi is 10.7, drawn as 11;
        // 12 pt gives 16.
        QTest::newRow("preview 80 %: 8 pt") << "ZE010   Arial" << false << 96 / 25.4 << 80 << "font Arial 11 -";
        QTest::newRow("preview 120 %: 12 pt") << "ZE010   Arial" << false << 96 / 25.4 << 120 << "font Arial 16 -";
    }
    void fonts()
    {
        QFETCH(QString, line);
        QFETCH(bool, printing);
        QFETCH(double, pixelsPerMm);
        QFETCH(int, zoom);
        QFETCH(QString, op);
        TPrintOutput out = Output({line});
        out.Printing = printing;
        // Both densities are set, so the row's value applies whichever one Printing selects.
        out.PrinterPixelsPerMm = out.ScreenPixelsPerMm = pixelsPerMm;
        out.Zoom = zoom;
        // last() skips the default 10 pt font op that every page begins with.
        QCOMPARE(Only(Ops(out), {"font"}).last(), op);
    }

    void shapes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("ops");
        // Every shape starts at the margin corner (100, 100).
        const QStringList frame = {"line 100 100 600 100", "line 600 100 600 200", "line 100 200 600 200",
                                   "line 100 100 100 200"};
        // RA draws a frame as four lines; the short form gives width and height in three-digit mm,
        // the long form in four-digit tenths, 50 × 10 mm both times.
        QTest::newRow("RA short form") << QStringList({"RA050010"}) << frame;
        QTest::newRow("RA long form") << QStringList({"RA05000100"}) << frame;
        // Height 0 takes the 46-pixel line step: 100 + 46 = 146.
        QTest::newRow("RA height 0 is line height")
            << QStringList({"RA050000"})
            << QStringList({"line 100 100 600 100", "line 600 100 600 146", "line 100 146 600 146",
                            "line 100 100 100 146"});
        // RE fills the box silver and draws no frame lines.
        QTest::newRow("RE") << QStringList({"RE020010"}) << QStringList({"rect 100 100 300 200 #c0c0c0"});
        QTest::newRow("LH") << QStringList({"LH150"}) << QStringList({"line 100 100 1600 100"});
        QTest::newRow("LV 0 is line height") << QStringList({"LV000"}) << QStringList({"line 100 100 100 146"});
        // After a horizontal line, LV ends 5 pixels past its 10 mm, just as NL steps 5 pixels
        // further after LH in the positions data.
        QTest::newRow("LV after LH") << QStringList({"LH010", "LV010"})
                                     << QStringList({"line 100 100 200 100", "line 100 100 100 205"});
        // LL draws to an offset in tenths of mm, 100 to the right and 200 down.
        QTest::newRow("LL") << QStringList({"LL01000200"}) << QStringList({"line 100 100 200 300"});
        // LP004 sets a 4 mm marker that XY draws as a square centred on the new point (200, 300),
        // ±20 pixels.
        QTest::newRow("XY marker") << QStringList({"LP004", "XY01000200"})
                                   << QStringList({"line 180 280 220 280", "line 220 280 220 320",
                                                   "line 220 320 180 320", "line 180 320 180 280"});
        // TC fills only the next cell, 10 mm by the 46-pixel step; the colour's low byte is red,
        // so $0000FF and decimal 255 both give #ff0000.
        QTest::newRow("TC applies to one cell") << QStringList({"TC$0000FF", "TL010A", "TL010B"})
                                                << QStringList({"rect 100 100 200 146 #ff0000"});
        QTest::newRow("TC decimal") << QStringList({"TC255", "TL010A"}) << QStringList({"rect 100 100 200 146 #ff0000"});
        // A white fill is skipped, so no rect op appears.
        QTest::newRow("TC white draws nothing") << QStringList({"TC$ffffff", "TL010A"}) << QStringList();
        // Letters are folded to upper case; O, U, L and R give the top, bottom, left and right
        // edges, with the bottom at 151 rather than 146.
        QTest::newRow("TD borders in order")
            << QStringList({"tdoulr", "TL010A"})
            << QStringList({"line 100 100 200 100", "line 100 151 200 151", "line 100 100 100 151",
                            "line 200 100 200 151"});
        // A TD with no letters removes the borders set before it.
        QTest::newRow("TD alone clears") << QStringList({"TDOULR", "TD", "TL010A"}) << QStringList();
        QTest::newRow("unknown code") << QStringList({"QQ123"}) << QStringList();
        // 2500 steps of 999999 mm would pass the 32-bit int range in pixels (about 2.5 × 10^10); x
        // is held at 4194304, which is 2 to the 22nd, and the end of LH001 is held there too.
        QTest::newRow("far off the paper clamped")
            << (QStringList(2500, "X+999999") << "LH001") << QStringList({"line 4194304 100 4194304 100"});
    }
    void shapes()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, ops);
        TPrintOutput out = Output(lines);
        QCOMPARE(Only(Ops(out), {"line", "rect"}), ops);
    }

    void pens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("op");
        // Only an upper-case D means dotted, unlike the codes whose letters are folded.
        QTest::newRow("dotted") << "LW005D" << "pen 5 dot #000000";
        QTest::newRow("lower-case d is solid") << "LW005d" << "pen 5 solid #000000";
        QTest::newRow("no style") << "LW003" << "pen 3 solid #000000";
    }
    void pens()
    {
        QFETCH(QString, line);
        QFETCH(QString, op);
        TPrintOutput out = Output({line});
        const QStringList pens = Only(Ops(out), {"pen"});
        // Each page begins with the default 1-pixel solid black pen, and the last pen op is the
        // one LW set.
        QCOMPARE(pens.first(), QString("pen 1 solid #000000"));
        QCOMPARE(pens.last(), op);
    }

    void blocksPerPage_data()
    {
        QTest::addColumn<bool>("secondHeader");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("header");
        QTest::newRow("page 0 header") << true << 0 << "H1";
        QTest::newRow("page 1 second header") << true << 1 << "H2";
        QTest::newRow("page 1 without second header") << false << 1 << "H1";
    }
    void blocksPerPage()
    {
        QFETCH(bool, secondHeader);
        QFETCH(int, page);
        QFETCH(QString, header);
        // H+/H- encloses the header, F+/F- the footer and S+/S- the header of later pages; an
        // empty S block followed by a filled one still gives H2 on page 1.
        QStringList lines = {"H+", "TL010H1", "NL", "H-", "F+", "PN", "F-"};
        if (secondHeader)
            lines << "S+" << "S-" << "S+" << "TL010H2" << "NL" << "S-";
        // PG puts B0 on page 0 and B1 on page 1, each one line step below the header's NL.
        lines << "TL010B0" << "PG" << "TL010B1";
        TPrintOutput out = Output(lines);
        const QStringList ops = Ops(out, page);
        QCOMPARE(TextAt(ops, header), QString("110 105"));
        QCOMPARE(TextAt(ops, "B" + QString::number(page)), QString("110 151"));
        // footer at 297 - 10 mm
        QCOMPARE(TextAt(ops, QString::number(page + 1)), QString("110 2875"));
    }

    void footerFollowsOrientationButton_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("at");
        // A landscape footer sits at 210 - 10 mm, which is 2005 pixels with the 0.5 mm text
        // offset.
        QTest::newRow("stored landscape") << "ORL" << true << "110 2005";
        QTest::newRow("portrait turned by the button") << "ORP" << true << "110 2005";
        QTest::newRow("landscape turned back") << "ORL" << false << "110 2875";
    }
    void footerFollowsOrientationButton()
    {
        QFETCH(QString, stored);
        QFETCH(bool, button);
        QFETCH(QString, at);
        TPrintOutput out = Output({stored, "F+", "TL010F", "F-"});
        // The page states are built before SetLandscape is called, so the check shows that the
        // button still overrides the stored OR line.
        Ops(out); // states built before the button changes
        out.SetLandscape(button);
        QCOMPARE(TextAt(Ops(out), "F"), at);
    }

    void pageStartsFromStateOfPagesBefore()
    {
        // LW, ZE, MT and MP on page 0 must carry into page 1; 14 pt is 49 pixels, and the font op
        // comes before the pen op.
        TPrintOutput out = Output({"LW010D", "ZE014B  Arial", "MT030", "MP", "TL010A", "PG", "RP", "TL010B"});
        const double storeY = out.PosY(), savedY = out.SavedY();
        const QStringList first = Ops(out, 1);
        QCOMPARE(first.mid(0, 2), QStringList({"font Arial 49 B", "pen 10 dot #000000"}));
        // top margin 30 from page 0; RP returns to y saved there
        QCOMPARE(TextAt(first, "B"), QString("110 305"));
        QCOMPARE(Ops(out, 0).mid(0, 2), QStringList({"font Arial 35 -", "pen 1 solid #000000"}));
        QCOMPARE(Ops(out, 1), first);
        // drawing changed nothing stored
        QCOMPARE(out.PosY(), storeY);
        QCOMPARE(out.SavedY(), savedY);
        // Page 1's lines start with the current font line and a TD, then its own RP and text; the
        // pen and top margin reach it only through the carried state.
        QCOMPARE(out.PageLines(1), QStringList({"ZE014B  Arial", "TD", "RP", "TL010B"}));
    }

    // Lines added after pages were drawn: every page then draws as in an output that
    // had all lines from the start (a block or the orientation changes the pages drawn
    // before).
    void addingLinesAfterDrawing_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::newRow("page lines and breaks") << QStringList{"ZE014B  Arial", "TL010C2", "PG", "RP", "TL010D", "PG", "TL010E"};
        QTest::newRow("a block line") << QStringList{"TL010C2", "H+", "LW020", "H-", "PG", "TL010E"};
        QTest::newRow("an emptied header") << QStringList{"TL010C2", "H+", "H-"};
        QTest::newRow("orientation") << QStringList{"TL010C2", "ORL"};
    }
    void addingLinesAfterDrawing()
    {
        QFETCH(QStringList, after);
        // A pen set in the header, an MP in the footer and RP after a PG make each page depend on
        // the blocks and on the pages before it.
        const QStringList before{"H+", "LW010D", "H-", "F+", "Y-020", "MP", "F-",
                                 "TL010A", "PG", "RP", "TL010B", "PG", "MT030", "TL010C"};
        TPrintOutput out = Output(before);
        // Drawing from the last page back builds the states of all pages before any more lines
        // arrive.
        for (int page = 2; page >= 0; --page)
            Ops(out, page);
        for (const QString &l : after)
            out.AddLine(l);
        // The reference output gets every line at once and must match the page count and each
        // page's ops.
        TPrintOutput fresh = Output(before + after);
        QCOMPARE(out.LastPage(), fresh.LastPage());
        for (int page = fresh.LastPage(); page >= 0; --page)
            QCOMPARE(Ops(out, page), Ops(fresh, page));
    }

    void lastOfManyPages()
    {
        TPrintOutput out = Output({});
        for (int i = 0; i < 249 * 58; ++i)
            out.AddLine("NL");
        out.AddLine("TL050Ende");
        QCOMPARE(out.LastPage(), 249);
        // Ende lands at the top of page 249, the 250th page counting from 0.
        QCOMPARE(TextAt(Ops(out, 249), "Ende"), QString("110 105"));
        QCOMPARE(TextAt(Ops(out, 999), "Ende"), QString("110 105")); // clamped to the last page
    }

    void mailText_data()
    {
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        // rows count from 0, columns from 1 as in the lines themselves
        // page index 2, top margin 10: row 142; x = 105 mm: column 50
        QTest::newRow("header on page 2") << QStringList() << 142 << 50 << "Kopf";
        QTest::newRow("x = 0 is column 1") << QStringList({"ML000", "TL010L"}) << 142 << 1 << "L";
        QTest::newRow("x = 210 mm is column 100") << QStringList({"XX200", "T+R"}) << 142 << 100 << "R";
        QTest::newRow("TL") << QStringList({"TL010AB"}) << 142 << 5 << "AB";
        QTest::newRow("TR right in its cell") << QStringList({"TR021AB"}) << 142 << 13 << "AB";
        QTest::newRow("TM centred in its cell") << QStringList({"TM021AB"}) << 142 << 9 << "AB";
        QTest::newRow("T+ advances 2.1 mm a character") << QStringList({"T+AB", "T+CD"}) << 142 << 9 << "CD";
        QTest::newRow("NL next row") << QStringList({"TL010A", "NL", "TL010B"}) << 143 << 5 << "B";
        // Y+ moves y but not the row; YY recomputes it
        QTest::newRow("YY row of y") << QStringList({"YY100", "TL010C"}) << 166 << 5 << "C";
    }
    void mailText()
    {
        QFETCH(QStringList, body);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        // The header draws Kopf at XX095, which is 105 mm from the paper's left edge; two PG
        // breaks give pages 0 to 2, and the body lines go onto page 2.
        QStringList lines = {"H+", "XX095", "TL010Kopf", "H-", "Y+005", "PG", "Y+005", "PG", "Y+005"};
        TPrintOutput out = Output(lines + body);
        QCOMPARE(out.LastPage(), 2);
        // In mail text mode no page draws anything on the canvas; PlainTextPage is filled with
        // rows of at most 100 characters, and column is indexOf + 1 because columns count from 1.
        out.SetMailTextMode(true);
        RecordingCanvas c;
        for (int k = 0; k <= out.LastPage(); ++k)
            out.RenderPage(k, c);
        QVERIFY(c.Ops.isEmpty());
        QVERIFY(out.PlainTextPage().size() > row);
        QCOMPARE(out.PlainTextPage()[row].indexOf(text) + 1, column);
        // The header row is checked in every row of data because the body shares page 2 with it.
        QCOMPARE(out.PlainTextPage()[142].indexOf("Kopf") + 1, 50);
        QVERIFY(out.PlainTextPage()[row].size() <= 100);
    }

    void mailTextDropsRowsBeyond700()
    {
        QStringList lines;
        for (int k = 0; k < 11; ++k)
            lines << QString("TL010P%1").arg(k) << "PG";
        TPrintOutput out = Output(lines);
        out.SetMailTextMode(true);
        RecordingCanvas c;
        for (int k = 0; k <= out.LastPage(); ++k)
            out.RenderPage(k, c);
        // Eleven pages have one text line each; the rows end at 633 with P9's row last, so nothing
        // from page 10 is kept.
        QCOMPARE(out.PlainTextPage().size(), 633);
        QCOMPARE(out.PlainTextPage()[632].trimmed(), QString("P9"));
    }

    void mailSettingsFromInterpretation_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("subject");
        QTest::newRow("report generator") << int(PrintVariant::Quillo) << "ich@x.de" << "Betreff";
        QTest::newRow("table tool") << int(PrintVariant::Tabwick) << "" << "";
    }
    void mailSettingsFromInterpretation()
    {
        QFETCH(int, variant);
        QFETCH(QString, sender);
        QFETCH(QString, subject);
        // EMSA sets the sender and EMSU the subject even after a PG, and the later lower-case EMsu
        // line leaves the subject as it was; the Tabwick variant takes neither.
        TPrintOutput out = Output({"EMSAich@x.de", "PG", "EMSUBetreff", "EMsuanders"}, PrintVariant(variant));
        QCOMPARE(out.MailSender(), sender);
        QCOMPARE(out.MailSubject(), subject);
    }
};

QTEST_MAIN(TestPageInterpreter)
#include "tst_pageinterpreter.moc"
