// The print-command codec: telling codes apart (case and umlauts as the old folding
// read them), numbers read from columns exactly as ValInt and ValReal read them, and
// every built line read back through its own columns.
#include "quillo/print/PrintCommand.h"

#include "shared/Funcs.h"

#include <QtTest>

using namespace PrintCommand;

// Lets Op serve as a QTest column type, which addColumn<Op> and QFETCH(Op, ...) both need.
Q_DECLARE_METATYPE(PrintCommand::Op)

class TestPrintCommand : public QObject
{
    Q_OBJECT

private slots:
    // OpOf takes the code from the first two characters, read without regard to case, and the rest
    // of the line does not change it, as "NL" and "tL010x" show; fewer than two characters give
    // None.
    void codes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Op>("op");
        QTest::newRow("font") << "ZE010   Arial" << Op::ZE;
        QTest::newRow("lower case") << "ze010   Arial" << Op::ZE;
        QTest::newRow("mixed") << "tL010x" << Op::TL;
        QTest::newRow("sign") << "T+text" << Op::TPlus;
        QTest::newRow("two letters only") << "NL" << Op::NL;
        QTest::newRow("one letter") << "N" << Op::None;
        QTest::newRow("empty") << "" << Op::None;
        QTest::newRow("unknown") << "QQ123" << Op::None;
        // "RÄ" folds to "RAE": its first two letters are RA
        QTest::newRow("umlaut second") << QString::fromUtf8("RÄ040004") << Op::RA;
        QTest::newRow("umlaut second lower") << QString::fromUtf8("rä040004") << Op::RA;
        // "Äx" folds to "AEX": AE is no command
        QTest::newRow("umlaut first") << QString::fromUtf8("ÄL010") << Op::None;
        // Neither ß at the start nor é in second place yields a code: both rows expect None.
        QTest::newRow("sharp s first") << QString::fromUtf8("ß+") << Op::None;
        QTest::newRow("other letter") << QString::fromUtf8("Té") << Op::None;
        QTest::newRow("margin right") << "MR010" << Op::MR;
    }
    void codes()
    {
        QFETCH(QString, line);
        QFETCH(Op, op);
        QCOMPARE(OpOf(line), op);
    }

    // The quick path must give what ValInt and ValReal give for every field shape.
    void numbersAsValIntAndValReal_data()
    {
        // Rows cover blanks, signs, both decimal separators, letters before and after digits, a
        // leading or inner $, hex-looking text, an umlaut and more digits than an int holds.
        QTest::addColumn<QString>("field");
        for (const char *f : {"", "   ", "  5", "012", "000", "123456789", "1234567890", "-3", " -3", "1,5", "1.5",
                              "12 ,5", "12abc", "abc12", "$1F", "1$F", "  7  ", "9.876,00", ",5", ".", "99999999999",
                              "0x10", "+4", "1-2"})
            QTest::newRow(*f ? f : "(empty)") << QString::fromLatin1(f);
        QTest::newRow("umlaut") << QString::fromUtf8("1ä2");
    }
    void numbersAsValIntAndValReal()
    {
        QFETCH(QString, field);
        // For field "12abc" the line is "XX12abc": the span begins at the field's first character
        // and reaches two columns past the line's end, so reading beyond the end is compared too.
        const QString line = QStringLiteral("XX") + field;
        const Span span{3, int(line.size()) + 2};
        QCOMPARE(Int(line, span), ValInt(field));
        QCOMPARE(Real(line, span), ValReal(field));
    }

    // A line cut short before a column gives an empty view or 0; one that ends inside a column
    // gives only the characters it has, so "TL01" yields "01" as its width.
    void columnsPastTheEndAreMissing()
    {
        QCOMPARE(View(u"TL", Col::Cell::Text), QStringView());
        QCOMPARE(Text(QStringLiteral("TL01"), Col::Cell::Width), QStringLiteral("01"));
        QCOMPARE(Int(u"ZE", Col::Font::Size), 0);
        QCOMPARE(Text(QStringLiteral("ZE010B"), Col::Font::Style), QStringLiteral("B"));
    }

    // Each builder's line read back through the columns of the table.
    void builtLinesReadBack()
    {
        // The size is right-aligned in three columns with blanks, the style is cut to three
        // letters so the X is dropped, and the name follows as it is.
        const QString font = Font(12, QStringLiteral("BIUX"), QStringLiteral("Times New Roman"));
        QCOMPARE(font, QStringLiteral("ZE 12BIUTimes New Roman"));
        QCOMPARE(OpOf(font), Op::ZE);
        QCOMPARE(Int(font, Col::Font::Size), 12);
        QCOMPARE(Text(font, Col::Font::Style), QStringLiteral("BIU"));
        QCOMPARE(TrimBlanks(Text(font, Col::Font::Name)), QStringLiteral("Times New Roman"));
        // Fill::Zeros pads the size with zeros instead, and an empty style still takes its three
        // columns as blanks.
        QCOMPARE(Font(8, QString(), QStringLiteral("Arial"), Fill::Zeros), QStringLiteral("ZE008   Arial"));

        const QString cell = Cell(u'R', 30, QStringLiteral("123,45"));
        QCOMPARE(cell, QStringLiteral("TR030123,45"));
        QCOMPARE(Int(cell, Col::Cell::Width), 30);
        QCOMPARE(Text(cell, Col::Cell::Text), QStringLiteral("123,45"));
        // Alignment V writes T+ and leaves the width out of the line.
        QCOMPARE(Cell(u'V', 30, QStringLiteral("x")), QStringLiteral("T+x"));
        // Widths outside three digits keep the old zero filling.
        QCOMPARE(Cell(u'L', 1234, QString()), QStringLiteral("TL1234"));
        QCOMPARE(Cell(u'L', -5, QString()), QStringLiteral("TL0-5"));

        // With sign 0 the line is XX150; with '-' the value is zero-filled to three digits after
        // the sign, giving Y-007.
        QCOMPARE(Move('X', 0, 150), QStringLiteral("XX150"));
        QCOMPARE(Move('Y', '-', 7), QStringLiteral("Y-007"));
        QCOMPARE(Int(Move('X', '+', 42), Col::Move::Mm), 42);

        const QString picture = Picture(450, 50, QStringLiteral("logo.png"));
        // Width and height take four columns each, right-aligned with blanks: " 450" and "  50",
        // then the file name.
        QCOMPARE(picture, QStringLiteral("PC 450  50logo.png"));
        QCOMPARE(Int(picture, Col::Picture::W), 450);
        QCOMPARE(Int(picture, Col::Picture::H), 50);
        QCOMPARE(Text(picture, Col::Picture::File), QStringLiteral("logo.png"));
        QCOMPARE(FrameBox(450, 50), QStringLiteral("RA 450  50"));

        const QString bars = BarSettings(2, 15, 4, 90);
        // BP, then type 02, height 15 and module 04 in two digits each and the angle in three,
        // 090.
        QCOMPARE(bars, QStringLiteral("BP021504090"));
        QCOMPARE(Int(bars, Col::BarSettings::Type), 2);
        QCOMPARE(Int(bars, Col::BarSettings::Height), 15);
        QCOMPARE(Int(bars, Col::BarSettings::Module), 4);
        QCOMPARE(Int(bars, Col::BarSettings::Angle), 90);

        QCOMPARE(PageBreak(), QStringLiteral("PG"));
        // Without a value the line is just PG; a needed-space value follows in three columns, 25
        // becoming " 25".
        QCOMPARE(PageBreak(25), QStringLiteral("PG 25"));
        QCOMPARE(Int(PageBreak(25), Col::PageBreak::Needed), 25);
        QCOMPARE(Margin(QStringLiteral("T"), 30), QStringLiteral("MT 30"));
        QCOMPARE(OpOf(Margin(QStringLiteral("B"), 5)), Op::MB);
        // true lists all four border letters after TD; the blank form keeps four blanks in their
        // place.
        QCOMPARE(Borders(true), QStringLiteral("TDLROU"));
        QCOMPARE(Borders(false), QStringLiteral("TD"));
        QCOMPARE(BordersBlank(), QStringLiteral("TD    "));
        QCOMPARE(DefaultFont(), QStringLiteral("ZE010   Arial"));
        QCOMPARE(LineH(180), QStringLiteral("LH180"));
        QCOMPARE(LineV(0), QStringLiteral("LV000"));

        const QString mail = Mail(MailField::Sender, QStringLiteral("a@b.de"));
        // EM, the field's two-letter code SA, then the text read from Col::Mail::Text.
        QCOMPARE(mail, QStringLiteral("EMSAa@b.de"));
        QCOMPARE(MailFieldOf(mail), MailField::Sender);
        QCOMPARE(Text(mail, Col::Mail::Text), QStringLiteral("a@b.de"));
        QCOMPARE(MailFieldOf(MailAction(3)), MailField::Action);
        QCOMPARE(Int(MailAction(3), Col::Mail::Mode), 3);

        // Each code that takes no arguments must come back unchanged through Plain and OpOf.
        for (Op op : {Op::HBegin, Op::HEnd, Op::SBegin, Op::SEnd, Op::FBegin, Op::FEnd, Op::MP, Op::RP, Op::NL, Op::PN})
            QCOMPARE(OpOf(Plain(op)), op);
    }
};

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
