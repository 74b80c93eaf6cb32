// Golden command streams: a script runs against the fixture tables and the lines it
// hands to AddLine are compared, with the recorded error (line:column message).
#include "ReportFixture.h"
#include "platform/tables/TmpfsMount.h"

#include "shared/Funcs.h"
#include "shared/InputFields.h"

#include <QtTest>

namespace {

// Opens every Kunden record, ordered by ID, in dataset 1; the trailing "; " lets a script go
// straight on.
const QString kSelectAll = QStringLiteral("TABLE 1 'DATEN' 'SELECT * FROM Kunden ORDER BY ID'; ");

// Opens the Kunden record with the given ID. The SQL string constant is in double quotes because
// the TABLE argument itself is a single-quoted literal.
QString first(const QString &id)
{
    return QStringLiteral("TABLE 1 'DATEN' 'SELECT * FROM Kunden WHERE ID = \"%1\"'; ").arg(id);
}

} // namespace

class TestReportScript : public QObject
{
    Q_OBJECT

private:
    // Holds what one run leaves behind: output lines, ErrorText, ErrorFlag, the parameter list
    // after the run and the box messages.
    struct Run
    {
        QStringList lines;
        QString error;
        bool errorFlag = false;
        QStringList params;
        QStringList messages;
    };

    // Writes script to T.QVR and runs it on a fresh engine and output, with 1 copy and preview.
    // The clock is fixed to 15.03.2004 10:20:30, so $DATE, $TIME and the month and year variables
    // have known values. Without inputs, every QUERY dialog is accepted unchanged. params is taken
    // by value and returned afterwards because StartReport writes parameters into it.
    Run run(ReportFixture &fx, const QString &script, QStringList params = {},
            std::function<bool(TInputFields &)> inputs = {})
    {
        fx.writeReport(QStringLiteral("T.QVR"), script);
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        engine.Clock = [] { return QDateTime(QDate(2004, 3, 15), QTime(10, 20, 30)); };
        engine.ExecuteInputs = inputs ? inputs : [](TInputFields &) { return true; };
        // Clears messages from earlier runs on the same fixture, so Run.messages holds only this
        // run's.
        fx.messages.entries.clear();
        engine.StartReport(params, fx.reportDir, QStringLiteral("T.QVR"), {}, 1, true);
        Run r;
        r.lines = out.Lines;
        r.error = engine.ErrorText;
        r.errorFlag = engine.ErrorFlag;
        r.params = params;
        r.messages = fx.messages.texts();
        return r;
    }

    // Adds one data row per tuple (name, script, params, lines, error), with the row named "group:
    // name".
    void addCases(const char *group, const QList<std::tuple<const char *, QString, QStringList, QStringList, QString>> &cases)
    {
        for (const auto &[name, script, params, lines, error] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(group), QLatin1String(name))))
                << script << params << lines << error;
    }

