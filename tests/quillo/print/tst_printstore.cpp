/*
 * Tests TPrintOutput, which takes a print file one line at a time through AddLine. It stores most
 * lines on numbered pages, estimates the vertical position PosY in millimetres, and starts a new
 * page at a limit near the bottom or at a PG command. Header and footer blocks, fonts, margins,
 * mail settings and copies are kept as separate state beside the pages. ResetOutput returns all of
 * it to the start state. Two variants, Quillo and Tabwick, differ in how they treat repeated
 * header blocks and mail commands.
 */
#include "quillo/print/PrintOutput.h"

#include <QtTest>

class TestPrintStore : public QObject
{
    Q_OBJECT

private:
    // Lines go in strictly in order, because each line can change the state the next one is read
    // in: header mode, font, margins or position.
    static void Feed(TPrintOutput &out, const QStringList &lines)
    {
        for (const QString &l : lines)
            out.AddLine(l);
    }

private slots:
    // Header, landscape, margin, font, border and mail commands, plus 80 NL lines that pass the
    // landscape limit of 39, all leave state behind that ResetOutput must clear.
    void resetGivesOnePageWithStartLines()
    {
        TPrintOutput out;
        Feed(out, {"TIBericht", "ORL", "H+", "TL010Kopf", "MT030", "ZE020B  Arial", "TDO", "EMDAa@b.de", "EMAM3"});
        for (int i = 0; i < 80; ++i)
            out.AddLine("NL");
        out.SetCopies(5);
        out.ResetOutput();
        // A fresh page starts with a TD line padded to six characters and the 10 pt Arial font
        // command; MT030 and the earlier fonts leave no trace here.
        QCOMPARE(out.PageLines(0), QStringList({"TD    ", "ZE010   Arial"}));
        QCOMPARE(out.LastPage(), 0);
        QCOMPARE(out.StorePage(), 0);
        QVERIFY(out.PageLines(1).isEmpty());
        QVERIFY(out.HeaderLines().isEmpty());
        QCOMPARE(out.Caption(), QString("AUSGABE"));
        QVERIFY(!out.Landscape());
        QVERIFY(!out.InHeader());
        QCOMPARE(out.CurrentPart(), 2);
        QCOMPARE(out.MarginTop(), 10.0);
        QCOMPARE(out.PosY(), 10.0);
        QCOMPARE(out.Copies(), 1);
        QCOMPARE(out.MailMode(), 0);
        QVERIFY(out.MailTo().isEmpty());
        // Record 1 holds the header font and record 2 the body's TD command; both return to their
        // defaults.
        QCOMPARE(out.FontRecord(1).FontCommand, QString("ZE010   Arial"));
        QCOMPARE(out.FontRecord(2).TdCommand, QString("TD"));
        QVERIFY(!out.FontRecord(1).BorderTop);
    }

    void automaticBreak_data()
    {
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<int>("newLines");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("storePage");
        // limit 297 - 10 - 3 x 4.5936 = 273.22; 10 + 58 x 4.5936 = 276.43 crosses it
        QTest::newRow("57 lines") << "ORP" << 57 << 0 << 0;
        // The 58th line reaches 276.43 mm, past the limit, but it is still stored on page 0. Only
        // StorePage moves on, and LastPage stays 0 until a line actually lands on page 1.
        QTest::newRow("58th line stays, then breaks") << "ORP" << 58 << 0 << 1;
        QTest::newRow("59th line on page 1") << "ORP" << 59 << 1 << 1;
        // landscape: 210 - 10 - 13.78 = 186.22; 10 + 39 x 4.5936 = 189.15
        QTest::newRow("landscape 38") << "ORL" << 38 << 0 << 0;
        QTest::newRow("landscape 39") << "ORL" << 39 << 0 << 1;
        // Only L selects landscape, so 39 lines stay below the portrait limit of 273.22 mm.
        QTest::newRow("other letter keeps portrait") << "ORX" << 39 << 0 << 0;
    }
    void automaticBreak()
    {
        QFETCH(QString, orientation);
        QFETCH(int, newLines);
        QFETCH(int, lastPage);
        QFETCH(int, storePage);
        TPrintOutput out;
        out.AddLine(orientation);
        for (int i = 0; i < newLines; ++i)
            out.AddLine("NL");
        QCOMPARE(out.LastPage(), lastPage);
        QCOMPARE(out.StorePage(), storePage);
        // The OR line is not stored, so page 0 holds the two start lines plus at most the first
        // line that crosses the limit: 58 in portrait, 39 in landscape.
        QCOMPARE(out.PageLines(0).size(), 2 + qMin(newLines, orientation == "ORL" ? 39 : 58));
    }

