// The report choice: which reports it offers, what it copies into the temporary
// tables, which job it sends, and that the customer form's view stays as it was.
#include "kora/core/MessageTables.h"
#include "kora/core/QVRClient.h"
#include "kora/ReportAusw.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "CustomerData.h"
#include "JobCapture.h"

#include <QRadioButton>
#include <QtTest>

// Registers the report enum as a metatype, so that QTest::addColumn<TFormReport::Report> and
// QFETCH can carry it in the data rows of listsLabelsAndBarCodes.
Q_DECLARE_METATYPE(TFormReport::Report)

class TestReportAusw : public QObject
{
    Q_OBJECT

    QTemporaryDir m_run;
    // Built anew in init and dropped in cleanup, so every test function and every data row starts
    // from the same four customers that fillCustomers adds.
    std::unique_ptr<CustomerData> m_data;
    // Collects the jobs the clients send. It must be listening before the form sends anything, or
    // jobsSent times out.
    std::unique_ptr<JobCapture> m_jobs;
    // Handed to the form through source(). The tests themselves send only the END job, and they do
    // that through a client of their own.
    TQVRClient m_client;

    // Needs m_data, so call it only after init. The order is the customer table, the measurement
    // headers, the measurement values, then the client.
    TReportSource source() { return {&m_data->stamm, &m_data->messInfo, &m_data->mess, &m_client}; }
    // Builds the line a job must end with. For "KL.QVR" it is "Execute " plus the program dir plus
    // "/report/KL.QVR".
    QString report(const QString &file) const { return QStringLiteral("Execute ") + m_data->folder.programDir() + QStringLiteral("/report/") + file; }

    // Sends a last job and waits for it: every job given before it has arrived then.
    QList<QStringList> jobsSent()
    {
        // A client of its own with report name END. Jobs arrive in the order they were sent, so
        // once END is the newest job, every earlier job is in.
        TQVRClient last;
        last.Reportfile = QStringLiteral("END");
        last.Execute();
        const bool arrived = QTest::qWaitFor(
            [this] {
                // Only the newest job counts, so the wait lasts until END is the last one
                // captured.
                return !m_jobs->jobs.isEmpty()
                       && m_jobs->lines(int(m_jobs->jobs.size()) - 1).endsWith(QStringLiteral("Execute END"));
            },
            20000);
        QList<QStringList> out;
        // On a timeout it returns one job with an explaining line instead of an empty list, so an
        // isEmpty or size check fails rather than passes.
        if (!arrived)
            return {{QStringLiteral("the last job did not arrive")}};
        // i + 1 < size leaves out the END job itself. Three captured jobs give the first two.
        for (int i = 0; i + 1 < m_jobs->jobs.size(); ++i)
            out << m_jobs->lines(i);
        return out;
    }

