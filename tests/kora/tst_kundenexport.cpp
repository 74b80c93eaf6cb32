// The customer form's export and import: the three CSV files, the measurement export
// table and the export pack's formats.
#include "kora/ExportTable.h"
#include "kora/KundenExport.h"
#include "kora/MInfo.h"
#include "kora/core/MessageTables.h"
#include "kora/core/PgCSV.h"
#include "platform/Cp1252.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "CustomerData.h"
#include "../platform/tables/Holder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// An unreadable file yields the text <missing>, so a byte comparison fails visibly instead of
// matching an empty file.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The three files of an import, under imp.csv in `dir`.
QString writeSet(const QTemporaryDir &dir, const QByteArray &customers, const QByteArray &headers, const QByteArray &values)
{
    // The companions are named as CompanionName would name them for imp.csv. A file that cannot be
    // opened or is written short makes the function return an empty path, which every caller
    // checks with QVERIFY.
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("imp.csv"), customers}, std::pair{QStringLiteral("imp_MI.CSV"), headers},
                                      std::pair{QStringLiteral("imp_MD.CSV"), values}}) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
    }
    return dir.filePath(QStringLiteral("imp.csv"));
}

// Finds the customer by its key ID and stores the date in LastDate. roundTrip uses this to set on
// the source the dates the import is expected to fill in on the target.
void setLastDate(CustomerData &d, const QString &customer, const QDate &date)
{
    auto t = d.table(QStringLiteral("Kunden"), QStringLiteral("ID"));
    QVERIFY(t->FindKey({customer}));
    t->Edit();
    t->FieldByName(QStringLiteral("LastDate"))->SetAsDateTime(DateValue::fromDate(date));
    t->Post();
}

// An .xlsx file is a zip archive; unzip -p writes the first worksheet's XML to standard output. On
// failure the marker text makes every contains check fail.
QByteArray sheetXml(const QString &xlsx)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return QByteArray("<unzip failed>");
    return unzip.readAllStandardOutput();
}

} // namespace

class TestKundenExport : public QObject
{
    Q_OBJECT

    // Two customers (a two-line note, umlauts; K1 with its dates, K2 without),
    // three measurements, eleven values.
    static void fillSource(CustomerData &d)
    {
        d.addCustomer(QStringLiteral("K1"), QStringLiteral("Jörg Müller"),
                      {{QStringLiteral("Name2"), QStringLiteral("Hausverwaltung")},
                       {QStringLiteral("Firma1"), QStringLiteral("Bäckerei Süß")},
                       {QStringLiteral("Strasse"), QStringLiteral("Königstraße 5")},
                       {QStringLiteral("PLZ"), QStringLiteral("70173")},
                       {QStringLiteral("Ort"), QStringLiteral("Stuttgart")},
                       {QStringLiteral("Bemerkung"), QStringLiteral("Brenner im Keller\nSchlüssel beim Nachbarn")},
                       {QStringLiteral("Anlagennummer"), QStringLiteral("A-4711")},
                       {QStringLiteral("Auftrag"), QStringLiteral("W")},
                       // Not the date of its latest measurement: read back, not worked out.
                       {QStringLiteral("LastDate"), QDate(2024, 8, 30)},
                       {QStringLiteral("NextDate"), QDate(2025, 9, 1)},
                       {QStringLiteral("Tel1"), QStringLiteral("0711 123456")},
                       {QStringLiteral("tel2"), QStringLiteral("0711 654321")},
                       {QStringLiteral("Mobil"), QStringLiteral("0170 1111")},
                       {QStringLiteral("EMail"), QStringLiteral("mueller@example.org")},
                       {QStringLiteral("Info"), QStringLiteral("Ölkessel Baujahr 1998")}});
        d.addCustomer(QStringLiteral("K2"), QStringLiteral("Ömer Öztürk"), {{QStringLiteral("Ort"), QStringLiteral("Ulm")}});
        d.addHeader(QStringLiteral("K1"), 101, QDateTime(QDate(2024, 3, 5), QTime(10, 30, 15)));
        d.addHeader(QStringLiteral("K1"), 102, QDateTime(QDate(2024, 9, 1), QTime(8, 5)), 3, QStringLiteral("Erdgas E"));
        d.addHeader(QStringLiteral("K2"), 103, QDateTime(QDate(2023, 12, 24), QTime(23, 59, 59)));
        // Columns are short name, value and unit, with comma decimals and a non-numeric "----". k
        // runs 0 to 3 for measurements 101 and 102 and 0 to 2 for 103, so 103 has no Zug, and n
        // ends at 11.
        const char *values[][3] = {{"O2", "3,5", "%"}, {"CO", "12", "ppm"}, {"TGas", "145,2", "°C"}, {"Zug", "----", "hPa"}};
        int n = 0;
        for (int id : {101, 102, 103})
            for (int k = 0; k < (id == 103 ? 3 : 4); ++k, ++n)
                d.addValue(id, k + 1, QString::fromUtf8(values[k][1]), QString::fromUtf8(values[k][2]),
                           QString::fromUtf8(values[k][0]));
        // The customer table is refreshed after the additions, before any export reads it.
        d.stamm.Refresh();
    }

