/*
 * Checks the text and number helpers: integer and real parsing, number text with a decimal comma,
 * file extensions, padding, column placement, umlaut folding, and field and word splitting. Most
 * slots are data-driven pairs whose _data slot lists inputs with expected results. Two pieces of
 * global state are involved. ThousandsPoint is set by the formatting slots before each call. The
 * GW splitter is primed by InitGetWord and then consumed by GetWord and GetRest in call order.
 */
#include "shared/Funcs.h"
#include "platform/DateValue.h"

#include <QtTest>

class TestFuncs : public QObject
{
    Q_OBJECT

private slots:
    void valInt_data();
    void valInt();
    void valReal_data();
    void valReal();
    void intToStr_data();
    void intToStr();
    void floatToStrDec_data();
    void floatToStrDec();
    void floatToStrDecThousands_data();
    void floatToStrDecThousands();
    void changeExt_data();
    void changeExt();
    void padRightAndTrim();
    void putAt_data();
    void putAt();
    void keyFolding_data();
    void keyFolding();
    void notBlankAndLimit();
    void dateToIsoText();
    void nextField();
    void wordSplitter_data();
    void wordSplitter();
    void getRestKeepsDelimiters();
};

// ValInt skips leading text to the number and stops at the first character that cannot continue
// it. A value outside the 32-bit int range gives 0 rather than wrapping, so 2147483648 fails where
// 2147483647 passes. After $, up to eight hex digits are read as a 32-bit pattern, so $FFFFFFFF is
// -1 and a ninth digit gives 0.
void TestFuncs::valInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("leading text") << "Nr. 12a" << 12;
    QTest::newRow("stops at blank") << " 12 345" << 12;
    QTest::newRow("sign inside") << "x-7y" << -7;
    QTest::newRow("double minus") << "--5" << 0;
    QTest::newRow("no digits") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("overflow") << "99999999999" << 0;
    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("just above max") << "2147483648" << 0;
    QTest::newRow("hex") << "$1f" << 31;
    QTest::newRow("hex after text") << "Wert $ff" << 255;
    // A minus in front of $ is ignored; hex values get their sign only from the bit pattern.
    QTest::newRow("minus before hex ignored") << "-$10" << 16;
    QTest::newRow("lone dollar") << "$" << 0;
    QTest::newRow("hex negative") << "$FFFFFFFF" << -1;
    QTest::newRow("hex 80000000") << "$80000000" << int(-2147483647 - 1);
    QTest::newRow("hex too long") << "$123456789" << 0;
    QTest::newRow("hex stops at non-hex") << "$1g" << 1;
}

void TestFuncs::valInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(ValInt(text), expected);
}

// ValReal takes a comma or a point as its single decimal separator and knows no exponent, so 1e5
// stops at e. Two separators, as in 1.234,50, give 0 rather than a partial number. So does a point
// or minus without digits.
void TestFuncs::valReal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("comma") << "12,5" << 12.5;
    QTest::newRow("minus comma") << "-,5" << -0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("no exponent") << "1e5" << 1.0;
    QTest::newRow("two separators") << "1.234,50" << 0.0;
    QTest::newRow("no number") << "kein Wert" << 0.0;
    QTest::newRow("lone point") << "." << 0.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("after text") << "Temp: 21,75 C" << 21.75;
    QTest::newRow("empty") << "" << 0.0;
}

void TestFuncs::valReal()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(ValReal(text), expected);
}

// Zeros or blanks fill on the left up to width, and a longer number is never cut. The zeros go in
// front of the sign, so -5 at width 4 gives 00-5.
void TestFuncs::intToStr_data()
{
    QTest::addColumn<bool>("zero");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero filled") << true << qint64(7) << 3 << "007";
    QTest::newRow("never cut") << true << qint64(1234) << 2 << "1234";
    QTest::newRow("negative zero filled") << true << qint64(-5) << 4 << "00-5";
    QTest::newRow("width 0") << false << qint64(5) << 0 << "5";
    QTest::newRow("blanks") << false << qint64(42) << 5 << "   42";
}