    // K10 begins with K1, and K"3 has a double quote in its ID and its name. K1 has measurements
    // 11 and 12, K10 has 13 and K"3 has 14. K2 has none.
    void fillCustomers()
    {
        m_data->addCustomer(QStringLiteral("K1"), QStringLiteral("Anna Albers"));
        m_data->addCustomer(QStringLiteral("K10"), QStringLiteral("Bernd Bach"));
        m_data->addCustomer(QStringLiteral("K2"), QStringLiteral("Anke Adam"));
        m_data->addCustomer(QStringLiteral("K\"3"), QStringLiteral("Carl \"Kalle\" Cordes"));
        m_data->addHeader(QStringLiteral("K1"), 11, QDateTime(QDate(2023, 5, 2), QTime(9, 0)));
        m_data->addHeader(QStringLiteral("K1"), 12, QDateTime(QDate(2024, 6, 3), QTime(10, 30)));
        m_data->addHeader(QStringLiteral("K10"), 13, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        m_data->addHeader(QStringLiteral("K\"3"), 14, QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        // Each value text is the header's last digit followed by the value number. For header 12
        // the loop gives "21" to "24".
        for (int n = 1; n <= 3; ++n)
            m_data->addValue(11, n, QStringLiteral("1%1").arg(n));
        for (int n = 1; n <= 4; ++n)
            m_data->addValue(12, n, QStringLiteral("2%1").arg(n));
        m_data->addValue(13, 1, QStringLiteral("31"));
        m_data->addValue(14, 1, QStringLiteral("41"));
        // Without this Refresh the table would not see the rows just added, and the later Locate
        // and filter calls would miss them.
        m_data->stamm.Refresh();
    }
    void filterNamesWithAn()
    {
        // Of the four names, this filter keeps those of K1 and K2. listsLabelsAndBarCodes counts
        // those two records and expects both IDs to be copied.
        m_data->stamm.SetFilter({{QStringLiteral("Name1"), TAdsFilterCondition::Contains, QStringLiteral("AN"), true}});
    }
    QString currentCustomer() { return m_data->stamm.FieldByName(QStringLiteral("ID"))->AsString(); }

private slots:
    // The runtime dir lies in a temp dir owned by the test object, and it is set once for all test
    // functions.
    void initTestCase() { usePrivateRuntimeDir(m_run.filePath(QStringLiteral("run"))); }

    // The order matters. The data folder comes first, because the program dir and report() are
    // taken from it. The job capture then listens before any job can be sent, and the customers
    // come last.
    void init()
    {
        m_data = std::make_unique<CustomerData>();
        QVERIFY(m_data->setUp());
        Paths::setProgramDir(m_data->folder.programDir());
        m_jobs = std::make_unique<JobCapture>();
        QVERIFY(m_jobs->listen());
        fillCustomers();
    }
    void cleanup()
    {
        // Waits for the clients' jobs to finish before the capture and the data folder are
        // destroyed under them.
        QVERIFY(TQVRClient::WaitForJobs());
        m_jobs.reset();
        m_data.reset();
    }

    void selectedVariantsOnlyWhileFiltered_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("no filter: four reports") << false;
        QTest::newRow("filter: seven reports") << true;
    }
    // With a filter, three "Selected" variants are added between the others. The expected lists
    // fix both which buttons show and in what order. No button may start checked.
    void selectedVariantsOnlyWhileFiltered()
    {
        QFETCH(bool, filtered);
        if (filtered)
            filterNamesWithAn();
        TFormReport form(&m_data->connection, source());
        form.show();
        QStringList shown;
        // isVisible is only true once the form is shown, which is why show() comes first.
        for (QRadioButton *rb : form.RadioButtons)
            if (rb->isVisible())
                shown << rb->text();
        QStringList expected{QStringLiteral("Kunden als BarCode"), QStringLiteral("Kundentabelle"),
                             QStringLiteral("Etiketten gesammt"), QStringLiteral("Kundenbericht mit Meßwerten")};
        if (filtered)
            expected = {QStringLiteral("Kunden als BarCode"), QStringLiteral("Kunden als BarCode Selectiert"),
                        QStringLiteral("Kundentabelle"), QStringLiteral("Kundentabelle Selectiert"),
                        QStringLiteral("Etiketten gesammt"), QStringLiteral("Etiketten selektiert"),
                        QStringLiteral("Kundenbericht mit Meßwerten")};
        QCOMPARE(shown, expected);
        for (QRadioButton *rb : form.RadioButtons)
            QVERIFY(!rb->isChecked());
    }

    // OK with no report chosen must close the form, send no job and show no message.
    void okWithNothingChosenPrintsNothing()
    {
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        QPointer<TFormReport> form = OpenReportForm(&m_data->connection, source());
        form->BtOKClick();
        // The QPointer covers both outcomes: the form deleted on closing, or only hidden.
        QVERIFY(!form || !form->isVisible());
        QVERIFY(jobsSent().isEmpty());
        QVERIFY(messages.entries.isEmpty());
    }

    void listsLabelsAndBarCodes_data()
    {
        QTest::addColumn<TFormReport::Report>("report");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("copied");
        // The test puts X9 into KuTmp itself. Finding only X9 afterwards shows that the report for
        // all customers left KuTmp alone, while the selected variants replace it with the filtered
        // K1 and K2.
        const QStringList none{QStringLiteral("X9")}; // KuTmp as it was
        const QStringList shown{QStringLiteral("K1"), QStringLiteral("K2")};
        QTest::newRow("bar codes") << TFormReport::BarCode << QStringLiteral("KSBC.QVR") << none;
        QTest::newRow("list") << TFormReport::List << QStringLiteral("KL.QVR") << none;
        QTest::newRow("labels") << TFormReport::Labels << QStringLiteral("KSEA.QVR") << none;
        QTest::newRow("bar codes selected") << TFormReport::BarCodeSelected << QStringLiteral("KSBCS.QVR") << shown;
        QTest::newRow("list selected") << TFormReport::ListSelected << QStringLiteral("KLS.QVR") << shown;
        QTest::newRow("labels selected") << TFormReport::LabelsSelected << QStringLiteral("KSES.QVR") << shown;
    }
    void listsLabelsAndBarCodes()
    {
        QFETCH(TFormReport::Report, report);
        QFETCH(QString, file);
        QFETCH(QStringList, copied);
        m_data->add(QStringLiteral("KuTmp"), {{QStringLiteral("ID"), QStringLiteral("X9")}});
        filterNamesWithAn();
        // The cursor is placed on K2 because the PAR line must carry the current customer, even
        // for the reports of all customers.
        QVERIFY(m_data->stamm.Locate(QStringLiteral("ID"), {QStringLiteral("K2")}));
        QPointer<TFormReport> form = OpenReportForm(&m_data->connection, source());
        form->RadioButtons[report]->setChecked(true);
        form->BtOKClick();
        QVERIFY(!form || !form->isVisible());
        const QList<QStringList> jobs = jobsSent();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.at(0), (QStringList{QStringLiteral("PAR K2"), this->report(file)}));
        // Reads KuTmp's IDs as one list, to compare against the row's expected copy.
        QCOMPARE(m_data->column(QStringLiteral("KuTmp"), QStringLiteral("ID"), QStringLiteral("ID")), copied);
        // The customer list is as it was.
        QVERIFY(m_data->stamm.IsFiltered());
        QCOMPARE(currentCustomer(), QStringLiteral("K2"));
        QCOMPARE(m_data->stamm.RecordCount(), 2);
    }