    // All rows of the three tables, each ordered by its key. Comparing this list before and after
    // an import proves that a failed import changed nothing.
    static QStringList allRows(CustomerData &d)
    {
        return d.rows(QStringLiteral("Kunden"), QStringLiteral("ID")) + d.rows(QStringLiteral("MessInfo"), QStringLiteral("ID"))
               + d.rows(QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr"));
    }

    // Shared by every test in the class, which is why each test writes under its own file name.
    // The rows of importIsAllOrNothing reuse imp.csv and its companions, overwriting them on each
    // row.
    QTemporaryDir m_out;
    // One progress form for all tests. The cancel case clicks its BtAbbruch button, and several
    // tests check that the form is hidden again afterwards.
    TFormMInfo m_progress;

private slots:
    void initTestCase() { QVERIFY(m_out.isValid()); }
    // Cancelled is reset before each test, because the cancel row of importIsAllOrNothing leaves
    // it set.
    void init() { m_progress.Cancelled = false; }
    void cleanup()
    {
        // The choosers are static hooks. Resetting them keeps a lambda that captured a finished
        // test's locals from being called later.
        TExportTable::SetChooser(nullptr);
        TKundenExport::SetFileChooser(nullptr);
    }

    void companionNames()
    {
        // The suffix goes before the extension, and the extension becomes .CSV whatever it was:
        // KUNDEN.TXT gives KUNDEN_MD.CSV.
        QCOMPARE(TKundenExport::CompanionName(QStringLiteral("/d/KUNDEN.CSV"), QStringLiteral("_MI")), QStringLiteral("/d/KUNDEN_MI.CSV"));
        QCOMPARE(TKundenExport::CompanionName(QStringLiteral("/d/KUNDEN.TXT"), QStringLiteral("_MD")), QStringLiteral("/d/KUNDEN_MD.CSV"));
    }

    // Export, then import into an empty database: the same customers (with their dates),
    // headers and values; a customer without a date of last measurement gets that of its
    // latest measurement.
    void roundTrip()
    {
        CustomerData source;
        QVERIFY(source.setUp());
        fillSource(source);
        // Texts that hold the separator, quotes, line breaks and the code page's own signs.
        source.addCustomer(QStringLiteral("K5"), QStringLiteral("\"Jörg\" Müller"),
                           {{QStringLiteral("Firma1"), QStringLiteral("Öl; Gas GmbH")},
                            {QStringLiteral("Bemerkung"), QStringLiteral("Zeile eins\r\nZeile \"zwei\"; drei\nvier;")},
                            {QStringLiteral("Strasse"), QStringLiteral("\"")},
                            {QStringLiteral("Info"), QStringLiteral("Kessel 60 °C, Wartung 120 €")}});
        source.addHeader(QStringLiteral("K5"), 104, QDateTime(QDate(2024, 2, 2), QTime(7, 0)), 2, QStringLiteral("Öl; \"EL\""));
        source.addValue(104, 1, QStringLiteral("60;5"), QStringLiteral("°C"), QStringLiteral("T\"Gas\""));
        source.stamm.Refresh();
        // The exporter gets the connection and the customer, header and value tables, and reports
        // through the shared progress form.
        TKundenExport out(&source.connection, {&source.stamm, &source.messInfo, &source.mess}, m_progress);
        const QString file = m_out.filePath(QStringLiteral("round/Kunden.csv"));
        // The export goes into a subfolder, which must exist first.
        QDir().mkpath(QFileInfo(file).path());
        const Result<> exported = out.ExportCsvFiles(file);
        QVERIFY2(exported, qPrintable(exported.error()));

        CustomerData target;
        QVERIFY(target.setUp());
        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        const Result<> imported = in.ImportCsvFiles(file);
        QVERIFY2(imported, qPrintable(imported.error()));
        // The import fills an empty LastDate from the customer's latest measurement. K2 has none
        // stored, so it gets 24.12.2023 from measurement 103, and K5 gets 02.02.2024 from 104. K1
        // keeps 30.08.2024 even though its measurement 102 is from 01.09.2024.
        setLastDate(source, QStringLiteral("K2"), QDate(2023, 12, 24));
        setLastDate(source, QStringLiteral("K5"), QDate(2024, 2, 2));
        QCOMPARE(allRows(target), allRows(source));
        // Three customers arrived, and the target's customer table stands on K1, the first by key.
        QCOMPARE(target.stamm.RecordCount(), 3);
        QCOMPARE(target.stamm.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K1"));
        QVERIFY(!m_progress.isVisible());
    }

    // The files byte for byte: code page 1252, CR LF, a value with the separator, a
    // quote or a line break in quotes (doubled inside), dates as day.month.year;
    // companions named after a .TXT file.
    void goldenFiles()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        d.addCustomer(QStringLiteral("K7"), QStringLiteral("Jörg Müller"),
                      {{QStringLiteral("Firma1"), QStringLiteral("Bäckerei; \"Süß\"")},
                       {QStringLiteral("Bemerkung"), QStringLiteral("eins\r\nzwei")},
                       {QStringLiteral("Anlagennummer"), QStringLiteral("A-7")},
                       {QStringLiteral("LastDate"), QDate(2024, 3, 5)},
                       {QStringLiteral("NextDate"), QDate(2024, 10, 1)},
                       {QStringLiteral("EMail"), QStringLiteral("jm@example.org")},
                       {QStringLiteral("Info"), QStringLiteral("  Ofen €  ")}});
        d.addHeader(QStringLiteral("K7"), 9, QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
        d.addValue(9, 1, QStringLiteral("3,5"), QStringLiteral("%"), QStringLiteral("O2"));
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);
        const QString file = m_out.filePath(QStringLiteral("KUNDEN.TXT"));
        QVERIFY(e.ExportCsvFiles(file));
        // The line has 18 fields: name first, Firma1 third, the note eighth, the customer number
        // ninth, LastDate and NextDate twelfth and thirteenth, EMail seventeenth, Info last.
        // Firma1 is quoted with its quotes doubled, and the note is quoted because of its CR LF.
        // Info loses its outer spaces.
        QCOMPARE(readFile(file), Cp1252::encode(QStringLiteral(
                                     "Jörg Müller;;\"Bäckerei; \"\"Süß\"\"\";;;;;\"eins\r\nzwei\";K7;A-7;;05.03.2024;01.10.2024;;;;jm@example.org;Ofen €\r\n")));
        QCOMPARE(readFile(m_out.filePath(QStringLiteral("KUNDEN_MI.CSV"))),
                 Cp1252::encode(QStringLiteral("K7;9;Heizöl EL;Abgasmessung;05.03.2024 10:30:00;2\r\n")));
        // The value line holds measurement number, value number, short name, value and unit. It is
        // plain ASCII, so no encoding is applied.
        QCOMPARE(readFile(m_out.filePath(QStringLiteral("KUNDEN_MD.CSV"))), QByteArray("9;1;O2;3,5;%\r\n"));
    }

    // Every customer goes out, whatever the form shows; the form keeps its filter
    // and stands on its first customer.
    void csvExportKeepsTheCustomerFilter()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        fillSource(d);
        d.addCustomer(QStringLiteral("K3"), QStringLiteral("Arndt; Anton"));
        // The filter on Name1 lets Jörg Müller and Ömer Öztürk through and hides K3, as
        // RecordCount 2 below shows.
        d.stamm.SetFilter({{QStringLiteral("Name1"), TAdsFilterCondition::Contains, QStringLiteral("Ö"), true}});
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);
        // The separator in a name is quoted: nothing to warn about.
        const Result<> r = e.ExportCsvFiles(m_out.filePath(QStringLiteral("filter.csv")));
        QVERIFY2(r, qPrintable(r.error()));
        // Three CR LF ends mean three customers, K3 included. K1's note holds only a bare line
        // feed, so it adds no CR LF.
        QCOMPARE(Cp1252::decode(readFile(m_out.filePath(QStringLiteral("filter.csv")))).count(QStringLiteral("\r\n")), 3);
        QVERIFY(d.stamm.IsFiltered());
        QCOMPARE(d.stamm.RecordCount(), 2);
        QCOMPARE(d.stamm.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K1"));
    }