private slots:
    void golden_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        using S = QStringList;
        // The expected error for rows that must run without one.
        const QString none;

        // Widths print as three digits and round half to even (7.5 gives 008, 6.5 gives 006); 1200
        // keeps four digits, and V prints "+" with no width. FONT size 100 comes out as 72 and 2
        // as 4, with Arial when no name is given. A signed position prints its sign (X-005), an
        // unsigned one doubles the letter (XX005). MARGIN L 400 prints 300. PICTURE 1.25 gives 12,
        // and FRAME after a picture repeats its size. NL with a huge count stops at 1000 lines.
        addCases("layout", {
            {"text cells", "TEXT L 30 'Name'; TEXT V 'Name'; TEXT R 7.5 'x'; TEXT R 6.5 'x'; TEXT L 1200 'x';", {},
             S{"TL030Name", "T+Name", "TR008x", "TR006x", "TL1200x"}, none},
            {"fonts", "FONT 10; FONT 'Courier New' 100 BI; FONT 'Times' 2 U;", {},
             S{"ZE 10   Arial", "ZE 72BI Courier New", "ZE  4U  Times"}, none},
            {"lines and positions", "LINEWIDTH 0.3; XPOS -5; XPOS 5; YPOS + 7; YPOS 12; LINE H 100; LINE V 5; FRAME 0; FRAME 1;",
             {}, S{"LW  3", "X-005", "XX005", "Y+007", "YY012", "LH100", "LV005", "TD", "TDLROU"}, none},
            {"pages and blocks",
             "NEWPAGE 0; NEWPAGE; NEWPAGE 40; PAGE; HEADER; ENDHEADER; HEADER2; ENDHEADER2; FOOT; ENDFOOT;\n"
             "STOREPOS; RESTOREPOS; NL; NL 2; NL 0; NEWLINE; ORIENTATION Landscape; MARGIN L 400; MARGIN T 5;",
             {}, S{"PG", "PG", "PG 40", "PN", "H+", "H-", "S+", "S-", "F+", "F-", "MP", "RP", "NL", "NL", "NL", "NL",
                   "ORLANDSCAPE", "ML300", "MT  5"}, none},
            {"bar codes and mail", "BARCODETYP 3 10 2 90; BARCODE '123'; EMAILADDRESS 'a@b'; EMAILSENDER 's';\n"
             "EMAILSUBJECT 'x' + P1; EMAILACTION 2;", S{"1"},
             S{"BP031002090", "BC123", "EMDAa@b", "EMSAs", "EMSUx1", "EMAM2"}, none},
            {"picture", "PICTUREPATH '/r'; PICTURE 30 20 'logo.bmp' FRAME; PICTURE 1.25 2 'a.png' X;", {},
             S{"PC 300 200/r/logo.bmp", "RA 300 200", "PC  12  20/r/a.png"}, none},
            {"new document", "TEXT V 'a'; ADDCONST 1 5; NEW 'Titel'; SUM 1 V 0 '';", {}, S{"T+a", "TITitel", "T+0"}, none},
            {"margin letter checked only when executed", "IF DEVELOP { MARGIN X 10; }; TEXT V 'ok'; MARGIN X 10;", {},
             S{"T+ok"}, "2:1 L, R, T oder B erwartet"},
            {"nothing emitted in a block that does not run", "IF DEVELOP { EMAILACTION 2; NL; };", {}, S{}, none},
            {"wrong alignment", "TEXT X 5 $FOO;", {}, S{}, "1:8 L,M,R oder V erwartet"},
            {"line breaks beyond a thousand", "NL 3333333333333332; TEXT V 'x';", {},
             S(1000, QStringLiteral("NL")) << QStringLiteral("T+x"), none},
        });

        // Keywords match in any case, and words that name no statement are passed over, but a
        // lower-case umlaut starts no word. Comma and point both serve as the decimal sign, and
        // values round half to even: ,5 gives 0, 2.5 gives 2 and 3,5 gives 4, while -3 keeps its
        // sign inside the three digits. A line end inside a literal becomes a blank, and % inside
        // a literal is plain text.
        addCases("scanner", {
            {"lower-case keyword", "nl; text v 'Klein';", {}, S{"NL", "T+Klein"}, none},
            {"identifiers that name no statement", "#12; Ärger; TEXT V 'x';", {}, S{"T+x"}, none},
            {"lower-case umlaut starts no identifier", "TEXT V 'a';\närger;", {}, S{"T+a"}, "2:1 Bezeichner erwartet"},
            {"a tab is no blank", "PAGE\t; TEXT V 'x';", {}, S{}, "1:6 \";\" erwartet"},
            {"comments", "%first%%second% TEXT V 'x'; % über\nzwei Zeilen % NL;", {}, S{"T+x", "NL"}, none},
            {"percent inside a literal", "TEXT V '50 %';", {}, S{"T+50 %"}, none},
            {"line end inside a literal", "TEXT V 'a\nb';", {}, S{"T+a b"}, none},
            {"stray word before a number", "FOO 5;", {}, S{}, "1:5 Bezeichner erwartet"},
            {"number forms", "TEXT L ,5 'a'; TEXT L -3 'b'; TEXT L 1.234,5 'c'; TEXT L 2.5 'd'; TEXT L 3,5 'e';", {},
             S{"TL000a", "TL0-3b", "TL001c", "TL002d", "TL004e"}, none},
            {"no plus sign before a number", "TEXT L +3 'a';", {}, S{}, "1:8 Zahl erwartet"},
            {"last line without statement end", "TEXT V 'a';\nPAGE", {}, S{"T+a"}, "3:4 \";\" erwartet"},
            {"literal open at the end", "TEXT V 'a';\nTEXT V 'abc;", {}, S{"T+a"}, "3:5 ' erwartet"},
            {"comment open at the end", "TEXT V 'a';\nTEXT V 'b'; % nie zu", {}, S{"T+a"}, "3:5 \"%\" erwartet"},
            {"stray closing brace at the outer level", "} TEXT V 'x'; };", {}, S{"T+x"}, none},
        });

        // With the fixed clock, $LASTOFLASTMONTH is 29.02.2004, 2004 being a leap year. A missing
        // parameter and P12345 print "?", while P0 and P read as P1 ("xx."). D1 turns " 5.3.2004"
        // into 05.03.2004, and ISODATE 1 prints it as 2004-03-05. A MUL value serves one FORMAT
        // term only: after MUL 100 the first prints 123.450,0 and the next 1234,500. MUL -1 and
        // MUL 0 select the pattern's negative and zero sections.
        addCases("string terms", {
            {"literal, date and parameters", "TEXT V 'a' + $DATE + P2;", S{"p1", "p2"}, S{"T+a15.03.2004p2"}, none},
            {"missing parameter", "TEXT V 'a' + $DATE + P2;", S{"p1"}, S{"T+a15.03.2004?"}, none},
            {"P0, P and P12345", "TEXT V P0 + P + '.' + P12345;", S{"x"}, S{"T+xx.?"}, none},
            {"blanks and plus before the first term", "TEXT V + 'a'+'b' +  P1;", S{"c"}, S{"T+abc"}, none},
            {"system variables",
             "TEXT V $FIRSTOFMONTH + ' ' + $LASTOFMONTH + ' ' + $FIRSTOFLASTMONTH + ' ' + $LASTOFLASTMONTH;\n"
             "TEXT V $FIRSTOFYEAR + ' ' + $LASTOFYEAR + ' ' + $FIRSTOFLASTYEAR + ' ' + $LASTOFLASTYEAR;\n"
             "TEXT V $TIME + ' ' + $DATETIME + ' ' + $date;", {},
             S{"T+01.03.2004 31.03.2004 01.02.2004 29.02.2004", "T+01.01.2004 31.12.2004 01.01.2003 31.12.2003",
               "T+10:20:30 15.03.2004 10:20:30 15.03.2004"}, none},
            {"date parameters", "TEXT V D1; ISODATE 1; TEXT V D1 + '|' + D2; ISODATE 0; TEXT V D1;", S{" 5.3.2004", ""},
             S{"T+05.03.2004", "T+2004-03-05|", "T+05.03.2004"}, none},
            {"impossible date parameter", "TEXT V 'd' + D1;", S{"31.02.2004"}, S{"T+d?"}, none},
            {"field term", kSelectAll + "TEXT V T1.NAME1 + '/' + t1.ort + '/' + T1.NOTIZ + '/' + T1.FEHLT;", {},
             S{"T+Müller GmbH/Köln/ab  cd/?"}, none},
            {"format term and multiplier",
             kSelectAll + "TEXT V T1.BETRAG.FORMAT('0.00'); MUL 100; TEXT V T1.BETRAG.FORMAT ( '#,##0.0' ); "
             "TEXT V T1.BETRAG.FORMAT('0.000');", {},
             S{"T+1234,50", "T+123.450,0", "T+1234,500"}, none},
            {"format sections", kSelectAll + "MUL -1; TEXT V T1.BETRAG.FORMAT('0.0;(0.0)'); MUL 0; TEXT V T1.BETRAG.FORMAT('0;-0;\"null\"');",
             {}, S{"T+(1234,5)", "T+null"}, none},
            {"T0", "TEXT V T0.NAME;", {}, S{}, "1:9 T1..T9 erwartet"},
            {"no point after the dataset", "TEXT V T1NAME;", {}, S{}, "1:10 \".\" erwartet"},
            {"no FORMAT", "TEXT V T1.X.FOO('0');", {}, S{}, "1:16 \"Format\" erwartet"},
            {"no (", "TEXT V T1.X.FORMAT '0';", {}, S{}, "1:20 ( erwartet"},
            {"no pattern", "TEXT V T1.X.FORMAT(0);", {}, S{}, "1:20 Format-String erwartet"},
            {"no )", "TEXT V T1.X.FORMAT('0';", {}, S{}, "1:23 ) erwartet"},
            {"pattern open at the end", "TEXT V T1.X.FORMAT('0", {}, S{}, "2:5 ' erwartet"},
            {"unknown system variable", "TEXT V $FOO;", {}, S{}, "1:12 Systemvariable erwartet"},
            {"no term", "TEXT V 123;", {}, S{}, "1:8 String erwartet"},
            {"no term after plus", "TEXT V 'a' + ;", {}, S{}, "1:14 String erwartet"},
        });

        // A loop over an empty dataset runs its body once with empty fields. A parameter inside
        // the SQL is taken as a value: "x' OR '1'='1" matches no Name1, so the single pass prints
        // an empty ID. Only a single SELECT is accepted, and a failed open reports the SQL after a
        // '\r'. DTABLE 1 1 links detail 11 to master 1, so each customer's measurements print per
        // pass, and customer 2, who has none, prints 0 once. Four nested loops over two records
        // print all 16 combinations.
        addCases("datasets", {
            {"record loop", kSelectAll + "ALLRECORDS 1; FIELD 1 L 40 NAME1; FIELD 1 V ID; NL; NEXTRECORD;", {},
             S{"TL040Müller GmbH", "T+1", "NL", "TL040Schmidt", "T+2", "NL", "TL040Zander", "T+3", "NL"}, none},
            {"loop limit leaves the dataset on its last record",
             kSelectAll + "ALLRECORDS 1 2; FIELD 1 V ID; NEXTRECORD; FIELD 1 V ID;", {}, S{"T+1", "T+2", "T+3"}, none},
            {"empty dataset runs the body once", first("x") + "ALLRECORDS 1; TEXT V '[' + T1.NAME1 + ']'; NEXTRECORD; TEXT V 'e';",
             {}, S{"T+[]", "T+e"}, none},
            {"SQL constants in double quotes",
             "TABLE 1 'DATEN' 'SELECT ID FROM Kunden WHERE PLZ = \"12345\" ORDER BY ID'; ALLRECORDS 1; FIELD 1 V ID; NEXTRECORD;",
             {}, S{"T+1", "T+3"}, none},
            {"a parameter is a value in SQL",
             "TABLE 1 'DATEN' 'SELECT ID FROM Kunden WHERE Name1 = \"' + P1 + '\"'; ALLRECORDS 1; FIELD 1 V ID; NEXTRECORD;",
             S{"x' OR '1'='1"}, S{"T+"}, none},
            {"a parameter with a quote finds its record",
             "TABLE 1 'DATEN' 'SELECT ID FROM Kunden WHERE Name1 = \"' + P1 + '\" OR Name1 = \"Schmidt\"'; "
             "ALLRECORDS 1; FIELD 1 V ID; NEXTRECORD;",
             S{"O'Neil"}, S{"T+2"}, none},
            {"SQL error", "TEXT V 'a';\nTABLE 2 'DATEN' 'SELEC x';", {}, S{"T+a"},
             "3:1 Fehler beim Öffnen Tabelle 2 SQL :\rSELEC x"},
            {"one statement only", "TABLE 1 'DATEN' 'SELECT 1; DELETE FROM Kunden';", {}, S{},
             "2:1 Fehler beim Öffnen Tabelle 1 SQL :\rSELECT 1; DELETE FROM Kunden"},
            {"no write through a report", "TABLE 1 'DATEN' 'DELETE FROM Kunden';", {}, S{},
             "2:1 Fehler beim Öffnen Tabelle 1 SQL :\rDELETE FROM Kunden"},
            {"something else after the SQL", "TABLE 1 'DATEN' 'SELECT 1' X", {}, S{}, "2:1 \"+\" erwartet"},
            {"master and detail",
             kSelectAll + "DTABLE 1 1 'DATEN' 'Messungen' 'KundenNr;Nr' 'ID';\n"
             "ALLRECORDS 1; FIELD 1 V ID; ALLRECORDS 11; FLOATFIELD 11 V WERT 0 ''; NEXTRECORD; NL; NEXTRECORD;",
             {}, S{"T+1", "T+10", "T+20", "NL", "T+2", "T+0", "NL", "T+3", "T+5", "NL"}, none},
            {"detail table outside the alias folder", "DTABLE 1 0 'DATEN' '../Kunden' '' '';", {}, S{},
             "2:1 Fehler beim Öffnen D-Tabelle 1"},
            {"a detail table without master", "DTABLE 2 0 'DATEN' 'messungen.ADT' 'KundenNr;Nr' ''; ALLRECORDS 12; "
             "FIELD 12 V KUNDENNR; FIELD 12 V NR; NEXTRECORD;", {}, S{"T+1", "T+1", "T+1", "T+2", "T+3", "T+1"}, none},
            {"four nested loops keep every level",
             "TABLE 1 'DATEN' 'SELECT ID FROM Kunden WHERE ID < \"3\"'; TABLE 2 'DATEN' 'SELECT ID FROM Kunden WHERE ID < \"3\"';\n"
             "TABLE 3 'DATEN' 'SELECT ID FROM Kunden WHERE ID < \"3\"'; TABLE 4 'DATEN' 'SELECT ID FROM Kunden WHERE ID < \"3\"';\n"
             "ALLRECORDS 1; ALLRECORDS 2; ALLRECORDS 3; ALLRECORDS 4;\n"
             "TEXT V T1.ID + T2.ID + T3.ID + T4.ID; NEXTRECORD; NEXTRECORD; NEXTRECORD; NEXTRECORD;",
             {}, S{"T+1111", "T+1112", "T+1121", "T+1122", "T+1211", "T+1212", "T+1221", "T+1222",
                   "T+2111", "T+2112", "T+2121", "T+2122", "T+2211", "T+2212", "T+2221", "T+2222"}, none},
            {"NEXTRECORD and SKIPRECORD outside a loop", kSelectAll + "NEXTRECORD; SKIPRECORD; FIELD 1 V ID;", {}, S{"T+1"}, none},
            {"SKIPRECORD", kSelectAll + "ALLRECORDS 1; FIELD 1 V ID; SKIPRECORD; NEXTRECORD;", {}, S{"T+1", "T+3"}, none},
            {"a loop over a dataset never opened", "ALLRECORDS 5;", {}, S{}, "2:1 Tabelle 5 ist nicht geöffnet"},
        });

        // A loop body is read once; every later pass takes what was read and its values anew.
        addCases("repeated passes", {
            {"values are taken anew on every pass",
             kSelectAll + "ALLRECORDS 1; FIELDTOPARAMETER 1 1 ID; MUL 2; % über\nzwei Zeilen %\n"
             "TEXT V P1 + '/' + T1.BETRAG.FORMAT('0.0') + '/' + t1.ort + '/' + D2 + '/' + $DATE; DATEFIELD 1 V DATUM;\n"
             "IF FLOATFIELD 1 BETRAG 5 | 20 { ADDFIELD 1 1 BETRAG; }; NEXTRECORD; SUM 1 V 1 '';",
             S{"", "5.3.2004"},
             S{"T+1/2469,0/Köln/05.03.2004/15.03.2004", "T+05.03.2004", "T+2/20,0/Zürich/05.03.2004/15.03.2004", "T+",
               "T+3/1,0/Berlin/05.03.2004/15.03.2004", "T+29.02.2004", "T+10,0"}, none},
            {"a query in a loop quotes each pass's value",
             kSelectAll + "ALLRECORDS 1; TABLE 2 'DATEN' 'SELECT ID FROM Kunden WHERE Ort = \"' + T1.ORT + '\" OR Name1 = \"' + P1 + '\"';\n"
             "ALLRECORDS 2; FIELD 2 V ID; NEXTRECORD; NEXTRECORD;",
             S{"O'Neil"}, S{"T+1", "T+2", "T+3"}, none},
            {"an error on a later pass is placed as on the first",
             kSelectAll + "ALLRECORDS 1; FIELD 1 V ID;\n  IF FIELD 1 ID '2' { ALLRECORDS 5; };  NEXTRECORD;", {},
             S{"T+1", "T+2"}, "2:37 Tabelle 5 ist nicht geöffnet"},
        });

        // FLOATFIELD takes decimals and a suffix: 1234,5 with 2 decimals prints "1234,50 EUR",
        // after MUL 0.5 the next prints 617,25, and then the multiplier is spent. A missing field
        // prints "?" as text and 0 as a number. Date patterns take the German letters in either
        // case. Accounts #1 to #80 read as numbers (#41 is 12), and #81 is an error. Empty dates
        // print nothing except DATETIMEFIELD, which gives 16 blanks. A dataset never opened reads
        // as failures, not as an error.
        addCases("fields", {
            {"text and numbers",
             first("1") + "FIELD 1 L 40 NAME1; FIELD 1 V FEHLT; FIELD 1 V NOTIZ; FLOATFIELD 1 R 20 BETRAG 2 ' EUR';\n"
             "MUL 0.5; FLOATFIELD 1 R 20 BETRAG 2 ' EUR'; FLOATFIELD 1 V BETRAG 1 ''; FLOATFIELD 1 V FEHLT 0 '';\n"
             "FORMATFIELD 1 V BETRAG '#,##0.00'; MUL 2; FORMATFIELD 1 M 9 BETRAG '0';",
             {}, S{"TL040Müller GmbH", "T+?", "T+ab  cd", "TR0201234,50 EUR", "TR020617,25 EUR", "T+1234,5", "T+0",
                   "T+1.234,50", "TM0092469"}, none},
            {"dates", first("1") + "DATEFIELD 1 L 25 DATUM 'JJJJ-MM-TT'; DATEFIELD 1 L 25 DATUM; DATEFIELD 1 V DATUM 'jj/mm';\n"
             "DAYFIELD 1 V DATUM; WEEKDAYFIELD 1 V DATUM; DATEFIELDSHORT 1 V DATUM; DATETIMEFIELD 1 V DATUM; TIMEFIELD 1 V DATUM;",
             {}, S{"TL0252004-03-05", "TL02505.03.2004", "T+04/03", "T+Fr 05.03.2004", "T+Fr", "T+05.03", "T+05.03.2004 00:00",
                   "T+00:00"}, none},
            {"empty dates print nothing",
             first("2") + "DATEFIELD 1 L 25 DATUM; DAYFIELD 1 V DATUM; WEEKDAYFIELD 1 V DATUM; DATEFIELDSHORT 1 V DATUM; "
             "DATETIMEFIELD 1 V DATUM;",
             {}, S{"TL025", "T+", "T+", "T+", "T+                "}, none},
            {"time accounts", first("1") + "FLOATFIELD 1 V #1 1 ' h'; FLOATFIELD 1 V #2 1 ' h'; FLOATFIELD 1 R 20 #3 1 ' h'; "
             "FLOATFIELD 1 V #41 1 ' h';", {}, S{"T+24,0 h", "T+0,0 h", "TR0205040,0 h", "T+12,0 h"}, none},
            {"time account out of range", first("1") + "FLOATFIELD 1 V #81 1 '';", {}, S{},
             "2:1 Zeitkontoindex muss zwischen 1 und 80 liegen"},
            {"a closed dataset reads as failures", "FIELD 3 V NAME1; FLOATFIELD 3 V BETRAG 0 ''; DATEFIELD 3 V DATUM;", {},
             S{"T+?", "T+0", "T+"}, none},
        });

        // TEXTFILE reads a file in the report folder with CRLF line ends; a backslash and another
        // case still find sub/liste.txt. Each of leer.txt's two empty lines prints an empty cell.
        // A missing file is an error naming its full path. When the body prints none of the
        // current line (TEXTFIEL is just an unknown word), the loop still runs once per line,
        // three times here.
        addCases("text loops", {
            {"memo lines from the second with a budget of three",
             first("3") + "ALLTEXT 1 NOTIZ 3 2; TEXTFIELD V; NL; NEXTTEXT; TEXT V 'e';", {},
             S{"T+Zeile zwei", "NL", "T+Zeile drei", "NL", "T+e"}, none},
            {"text file", "TEXTFILE 'liste.txt'; TEXTFIELD V; NL; NEXTTEXT;", {}, S{"T+erste", "NL", "T+zweite", "NL"}, none},
            {"text file with backslash and another case", "TEXTFILE 'Sub\\LISTE.TXT'; TEXTFIELD L 50; NEXTTEXT;", {},
             S{"TL050unten"}, none},
            {"empty line gives an empty cell", "TEXTFILE 'leer.txt'; TEXTFIELD L 20; TEXTFIELD V; NEXTTEXT;", {},
             S{"TL020", "TL020"}, none},
            {"missing text file", "TEXTFILE 'fehlt.txt';", {}, S{}, "2:1 Datei %R/fehlt.txt nicht gefunden"},
            {"budget 0 finishes the line but goes no further", first("3") + "ALLTEXT 1 NOTIZ 1; TEXTFIELD V; NEXTTEXT;", {},
             S{"T+Zeile eins"}, none},
            {"RESETTEXT", first("3") + "ALLTEXT 1 NOTIZ 2; TEXTFIELD V; RESETTEXT; NEXTTEXT;", {},
             S{"T+Zeile eins", "T+Zeile drei"}, none},
            // A misspelt TEXTFIELD: the body prints nothing of the line, so it runs once a line.
            {"a body that prints none of the line", first("3") + "ALLTEXT 1 NOTIZ 2; TEXTFIEL D03 L; TEXT V 'x'; NEXTTEXT;",
             {}, S{"T+x", "T+x", "T+x"}, none},
        });

        // MUL scales the next value once: after ADDCONST 1 10 and MUL 3, ADDSUM 2 1 adds 30 and a
        // second ADDSUM adds 10. INC ignores and drops the multiplier. Division by a zero sum
        // gives 0, and 8 / 4 gives 2. Sum 1000 lands on 999. REL prints value / base in percent:
        // 50 / 200 gives 25,0, with MUL 2 it gives 50, and a base of 0 gives 0. MUL FIELD on
        // record 3 turns the printed sum 4 into 2.
        addCases("sums", {
            {"INC", "INC 5; INC 5; SUM 5 R 10 0 '';", {}, S{"TR0102"}, none},
            {"the multiplier applies once", "ADDCONST 1 10; MUL 3; ADDSUM 2 1; SUM 2 V 0 ''; ADDSUM 3 1; SUM 3 V 0 '';", {},
             S{"T+30", "T+10"}, none},
            {"INC drops the multiplier", "MUL 5; INC 1; ADDCONST 2 1; SUM 1 V 0 ''; SUM 2 V 0 '';", {}, S{"T+1", "T+1"}, none},
            {"DIVSUM", "ADDCONST 1 8; DIVSUM 1 2; SUM 1 V 0 ''; SUM 2 V 0 ''; ADDCONST 1 8; ADDCONST 2 4; DIVSUM 1 2; SUM 1 V 0 '';",
             {}, S{"T+0", "T+0", "T+2"}, none},
            {"MULSUM, MULCONST, CLEARSUM, CLEARALL",
             "ADDCONST 1 3; MULCONST 1 2,5; SUM 1 V 1 ''; ADDCONST 2 2; MULSUM 1 2; SUM 1 V 0 ''; CLEARSUM 1; SUM 1 V 0 '';\n"
             "CLEARALL; SUM 2 V 0 ''; ADDCONST 1000 7; SUM 999 V 0 '';",
             {}, S{"T+7,5", "T+15", "T+0", "T+0", "T+7"}, none},
            {"REL", "ADDCONST 1 200; ADDCONST 2 50; RELBASE SUM 1; RELVAL SUM 2; REL R 15 1 ' %'; MUL 2; REL V 0 '';", {},
             S{"TR01525,0 %", "T+50"}, none},
            {"REL on a base of 0", "RELVAL SUM 1; REL V 2 '';", {}, S{"T+0,00"}, none},
            {"thousands points", "ADDCONST 1 1234567.5; SUM 1 V 2 ''; TPOINT 1; SUM 1 V 2 ''; TPOINT 0; SUM 1 V 0 '';", {},
             S{"T+1234567,50", "T+1.234.567,50", "T+1234568"}, none},
            {"field values with the multiplier",
             first("1") + "ADDFIELD 1 1 BETRAG; MUL 2; ADDFIELD 1 1 BETRAG; SUM 1 V 1 ''; ADDCONST 2 2469; DIVFIELD 2 1 BETRAG; "
             "SUM 2 V 0 ''; DIVFIELD 2 1 FEHLT; SUM 2 V 0 ''; RELBASE FIELD 1 BETRAG; ADDCONST 3 617.25; RELVAL SUM 3; REL V 0 '';",
             {}, S{"T+3703,5", "T+2", "T+0", "T+50"}, none},
            {"a dataset number out of range reads 0",
             first("1") + "ADDCONST 1 5; ADDFIELD 1 99 BETRAG; SUM 1 V 0 ''; MULFIELD 1 0 BETRAG; SUM 1 V 0 '';", {},
             S{"T+5", "T+0"}, none},
            {"MUL SUM, MUL FIELD and MUL with another word",
             first("3") + "ADDCONST 1 4; MUL SUM 1; ADDCONST 2 1; SUM 2 V 0 ''; MUL FIELD 1 BETRAG; SUM 1 V 0 ''; MUL FOO; TEXT V 'x';",
             {}, S{"T+4", "T+2", "T+x"}, none},
            {"RELBASE with another word", "RELBASE FOO;", {}, S{}, "1:12 SUM oder FIELD erwartet"},
            {"values statements in a block that does not run drop the multiplier",
             "MUL 7; IF DEVELOP { ADDCONST 1 1; }; ADDCONST 2 1; SUM 2 V 0 '';", {}, S{"T+1"}, none},
        });

        // FIELDTOPARAMETER 5 grows a list of two to five, so P3 is empty rather than "?".
        // CONSTTOPARAMETER reads P1 after WEEKDAYFIELDTOPARAMETER set it to "Fr", giving "kFr".
        // Without a count, ADDMONTHTOPARAMETER adds one month and clamps the day, so 31.01.2004
        // becomes 29.02.2004. 15.12.2004 plus 13 months is 15.01.2006, and the impossible
        // 31.02.2004 gives "?".
        addCases("parameters", {
            {"FIELDTOPARAMETER extends the list", first("1") + "FIELDTOPARAMETER 5 1 NAME1; TEXT V P3 + '|' + P5;",
             S{"a", "b"}, S{"T+|Müller GmbH"}, none},
            {"SUMTOPARAMETER", "ADDCONST 1 38051; SUMTOPARAMETER 2 1 DATE; SUMTOPARAMETER 3 1; TEXT V P2 + ' ' + P3;", {},
             S{"T+05.03.2004 38051"}, none},
            {"SUMTOPARAMETER with another word", "SUMTOPARAMETER 1 1 FOO;", {}, S{}, "1:23 Date erwartet"},
            {"WEEKDAYFIELDTOPARAMETER and CONSTTOPARAMETER",
             first("1") + "WEEKDAYFIELDTOPARAMETER 1 1 DATUM; CONSTTOPARAMETER 2 'k' + P1; TEXT V P1 + P2;", {},
             S{"T+FrkFr"}, none},
            {"first of month and months added",
             "SETFIRSTOFMONTHPARAMETER 1; ADDMONTHTOPARAMETER 2 -1; ADDMONTHTOPARAMETER 3 13; ADDMONTHTOPARAMETER 4;\n"
             "ADDMONTHTOPARAMETER 5 1; TEXT V P1 + ' ' + P2 + ' ' + P3 + ' ' + P4 + ' ' + P5;",
             S{"15.03.2004", "15.03.2004", "15.12.2004", "31.01.2004", "31.02.2004"},
             S{"T+01.03.2004 15.02.2004 15.01.2006 29.02.2004 ?"}, none},
        });

        // PARAMETER n is true for a non-blank value. Values and range ends are folded, so "köln"
        // lies in 'A'..'M' and equals 'KOELN', while "zürich" is outside the range. Range ends are
        // inclusive (-5 lies in -5..0). $ tests for a part of the text, and an empty part matches
        // nothing. A block that does not run is still read in full, so its syntax errors count.
        // END stops the whole run without an error, and a block left open at the end is accepted.
        addCases("conditions", {
            {"PARAMETER not blank", "IF PARAMETER 1 { TEXT V 'a'; }; IF PARAMETER 2 { TEXT V 'b'; }; IF PARAMETER 3 { TEXT V 'c'; };",
             S{"x", " "}, S{"T+a"}, none},
            {"PARAMETER range folded", "IF PARAMETER 2 'A' | 'M' { TEXT V 'in'; }; IF PARAMETER 1 'A' | 'M' { TEXT V 'out'; };",
             S{"zürich", "köln"}, S{"T+in"}, none},
            {"PARAMETER equal", "IF PARAMETER 1 'KOELN' { TEXT V 'a'; }; IF NOT PARAMETER 1 'Bonn' { TEXT V 'b'; }; IF PARAMETER 1 'köln' { TEXT V 'c'; };",
             S{"Köln"}, S{"T+a", "T+b", "T+c"}, none},
            {"SUM ranges",
             "ADDCONST 3 15; IF SUM 3 10 | 20 { TEXT V 'a'; }; IF SUM 3 -5 | 0 { TEXT V 'b'; }; ADDCONST 4 -5;\n"
             "IF SUM 4 -5 | 0 { TEXT V 'c'; }; IF NOT SUM 5 { TEXT V 'd'; }; IF SUM 3 { TEXT V 'e'; };",
             {}, S{"T+a", "T+c", "T+d", "T+e"}, none},
            {"field conditions",
             first("1") + "IF FIELD 1 NAME1 $ 'gmbh' { TEXT V 'f1'; }; IF NOT FIELD 1 EMAIL { TEXT V 'f2'; };\n"
             "IF EMAILFIELD 1 EMAIL { TEXT V 'f3'; }; IF BOOLFIELD 1 AKTIV { TEXT V 'f4'; };\n"
             "IF FLOATFIELD 1 BETRAG 1000 | 2000 { TEXT V 'f5'; }; IF FLOATFIELD 1 BETRAG { TEXT V 'f6'; };\n"
             "IF FIELD 1 ORT 'KOELN' { TEXT V 'f7'; }; IF FIELD 1 NAME1 $ '' { TEXT V 'f8'; }; IF FIELD 1 EMAIL { TEXT V 'f9'; };",
             {}, S{"T+f1", "T+f3", "T+f4", "T+f5", "T+f6", "T+f7", "T+f9"}, none},
            {"field conditions on an empty record",
             first("2") + "IF NOT FIELD 1 EMAIL { TEXT V 'f2'; }; IF EMAILFIELD 1 EMAIL { TEXT V 'f3'; }; "
             "IF BOOLFIELD 1 AKTIV { TEXT V 'f4'; };", {}, S{"T+f2"}, none},
            {"nested blocks", "ADDCONST 1 1; IF NOT DEVELOP { IF SUM 1 { PAGE } }; TEXT V 'x';", {}, S{"PN", "T+x"}, none},
            {"nested blocks that do not run", "IF DEVELOP { IF SUM 1 { PAGE } }; TEXT V 'x';", {}, S{"T+x"}, none},
            {"a block that does not run is read in full", "IF DEVELOP { TEXT V 'a' + ; };", {}, S{}, "1:27 String erwartet"},
            {"another condition word", "IF FOO 1 X { };", {}, S{},
             "1:12 \"DEVELOP, SUM, PARAMETER, FIELD, FLOATFIELD oder BOOLFIELD\" erwartet"},
            {"no brace", "IF DEVELOP TEXT V 'x'; };", {}, S{}, "1:13 \"{\" erwartet"},
            {"END inside a block", "IF NOT DEVELOP { TEXT V 'a'; END; TEXT V 'b'; }; TEXT V 'c';", {}, S{"T+a"}, none},
            {"block open at the end of the script", "IF NOT DEVELOP { TEXT V 'a';", {}, S{"T+a"}, none},
        });
    }

    // Compares the output lines and ErrorText of each golden row.
    void golden()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, params);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        ReportFixture fx;
        // These files feed the TEXTFILE rows: two CRLF lines, a file in a subfolder, and two empty
        // lines.
        fx.writeReport(QStringLiteral("liste.txt"), QStringLiteral("erste\r\nzweite\r\n"));
        fx.writeReport(QStringLiteral("sub/liste.txt"), QStringLiteral("unten"));
        fx.writeReport(QStringLiteral("leer.txt"), QStringLiteral("\r\n\r\n"));
        // %R in an expected error is replaced by the fixture's report folder.
        error.replace(QStringLiteral("%R"), fx.reportDir);
        const Run r = run(fx, script, params);
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.error, error);
    }

    void writeProtectedDataFolderIsRead()
    {
        // A data folder on a backup disk: queries and detail tables read it.
        ReportFixture fx;
        // Mounts a tmpfs over the data folder; where mounting is not permitted, the test is
        // skipped.
        TmpfsMount mount;
        if (!mount.mount(fx.dataDir))
            QSKIP("mounting a tmpfs is not permitted here");
        QVERIFY(mount.remountReadOnly());
        // Once the folder is read-only, the master and detail script must give the same lines as
        // its golden row, with no error.
        const Run r = run(fx, kSelectAll + "DTABLE 1 1 'DATEN' 'Messungen' 'KundenNr;Nr' 'ID';\n"
                                           "ALLRECORDS 1; FIELD 1 V ID; ALLRECORDS 11; FLOATFIELD 11 V WERT 0 ''; "
                                           "NEXTRECORD; NL; NEXTRECORD;");
        QCOMPARE(r.error, QString());
        QCOMPARE(r.lines, (QStringList{"T+1", "T+10", "T+20", "NL", "T+2", "T+0", "NL", "T+3", "T+5", "NL"}));
    }

    void tableInUseIsNamedInTheOpenError()
    {
        ReportFixture fx;
        TAdsConnection c;
        c.SetConnectPath(fx.dataDir);
        c.Connect();
        // This table opens Kunden exclusively on its own connection and stays open for the whole
        // run, so the report's TABLE open fails. The error names the table after a second '\r'.
        TAdsTable held;
        held.SetConnection(&c);
        held.SetTableName(QStringLiteral("Kunden"));
        held.SetExclusive(true);
        held.Open();
        const Run r = run(fx, kSelectAll);
        QCOMPARE(r.error, QStringLiteral("2:1 Fehler beim Öffnen Tabelle 1 SQL :\rSELECT * FROM Kunden ORDER BY ID"
                                         "\rDie Tabelle Kunden wird exklusiv benutzt"));
    }

    void parametersWrittenIntoTheCallersList()
    {
        ReportFixture fx;
        // FIELDTOPARAMETER 4 grows the caller's one-entry list to four with P2 and P3 empty, and
        // CONSTTOPARAMETER 1 overwrites "alt".
        const Run r = run(fx, first("1") + "FIELDTOPARAMETER 4 1 ID; CONSTTOPARAMETER 1 'neu';", {QStringLiteral("alt")});
        QCOMPARE(r.params, (QStringList{QStringLiteral("neu"), QString(), QString(), QStringLiteral("1")}));
    }

    void nestingIsCapped()
    {
        ReportFixture fx;
        QString deep;
        // 70 nested IF blocks exceed the nesting cap, so nothing prints.
        for (int i = 0; i < 70; ++i)
            deep += QStringLiteral("IF NOT DEVELOP { ");
        const Run r = run(fx, deep + QStringLiteral("TEXT V 'tief';"));
        QVERIFY(r.lines.isEmpty());
        QVERIFY2(r.error.endsWith(QStringLiteral("IF zu tief verschachtelt")), qPrintable(r.error));

        // The file calls itself under another case of its name until the CALL depth is exceeded;
        // the TEXT after the first CALL never runs.
        fx.writeReport(QStringLiteral("SELBST.QVR"), QStringLiteral("INC 1; CALL 'selbst.qvr';"));
        const Run c = run(fx, QStringLiteral("CALL 'SELBST.QVR'; TEXT V 'nie';"));
        QVERIFY(c.lines.isEmpty());
        QVERIFY2(c.error.endsWith(QStringLiteral("CALL zu tief verschachtelt")), qPrintable(c.error));
    }

    void call_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("messages");
        // teil.qvr adds 1 to sum 1 and stops at END, so the caller goes on with 2 + 1 = 3 and
        // 'nie' never prints.
        QTest::newRow("END in the called file ends only that file")
            << "ADDCONST 1 2; CALL 'teil.qvr'; SUM 1 V 0 ''; TEXT V 'nach';" << QStringList{"T+in", "T+3", "T+nach"}
            << QString() << QStringList{};
        QTest::newRow("backslash and another case") << "CALL 'UNTER\\Teil2.QVR'; TEXT V 'nach';"
                                                     << QStringList{"T+unten", "T+nach"} << QString() << QStringList{};
        // The error carries the called file's position (2:7), reaches both ErrorText and the box,
        // and ends the caller too.
        QTest::newRow("an error in the called file stops the caller")
            << "IF NOT DEVELOP { CALL 'fehler.qvr'; TEXT V 'nach'; }; TEXT V 'nie';" << QStringList{"T+vor"}
            << "2:7 L,M,R oder V erwartet" << QStringList{"2:7 L,M,R oder V erwartet"};
        // A missing called file only shows the box, and ErrorText stays empty.
        QTest::newRow("a missing file: the box, and the caller goes on")
            << "CALL 'fehlt.qvr'; TEXT V 'nach';" << QStringList{"T+nach"} << QString()
            << QStringList{"Report %R/fehlt.qvr nicht gefunden"};
    }

    void call()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        QFETCH(QStringList, messages);
        ReportFixture fx;
        fx.writeReport(QStringLiteral("teil.qvr"), QStringLiteral("TEXT V 'in'; INC 1; END; TEXT V 'nie';"));
        fx.writeReport(QStringLiteral("unter/teil2.qvr"), QStringLiteral("TEXT V 'unten';"));
        fx.writeReport(QStringLiteral("fehler.qvr"), QStringLiteral("TEXT V 'vor';\nTEXT X;"));
        // Puts the report folder into the expected box message in place of %R.
        for (QString &m : messages)
            m.replace(QStringLiteral("%R"), fx.reportDir);
        const Run r = run(fx, script);
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.error, error);
        QCOMPARE(r.messages, messages);
    }

    // Each row gives a script, the params passed in, the callback's answer, the number of dialogs
    // expected, the output, the params afterwards and ErrorFlag.
    void query_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("paramsAfter");
        QTest::addColumn<bool>("errorFlag");
        const QString dates = QStringLiteral(
            "QUERY 'Zeitraum' 'Bitte Daten eingeben' 'Von' P1 DATE 'Bis' P2 DATE; TEXT V P1 + '-' + P2;");
        // OK writes the entered dates into P1 and P2, growing the list to two.
        QTest::newRow("OK writes the inputs back") << dates << QStringList{"01.03.2004"} << true << 1
                                                   << QStringList{"T+02.03.2004-31.03.2004"}
                                                   << QStringList{"02.03.2004", "31.03.2004"} << false;
        // Cancel leaves the parameters as they were and sets ErrorFlag, with no message and no
        // error text.
        QTest::newRow("Cancel ends the run without output or message")
            << dates << QStringList{"01.03.2004"} << false << 1 << QStringList{} << QStringList{"01.03.2004"} << true;
        QTest::newRow("inside a block that does not run")
            << "IF DEVELOP { QUERY 'a' 'b' 'c' P1; }; TEXT V 'x';" << QStringList{} << true << 0 << QStringList{"T+x"}
            << QStringList{} << false;
        // Targeting P3 grows the list to three with an empty P2; the callback's N1 and O3 land in
        // P1 and P3.
        QTest::newRow("text inputs, the second label a literal")
            << "QUERY 'a' 'b' 'Name' P1 'Ort' P3; TEXT V P1 + P3;" << QStringList{"n"} << true << 1
            << QStringList{"T+N1O3"} << QStringList{"N1", "", "O3"} << false;
    }

    void query()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, params);
        QFETCH(bool, answer);
        QFETCH(int, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, paramsAfter);
        QFETCH(bool, errorFlag);
        ReportFixture fx;
        int calls = 0;
        // The callback checks the dialog it receives, then enters values. InputIsDate[1] tells the
        // date rows from the text row, and inputs are numbered from 1.
        const Run r = run(fx, script, params, [&](TInputFields &f) {
            ++calls;
            if (f.InputIsDate[1]) {
                // Preset from P1, and today for the empty P2.
                [&] {
                    QCOMPARE(f.CaptionText, QStringLiteral("Zeitraum"));
                    QCOMPARE(f.HeaderText, QStringLiteral("Bitte Daten eingeben"));
                    QCOMPARE(f.InputCount, 2);
                    QCOMPARE(f.InputLabel[2], QStringLiteral("Bis"));
                    QCOMPARE(f.InputDate[1], ReportFixture::date(2004, 3, 1));
                    // 15.03.2004 is the fixed clock's day.
                    QCOMPARE(f.InputDate[2], ReportFixture::date(2004, 3, 15));
                    QVERIFY(f.InputIsDate[2]);
                }();
                f.InputValue[1] = QStringLiteral("02.03.2004");
                f.InputValue[2] = QStringLiteral("31.03.2004");
            } else {
                [&] {
                    QCOMPARE(f.InputCount, 2);
                    QCOMPARE(f.InputValue[1], QStringLiteral("n"));
                    QCOMPARE(f.InputLabel[2], QStringLiteral("Ort"));
                    QVERIFY(!f.InputIsDate[2]);
                }();
                f.InputValue[1] = QStringLiteral("N1");
                f.InputValue[2] = QStringLiteral("O3");
            }
            // true stands for OK, false for Cancel.
            return answer;
        });
        QCOMPARE(calls, shown);
        QCOMPARE(r.lines, lines);
        QCOMPARE(r.params, paramsAfter);
        QCOMPARE(r.errorFlag, errorFlag);
        QCOMPARE(r.error, QString());
        QVERIFY(r.messages.isEmpty());
    }

    void queryNamesAParameter()
    {
        ReportFixture fx;
        const Run r = run(fx, QStringLiteral("QUERY 'a' 'b' 'c' X1;"));
        // X1 stands where a parameter name is required; the error points at the ';' after it.
        QCOMPARE(r.error, QStringLiteral("1:21 P1..P999 erwartet"));
    }

    // The word wrap prints every character of a line once: pieces joined again give
    // the line back (blanks at piece ends aside).
    void wrapLosesAndRepeatsNothing_data()
    {
        // Each row is one line of text and a cell width; widths of 20 or less are expected to
        // break the line.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("width");
        QTest::newRow("words") << "Der Heizkessel wurde gereinigt und die Abgaswerte liegen im zulässigen Bereich" << 30;
        QTest::newRow("separators") << "Brenner/Gebläse/Düse (jährlich) geprüft;Filter:getauscht" << 25;
        QTest::newRow("one letter at the end") << "Wartung erledigt a" << 20;
        QTest::newRow("closing mark at the end") << "Kessel (alt)" << 12;
        QTest::newRow("a word wider than the cell") << "Abgasverlustmessungsprotokoll kurz" << 10;
        QTest::newRow("blanks at the end") << "zwei Worte   " << 10;
    }

    void wrapLosesAndRepeatsNothing()
    {
        QFETCH(QString, line);
        QFETCH(int, width);
        ReportFixture fx;
        fx.writeReport(QStringLiteral("wrap.txt"), line);
        // Prints the single line through a TEXTFIELD of the given width, and each piece comes back
        // as its own cell.
        const Run r = run(fx, QStringLiteral("TEXTFILE 'wrap.txt'; TEXTFIELD L %1; NEXTTEXT;").arg(width));
        QString joined;
        for (const QString &cell : r.lines) {
            // Each cell starts with "TL" and the width in three digits, five characters in all,
            // which mid(5) cuts off.
            QVERIFY2(cell.startsWith(QStringLiteral("TL%1").arg(width, 3, 10, QLatin1Char('0'))), qPrintable(cell));
            joined += cell.mid(5);
        }
        // At widths of 20 or less the line must split into more than one cell.
        QVERIFY2(r.lines.size() > 1 || width > 20, qPrintable(r.lines.join(QLatin1Char('|'))));
        QString expected = line;
        // Blanks are dropped from both sides because pieces may lose or gain them at their ends.
        expected.remove(QLatin1Char(' '));
        joined.remove(QLatin1Char(' '));
        QCOMPARE(joined, expected);
    }
};

QTEST_MAIN(TestReportScript)
#include "tst_reportscript.moc"
