// Quillo's start: the command line, the timer's deferred starts and the end of the
// program, and the jobs of other programs, with the forms in one process.
#include "quillo/EditorStandIns.h"

#include "quillo/EditMain.h"
#include "quillo/FormPrintOutput.h"
#include "quillo/RepStart.h"
#include "quillo/ScriptEditor.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"
#include "shared/gui/InputDialog.h"

#include "platform/MessageService.h"
#include "platform/jobs/JobChannel.h"

#include "support/EnvGuard.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <future>

namespace {

// Three pages under one header, each with two texts.
const QByteArray kPrintFile = "H+\r\nTL080Kopf der Liste\r\nNL\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n"
                              "TD    \r\nZE010   Arial\r\nTL080Alpha eins\r\nNL\r\nTL080Alpha zwei\r\nNL\r\nPG\r\n"
                              "ZE010   Arial\r\nTD    \r\nTL080Beta eins\r\nNL\r\nTL080Beta zwei\r\nNL\r\nPG\r\n"
                              "ZE010   Arial\r\nTD    \r\nTL080Gamma Gr\xf6\xdf""e\r\nNL\r\nPG\r\n";

// The program's forms as its body creates them, with a recording print backend.
struct Program
{
    ProgramFolder program;
    RecordingMessageService messages;
    ScopedMessageService scope{&messages};
    RecordingPrintBackend backend;
    ScopedPrintBackend printers{&backend};
    ScriptedEditorDialogs dialogs;
    std::unique_ptr<TFormEditMain> form;
    TFormPrint print{PrintVariant::Quillo};
    FormPrintOutput output{print};
    TFormFenwixReport engine{output};
    std::unique_ptr<TFormRepStart> repStart;
    std::unique_ptr<QSignalSpy> quit;

    explicit Program(const QStringList &args = {})
    {
        engine.ExecuteInputs = ExecuteQueryDialog; // as the program's body sets it
        form = std::make_unique<TFormEditMain>(args);
        form->SetDialogs(&dialogs);
        repStart = std::make_unique<TFormRepStart>(engine, form->AliasLines);
        form->Attach(&engine, repStart.get(), &print);
        quit = std::make_unique<QSignalSpy>(form.get(), &TFormEditMain::Quit);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        ProgramFolder::write(program.path(name), bytes);
        return program.path(name);
    }
    void job(const QByteArray &bytes) { form->KommandoExecuteMacro(bytes); }
};

// The program's job server as its body sets it up, in a runtime folder of its own.
struct ProgramJobServer
{
    QTemporaryDir runtime;
    EnvGuard runtimeDir{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
    JobServer server;

    explicit ProgramJobServer(Program &p)
    {
        server.setHold([&p] { return p.form->JobsMustWait(); });
        server.setHandler([&p](const QByteArray &job) { p.form->KommandoExecuteMacro(job); });
    }
    // Until a job was accepted, and then a few looks of the server at its hold (it
    // looks every 50 ms).
    void waitForAJob()
    {
        QDeadlineTimer arrived(20000);
        while (server.queuedJobs() < 1 && !arrived.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QDeadlineTimer looks(150);
        while (!looks.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// An error box that lets the timer tick meanwhile; it counts the questions it is asked.
struct TickingBoxes : RecordingMessageService
{
    explicit TickingBoxes(int ticksPerBox) : ticksPerBox(ticksPerBox) {}
    const int ticksPerBox;
    std::function<void()> tick;
    int questions = 0;
    int askYesNoCancel(const QString &caption, const QString &text) override
    {
        ++questions;
        return RecordingMessageService::askYesNoCancel(caption, text);
    }
    void showError(const QString &text) override
    {
        RecordingMessageService::showError(text);
        for (int i = 0; i < ticksPerBox; ++i)
            tick();
    }
};

} // namespace

class TestQuilloStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("printFile");
        QTest::addColumn<QString>("scriptFile");
        QTest::addColumn<QString>("execReport");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nothing") << QStringList{} << "" << "" << "" << QStringList{} << true;
        QTest::newRow("Kommando") << QStringList{"Kommando"} << "" << "" << "" << QStringList{} << true;
        QTest::newRow("print file, any case") << QStringList{"/a/B.PmT", "x"} << "/a/B.PmT" << "" << ""
                                              << QStringList{} << false;
        QTest::newRow("script") << QStringList{"/a/b.Qvr"} << "" << "/a/b.Qvr" << "" << QStringList{} << true;
        QTest::newRow("exec") << QStringList{"exec", "/r/K.QVR", "4711", "ABC"} << "" << "" << "/r/K.QVR"
                              << QStringList{"4711", "ABC"} << false;
        QTest::newRow("exec alone") << QStringList{"EXEC"} << "" << "" << "" << QStringList{} << true;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, printFile);
        QFETCH(QString, scriptFile);
        QFETCH(QString, execReport);
        QFETCH(QStringList, params);
        QFETCH(bool, shown);
        ProgramFolder program;
        TFormEditMain form(args);
        QCOMPARE(form.StartPrintFile, printFile);
        QCOMPARE(form.StartScriptFile, scriptFile);
        QCOMPARE(form.ExecReport, execReport);
        QCOMPARE(form.JobParams, params);
        QCOMPARE(form.PrintFilePending, !printFile.isEmpty());
        QCOMPARE(form.ScriptPending, !scriptFile.isEmpty());
        QCOMPARE(form.ExecPending, !execReport.isEmpty());
        QCOMPARE(form.Timer1.isActive(), form.PrintFilePending || form.ScriptPending || form.ExecPending);
        QCOMPARE(form.ShowAtStart(), shown);
        QCOMPARE(form.windowTitle(), "QVR Reportscript [ADS]");
        QCOMPARE(form.OpenFolder, Paths::programDir());
        // The keyword file is written when it is missing.
        QCOMPARE(ProgramFolder::read(program.path("NimbraKey.bin")).size(), 310);
    }

    void printFileStartEndsWhenTheFormCloses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<int>("errors");
        QTest::newRow("readable") << "Liste.pmt" << "1/3" << 0;
        QTest::newRow("missing") << "Fehlt.pmt" << "1/1" << 1;
    }
    void printFileStartEndsWhenTheFormCloses()
    {
        QFETCH(QString, file);
        QFETCH(QString, pageText);
        QFETCH(int, errors);
        ProgramFolder folder;
        ProgramFolder::write(folder.path("Liste.pmt"), kPrintFile);
        Program p({folder.path(file)});
        p.form->Timer1Timer();
        QVERIFY(!p.form->PrintFilePending);
        QVERIFY(p.form->ExitMode);
        QVERIFY(p.print.Busy);
        QVERIFY(p.print.isVisible());
        QVERIFY(!p.form->isVisible());
        QCOMPARE(p.print.EditSeite->text(), pageText);
        QCOMPARE(p.messages.entries.size(), errors);
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 0);
        QCOMPARE(p.messages.entries.size(), errors); // the load is not repeated
        p.print.close();
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }

    // EXEC: the arguments become the start dialog's parameter lines (and stay there);
    // the preview shows, the editor does not; closing the preview ends the program.
    void execStart()
    {
        ProgramFolder folder;
        const QString report = folder.path("K.QVR");
        ProgramFolder::write(report, "TEXT V P1 + '/' + P2;");
        Program p({"EXEC", report, "4711", "ABC"});
        p.form->Timer1Timer();
        QVERIFY(p.form->ExitMode);
        QVERIFY(!DevelopMode);
        QVERIFY(p.print.isVisible());
        QVERIFY(p.print.Busy);
        QVERIFY(!p.form->isVisible());
        QVERIFY(p.print.Output().PageLines(0).contains("T+4711/ABC"));
        QCOMPARE(p.repStart->ParameterLines(), (QStringList{"4711", "ABC"}));
        QCOMPARE(p.repStart->EditPfad->text(), folder.dir.path() + "/");
        QCOMPARE(p.repStart->EditExec->text(), "K.QVR");
        QCOMPARE(p.quit->size(), 0);
        p.print.close();
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }

    // A job prints two copies without preview and the program ends after them; the
    // open dialog's folder is the report's.
    void jobPrintsCopiesAndEnds()
    {
        Program p;
        QDir().mkpath(p.program.path("report"));
        p.file("report/K.QVR", "TEXT V 'Kunde ' + P1;");
        p.job("PAR 4711\r\nCOPIES 2\r\nPRINT\r\nExecute " + p.program.path("report").toUtf8() + "/K.QVR");
        QCOMPARE(p.backend.Jobs.size(), 2);
        for (int j = 0; j < 2; ++j)
            QVERIFY(p.backend.SheetTexts(j, 0).contains("Kunde 4711"));
        QVERIFY(p.form->ExitMode);
        QVERIFY(p.form->Timer1.isActive());
        QCOMPARE(p.form->OpenFolder, p.program.path("report") + "/");
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }

    // A job's lines act in order; the next job starts from nothing.
    void jobState()
    {
        Program p;
        p.file("A.QVR", "TEXT V P1 + P2;");
        p.job("PAR a\r\nALIAS x;y\r\nCOPIES 3");
        QCOMPARE(p.form->JobParams, (QStringList{"a"}));
        QCOMPARE(p.form->AliasLines, (QStringList{"x;y"}));
        QCOMPARE(p.form->JobCopies, 3);
        QVERIFY(!p.form->ExitMode);
        // Two EXECUTE lines run twice with the same parameters; the path may be in
        // Windows form.
        p.job("PAR 1\r\nEXECUTE " + p.program.dir.path().toUtf8() + "\\A.QVR\r\nPAR 2\r\nexecute A.QVR");
        QVERIFY(p.form->AliasLines.isEmpty());
        QCOMPARE(p.form->JobParams, (QStringList{"1", "2"}));
        QCOMPARE(p.messages.texts(), QStringList{"Report A.QVR nicht gefunden"});
        QVERIFY(p.print.Output().PageLines(0).contains("T+1?")); // no second parameter yet
    }

    // PATH keeps the editor's visibility, EDIT shows it; both open a tab and set the
    // open dialog's folder.
    void pathAndEdit_data()
    {
        QTest::addColumn<QByteArray>("keyword");
        QTest::addColumn<bool>("shown");
        QTest::newRow("PATH") << QByteArray("PATH") << false;
        QTest::newRow("EDIT") << QByteArray("edit") << true;
    }
    void pathAndEdit()
    {
        QFETCH(QByteArray, keyword);
        QFETCH(bool, shown);
        Program p;
        const QString file = p.file("sub/R.QVR", "NL;\r\n");
        p.job(keyword + " " + file.toUtf8());
        QCOMPARE(p.form->isVisible(), shown);
        QCOMPARE(p.form->Slot(1).TabPath, file);
        QCOMPARE(p.form->OpenFolder, p.program.path("sub") + "/");
        p.job(keyword);
        QCOMPARE(p.form->Slot(2).TabName, "Unnamed.qvr");
    }