void TestFuncs::intToStr()
{
    QFETCH(bool, zero);
    QFETCH(qint64, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(zero ? IntToStrZero(value, width) : IntToStrWidth(value, width), expected);
}

// Rounding takes ties away from zero, so 2,5 gives 3 and -2,5 gives -3. Because 0.125 is exact in
// binary, 0,13 shows a true tie. A value that rounds to zero loses its minus. Width is capped at
// 30, so width 40 gives 27 blanks before the three characters of 1,5.
void TestFuncs::floatToStrDec_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pi") << 3.14159 << 8 << 2 << "    3,14";
    QTest::newRow("integer") << 2.0 << 0 << 0 << "2";
    QTest::newRow("tie away from zero") << 2.5 << 0 << 0 << "3";
    QTest::newRow("negative tie") << -2.5 << 0 << 0 << "-3";
    QTest::newRow("exact binary tie") << 0.125 << 0 << 2 << "0,13";
    QTest::newRow("negative rounds to zero") << -0.001 << 0 << 2 << "0,00";
    QTest::newRow("width above 30 counts as 30") << 1.5 << 40 << 1 << QString(27, QLatin1Char(' ')) + "1,5";
    // 1e40 prints every integer digit of the nearest double, which is why the digits after the
    // leading 1 are not all zero.
    QTest::newRow("long number not cut") << 1e40 << 0 << 2
                                          << "10000000000000000303786028427003666890752,00";
}

void TestFuncs::floatToStrDec()
{
    QFETCH(double, x);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    ThousandsPoint = false;
    QCOMPARE(FloatToStrDec(x, width, decimals), expected);
}

// With ThousandsPoint on, integer digits are grouped in threes by points. A width below the digit
// count acts as a count of significant digits: 1234.5678 at width 4 keeps 1235, shown as 1.235,00.
void TestFuncs::floatToStrDecThousands_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("groups") << 1234567.891 << 0 << 2 << "1.234.567,89";
    QTest::newRow("padded to width") << 1234.5 << 12 << 1 << "     1.234,5";
    QTest::newRow("precision limits digits") << 1234.5678 << 4 << 2 << "1.235,00";
    QTest::newRow("negative") << -1234.0 << 0 << 0 << "-1.234";
}

void TestFuncs::floatToStrDecThousands()
{
    QFETCH(double, x);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    ThousandsPoint = true;
    const QString got = FloatToStrDec(x, width, decimals);
    // Reset before the comparison, since a failing QCOMPARE returns from the slot and would leave
    // grouping on for later slots.
    ThousandsPoint = false;
    QCOMPARE(got, expected);
}

// The name is cut at the first point of its last path part only, so a point in a folder name
// stays. A missing leading point on ext is added, and an empty ext leaves just the point.
void TestFuncs::changeExt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder with point stays") << "/daten.alt/liste.txt" << ".CFG" << "/daten.alt/liste.CFG";
    QTest::newRow("no point") << "liste" << "CFG" << "liste.CFG";
    QTest::newRow("empty ext") << "liste" << "" << "liste.";
    QTest::newRow("cut at first point") << "a.b.c" << ".x" << "a.x";
}

void TestFuncs::changeExt()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QCOMPARE(ChangeExt(name, ext), expected);
}

// PadRight pads and cuts to exactly the width, but width 0 keeps the text as is. TrimBlanks strips
// only blanks, so the tab stays. AddBackslash appends '/' only when it is missing and leaves an
// empty path empty.
void TestFuncs::padRightAndTrim()
{
    QCOMPARE(PadRight("abc", 5), QString("abc  "));
    QCOMPARE(PadRight("abcdef", 3), QString("abc"));
    QCOMPARE(PadRight("abc", 0), QString("abc"));
    QCOMPARE(TrimBlanks("  a b \t "), QString("a b \t"));
    QCOMPARE(AddBackslash("/daten"), QString("/daten/"));
    QCOMPARE(AddBackslash("/daten/"), QString("/daten/"));
    QCOMPARE(AddBackslash(""), QString(""));
}

// PutAt writes source into line from the 0-based column, blank-filling any gap and overwriting
// what was there. A length above 0 is a field width that a shorter source is padded to. A negative
// column counts as 0, and the result stops at 511 characters, so ABC at 509 keeps only AB.
void TestFuncs::putAt_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pads gap") << "AB" << "xyz" << 4 << 0 << "xyz AB";
    QTest::newRow("short source blanks field") << "A" << "" << 0 << 3 << "A  ";
    QTest::newRow("overwrites inside") << "12" << "abcdef" << 2 << 0 << "ab12ef";
    QTest::newRow("negative column counts as first") << "Z" << "abc" << -3 << 0 << "Zbc";
    QTest::newRow("stops at 511") << "ABC" << "" << 509 << 0 << QString(509, QLatin1Char(' ')) + "AB";
}

void TestFuncs::putAt()
{
    QFETCH(QString, source);
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(QString, expected);
    QCOMPARE(PutAt(source, line, column, length), expected);
}

