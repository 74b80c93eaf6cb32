// The CSV component: field maps, values, line ends, errors and stops, in both
// directions, on a small table of every kind of field.
#include "kora/core/PgCSV.h"
#include "platform/Errors.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registering the enum lets silentReading_data use it as a QFETCH column.
Q_DECLARE_METATYPE(TPgCSV::TPgCSVErrorResponse)

class TestPgCSV : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // m_connection and m_table are recreated for each test in init; cleanup resets the table
    // first, then the connection, then the folder.
    std::unique_ptr<TAdsConnection> m_connection;
    std::unique_ptr<TAdsTable> m_table;

    QString file(const QString &name = QStringLiteral("data.csv")) const { return m_dir->filePath(name); }
    void write(const QByteArray &bytes, const QString &name = QStringLiteral("data.csv"))
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // An unreadable file returns "<missing>", so a comparison fails visibly instead of matching an
    // empty result.
    QByteArray read(const QString &name = QStringLiteral("data.csv")) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every record as ID|N|F|D|T|M, in the order written.
    QStringList records()
    {
        // Cells come in field order, ID, N, F, D, T, M, via AsString, so unset fields show as
        // empty between the pipes.
        QStringList out;
        TAdsTable t;
        t.SetConnection(m_connection.get());
        t.SetTableName(QStringLiteral("Probe"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList cells;
            for (int i = 0; i < t.FieldCount(); ++i)
                cells << t.Fields(i)->AsString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Opens and closes the shared table around each record, leaving it inactive for the next CSV
    // run.
    void addRecord(const QString &id, int n, const QString &memo)
    {
        m_table->Open();
        m_table->Append();
        m_table->FieldByName(QStringLiteral("ID"))->SetAsString(id);
        m_table->FieldByName(QStringLiteral("N"))->SetAsInteger(n);
        m_table->FieldByName(QStringLiteral("M"))->SetAsString(memo);
        m_table->Post();
        m_table->Close();
    }
    // Every prepared run uses ';' as separator and data.csv as its file; DateFormat is left to the
    // caller.
    void prepare(TPgCSV &csv, const QString &map, bool useDelimiter = false)
    {
        csv.Dataset = m_table.get();
        csv.CSVFile = file();
        csv.CSVMap = map;
        csv.Seprator = QLatin1Char(';');
        csv.UseDelimiter = useDelimiter;
    }

private slots:
    // Each test gets a new temporary folder holding Probe, with one field of each kind; ID is a
    // string of width 10.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_connection = std::make_unique<TAdsConnection>();
        m_connection->SetConnectPath(m_dir->path());
        m_connection->CreateTable(QStringLiteral("Probe"),
                                  {{QStringLiteral("ID"), FieldType::String, 10, 0},
                                   {QStringLiteral("N"), FieldType::Integer, 0, 0},
                                   {QStringLiteral("F"), FieldType::Float, 0, 0},
                                   {QStringLiteral("D"), FieldType::Date, 0, 0},
                                   {QStringLiteral("T"), FieldType::DateTime, 0, 0},
                                   {QStringLiteral("M"), FieldType::Memo, 0, 0}},
                                  {});
        m_table = std::make_unique<TAdsTable>();
        m_table->SetConnection(m_connection.get());
        m_table->SetTableName(QStringLiteral("Probe"));
    }
    void cleanup()
    {
        m_table.reset();
        m_connection.reset();
        m_dir.reset();
    }

    void reading_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("useDelimiter");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        const QString dmy = QStringLiteral("DD/MM/YYYY");
        QTest::newRow("one item") << QStringLiteral("$ID") << false << dmy << QByteArray("A\r\nB\r\n")
                                  << QStringList{QStringLiteral("A|||||"), QStringLiteral("B|||||")};
        // With $N in the map but the item absent, N is stored as 0, whereas a map without $N
        // leaves it empty.
        QTest::newRow("fewer items than the map") << QStringLiteral("$ID;$N;$M") << false << dmy << QByteArray("A\r\n")
                                                  << QStringList{QStringLiteral("A|0||||")};
        QTest::newRow("field names in any case") << QStringLiteral("$id;$n") << false << dmy << QByteArray("A;7\r\n")
                                                 << QStringList{QStringLiteral("A|7||||")};
        QTest::newRow("delimited values") << QStringLiteral("$ID;$M") << true << dmy << QByteArray("\"A\";\"B\"\r\n")
                                          << QStringList{QStringLiteral("A|||||B")};
        QTest::newRow("separator inside one delimited value") << QStringLiteral("$ID") << true << dmy
                                                              << QByteArray("\"A;B\"\r\n") << QStringList{QStringLiteral("A;B|||||")};
        // Values that don't convert become 0 in both the float and the integer field, without an
        // error.
        QTest::newRow("number that does not convert") << QStringLiteral("$ID;$F;$N") << false << dmy << QByteArray("A;n/a;x\r\n")
                                                      << QStringList{QStringLiteral("A|0|0|||")};
        // A decimal comma is accepted; the float reads back as "3,25".
        QTest::newRow("decimal comma") << QStringLiteral("$ID;$F") << false << dmy << QByteArray("A;3,25\r\n")
                                       << QStringList{QStringLiteral("A||3,25|||")};
        // (IGNORE) and the literal "text" each take up one column, so m lands in M.
        QTest::newRow("(IGNORE) in capitals and a literal skip columns") << QStringLiteral("$ID;(IGNORE);text;$M") << false
                                                                        << dmy << QByteArray("A;x;y;m\r\n")
                                                                        << QStringList{QStringLiteral("A|||||m")};
        QTest::newRow("day first") << QStringLiteral("$ID;$D;$T") << false << dmy << QByteArray("A;05.03.2004;06.03.2004 10:30:00\r\n")
                                   << QStringList{QStringLiteral("A|||05.03.2004|06.03.2004 10:30:00|")};
        // With MM/DD/YY, 05/03/04 is read as 3 May 2004 and shown as 03.05.2004.
        QTest::newRow("month first") << QStringLiteral("$ID;$D") << false << QStringLiteral("MM/DD/YY") << QByteArray("A;05/03/04\r\n")
                                     << QStringList{QStringLiteral("A|||03.05.2004||")};
        QTest::newRow("empty date") << QStringLiteral("$ID;$D") << false << dmy << QByteArray("A;\r\n")
                                    << QStringList{QStringLiteral("A|||||")};
        QTest::newRow("empty line skipped") << QStringLiteral("$ID") << false << dmy << QByteArray("A\r\n\r\nB\r\n")
                                            << QStringList{QStringLiteral("A|||||"), QStringLiteral("B|||||")};
        // In a CR LF file only CR LF ends a line, so a lone LF stays inside the memo.
        QTest::newRow("CR LF file: a line feed stays in its value") << QStringLiteral("$ID;$M") << false << dmy
                                                                    << QByteArray("A;one\ntwo\r\nB;three\r\n")
                                                                    << QStringList{QStringLiteral("A|||||one\ntwo"),
                                                                                   QStringLiteral("B|||||three")};
        // The last line needs no line end.
        QTest::newRow("LF file") << QStringLiteral("$ID;$M") << false << dmy << QByteArray("A;x\nB;y")
                                 << QStringList{QStringLiteral("A|||||x"), QStringLiteral("B|||||y")};
        // The bytes are read as code page 1252, as the expected "Müller €" shows.
        QTest::newRow("code page 1252") << QStringLiteral("$ID;$M") << false << dmy << QByteArray("A;M\xFCller \x80\r\n")
                                        << QStringList{QStringLiteral("A|||||Müller €")};
        // Inside quotes, the separator and CR LF are kept and a doubled quote becomes one.
        QTest::newRow("quoted: separator, doubled quote, line break")
            << QStringLiteral("$ID;$M") << false << dmy << QByteArray("A;\"x;\"\"y\"\"\r\nz\"\r\nB;w\r\n")
            << QStringList{QStringLiteral("A|||||x;\"y\"\r\nz"), QStringLiteral("B|||||w")};
        // A value that opens with a quote but goes on after the closing quote is kept as written,
        // quotes included.
        QTest::newRow("a value that only starts with a quote stays") << QStringLiteral("$ID;$M") << false << dmy
                                                                     << QByteArray("A;\"Sonne\" GmbH\r\n")
                                                                     << QStringList{QStringLiteral("A|||||\"Sonne\" GmbH")};
        QTest::newRow("a quote inside an unquoted value stays") << QStringLiteral("$ID;$M") << false << dmy
                                                                << QByteArray("A;5\" Rohr\r\n")
                                                                << QStringList{QStringLiteral("A|||||5\" Rohr")};
        QTest::newRow("LF file: a quoted line feed stays") << QStringLiteral("$ID;$M") << false << dmy
                                                           << QByteArray("A;\"x\ny\"\nB;z\n")
                                                           << QStringList{QStringLiteral("A|||||x\ny"), QStringLiteral("B|||||z")};
    }
    // added counts the OnAddRecord calls, which must match the expected records. Every row here
    // has fewer than 128 bytes, so the integer division expects countrec 0.
    void reading()
    {
        QFETCH(QString, map);
        QFETCH(bool, useDelimiter);
        QFETCH(QString, dateFormat);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        write(bytes);
        TPgCSV csv;
        prepare(csv, map, useDelimiter);
        csv.DateFormat = dateFormat;
        int added = 0;
        csv.OnAddRecord = [&added](TPgCSV *) { ++added; };
        csv.CSVToDataset();
        QCOMPARE(records(), expected);
        QCOMPARE(added, expected.size());
        QVERIFY(!m_table->Active()); // AutoOpen closes it again
        QCOMPARE(csv.countrec(), int(bytes.size() / 128));
    }

    // Where a value that starts with a quote ends. Records as "<line>:<values joined by |>".
    void quotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("errorLine"); // 0: none
        // In a CR LF file, an unclosed quote is kept as text and the value ends at the next
        // separator.
        QTest::newRow("old file: a quote that never closes stands, up to the next separator")
            << QStringLiteral("\"Alte Mühle;;Weg 3\r\nB;x\r\n") << QStringList{QStringLiteral("1:\"Alte Mühle||Weg 3"), QStringLiteral("2:B|x")} << 0;
        QTest::newRow("old file: ... keeps its note's line feed")
            << QStringLiteral("A;\"Keller\nlinks;x\r\nB\r\n") << QStringList{QStringLiteral("1:A|\"Keller\nlinks|x"), QStringLiteral("3:B")} << 0;
        QTest::newRow("old file: ... in the last line") << QStringLiteral("A;x\r\nB;\"y\r\n")
                                                      << QStringList{QStringLiteral("1:A|x"), QStringLiteral("2:B|\"y")} << 0;
        QTest::newRow("old file: ... with doubled quotes after it") << QStringLiteral("A;\"x\"\"y;z\r\n")
                                                                   << QStringList{QStringLiteral("1:A|\"x\"\"y|z")} << 0;
        QTest::newRow("old file: a lone quote") << QStringLiteral("A;\";z\r\n") << QStringList{QStringLiteral("1:A|\"|z")} << 0;
        // In an LF file, an unclosed quote ends at the line end instead.
        QTest::newRow("LF file: a quote that never closes ends at the line")
            << QStringLiteral("A;\"x\nB;y\n") << QStringList{QStringLiteral("1:A|\"x"), QStringLiteral("2:B|y")} << 0;
        // The quote closes at no separator, so "x ends at the line; the next line starts a value
        // of its own.
        QTest::newRow("closed quote followed by text, on a later line")
            << QStringLiteral("A;\"x\r\ny\" z;w\r\n") << QStringList{QStringLiteral("1:A|\"x"), QStringLiteral("2:y\" z|w")} << 0;
        QTest::newRow("quoted CR LF in a CR LF file") << QStringLiteral("A;\"x\r\ny\";z\r\nB\r\n")
                                                    << QStringList{QStringLiteral("1:A|x\r\ny|z"), QStringLiteral("3:B")} << 0;
        QTest::newRow("quoted LF in an LF file") << QStringLiteral("A;\"x\ny\"\nB\n")
                                               << QStringList{QStringLiteral("1:A|x\ny"), QStringLiteral("3:B")} << 0;
        QTest::newRow("empty quoted value") << QStringLiteral("\"\";x\r\n") << QStringList{QStringLiteral("1:|x")} << 0;
        // A file cut inside an open quote keeps the records parsed before it, reports the line
        // where the value began and is marked incomplete.
        QTest::newRow("cut inside a quoted note") << QStringLiteral("A;x\r\nB;\"Keller\r\nli") << QStringList{QStringLiteral("1:A|x")} << 2;
        QTest::newRow("cut inside a quoted note, LF file") << QStringLiteral("A;\"x\ny") << QStringList() << 1;
        QTest::newRow("cut after an old file's quote") << QStringLiteral("A;\"x\r\nB;y") << QStringList() << 1;
    }
    // Calls ParseRecords directly, without a table. error is non-empty and complete is false
    // exactly when errorLine is not 0.
    void quotes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(int, errorLine);
        const TPgCSV::Records parsed = TPgCSV::ParseRecords(text, QLatin1Char(';'), QLatin1Char('"'));
        QStringList got;
        for (const TPgCSV::Record &r : parsed.records)
            got << QString::number(r.line) + QLatin1Char(':') + r.values.join(QLatin1Char('|'));
        QCOMPARE(got, expected);
        QCOMPARE(parsed.errorLine, errorLine);
        QCOMPARE(parsed.error.isEmpty(), errorLine == 0);
        QCOMPARE(parsed.complete, errorLine == 0);
    }

    // The first failing line ends the run with its file and line; what came before stays.
    void readingErrors_data()
    {
        // where is the expected start of the message: file name, then "Zeile" and the line number.
        QTest::addColumn<QString>("map");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("more items than the map") << QStringLiteral("$ID;$M") << QByteArray("A;x\r\nB;y;z\r\nC;w\r\n")
                                                 << QStringLiteral("data.csv, Zeile 2:") << QStringList{QStringLiteral("A|||||x")};
        QTest::newRow("field the table lacks") << QStringLiteral("$ID;$Nope") << QByteArray("A;x\r\n")
                                               << QStringLiteral("data.csv, Zeile 1:") << QStringList();
        QTest::newRow("no date") << QStringLiteral("$ID;$T") << QByteArray("A;01.01.2000\r\n\r\nB;31.02.2000\r\n")
                                 << QStringLiteral("data.csv, Zeile 3:") << QStringList{QStringLiteral("A||||01.01.2000|")};
        // A quoted value cut off makes the whole file untrustworthy: nothing is read.
        QTest::newRow("quote never closed in a file cut short") << QStringLiteral("$ID;$M") << QByteArray("A;x\r\nB;\"y\r\nz")
                                                                << QStringLiteral("data.csv, Zeile 2: Ein Wert in Anführungszeichen") << QStringList();
        QTest::newRow("no date in a lenient field, none in a strict one")
            << QStringLiteral("$ID;$D;$T") << QByteArray("A;31.02.2000;01.01.2000 10:00\r\nB;x;y\r\n")
            << QStringLiteral("data.csv, Zeile 2: \"y\" ist kein gültiges Datum für das Feld T")
            << QStringList{QStringLiteral("A||||01.01.2000 10:00:00|")};
    }
    void readingErrors()
    {
        QFETCH(QString, map);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        QFETCH(QStringList, kept);
        write(bytes);
        TPgCSV csv;
        prepare(csv, map);
        csv.DateFormat = QStringLiteral("DD/MM/YYYY");
        // The lenient list names D in lower case, and field D matches it.
        csv.LenientDates = {QStringLiteral("d")};
        QString message;
        try {
            csv.CSVToDataset();
        } catch (const EPlatformError &e) {
            message = e.message();
        }
        // QVERIFY2 prints the actual message when the prefix does not match.
        QVERIFY2(message.startsWith(where), qPrintable(message));
        QCOMPARE(records(), kept);
        // No record is left half made (a broken quote stops before the table is opened).
        QVERIFY(m_table->State() == TDataSetState::Browse || m_table->State() == TDataSetState::Inactive);
    }

    void silentReading_data()
    {
        QTest::addColumn<TPgCSV::TPgCSVErrorResponse>("response");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("go on") << TPgCSV::reContinue << QStringList{QStringLiteral("A"), QStringLiteral("C")};
        QTest::newRow("stop") << TPgCSV::reStop << QStringList{QStringLiteral("A")};
    }
    // With SilentExport set, the line-2 error goes to ExportError instead of being thrown, with
    // recNo 1 and a message whose part before ':' is "data.csv, Zeile 2". The response chosen
    // there decides whether C is still read.
    void silentReading()
    {
        QFETCH(TPgCSV::TPgCSVErrorResponse, response);
        QFETCH(QStringList, ids);
        write("A;x\r\nB;y;z\r\nC;w\r\n");
        TPgCSV csv;
        prepare(csv, QStringLiteral("$ID;$M"));
        csv.SilentExport = true;
        QStringList reported;
        csv.ExportError = [&](TPgCSV *, const QString &mess, int recNo, TPgCSV::TPgCSVErrorResponse &r) {
            reported << QString::number(recNo) + QLatin1Char(' ') + mess.section(QLatin1Char(':'), 0, 0);
            r = response;
        };
        csv.CSVToDataset();
        QCOMPARE(reported, QStringList{QStringLiteral("1 data.csv, Zeile 2")});
        QStringList got;
        for (const QString &r : records())
            got << r.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(got, ids);
    }

    // The literal "-" is written as it is. A memo with CR LF is quoted, an empty memo stays empty
    // and Ä is written as the single byte C4; with delimiters every value is quoted.
    void writingLines_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("useDelimiter");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("values, literal, a line break quoted")
            << QStringLiteral("$ID;-;$M;$N") << false << QByteArray("A;-;\"eins\r\nzwei\";1\r\n\xC4 B;-;;2\r\n");
        QTest::newRow("delimited") << QStringLiteral("$ID;$N") << true << QByteArray("\"A\";\"1\"\r\n\"\xC4 B\";\"2\"\r\n");
    }
    // ImportProgress is called once per record with n counting from 0, which the QCOMPARE inside
    // checks in order; after two records progress is 2.
    void writingLines()
    {
        QFETCH(QString, map);
        QFETCH(bool, useDelimiter);
        QFETCH(QByteArray, bytes);
        addRecord(QStringLiteral("A"), 1, QStringLiteral("eins\r\nzwei"));
        addRecord(QStringLiteral("Ä B"), 2, QString());
        TPgCSV csv;
        prepare(csv, map, useDelimiter);
        int progress = 0;
        csv.ImportProgress = [&progress](TPgCSV *, int n, bool &) { QCOMPARE(n, progress++); };
        csv.DatasetToCSV();
        QCOMPARE(read(), bytes);
        QCOMPARE(progress, 2);
        QCOMPARE(csv.countrec(), 2);
    }

    // What is written reads back as it was, with or without delimiters everywhere.
    void valuesReadBack_data()
    {
        // The memos mix separators, quotes, line breaks and non-ASCII text; each runs with and
        // without delimiters, making 16 rows.
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("useDelimiter");
        const QStringList memos{QStringLiteral("Öl; Gas"), QStringLiteral("\"Sonne\" GmbH"), QStringLiteral("5\" Rohr"),
                                QStringLiteral("eins\r\nzwei\ndrei"), QStringLiteral("\""), QStringLiteral(";"),
                                QStringLiteral("€ 20 °C"), QStringLiteral("x\";\"y")};
        for (bool delimited : {false, true})
            for (const QString &memo : memos)
                QTest::addRow("%s%s", delimited ? "delimited " : "", qPrintable(memo)) << memo << delimited;
    }
    // Writes the file, keeps a snapshot of the records, empties the table, then reads the file
    // back and compares.
    void valuesReadBack()
    {
        QFETCH(QString, memo);
        QFETCH(bool, useDelimiter);
        addRecord(QStringLiteral("A"), 1, memo);
        addRecord(QStringLiteral("B"), 2, QStringLiteral("b"));
        TPgCSV csv;
        prepare(csv, QStringLiteral("$ID;$N;$M"), useDelimiter);
        csv.DatasetToCSV();
        const QStringList before = records();
        m_table->Open();
        while (!m_table->IsEmpty())
            m_table->Delete();
        m_table->Close();
        csv.CSVToDataset();
        QCOMPARE(records(), before);
    }

    // With CSVMap and Seprator left unset, DatasetToCSV fills CSVMap with every field in table
    // order, joined by commas, and writes the line with commas.
    void emptyMapWritesEveryField()
    {
        addRecord(QStringLiteral("A"), 1, QStringLiteral("m"));
        TPgCSV csv;
        csv.Dataset = m_table.get();
        csv.CSVFile = file();
        csv.UseDelimiter = false;
        csv.DatasetToCSV();
        QCOMPARE(csv.CSVMap, QStringLiteral("$ID,$N,$F,$D,$T,$M"));
        QCOMPARE(csv.CountMapItems(), 6);
        QCOMPARE(read(), QByteArray("A,1,,,,m\r\n"));
    }

    // A stop ends its own run only; a failed write leaves the old file as it was.
    void stopsAndFailures()
    {
        addRecord(QStringLiteral("A"), 1, QString());
        addRecord(QStringLiteral("B"), 2, QString());
        TPgCSV csv;
        prepare(csv, QStringLiteral("$ID"));
        csv.ImportProgress = [](TPgCSV *, int, bool &stop) { stop = true; };
        csv.DatasetToCSV();
        QCOMPARE(read(), QByteArray("A\r\n"));
        csv.ImportProgress = nullptr;
        csv.DatasetToCSV();
        QCOMPARE(read(), QByteArray("A\r\nB\r\n"));

        csv.CSVMap = QStringLiteral("$ID;$Nope");
        QVERIFY_THROWS_EXCEPTION(EPlatformError, csv.DatasetToCSV());
        QCOMPARE(read(), QByteArray("A\r\nB\r\n"));
        // No other file starting with data.csv is left beside it after the failed write.
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("data.csv*")}, QDir::Files) == QStringList{QStringLiteral("data.csv")});

        csv.CSVFile = file(QStringLiteral("missing.csv"));
        QVERIFY_THROWS_EXCEPTION(EPlatformError, csv.CSVToDataset());
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(TestPgCSV)
#include "tst_pgcsv.moc"
