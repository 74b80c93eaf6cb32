// The report run: finishing into the output, what an error or a missing report
// leaves, copies, printer and set-up file, the alias lines and slots, settings
// restored after every run, and one run at a time.
#include "ReportFixture.h"

#include "shared/Funcs.h"
#include "shared/InputFields.h"

#include <QtTest>

// Drives TFormFenwixReport against a RecordingReportOutput. Once StartReport returns, it checks
// what reached the output, the message box (fx.messages) and the engine's state.
class TestReportRun : public QObject
{
    Q_OBJECT

private:
    // Starts a run in the fixture's report folder. params goes by reference because a run can
    // write parameters back into it. By default the run opens T.QVR with no alias lines, copies 0
    // and preview on.
    static void start(TFormFenwixReport &engine, ReportFixture &fx, QStringList &params, const QString &name = QStringLiteral("T.QVR"),
                      const QStringList &aliases = {}, int copies = 0, bool preview = true)
    {
        engine.StartReport(params, fx.reportDir, name, aliases, copies, preview);
    }

private slots:
    void scriptErrorGivesTheBoxAndNoOutput()
    {
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("TABLE 1 'DATEN' 'SELECT * FROM Kunden';\n"
                                                               "DTABLE 1 1 'DATEN' 'Messungen' 'KundenNr;Nr' 'ID';\nTEXT X;"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList params;
        start(engine, fx, params);
        QCOMPARE(fx.messages.texts(), QStringList{QStringLiteral("3:7 L,M,R oder V erwartet")});
        QCOMPARE(out.Finished, 0);
        QVERIFY(!out.Busy);
        // Datasets and slots are numbered from 1 up to their counts inclusive.
        for (int n = 1; n <= Tdatamodul::kDatasets; ++n)
            QVERIFY(!engine.DataModule().Datasets(n)->Active());
        // DTABLE had linked detail 1 to master 1; after the error that link reads 0 again.
        QCOMPARE(engine.DataModule().DetailSources[1], 0);
        for (int k = 1; k <= Tdatamodul::kSlots; ++k) {
            QVERIFY(engine.DataModule().SlotAlias[k].isEmpty());
            QVERIFY(!engine.DataModule().Slot(k)->IsConnected());
        }
    }

    // The caller's bound (ContinueRun) ends a run like a script error.
    void callerStopsTheRun()
    {
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("TEXT V 'a'; TEXT V 'b';\nTEXT V 'c';"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        int statements = 0;
        engine.ContinueRun = [&statements] { return ++statements <= 2; };
        QStringList params;
        start(engine, fx, params);
        QCOMPARE(out.Lines, QStringList({QStringLiteral("T+a"), QStringLiteral("T+b")}));
        QCOMPARE(fx.messages.texts(), QStringList{QStringLiteral("2:1 Report abgebrochen")});
        QCOMPARE(out.Finished, 0);
    }

    // A TABLE query that never ends is stopped by the run's abort, or by the bound on
    // its temporary space; the run ends with a script error that says which.
    void runawayQueryEndsTheRun_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("cause");
        QTest::newRow("aborted") << true << QStringLiteral("Die Abfrage wurde abgebrochen.");
        QTest::newRow("outgrows its space") << false
                                            << QStringLiteral("Die Abfrage braucht mehr als 4 MB Zwischenspeicher und wurde beendet.");
    }
    // The recursive query has no end, and each row carries a 200-character text, so its temporary
    // space keeps growing.
    void runawayQueryEndsTheRun()
    {
        QFETCH(bool, abort);
        QFETCH(QString, cause);
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"),
                       QStringLiteral("TABLE 1 'DATEN' 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                      "SELECT x, printf(\"%.200c\",65) FROM c';\nTEXT V 'nie';"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        // In the abort row the limit is 0, and the callback aborts on its first call. In the other
        // row 4 << 20 bytes (4 MB) bounds the query, matching the cause text.
        engine.QueryTempLimit = abort ? 0 : 4 << 20;
        int calls = 0;
        // Called while the TABLE query is running.
        engine.WhileQueryRuns = [&] {
            ++calls;
            if (abort)
                engine.Abort();
        };
        QStringList params;
        start(engine, fx, params);
        QCOMPARE(fx.messages.texts().size(), 1);
        const QString box = fx.messages.texts().first();
        // The box holds the open error, then the cause after a '\r'.
        QVERIFY2(box.contains(QStringLiteral("Fehler beim Öffnen Tabelle 1"))
                     && box.endsWith(QStringLiteral("\r") + cause),
                 qPrintable(box));
        QVERIFY(out.Lines.isEmpty());
        QCOMPARE(out.Finished, 0);
        QVERIFY(!engine.Running());
        // The abort stops the query before the callback is called a second time.
        if (abort)
            QCOMPARE(calls, 1);
        // The abort ended that run only: the next one runs.
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("TEXT V 'a';"));
        start(engine, fx, params);
        QCOMPARE(out.Lines, QStringList{QStringLiteral("T+a")});
    }

    // For a missing report the box names the full path and the output is still finished once,
    // unlike after a script error. ErrorFlag stays false.
    void missingReportFinishesWhatTheFormHolds()
    {
        ReportFixture fx;
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList params;
        start(engine, fx, params, QStringLiteral("FEHLT.QVR"));
        QCOMPARE(fx.messages.texts(), QStringList{QStringLiteral("Report %1/FEHLT.QVR nicht gefunden").arg(fx.reportDir)});
        QCOMPARE(out.Finished, 1);
        QVERIFY(!engine.ErrorFlag);
    }

    // Each row gives a script, the copies passed by the caller, whether liste.cfg exists, and the
    // copies and printer index expected at the output. A copies value of 0 prints one. COPY
    // overrides the caller's value and is capped at 999. A set-up file named after the report in
    // lower case with .cfg is handed on. PRINTER picks the first printer whose name starts with
    // the text regardless of case, and -1 is expected when none does.
    void copiesPrinterAndSetupFile_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("cfg");
        QTest::addColumn<int>("expectedCopies");
        QTest::addColumn<int>("printer");
        QTest::newRow("copies 0 print one") << "NL;" << 0 << false << 1 << -1;
        QTest::newRow("COPY 5") << "COPY 5;" << 1 << false << 5 << -1;
        QTest::newRow("COPY is clamped") << "COPY 5000;" << 1 << false << 999 << -1;
        QTest::newRow("set-up file present") << "NL;" << 2 << true << 2 << -1;
        QTest::newRow("PRINTER picks by the start of the name") << "PRINTER 'hp';" << 1 << false << 1 << 1;
        QTest::newRow("PRINTER matching none") << "PRINTER 'Epson';" << 1 << false << 1 << -1;
    }

    void copiesPrinterAndSetupFile()
    {
        QFETCH(QString, script);
        QFETCH(int, copies);
        QFETCH(bool, cfg);
        QFETCH(int, expectedCopies);
        QFETCH(int, printer);
        ReportFixture fx;
        fx.writeReport(QStringLiteral("LISTE.QVR"), script);
        if (cfg)
            fx.writeReport(QStringLiteral("liste.cfg"), QStringLiteral("[Printer]\r\nName=x\r\n"));
        RecordingReportOutput out;
        // 'hp' matches the second and third names; the second, index 1, wins.
        out.Printers = {QStringLiteral("Canon"), QStringLiteral("HP LaserJet"), QStringLiteral("HP Farbe")};
        TFormFenwixReport engine(out);
        QStringList params;
        start(engine, fx, params, QStringLiteral("LISTE.QVR"), {}, copies, false);
        QCOMPARE(out.Finished, 1);
        QCOMPARE(out.Copies, expectedCopies);
        QCOMPARE(out.PrinterIndex, printer);
        QCOMPARE(out.SetupFile, cfg ? fx.reportDir + QStringLiteral("/liste.cfg") : QString());
        QCOMPARE(out.Preview, false);
        // RunPrinter reads -1 again once the run is over.
        QCOMPARE(engine.RunPrinter, -1);
    }

    // Run A switches on thousands points, ISO dates and a printer. Run B on the same engine shows
    // none of them: 1234 prints without a point, D1 prints as dd.MM.yyyy again and the printer
    // index is -1.
    void settingsRestoredForTheNextRun()
    {
        ReportFixture fx;
        RecordingReportOutput out;
        out.Printers = {QStringLiteral("HP")};
        TFormFenwixReport engine(out);
        // "5.3.2004" is read as 05.03.2004 for D1.
        QStringList params{QStringLiteral("5.3.2004")};
        fx.writeReport(QStringLiteral("A.QVR"), QStringLiteral("TPOINT 1; ISODATE 1; PRINTER 'HP'; TEXT V D1;"));
        fx.writeReport(QStringLiteral("B.QVR"), QStringLiteral("ADDCONST 1 1234; SUM 1 V 0 ''; TEXT V D1;"));
        // The globals are set before run A; afterwards both read false.
        ThousandsPoint = false;
        DevelopMode = true;
        start(engine, fx, params, QStringLiteral("A.QVR"));
        QCOMPARE(out.PrinterIndex, 0);
        QVERIFY(!ThousandsPoint);
        QVERIFY(!DevelopMode);
        start(engine, fx, params, QStringLiteral("B.QVR"));
        QCOMPARE(out.Lines, (QStringList{QStringLiteral("T+2004-03-05"), QStringLiteral("T+1234"), QStringLiteral("T+05.03.2004")}));
        QCOMPARE(out.PrinterIndex, -1);
    }

    // Sums survive between runs on one engine, so the same script prints 1, then 2. NEW starts a
    // document (TIx), resets the output once and counts from 1 again.
    void sumsCarryOverUntilNew()
    {
        ReportFixture fx;
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList params;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("INC 1; SUM 1 V 0 '';"));
        start(engine, fx, params);
        start(engine, fx, params);
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("NEW 'x'; INC 1; SUM 1 V 0 '';"));
        start(engine, fx, params);
        QCOMPARE(out.Lines, (QStringList{"T+1", "T+2", "TIx", "T+1"}));
        QCOMPARE(out.Resets, 1);
    }

    void aliasLines_data()
    {
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("messages");
        // Reads ID 1 through the alias put in for %1; the row prints T+1 when the open succeeds.
        const QString table = QStringLiteral("TABLE 1 '%1' 'SELECT ID FROM Kunden WHERE ID = \"1\"'; FIELD 1 V ID;");
        // "kunden;daten" folds to KUNDEN → DATEN, so the script's KUNDEN reads from DATEN's
        // folder.
        QTest::newRow("a translated alias uses slot 1") << QStringList{"kunden;daten"} << table.arg("KUNDEN")
                                                        << QStringList{"T+1"} << QStringList{};
        // Lines past the third only translate; a name as the script writes it is not folded.
        QTest::newRow("translation needs the folded name")
            << QStringList{"X;DATEN", "Y;DATEN", "Z;DATEN", "DATEN;WEG"} << table.arg("daten") << QStringList{"T+1"}
            << QStringList{};
        // daten and Daten share one slot, so four opens use three aliases and all succeed. Four
        // different aliases overflow the slots, and D4 fails to open.
        QTest::newRow("aliases differing in case share a slot")
            << QStringList{} << table.arg("daten") + table.arg("Daten") + table.arg("D2") + table.arg("D3")
            << QStringList{"T+1", "T+1", "T+1", "T+1"} << QStringList{};
        QTest::newRow("a fourth alias is a failed open")
            << QStringList{} << table.arg("DATEN") + table.arg("D2") + table.arg("D3") + table.arg("D4")
            << QStringList{"T+1", "T+1", "T+1"} << QStringList{"Fehler beim Öffnen der Datenbank D4"};
        // A missing folder gives a box message and no output. An alias line pointing at a missing
        // folder fails before the script's first statement.
        QTest::newRow("an alias whose folder is missing")
            << QStringList{} << table.arg("WEG") << QStringList{} << QStringList{"Fehler beim Öffnen der Datenbank WEG"};
        QTest::newRow("an alias line whose folder is missing stops before the script")
            << QStringList{"A;WEG"} << "TEXT V 'x';" << QStringList{} << QStringList{"Fehler beim Öffnen der Datenbank WEG"};
    }

    void aliasLines()
    {
        QFETCH(QStringList, aliases);
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, messages);
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"), script);
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList params;
        start(engine, fx, params, QStringLiteral("T.QVR"), aliases);
        QCOMPARE(out.Lines, lines);
        QCOMPARE(fx.messages.texts(), messages);
        // The output is finished only when no box message appeared, and open failures never fill
        // ErrorText.
        QCOMPARE(out.Finished, messages.isEmpty() ? 1 : 0);
        QCOMPARE(engine.ErrorText, QString());
    }

    // ALLTEXT on a field that does not exist throws EReportError out of StartReport. Before that
    // the run finishes the output, switches thousands points off again, closes dataset 1 and stops
    // running, and 'b' never prints.
    void unexpectedFailureFinishesAndThrows()
    {
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("TPOINT 1; TEXT V 'a'; TABLE 1 'DATEN' 'SELECT * FROM Kunden';"
                                                               " ALLTEXT 1 FEHLT; TEXT V 'b';"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList params;
        ThousandsPoint = false;
        QVERIFY_THROWS_EXCEPTION(EReportError, start(engine, fx, params));
        QCOMPARE(out.Lines, QStringList{QStringLiteral("T+a")});
        QCOMPARE(out.Finished, 1);
        QVERIFY(!ThousandsPoint);
        QVERIFY(!engine.Running());
        QVERIFY(!engine.DataModule().Datasets(1)->Active());
    }

    // Without a window nobody is asked: QUERY keeps the values as they stand and the
    // run goes on (the engine shows no dialog of its own).
    void queryWithoutAnswererKeepsTheValues()
    {
        ReportFixture fx;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("QUERY 'q' 'h' 'x' P1 'd' P2 DATE; TEXT V P1 + '/' + P2;"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        // P1 and P2 go in as text and date; with no answerer QUERY leaves both unchanged.
        QStringList params{QStringLiteral("vor"), QStringLiteral("01.02.2024")};
        start(engine, fx, params);
        QVERIFY(!engine.ErrorFlag);
        QCOMPARE(out.Lines, (QStringList{"T+vor/01.02.2024"}));
        QCOMPARE(out.Finished, 1);
    }

    // A start that arrives while a run waits in its dialog runs after it, on its own.
    void secondStartIsQueued()
    {
        ReportFixture fx;
        fx.writeReport(QStringLiteral("A.QVR"), QStringLiteral("TEXT V 'a1'; QUERY 'q' 'h' 'x' P1; TEXT V 'a2' + P1;"));
        fx.writeReport(QStringLiteral("B.QVR"), QStringLiteral("TEXT V 'b' + P1;"));
        RecordingReportOutput out;
        TFormFenwixReport engine(out);
        QStringList paramsA{QStringLiteral("A")};
        QStringList paramsB{QStringLiteral("B")};
        // The dialog callback starts B while A is still inside QUERY. B is queued instead of run,
        // and A finishes first with P1 unchanged ("A") because the callback alters no input.
        engine.ExecuteInputs = [&](TInputFields &) {
            engine.StartReport(paramsB, fx.reportDir, QStringLiteral("B.QVR"), {}, 1, true);
            return true;
        };
        start(engine, fx, paramsA, QStringLiteral("A.QVR"));
        QCOMPARE(engine.QueuedRuns(), 1);
        QCOMPARE(out.Lines, (QStringList{"T+a1", "T+a2A"}));
        // B runs only when the event loop turns; QTRY_COMPARE processes events for up to 10
        // seconds until B's line arrives.
        QTRY_COMPARE_WITH_TIMEOUT(out.Lines.size(), 3, 10000);
        QCOMPARE(out.Lines.last(), QStringLiteral("T+bB"));
        QCOMPARE(out.Finished, 2);
    }
};

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
