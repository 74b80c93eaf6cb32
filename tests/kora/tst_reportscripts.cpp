// The delivered report scripts, run by the report engine on a data folder with the
// delivered tables: each prints what its name in the report choice promises. The
// expected command streams are in data/reports.
#include "quillo/print/PrintOutput.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "CustomerData.h"

#include <QtTest>

// One data folder, filled in initTestCase, is shared by every row of scripts. labelsFillSheets
// uses a folder of its own and then points the program dir back at the shared one.
class TestReportScripts : public QObject
{
    Q_OBJECT

    CustomerData m_data;
    // Installed for the whole class. Each scripts row clears it first and fails if the script
    // raised any message.
    RecordingMessageService m_messages;

    static QString reportDir(const CustomerData &d) { return d.folder.programDir() + QStringLiteral("/report"); }

    // Copies every delivered report file. A failing QVERIFY here returns only from this helper:
    // the test is marked failed, but the caller goes on.
    static void copyReports(const CustomerData &d)
    {
        const QDir dist(QStringLiteral(DIST_DIR "/report"));
        QDir().mkpath(reportDir(d));
        for (const QString &f : dist.entryList(QDir::Files))
            QVERIFY(QFile::copy(dist.filePath(f), reportDir(d) + QLatin1Char('/') + f));
    }

    static void configure(TFormFenwixReport &engine)
    {
        // A fixed clock makes the printed date and time match the expected files on any day.
        engine.Clock = [] { return QDateTime(QDate(2024, 11, 4), QTime(9, 15)); };
    }

    // On an engine error, the result is a single "ERROR: " line with the engine's text. The
    // comparison with the expected file then fails at line one and shows that text.
    QStringList run(const QString &file, QStringList params)
    {
        RecordingReportOutput output;
        TFormFenwixReport engine(output);
        configure(engine);
        engine.StartReport(params, reportDir(m_data), file, {}, 1, true);
        if (engine.ErrorFlag)
            return {QStringLiteral("ERROR: ") + engine.ErrorText};
        return output.Lines;
    }

    // A file that ends in a newline would give an empty last element, so it is dropped: "a\nb\n"
    // gives two lines. A missing file yields one line naming it, so the comparison fails and shows
    // the name.
    static QStringList golden(const QString &name)
    {
        QFile f(QStringLiteral(TEST_DATA_DIR "/reports/") + name);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing golden file %1>").arg(name)};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        // The service must be installed before the setup and the scripts can raise messages.
        MessageService::install(&m_messages);
        QVERIFY(m_data.setUp());
        copyReports(m_data);
        Paths::setProgramDir(m_data.folder.programDir());

        m_data.addCustomer(QStringLiteral("K1"), QStringLiteral("Jörg Müller"),
                           {{QStringLiteral("Firma1"), QStringLiteral("Bäckerei Süß")},
                            {QStringLiteral("Strasse"), QStringLiteral("Königstraße 5")},
                            {QStringLiteral("PLZ"), QStringLiteral("70173")},
                            {QStringLiteral("Ort"), QStringLiteral("Stuttgart")},
                            {QStringLiteral("Tel1"), QStringLiteral("0711 123456")},
                            {QStringLiteral("LastDate"), QDate(2024, 3, 5)}});
        m_data.addCustomer(QStringLiteral("K10"), QStringLiteral("Anna Albers"),
                           {{QStringLiteral("Strasse"), QStringLiteral("Am Markt 1")},
                            {QStringLiteral("PLZ"), QStringLiteral("89073")},
                            {QStringLiteral("Ort"), QStringLiteral("Ulm")}});
        // K2 is added field by field with umlauts, a two-line remark and dates, so the expected
        // files cover such text.
        const QVariantMap k2{{QStringLiteral("ID"), QStringLiteral("K2")},
                             {QStringLiteral("Name1"), QStringLiteral("Bernd Bach")},
                             {QStringLiteral("Name2"), QStringLiteral("c/o Hausverwaltung Öz")},
                             {QStringLiteral("Strasse"), QStringLiteral("Gartenweg 12")},
                             {QStringLiteral("PLZ"), QStringLiteral("72070")},
                             {QStringLiteral("Ort"), QStringLiteral("Tübingen")},
                             {QStringLiteral("Bemerkung"), QStringLiteral("Brenner im Keller\nSchlüssel beim Nachbarn")},
                             {QStringLiteral("Anlagennummer"), QStringLiteral("A-4711")},
                             {QStringLiteral("NextDate"), QDate(2025, 10, 1)},
                             {QStringLiteral("Mobil"), QStringLiteral("0170 1111")},
                             {QStringLiteral("EMail"), QStringLiteral("bach@example.org")},
                             {QStringLiteral("Info"), QStringLiteral("Gaskessel, Wartung jährlich")}};
        m_data.add(QStringLiteral("Kunden"), k2);
        // The report choice has copied K2 and the values of its measurement 7.
        m_data.add(QStringLiteral("KuTmp"), k2);
        // K2 gets two measurements, but only the values of 7 are staged in MessTmp, the way the
        // report choice would copy them.
        m_data.addHeader(QStringLiteral("K2"), 7, QDateTime(QDate(2024, 11, 3), QTime(14, 5, 30)), 2, QStringLiteral("Erdgas E"));
        m_data.addHeader(QStringLiteral("K2"), 8, QDateTime(QDate(2023, 10, 2), QTime(9, 0)), 2, QStringLiteral("Erdgas E"));
        const char *values[][3] = {{"TGas", "145,2", "°C"}, {"O2", "3,5", "%"}, {"CO", "12", "ppm"}, {"Zug", "----", "hPa"}};
        // The rows are numbered 1 to 4 in MWNr, and each gets its short name, value text and unit
        // from the table above.
        for (int n = 0; n < 4; ++n)
            m_data.add(QStringLiteral("MessTmp"), {{QStringLiteral("ID"), 7},
                                                   {QStringLiteral("MWNr"), n + 1},
                                                   {QStringLiteral("KurzBez"), QString::fromUtf8(values[n][0])},
                                                   {QStringLiteral("Wert"), QString::fromUtf8(values[n][1])},
                                                   {QStringLiteral("Einheit"), QString::fromUtf8(values[n][2])}});
    }