    void newPageStartsWithBodyFontAndTdLines()
    {
        TPrintOutput out;
        // TDOU   extra is cut to its first eight characters before it is stored. The PG line moves
        // storing to page 1 without adding the page, so TL010x opens page 1 behind the body font
        // and the TD line.
        Feed(out, {"H+", "ZE020   Arial", "NL", "H-", "ZE014B  Arial", "TDOU   extra", "PG", "TL010x"});
        QCOMPARE(out.PageLines(1), QStringList({"ZE014B  Arial", "TDOU   e", "TL010x"}));
        // Line height is points × 1.3 / 2.83 mm, so 14 pt gives about 6.43 mm and 10 pt about 4.59
        // mm.
        QCOMPARE(out.FontRecord(2).LineHeight, 14 * 1.3 / 2.83);
        // the header's own font stays in the header record
        QCOMPARE(out.FontRecord(1).FontCommand, QString("ZE020   Arial"));
        // the body starts where the header ended; the estimate counts NL in the body's font
        QCOMPARE(out.PosY(), out.BodyTop2());
        // Top margin 10 plus one 10 pt line for the header's NL gives about 14.59 mm.
        QCOMPARE(out.BodyTop(), 10 + 10 * 1.3 / 2.83);
    }

    void pageBreakCommand_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("storePage");
        // PosY at 250, bottom margin 10
        QTest::newRow("PG alone") << "PG" << 1;
        // A PG with four digits breaks only when the current position exceeds the page height
        // minus the bottom margin minus that many millimetres: 297 − 10 − 30 = 257, and 250 is
        // below it.
        QTest::newRow("PG0030 fits (limit 257)") << "PG0030" << 0;
        QTest::newRow("PG0040 breaks (limit 247)") << "PG0040" << 1;
        // Zero and an unreadable number both break like a plain PG.
        QTest::newRow("PG0000") << "PG0000" << 1;
        QTest::newRow("unreadable space") << "PGxx" << 1;
        // The command letters are matched regardless of case.
        QTest::newRow("folded code") << "pg0030" << 0;
    }
    void pageBreakCommand()
    {
        QFETCH(QString, line);
        QFETCH(int, storePage);
        TPrintOutput out;
        Feed(out, {"TL010a", "YY240"});
        // YY is measured from the top margin, so YY240 puts the position at 10 + 240 = 250 mm; TL
        // lines do not move it.
        QCOMPARE(out.PosY(), 250.0);
        out.AddLine(line);
        QCOMPARE(out.StorePage(), storePage);
        QCOMPARE(out.LastPage(), 0); // a break without later lines adds no page
        // PG lines are consumed and never stored on a page.
        QVERIFY(!out.PageLines(0).contains(line));
    }

    void blocksDefinedTwice_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QStringList>("header");
        QTest::newRow("report generator keeps the second")
            << int(PrintVariant::Quillo) << QStringList({"TL010zwei"});
        QTest::newRow("table tool collects both")
            << int(PrintVariant::Tabwick) << QStringList({"TL010eins", "TL010zwei"});
    }
    void blocksDefinedTwice()
    {
        QFETCH(int, variant);
        QFETCH(QStringList, header);
        TPrintOutput out{PrintVariant(variant)};
        Feed(out, {"H+", "TL010eins", "H-", "TL010body", "H+", "TI Titel", "TL010zwei", "H-",
                   "F+", "TL010f1", "F-", "F+", "TL010f2", "F-"});
        QCOMPARE(out.HeaderLines(), header);
        QCOMPARE(out.FooterLines().size(), header.size());
        // A TI line inside a header block still sets the caption: its rest is appended after
        // "Ausgabe - ".
        QCOMPARE(out.Caption(), QString("Ausgabe -  Titel"));
        // Lines inside H+/H- and F+/F- go to the header and footer lists, not to the page; only
        // the body line between the blocks is stored.
        QCOMPARE(out.PageLines(0).last(), QString("TL010body"));
    }

    void storedLinesAndEstimate_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("posY");
        QTest::addColumn<QStringList>("page0");
        const double lh = 10 * 1.3 / 2.83;
        QTest::newRow("empty line ignored, unknown stored")
            << QStringList({"", "QQ123"}) << 10.0 << QStringList({"TD    ", "ZE010   Arial", "QQ123"});
        QTest::newRow("LH spacing consumed by NL")
            << QStringList({"LH150", "NL", "NL"}) << 10 + 2 * lh + 0.5
            << QStringList({"TD    ", "ZE010   Arial", "LH150", "NL", "NL"});
        QTest::newRow("whole millimetres in the estimate")
            << QStringList({"Y+2,5", "YY020", "Y-001", "MT030"}) << 29.0
            << QStringList({"TD    ", "ZE010   Arial", "Y+2,5", "YY020", "Y-001", "MT030"});
        // MP remembers 60 mm; RP returns there from 160 mm.
        QTest::newRow("MP RP") << QStringList({"Y+050", "MP", "Y+100", "RP"}) << 60.0
                               << QStringList({"TD    ", "ZE010   Arial", "Y+050", "MP", "Y+100", "RP"});
        QTest::newRow("top border spacing") << QStringList({"TDO", "TL010a", "NL"}) << 10 + lh + 0.5
                                            << QStringList({"TD    ", "ZE010   Arial", "TDO", "TL010a", "NL"});
        // Only upper-case O sets the top border that adds 0.5 mm after a line.
        QTest::newRow("lower-case o is no top border") << QStringList({"TDo", "TL010a", "NL"}) << 10 + lh
                                                       << QStringList({"TD    ", "ZE010   Arial", "TDo", "TL010a", "NL"});
    }
    void storedLinesAndEstimate()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, posY);
        QFETCH(QStringList, page0);
        TPrintOutput out;
        Feed(out, lines);
        QCOMPARE(out.PosY(), posY);
        QCOMPARE(out.PageLines(0), page0);
    }

    void mailSettingsWhenStored_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("mailTo");
        QTest::addColumn<int>("mailMode");
        // In Quillo only EMDA and EMAM with upper-case sub-codes set the address and mode. The
        // lower-case pair is ignored.
        QTest::newRow("report generator") << int(PrintVariant::Quillo) << "a@b.de" << 3;
        QTest::newRow("table tool stores only") << int(PrintVariant::Tabwick) << "" << 0;
    }
    void mailSettingsWhenStored()
    {
        QFETCH(int, variant);
        QFETCH(QString, mailTo);
        QFETCH(int, mailMode);
        TPrintOutput out{PrintVariant(variant)};
        Feed(out, {"EMDAa@b.de", "EMAM3", "EMdaX@y", "EMam4"});
        QCOMPARE(out.MailTo(), mailTo);
        QCOMPARE(out.MailMode(), mailMode);
        // In both variants all four EM lines are stored after the two start lines.
        QCOMPARE(out.PageLines(0).size(), 6);
    }

    void setCopies_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("copies");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-3") << -3 << 1;
        QTest::newRow("7") << 7 << 7;
        // Copies are clamped to the range 1 to 99.
        QTest::newRow("100") << 100 << 99;
    }
    void setCopies()
    {
        QFETCH(int, n);
        QFETCH(int, copies);
        TPrintOutput out;
        out.SetCopies(n);
        QCOMPARE(out.Copies(), copies);
    }

    void pagesBeyond200AreKept()
    {
        TPrintOutput out;
        for (int p = 0; p < 250; ++p) {
            out.AddLine(QString("TL050Seite %1").arg(p + 1));
            if (p < 249)
                out.AddLine("PG");
        }
        QCOMPARE(out.LastPage(), 249);
        // Pages after the first start with the font line and an unpadded TD, unlike page 0's
        // padded "TD    ".
        QCOMPARE(out.PageLines(249), QStringList({"ZE010   Arial", "TD", "TL050Seite 250"}));
        QCOMPARE(out.PageLines(200).last(), QString("TL050Seite 201"));
    }
};

QTEST_GUILESS_MAIN(TestPrintStore)
#include "tst_printstore.moc"