    // The customer report copies exactly the current customer and the values of the
    // measurement chosen, and leaves the form's filter, customer and measurement.
    void customerReport_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<int>("header");
        QTest::addColumn<QStringList>("values");
        // The K1 rows check that only the chosen measurement's values are copied. The first K1 row
        // adds that a customer whose ID begins with K1, namely K10, is left out.
        QTest::newRow("K1 beside K10, later measurement") << QStringLiteral("K1") << 12
                                                          << QStringList{QStringLiteral("21"), QStringLiteral("22"),
                                                                         QStringLiteral("23"), QStringLiteral("24")};
        QTest::newRow("K1, earlier measurement") << QStringLiteral("K1") << 11
                                                 << QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")};
        QTest::newRow("K10") << QStringLiteral("K10") << 13 << QStringList{QStringLiteral("31")};
        // The quote must reach the PAR line and KuTmp unchanged.
        QTest::newRow("number holding a double quote") << QStringLiteral("K\"3") << 14 << QStringList{QStringLiteral("41")};
    }
    void customerReport()
    {
        QFETCH(QString, customer);
        QFETCH(int, header);
        QFETCH(QStringList, values);
        // "Contains K" keeps all four customers. Finding the filter value "K" and four records
        // afterwards shows that the form restored the filter it found.
        const QList<TAdsFilterCondition> filter{{QStringLiteral("ID"), TAdsFilterCondition::Contains, QStringLiteral("K"), false}};
        m_data->stamm.SetFilter(filter);
        QVERIFY(m_data->stamm.Locate(QStringLiteral("ID"), {customer}));
        // The header table is placed on the chosen measurement. For K1 with 11, the copied values
        // must be 11, 12 and 13 and not those of 12.
        QVERIFY(m_data->messInfo.Locate(QStringLiteral("ID"), {header}));
        QPointer<TFormReport> form = OpenReportForm(&m_data->connection, source());
        form->RadioButtons[TFormReport::CustomerReport]->setChecked(true);
        form->BtOKClick();
        QVERIFY(!form || !form->isVisible());

        const QList<QStringList> jobs = jobsSent();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.at(0), (QStringList{QStringLiteral("PAR ") + customer, report(QStringLiteral("KSM.QVR"))}));
        QCOMPARE(m_data->column(QStringLiteral("KuTmp"), QStringLiteral("ID"), QStringLiteral("ID")), QStringList{customer});
        QCOMPARE(m_data->column(QStringLiteral("MessTmp"), QStringLiteral("ID"), QStringLiteral("Wert")), values);

        QCOMPARE(m_data->stamm.Filter().size(), 1);
        QCOMPARE(m_data->stamm.Filter().at(0).value.toString(), QStringLiteral("K"));
        QCOMPARE(m_data->stamm.RecordCount(), 4);
        QCOMPARE(currentCustomer(), customer);
        QCOMPARE(m_data->messInfo.FieldByName(QStringLiteral("ID"))->AsInteger(), header);
    }

    // K5 has no measurement. The customer report then shows the message and keeps the form open
    // for another choice, so the test must close the form itself.
    void customerReportWithoutMeasurement()
    {
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        m_data->addCustomer(QStringLiteral("K5"), QStringLiteral("Ohne Messung"));
        m_data->stamm.Refresh();
        QVERIFY(m_data->stamm.Locate(QStringLiteral("ID"), {QStringLiteral("K5")}));
        QPointer<TFormReport> form = OpenReportForm(&m_data->connection, source());
        form->RadioButtons[TFormReport::CustomerReport]->setChecked(true);
        form->BtOKClick();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Es stehen keine Druckdaten zur Verfügung")});
        QVERIFY(form && form->isVisible());
        QVERIFY(jobsSent().isEmpty());
        form->close();
    }

    void noCurrentCustomer()
    {
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        // No ID equals "none", so no customer is current. Even a report of all customers then
        // gives message 14 and no job.
        m_data->stamm.SetFilter({{QStringLiteral("ID"), TAdsFilterCondition::Equal, QStringLiteral("none"), false}});
        QPointer<TFormReport> form = OpenReportForm(&m_data->connection, source());
        form->RadioButtons[TFormReport::List]->setChecked(true);
        form->BtOKClick();
        QCOMPARE(messages.texts(), QStringList{StrHolderMsgdlg(14)});
        QVERIFY(jobsSent().isEmpty());
    }
};

QTEST_MAIN(TestReportAusw)
#include "tst_reportausw.moc"