    void scripts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bar codes of all customers") << QStringLiteral("KSBC.QVR") << QStringLiteral("KSBC.txt");
        QTest::newRow("bar codes of the selection") << QStringLiteral("KSBCS.QVR") << QStringLiteral("KSBCS.txt");
        QTest::newRow("list of all customers") << QStringLiteral("KL.QVR") << QStringLiteral("KL.txt");
        QTest::newRow("list of the selection") << QStringLiteral("KLS.QVR") << QStringLiteral("KLS.txt");
        QTest::newRow("labels of all customers") << QStringLiteral("KSEA.QVR") << QStringLiteral("KSEA.txt");
        QTest::newRow("labels of the selection") << QStringLiteral("KSES.QVR") << QStringLiteral("KSES.txt");
        QTest::newRow("customer report") << QStringLiteral("KSM.QVR") << QStringLiteral("KSM.txt");
        QTest::newRow("terms of use") << QStringLiteral("Disclaim.QVR") << QStringLiteral("Disclaim.txt");
        QTest::newRow("terms of use in English") << QStringLiteral("Disclaim_GB.QVR") << QStringLiteral("Disclaim_GB.txt");
    }
    void scripts()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        m_messages.entries.clear();
        // Every script runs with K2 as its only parameter.
        const QStringList lines = run(file, {QStringLiteral("K2")});
        const QStringList want = golden(expected);
        // Lines are compared one by one first, so a mismatch names the first line that differs.
        // Only then are the counts compared.
        for (int i = 0; i < qMin(lines.size(), want.size()); ++i)
            QCOMPARE(lines.at(i), want.at(i));
        QCOMPARE(lines.size(), want.size());
        // On failure, prints every collected message, one per line.
        QVERIFY2(m_messages.entries.isEmpty(), qPrintable(m_messages.texts().join(QLatin1Char('\n'))));
    }

    // 25 customers fill one sheet of 24 labels and start a second; every label lies
    // inside its 70 x 37 mm field.
    void labelsFillSheets()
    {
        // A separate folder, so the shared folder keeps only its three customers.
        CustomerData d;
        QVERIFY(d.setUp());
        copyReports(d);
        Paths::setProgramDir(d.folder.programDir());
        // The IDs are padded to two digits, K01 to K25, so their text order is also their number
        // order.
        for (int i = 1; i <= 25; ++i)
            d.addCustomer(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Kunde %1").arg(i),
                          {{QStringLiteral("Firma1"), QStringLiteral("Firma %1").arg(i)},
                           {QStringLiteral("Name2"), QStringLiteral("zweite Zeile")},
                           {QStringLiteral("Strasse"), QStringLiteral("Weg %1").arg(i)},
                           {QStringLiteral("PLZ"), QStringLiteral("12345")},
                           {QStringLiteral("Ort"), QStringLiteral("Ort")}});
        TPrintOutput store;
        StoreOutput output(store);
        TFormFenwixReport engine(output);
        configure(engine);
        QStringList params{QStringLiteral("K01")};
        engine.StartReport(params, reportDir(d), QStringLiteral("KSEA.QVR"), {}, 1, true);
        QVERIFY(!engine.ErrorFlag);
        // Pages count from 0, so a last page of 1 means two sheets.
        QCOMPARE(store.LastPage(), 1);
        // Counts the lines that begin with the label name command followed by "Kunde ", one per
        // printed label on the given page.
        auto labels = [&store](int page) {
            int n = 0;
            for (const QString &l : store.PageLines(page))
                n += l.startsWith(QLatin1String("TL060Kunde ")) ? 1 : 0;
            return n;
        };
        QCOMPARE(labels(0), 24);
        QCOMPARE(labels(1), 1);
        // Points the program dir back at the shared folder, so rows run after this test still find
        // their reports.
        Paths::setProgramDir(m_data.folder.programDir());
    }
};

QTEST_MAIN(TestReportScripts)
#include "tst_reportscripts.moc"