    // A failing import keeps nothing and names the file and line; so does a cancel.
    void importIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("measurement number already stored") << QStringLiteral("header") << QStringLiteral("imp_MI.CSV, Zeile 1: Die Messung Nr. 101 ist schon gespeichert.");
        QTest::newRow("customer number already stored") << QStringLiteral("customer") << QStringLiteral("imp.csv, Zeile 1: Kundennummer K1 ist schon vorhanden.");
        QTest::newRow("more items than the map") << QStringLiteral("items") << QStringLiteral("imp_MD.CSV, Zeile 2: Die Zeile hat 6 statt 5 Felder");
        QTest::newRow("values of a stored measurement") << QStringLiteral("values") << QStringLiteral("imp_MD.CSV, Zeile 12: Die Messung Nr. 500");
        QTest::newRow("companion missing") << QStringLiteral("missing") << QStringLiteral("imp_MD.CSV gibt es nicht");
        QTest::newRow("cancel") << QStringLiteral("cancel") << QStringLiteral("Der Import wurde abgebrochen");
    }
    void importIsAllOrNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        CustomerData source;
        QVERIFY(source.setUp());
        fillSource(source);
        const QString file = m_out.filePath(QStringLiteral("imp.csv"));
        TKundenExport out(&source.connection, {&source.stamm, &source.messInfo, &source.mess}, m_progress);
        QVERIFY(out.ExportCsvFiles(file));
        const QString md = m_out.filePath(QStringLiteral("imp_MD.CSV"));

        CustomerData target;
        QVERIFY(target.setUp());
        target.addCustomer(QStringLiteral("K9"), QStringLiteral("Vorhanden"));
        target.addHeader(QStringLiteral("K9"), 500, QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
        // The target always holds K9 with measurement 500. Each fault then adds a clash with the
        // exported files, or changes or removes the values file.
        if (fault == QLatin1String("header"))
            target.addHeader(QStringLiteral("K9"), 101, QDateTime(QDate(2020, 1, 2), QTime(9, 0)));
        if (fault == QLatin1String("customer"))
            target.addCustomer(QStringLiteral("K1"), QStringLiteral("Schon da"));
        if (fault == QLatin1String("items") || fault == QLatin1String("values")) {
            QByteArray bytes = readFile(md);
            if (fault == QLatin1String("items"))
                bytes.replace("101;2;CO;12;ppm", "101;2;CO;12;ppm;x");
            else
                bytes += "500;1;O2;9,9;%\r\n";
            QFile f(md);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        if (fault == QLatin1String("missing"))
            QVERIFY(QFile::remove(md));
        target.stamm.Refresh();
        // Snapshot taken after the fault is in place, so only the import's own changes would
        // differ.
        const QStringList before = allRows(target);

        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        if (fault == QLatin1String("cancel")) {
            // The user cancels while the headers are read.
            const TPgCSV::TNotifyEvent added = in.PgCSV1->OnAddRecord;
            in.PgCSV1->OnAddRecord = [this, added](TPgCSV *csv) {
                added(csv);
                if (csv->CSVFile.endsWith(QLatin1String("_MI.CSV")))
                    m_progress.BtAbbruch->click();
            };
        }
        const Result<> r = in.ImportCsvFiles(file);
        QVERIFY(!r);
        // The message must name the file and line, never the database's own UNIQUE error, and
        // every row must be as before.
        QVERIFY2(r.error().contains(message), qPrintable(r.error()));
        QVERIFY2(!r.error().contains(QLatin1String("UNIQUE")), qPrintable(r.error()));
        QCOMPARE(allRows(target), before);
        QVERIFY(!m_progress.isVisible());
    }

    // Damaged or foreign files are refused before anything is written, named by file
    // and line; sound files of either kind (old without quotes, LF line ends with
    // quotes) are taken over. Three small files per case.
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("customers");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("values");
        // -1 leaves Confirm empty, so no question is asked; 0 and 1 answer No and Yes.
        QTest::addColumn<int>("answer"); // to the UTF-8 question: -1 nobody asks, 0 No, 1 Yes
        QTest::addColumn<QString>("message"); // empty: taken over
        QTest::addColumn<int>("customerCount");
        // A customer line as written before values were quoted: the note's line feed raw.
        auto customer = [](const char *id, const char *name, const char *note = "", const char *end = "\r\n") {
            return Cp1252::encode(QString::fromUtf8(name) + QStringLiteral(";;;;;;;") + QString::fromUtf8(note)
                                  + QLatin1Char(';') + QString::fromUtf8(id) + QStringLiteral(";;;;;0711 1;;;;")
                                  + QString::fromUtf8(end));
        };
        const QByteArray k1 = customer("K1", "Jörg Müller", "Keller\nlinks");
        const QByteArray k2 = customer("K2", "Anna Bach");
        // Headers and values as raw code-page bytes: measurement 7 with two values for K1, and
        // measurement 8 with one value for K2.
        const QByteArray mi = "K1;7;Heiz\xF6l;Abgas;05.03.2024 10:30:00;2\r\nK2;8;;Abgas;06.03.2024 10:30:00;2\r\n";
        const QByteArray md = "7;1;O2;3,5;%\r\n7;2;TGas;145;\xB0" "C\r\n8;1;O2;4,0;%\r\n";

        QTest::newRow("sound, old file without quotes") << k1 + k2 << mi << md << -1 << QString() << 2;
        QByteArray lfQuoted = customer("K1", "Jörg Müller", "\"Keller\nlinks; \"\"hinten\"\"\"", "\n") + customer("K2", "Anna Bach", "", "\n");
        QTest::newRow("sound, LF line ends, note quoted") << lfQuoted << QByteArray(mi).replace("\r\n", "\n")
                                                          << QByteArray(md).replace("\r\n", "\n") << -1 << QString() << 2;
        QTest::newRow("customers cut inside a note") << k1 + customer("K2", "Anna Bach", "Keller\nlinks").left(26) << mi << md << -1
                                                     << QStringLiteral("imp.csv, Zeile 3: Die letzte Zeile endet nicht") << 0;
        QTest::newRow("customers cut inside a quoted note")
            << customer("K2", "Anna Bach") + customer("K1", "Jörg", "\"Keller\nli").left(40) << mi << md << -1
            << QStringLiteral("imp.csv, Zeile 2: Ein Wert in Anführungszeichen wird nicht geschlossen") << 0;
        // Dropping the last 6 bytes leaves the third value line without its line end.
        QTest::newRow("values cut in the middle of a line") << k1 + k2 << mi << md.left(md.size() - 6) << -1
                                                           << QStringLiteral("imp_MD.CSV, Zeile 3: Die letzte Zeile endet nicht") << 0;
        // With LF line ends, the raw line feed in K1's note ends the line after "Keller", which
        // leaves 8 fields.
        QTest::newRow("LF line ends, note not quoted") << QByteArray(k1 + k2).replace("\r\n", "\n") << mi << md << -1
                                                       << QStringLiteral("imp.csv, Zeile 1: Die Zeile hat 8 statt 18 Felder.") << 0;
        // The unquoted ; in the name adds a nineteenth field.
        QTest::newRow("a line with a field too many") << k1 + customer("K2", "Anna; Bach") << mi << md << -1
                                                      << QStringLiteral("imp.csv, Zeile 3: Die Zeile hat 19 statt 18 Felder.") << 0;
        QTest::newRow("customer without number") << k1 + customer("", "Anna Bach") << mi << md << -1
                                                  << QStringLiteral("imp.csv, Zeile 3: Die Kundennummer fehlt.") << 0;
        QTest::newRow("measurement number no number") << k1 + k2 << QByteArray(mi).replace("K2;8;", "K2;acht;") << md << -1
                                                      << QStringLiteral("imp_MI.CSV, Zeile 2: Die Nummer der Messung fehlt") << 0;
        QTest::newRow("values without a header") << k1 + k2 << mi << md + "9;1;O2;1,0;%\r\n" << -1
                                                 << QStringLiteral("imp_MD.CSV, Zeile 4: Der Messwert gehört zu keiner Messung: "
                                                                   "die Messung Nr. 9 steht weder in imp_MI.CSV noch in der Datenbank.")
                                                 << 0;
        QTest::newRow("values, header file empty") << k1 + k2 << QByteArray() << md << -1
                                                   << QStringLiteral("imp_MD.CSV, Zeile 1: Der Messwert gehört zu keiner Messung: "
                                                                     "die Messung Nr. 7 steht weder in imp_MI.CSV noch in der Datenbank.")
                                                   << 0;
        QTest::newRow("a measurement of a customer nobody has")
            << k1 + k2 << mi + "K9999;9;;Abgas;07.03.2024 10:30:00;2\r\n" << md << -1
            << QStringLiteral("imp_MI.CSV, Zeile 3: Die Messung gehört zu keinem Kunden: die Kundennummer K9999 steht weder in "
                              "imp.csv noch in der Datenbank.")
            << 0;
        QTest::newRow("measurements, customer file empty")
            << QByteArray() << mi << md << -1
            << QStringLiteral("imp_MI.CSV, Zeile 1: Die Messung gehört zu keinem Kunden: die Kundennummer K1 steht weder in "
                              "imp.csv noch in der Datenbank.")
            << 0;
        // The unclosed quote does not make the import refuse the file; both customers are taken
        // over.
        QTest::newRow("old file: a name that opens a quote that never closes")
            << k1 + customer("K2", "\"Alte Mühle") << mi << md << -1 << QString() << 2;
        QTest::newRow("customer twice") << k1 + k2 + customer("K1", "Jörg Müller") << mi << md << -1
                                        << QStringLiteral("imp.csv, Zeile 4: Kundennummer K1 ist schon vorhanden.") << 0;
        QTest::newRow("measurement twice") << k1 + k2 << mi + "K2;8;;Abgas;07.03.2024 10:30:00;2\r\n" << md << -1
                                           << QStringLiteral("imp_MI.CSV, Zeile 3: Messung Nr. 8 ist schon vorhanden") << 0;
        const QByteArray utf8Customers = QStringLiteral("Jürgen Müller;;;;;;;;K1;;;;;;;;;\r\n").toUtf8();
        const QByteArray utf8Values = QStringLiteral("7;1;TGas;145;°C\r\n").toUtf8();
        const QByteArray utf8Headers = "K1;7;;Abgas;05.03.2024 10:30:00;2\r\n";
        // The customer file is UTF-8 while the other two are ASCII; the question is asked about
        // imp.csv.
        QTest::newRow("UTF-8, nobody to ask") << utf8Customers << utf8Headers << utf8Values << -1
                                              << QStringLiteral("imp.csv wird nicht übernommen: offenbar im Zeichensatz UTF-8") << 0;
        QTest::newRow("UTF-8, answered No") << utf8Customers << utf8Headers << utf8Values << 0
                                            << QStringLiteral("imp.csv wird nicht übernommen") << 0;
        QTest::newRow("UTF-8, answered Yes") << utf8Customers << utf8Headers << utf8Values << 1 << QString() << 1;
        // A UTF-8 byte order mark before plain ASCII still brings the question.
        QTest::newRow("UTF-8 mark, ASCII only, answered No") << QByteArray("\xEF\xBB\xBF") + k2 << QByteArray() << QByteArray()
                                                             << 0 << QStringLiteral("imp.csv wird nicht übernommen") << 0;
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, customers);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, values);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, customerCount);
        QTemporaryDir dir;
        const QString file = writeSet(dir, customers, headers, values);
        QVERIFY(!file.isEmpty());
        CustomerData target;
        QVERIFY(target.setUp());
        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        QStringList questions;
        // Confirm is cleared first, so that with answer -1 the import finds nobody to ask. The
        // lambda captures questions and answer by reference, which holds because the import runs
        // inside this function.
        in.Csv->Confirm = nullptr;
        if (answer >= 0)
            in.Csv->Confirm = [&](const QString &question) {
                questions << question;
                return answer == 1;
            };
        const Result<> r = in.ImportCsvFiles(file);
        QCOMPARE(questions.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QVERIFY2(questions.at(0).startsWith(QStringLiteral("imp.csv ist offenbar im Zeichensatz UTF-8")), qPrintable(questions.at(0)));
        if (message.isEmpty()) {
            QVERIFY2(r, qPrintable(r.error()));
        } else {
            QVERIFY(!r);
            QVERIFY2(r.error().startsWith(message), qPrintable(r.error()));
            // Every refusal ends with the same closing sentence.
            QVERIFY(r.error().endsWith(QStringLiteral("Es wurden keine Daten übernommen.")));
        }
        // A refused import leaves the tables empty; otherwise the count shows how many customers
        // arrived.
        QCOMPARE(target.rows(QStringLiteral("Kunden"), QStringLiteral("ID")).size(), customerCount);
        if (customerCount == 0) {
            QVERIFY(target.rows(QStringLiteral("MessInfo"), QStringLiteral("ID")).isEmpty());
            QVERIFY(target.rows(QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr")).isEmpty());
        }
    }

    // The customers' dates come back when they are valid; a customer whose date of
    // last measurement stays empty, in the file or in the table, gets that of its
    // latest imported measurement; a date already there stays.
    void importedDates()
    {
        QTemporaryDir dir;
        // Field 12 is LastDate and field 13 is NextDate. K1's "n/a" and 31.02.2024 are invalid and
        // give empty dates, while K3's "5.3.24" is read as a date. Measurements 4 and 5 belong to
        // customers that exist only in the target.
        const QString file = writeSet(dir,
                                      "Eins;;;;;;;;K1;;;n/a;31.02.2024;;;;;\r\n"
                                      "Zwei;;;;;;;;K2;;;;01.10.2025;;;;;\r\n"
                                      "Drei;;;;;;;;K3;;;5.3.24;;;;;;\r\n",
                                      "K1;1;;Abgas;06.03.2024 08:00:00;2\r\n"
                                      "K1;2;;Abgas;05.03.2024 10:30:00;2\r\n"
                                      "K3;3;;Abgas;01.02.2025 09:00:00;2\r\n"
                                      "K8;4;;Abgas;07.03.2024 11:00:00;2\r\n"
                                      "K9;5;;Abgas;08.03.2024 12:00:00;2\r\n",
                                      "1;1;O2;3,5;%\r\n");
        QVERIFY(!file.isEmpty());
        CustomerData target;
        QVERIFY(target.setUp());
        target.addCustomer(QStringLiteral("K8"), QStringLiteral("Ohne Datum"));
        target.addCustomer(QStringLiteral("K9"), QStringLiteral("Mit Datum"), {{QStringLiteral("LastDate"), QDate(2020, 1, 1)}});
        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        const Result<> r = in.ImportCsvFiles(file);
        QVERIFY2(r, qPrintable(r.error()));
        // By customer number K1, K2, K3, K8, K9. K1 gets 06.03.2024, its latest measurement,
        // though that one comes first in the file. K2 has no measurement and stays empty. K3 keeps
        // its file date over its 2025 measurement, K8 gets 07.03.2024, and K9 keeps 01.01.2020.
        QCOMPARE(target.column(QStringLiteral("Kunden"), QStringLiteral("ID"), QStringLiteral("LastDate")),
                 (QStringList{QStringLiteral("06.03.2024"), QString(), QStringLiteral("05.03.2024"), QStringLiteral("07.03.2024"),
                              QStringLiteral("01.01.2020")}));
        QCOMPARE(target.column(QStringLiteral("Kunden"), QStringLiteral("ID"), QStringLiteral("NextDate")),
                 (QStringList{QString(), QStringLiteral("01.10.2025"), QString(), QString(), QString()}));
    }

    // The check of the files sees a stored customer; another program deletes it while
    // the import waits for the tables. The import looks again under their locks: its
    // measurement would belong to nobody, so nothing is taken.
    void storedCustomerDeletedWhileTheImportWaits()
    {
        QTemporaryDir dir;
        const QString file = writeSet(dir, "Neu;;;;;;;;K7;;;;;;;;;\r\n", "K2;50;;Abgas;06.03.2024 08:00:00;2\r\n",
                                      "50;1;O2;3,5;%\r\n");
        QVERIFY(!file.isEmpty());
        CustomerData target;
        QVERIFY(target.setUp());
        target.addCustomer(QStringLiteral("K1"), QStringLiteral("Bleibt"));
        target.addCustomer(QStringLiteral("K2"), QStringLiteral("Geht"));
        Holder other;
        // A second process holds the customer table open in shared mode and deletes K2 in a
        // transaction it has not committed.
        QCOMPARE(other.start(target.connection.Folder(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        QCOMPARE(other.command("begin"), QByteArray("ok"));
        // Not committed yet: the check of the files still sees K2.
        QCOMPARE(other.command("delete K2"), QByteArray("ok"));
        // The observer is bound to the holder and records in waitedFor what the import waited for.
        CommitWhenWaitedFor observer(other);

        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        const Result<> r = in.ImportCsvFiles(file);
        // The import waited for the customer table.
        QCOMPARE(observer.waitedFor, QStringLiteral("die Tabelle Kunden.adt"));
        // The holder's reply after the import must be ok before it quits.
        QCOMPARE(other.reply(), QByteArray("ok"));
        QVERIFY(other.quit());
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QStringLiteral("Die Messung Nr. 50 gehört zu keinem Kunden")), qPrintable(r.error()));
        // Only K1 remains: K2 is gone, and K7 from the file was not taken either.
        QCOMPARE(target.rows(QStringLiteral("Kunden"), QStringLiteral("ID")).size(), 1);
        QVERIFY(target.rows(QStringLiteral("MessInfo"), QStringLiteral("ID")).isEmpty());
        QVERIFY(target.rows(QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr")).isEmpty());
    }

    // Files without a record: nothing is written, and the user is told so.
    void nothingToImport()
    {
        QTemporaryDir dir;
        // Empty customer and value files and a header file holding a lone CR LF: no records at
        // all.
        const QString file = writeSet(dir, QByteArray(), "\r\n", QByteArray());
        QVERIFY(!file.isEmpty());
        CustomerData target;
        QVERIFY(target.setUp());
        target.addCustomer(QStringLiteral("K9"), QStringLiteral("Vorhanden"));
        const QStringList before = allRows(target);
        TKundenExport in(&target.connection, {&target.stamm, &target.messInfo, &target.mess}, m_progress);
        // The chooser hands the same path to both menu actions.
        TKundenExport::SetFileChooser([&file](bool, const QString &, const QString &, const QString &) { return file; });
        RecordingMessageService messages;
        // Messages are recorded here, not shown, and come back in the order of the two clicks.
        ScopedMessageService scoped(&messages);
        // The CSV import of three files reports in the plural, and the spreadsheet import in the
        // singular.
        in.ImportCSV1Click();
        in.KundenImportausExcel1Click();
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("Die Dateien enthalten keine Daten zum Importieren."),
                                                QStringLiteral("Die Datei enthält keine Daten zum Importieren.")}));
        QCOMPARE(allRows(target), before);
    }

    // One row per flue-gas measurement of the current customer; values 1 to 17 of
    // the measurement's first n - 5, numbers above 17 left out.
    void measurementExportTable()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        d.addCustomer(QStringLiteral("K1"), QStringLiteral("Eins"));
        d.addCustomer(QStringLiteral("K2"), QStringLiteral("Zwei"));
        d.addHeader(QStringLiteral("K1"), 201, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        d.addHeader(QStringLiteral("K1"), 202, QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
        d.addHeader(QStringLiteral("K1"), 203, QDateTime(QDate(2024, 1, 3), QTime(8, 0)), 3);
        d.addHeader(QStringLiteral("K1"), 204, QDateTime(QDate(2024, 1, 4), QTime(8, 0)));
        d.addHeader(QStringLiteral("K2"), 205, QDateTime(QDate(2024, 1, 5), QTime(8, 0)));
        // Measurement 201 has 22 values, 202 has 5, 203 (type 3) has 22, 204 has 25, and K2's 205
        // has 22.
        for (int n = 1; n <= 22; ++n)
            d.addValue(201, n, QStringLiteral("a%1").arg(n));
        for (int n = 1; n <= 5; ++n)
            d.addValue(202, n, QStringLiteral("b%1").arg(n));
        for (int n = 1; n <= 22; ++n)
            d.addValue(203, n, QStringLiteral("c%1").arg(n));
        for (int n = 1; n <= 25; ++n)
            d.addValue(204, n, QStringLiteral("d%1").arg(n));
        for (int n = 1; n <= 22; ++n)
            d.addValue(205, n, QStringLiteral("e%1").arg(n));
        d.stamm.Refresh();
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);
        e.BuildMeasurementExportTable();
        const QStringList rows = d.rows(QStringLiteral("MAWTemp"), QStringLiteral("KundenNr;ID"));
        // Three rows: 201, 202 and 204 of K1, the current customer. Type 3's 203 and K2's 205 are
        // left out.
        QCOMPARE(rows.size(), 3);
        QStringList full;
        for (int n = 1; n <= 17; ++n)
            full << QStringLiteral("%1=a%1").arg(n);
        // 201 has 22 values: 22 - 5 = 17, so values 1 to 17 are filled.
        QCOMPARE(rows.at(0), QStringLiteral("KundenNr=K1|ID=201|Typ=2|Zeit=01.01.2024 08:00:00|Brennstoff=Heizöl EL|") + full.join(QLatin1Char('|')));
        // 202 has 5 values: 5 - 5 = 0, so all 17 columns are empty.
        QVERIFY2(rows.at(1).endsWith(QStringLiteral("|1=|2=|3=|4=|5=|6=|7=|8=|9=|10=|11=|12=|13=|14=|15=|16=|17=")), qPrintable(rows.at(1)));
        // 204 has 25 values: 25 - 5 = 20, capped at 17, so the row ends with d17.
        QVERIFY2(rows.at(2).startsWith(QStringLiteral("KundenNr=K1|ID=204")) && rows.at(2).endsWith(QStringLiteral("|17=d17")),
                 qPrintable(rows.at(2)));
    }

    // The spreadsheet holds the titles in its sheet; HTML, RTF and the clipboard hold
    // every customer shown and no other.
    void exportPackFormats()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        fillSource(d);
        d.addCustomer(QStringLiteral("K3"), QStringLiteral("Versteckt"));
        d.stamm.Refresh();
        // The filter hides K3, and every format below must leave it out.
        d.stamm.SetFilter({{QStringLiteral("ID"), TAdsFilterCondition::NotEqual, QStringLiteral("K3"), false}});
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);

        const QString xlsx = m_out.filePath(QStringLiteral("kunden.xlsx"));
        QVERIFY(e.ExportTable1->WriteFile(TExportType::xMicrosoft_Excel, xlsx));
        const QString sheet = QString::fromUtf8(sheetXml(xlsx));
        for (const char *text : {"Nr.", "Name1", "Bemerkung", "NextDate", "Info", "Jörg Müller", "Ömer Öztürk", "VOQ Korabase"})
            QVERIFY2(sheet.contains(QString::fromUtf8(text)), text);
        QVERIFY(!sheet.contains(QStringLiteral("Versteckt")));

        QVERIFY(e.ExportTable1->WriteFile(TExportType::xHTML, m_out.filePath(QStringLiteral("k.html"))));
        const QString html = QString::fromUtf8(readFile(m_out.filePath(QStringLiteral("k.html"))));
        QVERIFY(html.contains(QStringLiteral("<th>Name1</th>")));
        QVERIFY(html.contains(QStringLiteral("Jörg Müller")) && html.contains(QStringLiteral("Ömer Öztürk")));
        // EMail becomes a mailto link, and the note's line break becomes <br>.
        QVERIFY(html.contains(QStringLiteral("<a href=\"mailto:mueller@example.org\">")));
        QVERIFY(html.contains(QStringLiteral("Brenner im Keller<br>Schlüssel")));
        QVERIFY(!html.contains(QStringLiteral("Versteckt")));

        // Both types write RTF with code page 1252, non-ASCII letters written as hex escapes.
        for (TExportType type : {TExportType::xRichText, TExportType::xMicrosoft_Word}) {
            const QString rtf = m_out.filePath(QStringLiteral("k.") + TExportTable::TypeExtension(type));
            QVERIFY(e.ExportTable1->WriteFile(type, rtf));
            const QByteArray bytes = readFile(rtf);
            QVERIFY(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
            QVERIFY(bytes.contains("J\\'f6rg M\\'fcller") && bytes.contains("\\'d6mer \\'d6zt\\'fcrk"));
            QVERIFY(!bytes.contains("Versteckt"));
        }

        const QString text = m_out.filePath(QStringLiteral("k.txt"));
        QVERIFY(e.ExportTable1->WriteFile(TExportType::xText, text));
        // A title line and one line per shown customer, tab separated. The note's line break turns
        // into a space, so each customer stays on one line.
        const QStringList lines = Cp1252::decode(readFile(text)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("Nr.\tName1\tName2\t")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("1\tJörg Müller\tHausverwaltung\t")));
        QVERIFY(lines.at(1).contains(QStringLiteral("\tBrenner im Keller Schlüssel beim Nachbarn\t")));

        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        // The chooser picks the clipboard, and the export reports the copy by a message.
        TExportTable::SetChooser([](const TExportTable &) { return TExportTable::Choice{TExportType::xClipboard, QString()}; });
        e.ExportKunden();
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        QVERIFY(clip && clip->text().contains(QStringLiteral("Ömer Öztürk")) && clip->html().contains(QStringLiteral("Ömer Öztürk")));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Die Daten wurden in die Zwischenablage kopiert.")});
    }

    // The spreadsheet replaces a file whole, with nothing left beside it; a file that
    // cannot be saved is named in the words of the other formats.
    void xlsxReplacesAFileWhole()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        fillSource(d);
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);
        QTemporaryDir folder;
        const QString xlsx = folder.filePath(QStringLiteral("kunden.xlsx"));
        QFile old(xlsx);
        // An existing file of three bytes is in place before the export.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
        old.close();
        QVERIFY(e.ExportTable1->WriteFile(TExportType::xMicrosoft_Excel, xlsx));
        QVERIFY(QString::fromUtf8(sheetXml(xlsx)).contains(QStringLiteral("Jörg Müller")));
        // Hidden files are listed too, so a temporary or backup file left next to the spreadsheet
        // would show.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kunden.xlsx")});

        const QString missing = folder.filePath(QStringLiteral("fehlt/kunden.xlsx"));
        // The folder fehlt does not exist, so the save must fail. The error names the file, and
        // nothing is left in the test folder.
        const Result<> failed = e.ExportTable1->WriteFile(TExportType::xMicrosoft_Excel, missing);
        QVERIFY(!failed);
        QVERIFY2(failed.error().startsWith(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: ").arg(missing)),
                 qPrintable(failed.error()));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kunden.xlsx")});
    }

    // The tool bar's measurement export gives the titles; the spreadsheet has them.
    void measurementExportWithTitles()
    {
        CustomerData d;
        QVERIFY(d.setUp());
        fillSource(d);
        TKundenExport e(&d.connection, {&d.stamm, &d.messInfo, &d.mess}, m_progress);
        const QString xlsx = m_out.filePath(QStringLiteral("mess.xlsx"));
        QList<TExportType> offered;
        TExportTable::SetChooser([&](const TExportTable &t) {
            offered = t.AllowedTypes;
            return TExportTable::Choice{TExportType::xMicrosoft_Excel, xlsx};
        });
        // The chooser records the offered types and answers with the spreadsheet.
        e.ExportMessdaten(true);
        // Only the spreadsheet and the clipboard are offered.
        QCOMPARE(offered, (QList<TExportType>{TExportType::xMicrosoft_Excel, TExportType::xClipboard}));
        const QString sheet = QString::fromUtf8(sheetXml(xlsx));
        for (const char *text : {"KundenNr", "TRaum", "Oel-Derivat", "NO2", "Heizöl EL"})
            QVERIFY2(sheet.contains(QString::fromUtf8(text)), text);
    }
};

// A full application object, since the tests use the clipboard and click a form's button.
QTEST_MAIN(TestKundenExport)
#include "tst_kundenexport.moc"