// UmlautToAscii upcases and spells Ä, Ö, Ü as AE, OE, UE and ß as SS. UpperUml only upcases,
// keeping umlauts and ß. Other accented letters such as é pass through both unchanged.
void TestFuncs::keyFolding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ascii");
    QTest::addColumn<QString>("upper");
    QTest::newRow("umlauts") << QStringLiteral("Größe") << "GROESSE" << QStringLiteral("GRÖßE");
    QTest::newRow("capital umlauts") << QStringLiteral("ÄÖÜ") << "AEOEUE" << QStringLiteral("ÄÖÜ");
    QTest::newRow("accents unchanged") << QStringLiteral("café") << QStringLiteral("CAFé") << QStringLiteral("CAFé");
    QTest::newRow("nothing to fold") << QStringLiteral("12345 AB") << "12345 AB" << QStringLiteral("12345 AB");
    QTest::newRow("folded after a plain start") << QStringLiteral("KÖLN 5ä") << "KOELN 5AE" << QStringLiteral("KÖLN 5Ä");
    QTest::newRow("empty") << QString() << "" << QString();
}

void TestFuncs::keyFolding()
{
    QFETCH(QString, text);
    QFETCH(QString, ascii);
    QFETCH(QString, upper);
    QCOMPARE(UmlautToAscii(text), ascii);
    QCOMPARE(UpperUml(text), upper);
}

// NotBlank is false only for empty or all-blank text; a tab counts as content. When Limit's bounds
// cross, as in Limit(5, 10, 1), the second argument wins and 10 comes back.
void TestFuncs::notBlankAndLimit()
{
    QVERIFY(!NotBlank(""));
    QVERIFY(!NotBlank("   "));
    QVERIFY(NotBlank("\t"));
    QCOMPARE(Limit(5, 10, 1), 10);
    QCOMPARE(Limit(5, 1, 3), 3);
    QCOMPARE(Limit(2, 1, 3), 2);
}

// The 0.75 time part must not move the date.
void TestFuncs::dateToIsoText()
{
    double d = 0;
    QVERIFY(DateValue::encodeDate(2001, 3, 5, &d));
    QCOMPARE(DateToIsoText(d + 0.75), QString("2001-03-05"));
}

// Each call reads up to the next ';' and moves pos past it. An empty field comes back empty, and
// so does a read past the end.
void TestFuncs::nextField()
{
    const QString line = "K1;Müller;;12";
    qsizetype pos = 0;
    QCOMPARE(NextField(line, pos), QString("K1"));
    QCOMPARE(NextField(line, pos), QString("Müller"));
    QCOMPARE(NextField(line, pos), QString(""));
    QCOMPARE(NextField(line, pos), QString("12"));
    QCOMPARE(NextField(line, pos), QString(""));
}

// Runs of delimiters, leading ones included, count as one. Once the text is used up, GetWord gives
// empty strings; each row asks for at least one word more than the text holds to check that.
void TestFuncs::wordSplitter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delims");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("runs count as one") << ";;a;b;" << ";" << QStringList{"a", "b", "", ""};
    QTest::newRow("empty text") << "" << " " << QStringList{"", ""};
    QTest::newRow("delimiters only") << "   " << " " << QStringList{"", ""};
    QTest::newRow("several delimiters") << "a=b;c" << "=;" << QStringList{"a", "b", "c", ""};
}

void TestFuncs::wordSplitter()
{
    QFETCH(QString, text);
    QFETCH(QString, delims);
    QFETCH(QStringList, words);
    InitGetWord(text, TCharSet(delims));
    for (const QString &w : words)
        QCOMPARE(GetWord(), w);
    QVERIFY(GW.CurPos >= GW.TxtLen);
}

// GetRest returns everything after the current word, skipping the delimiters in front but keeping
// the inner ones, and uses up the text, so the next GetWord is empty. When only delimiters remain,
// GetRest is empty.
void TestFuncs::getRestKeepsDelimiters()
{
    InitGetWord(QStringLiteral("PAR  Müller GmbH"), TCharSet(" "));
    QCOMPARE(GetWord(), QString("PAR"));
    QCOMPARE(GetRest(), QStringLiteral("Müller GmbH"));
    QCOMPARE(GetWord(), QString());
    InitGetWord("a;b;;", TCharSet(";"));
    GetWord();
    GetWord();
    QCOMPARE(GetRest(), QString());
}

QTEST_APPLESS_MAIN(TestFuncs)
#include "tst_funcs.moc"