    // CLOSE ends an idle program; with changes in a tab the editor asks first and a
    // cancelled question keeps the program running.
    void closeJob_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("idle") << false << 0 << true;
        QTest::newRow("changes, No") << true << ModalResult::No << true;
        QTest::newRow("changes, Yes") << true << ModalResult::Yes << true;
        QTest::newRow("changes, Cancel") << true << ModalResult::Cancel << false;
    }
    void closeJob()
    {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        Program p;
        const QString file = p.file("R.QVR", "alt\r\n");
        QVERIFY(p.form->OpenScriptTab(file));
        if (modified)
            p.form->ActiveEditor()->setText("neu");
        p.messages.choices = {answer};
        p.job("CLOSE");
        QCOMPARE(p.quit->size(), ends ? 1 : 0);
        QCOMPARE(p.messages.entries.size(), modified ? 1 : 0);
        QCOMPARE(ProgramFolder::read(file), QByteArray(answer == ModalResult::Yes ? "neu\r\n" : "alt\r\n"));
        if (!ends) {
            QVERIFY(p.form->isVisible());
            QVERIFY(p.form->ActiveEditor()->isModified());
        }
    }

    // Exit mode never throws edits away: the editor comes back with its question.
    // Cancel calls the end off for that job: the editor stays with its tabs, and no
    // tick brings the question back, not even one inside a later job's error box. A
    // later job still runs and ends the program the usual way.
    void exitModeWithChanges_data()
    {
        QTest::addColumn<QByteArray>("jobs");
        QTest::addColumn<bool>("closePreview");
        // Jobs separated by "|"; "%1" is the program folder.
        QTest::newRow("after the preview") << QByteArray("Execute %1L.QVR") << true;
        QTest::newRow("after a direct print") << QByteArray("PRINT\r\nExecute %1L.QVR") << false;
        QTest::newRow("a tick in a job's error box")
            << QByteArray("Execute %1L.QVR|PATH %1R.QVR\r\nExecute %1L.QVR") << true; // "Datei bereits offen"
    }
    void exitModeWithChanges()
    {
        QFETCH(QByteArray, jobs);
        QFETCH(bool, closePreview);
        Program p;
        const QString script = p.file("R.QVR", "alt\r\n");
        QVERIFY(p.form->OpenScriptTab(script));
        p.form->show();
        p.form->ActiveEditor()->setText("neu");
        p.file("L.QVR", "TEXT V 'x';");

        // The question answers from a queue; an error box lets the timer tick meanwhile.
        TickingBoxes boxes(3);
        ScopedMessageService scoped(&boxes);
        boxes.tick = [&p] { p.form->Timer1Timer(); };
        boxes.choices = {ModalResult::Cancel, ModalResult::No};

        const QByteArray folder = p.program.dir.path().toUtf8() + "/";
        for (const QByteArray &job : jobs.split('|')) {
            p.job(QByteArray(job).replace("%1", folder));
            QVERIFY(p.form->ExitMode);
            if (closePreview && p.print.isVisible())
                p.print.close();
        }
        for (int i = 0; i < 5; ++i)
            p.form->Timer1Timer();
        QCOMPARE(boxes.questions, 1);
        QCOMPARE(p.quit->size(), 0);
        QVERIFY(p.form->isVisible());
        QVERIFY(!p.form->ExitMode);
        QVERIFY(!p.form->Timer1.isActive());
        QCOMPARE(p.form->Slot(1).TabPath, script);
        QVERIFY(p.form->ActiveEditor()->isModified());

        const qsizetype printed = p.backend.Jobs.size();
        p.job("PRINT\r\nExecute " + folder + "L.QVR");
        QCOMPARE(p.backend.Jobs.size(), printed + 1);
        p.form->Timer1Timer();
        QCOMPARE(boxes.questions, 2);
        QCOMPARE(p.quit->size(), 1); // "Nein": the tab goes unsaved
        QCOMPARE(ProgramFolder::read(script), QByteArray("alt\r\n"));
    }

    // A run that stops on a script error in exit mode ends the program after the
    // message.
    void scriptErrorInExitModeEnds()
    {
        Program p;
        p.file("F.QVR", "TEXT X;");
        p.job("Execute " + p.program.path("F.QVR").toUtf8());
        QCOMPARE(p.messages.texts(), QStringList{"1:7 L,M,R oder V erwartet"});
        QVERIFY(!p.print.Busy);
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }

    // A job that arrives before the first tick of a script start: the script start
    // leaves the timer running for the end of the program.
    void exitModeKeepsTheTimer()
    {
        ProgramFolder folder;
        Program p({folder.path("x.qvr")});
        p.file("L.QVR", "TEXT V 'x';");
        p.job("Execute " + p.program.path("L.QVR").toUtf8());
        p.form->Timer1Timer();
        QVERIFY(!p.form->ScriptPending);
        QCOMPARE(p.form->Slot(1).TabPath, folder.path("x.qvr"));
        QVERIFY(p.form->Timer1.isActive());
        QCOMPARE(p.quit->size(), 0);
        p.print.close();
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }

    // Jobs that arrive while a run waits in its dialog run after it, in order.
    void jobsWaitForTheRun()
    {
        Program p;
        ProgramJobServer jobs(p);
        JobServer &server = jobs.server;
        QVERIFY(server.listen("QUILLOTEST"));
        p.file("Q.QVR", "QUERY 'Frage' 'Kopf' 'Wert' P1; TEXT V P1;");
        bool sentOk = false;
        bool held = false;
        p.engine.ExecuteInputs = [&](TInputFields &f) -> bool {
            auto sent = std::async(std::launch::async, [] {
                Jobs::SendOptions options;
                options.service = "QUILLOTEST";
                return Jobs::sendJob("CLOSE", options);
            });
            while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            sentOk = bool(sent.get());
            jobs.waitForAJob();
            held = server.queuedJobs() == 1 && p.quit->isEmpty();
            f.InputValue[1] = "Antwort";
            return true;
        };
        p.form->show();
        p.form->StartClick(); // no tab: nothing runs
        QVERIFY(p.form->OpenScriptTab(p.program.path("Q.QVR")));
        p.form->StartClick();
        QVERIFY(sentOk);
        QVERIFY(held);
        QVERIFY(p.print.Output().PageLines(0).contains("T+Antwort"));
        QTRY_COMPARE(p.quit->size(), 1);
    }

    // A job that arrives while the end asks about changes (the box is modal, so the
    // job waits) runs before the program ends, and its sender gets the byte.
    void jobDuringTheExitQuestionRuns()
    {
        Program p;
        ProgramJobServer jobs(p);
        JobServer &server = jobs.server;
        p.form->AcceptedJobs = [&server] { return server.queuedJobs(); };
        QVERIFY(server.listen("QUILLOTEST"));
        QVERIFY(p.form->OpenScriptTab(p.file("R.QVR", "alt\r\n")));
        p.form->show();
        p.form->ActiveEditor()->setText("neu");
        const QByteArray report = p.file("L.QVR", "TEXT V 'x';").toUtf8();

        // The question as the program asks it: a modal box, answered "Nein".
        struct ModalQuestion : RecordingMessageService
        {
            std::function<void()> whileOpen;
            int askYesNoCancel(const QString &caption, const QString &text) override
            {
                RecordingMessageService::askYesNoCancel(caption, text);
                QDialog box;
                box.setModal(true);
                box.show();
                whileOpen();
                return ModalResult::No;
            }
        } question;
        ScopedMessageService scoped(&question);
        std::future<Result<>> sent;
        bool held = false;
        question.whileOpen = [&] {
            sent = std::async(std::launch::async, [report] {
                Jobs::SendOptions options;
                options.service = "QUILLOTEST";
                options.waitForAck = true;
                options.ackTimeoutMs = 20000;
                return Jobs::sendJob("PRINT\r\nExecute " + report, options);
            });
            jobs.waitForAJob();
            held = server.queuedJobs() == 1 && p.backend.Jobs.isEmpty();
        };
        qsizetype printedAtQuit = -1;
        connect(p.form.get(), &TFormEditMain::Quit, this, [&] { printedAtQuit = p.backend.Jobs.size(); });

        p.job("Execute " + report); // exit mode, with a preview
        QVERIFY(p.print.isVisible());
        p.print.close();
        p.form->Timer1Timer();
        QCOMPARE(question.entries.size(), 1);
        QVERIFY(held);
        QTRY_COMPARE_WITH_TIMEOUT(p.quit->size(), 1, 20000);
        QCOMPARE(printedAtQuit, 1);
        QVERIFY(sent.valid());
        const Result<> answer = sent.get();
        QVERIFY2(answer, qPrintable(answer.error()));
        QCOMPARE(ProgramFolder::read(p.program.path("R.QVR")), QByteArray("alt\r\n"));
    }

    // Jobs accepted while the end is put off run first; the end follows them unless
    // one asked for the editor.
    void endPutOffForAcceptedJobs_data()
    {
        QTest::addColumn<bool>("editorShown");
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<bool>("ends");
        QTest::newRow("parameters only") << false << QByteArray("PAR 1") << true;
        QTest::newRow("parameters only, editor open") << true << QByteArray("PAR 1") << true;
        QTest::newRow("EDIT") << false << QByteArray("EDIT") << false;
    }
    void endPutOffForAcceptedJobs()
    {
        QFETCH(bool, editorShown);
        QFETCH(QByteArray, job);
        QFETCH(bool, ends);
        Program p;
        if (editorShown)
            p.form->show();
        QList<QByteArray> waiting{job};
        p.form->AcceptedJobs = [&waiting] { return waiting.size(); };
        p.form->EndProgram();
        QCOMPARE(p.quit->size(), 0);
        QVERIFY(p.form->Timer1.isActive());
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 0);
        p.job(waiting.takeFirst());
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), ends ? 1 : 0);
        if (!ends) {
            QVERIFY(p.form->isVisible());
            QVERIFY(!p.form->Timer1.isActive());
        }
    }

    // A tick inside a job's nested loop (its error box) does not end the program
    // under that job.
    void endWaitsForTheJobOnTheStack()
    {
        Program p;
        qsizetype waiting = 1;
        p.form->AcceptedJobs = [&waiting] { return waiting; };
        p.form->EndProgram();
        QCOMPARE(p.quit->size(), 0);
        TickingBoxes box(1);
        ScopedMessageService scoped(&box);
        qsizetype quitInBox = -1;
        box.tick = [&] {
            p.form->Timer1Timer();
            quitInBox = p.quit->size();
        };
        p.file("F.QVR", "TEXT X;");
        waiting = 0; // the job was taken for its run
        p.job("Execute " + p.program.path("F.QVR").toUtf8());
        QCOMPARE(box.texts(), QStringList{"1:7 L,M,R oder V erwartet"});
        QCOMPARE(quitInBox, 0);
        p.form->Timer1Timer();
        QCOMPARE(p.quit->size(), 1);
    }
};

QTEST_MAIN(TestQuilloStart)
#include "tst_quillostart.moc"
