// The report start dialog: what a new report changes and what stays, the start with
// the dialog's content, and the start without showing it.
#include "quillo/EditorStandIns.h"

#include "quillo/RepStart.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/MessageService.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

struct Dialog
{
    ProgramFolder program;
    RecordingMessageService messages;
    ScopedMessageService scope{&messages};
    RecordingReportOutput out;
    TFormFenwixReport engine{out};
    QStringList aliasLines;
    TFormRepStart dialog{engine, aliasLines};

    Dialog()
    {
        QDir().mkpath(program.path("a"));
        QDir().mkpath(program.path("b"));
        ProgramFolder::write(program.path("a/K.QVR"), "TEXT V 'a ' + P1;");
        ProgramFolder::write(program.path("b/K.QVR"), "TEXT V 'b ' + P1;");
        ProgramFolder::write(program.path("a/L.QVR"), "TEXT V 'L ' + P1; CONSTTOPARAMETER 2 'neu';");
    }
    QString report(const QString &name) const { return program.path(name); }
    QString memoalias() const { return dialog.Memoalias->toPlainText(); }
};

} // namespace

class TestRepStart : public QObject
{
    Q_OBJECT

private slots:
    // Another report: folder and name change (also when only the folder differs)
    // and the alias lines are shown anew; the parameter lines always stay.
    void preparedForAReport_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("aliases");
        QTest::newRow("another report") << "a/L.QVR" << "a/" << "L.QVR" << "neu;x";
        QTest::newRow("same name, other folder") << "b/K.QVR" << "b/" << "K.QVR" << "neu;x";
        QTest::newRow("same report again") << "a/K.QVR" << "a/" << "K.QVR" << "alt;x";
    }
    void preparedForAReport()
    {
        QFETCH(QString, second);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, aliases);
        Dialog d;
        d.aliasLines = {"alt;x"};
        d.dialog.ShowReportParameters(d.report("a/K.QVR"));
        QVERIFY(d.dialog.isVisible());
        QCOMPARE(d.dialog.EditPfad->text(), d.report("a/"));
        QCOMPARE(d.dialog.EditExec->text(), "K.QVR");
        QCOMPARE(d.memoalias(), "alt;x");
        d.dialog.Memopar->setPlainText("4711\nABC");
        d.aliasLines = {"neu;x"};
        d.dialog.ShowReportParameters(d.report(second));
        QCOMPARE(d.dialog.EditPfad->text(), d.report(folder));
        QCOMPARE(d.dialog.EditExec->text(), name);
        QCOMPARE(d.memoalias(), aliases);
        QCOMPARE(d.dialog.ParameterLines(), (QStringList{"4711", "ABC"}));

        // Start runs the shown report with the lines; the run's list is the dialog's.
        d.dialog.BtStartClick();
        QCOMPARE(d.out.Finished, 1);
        QVERIFY(d.out.Lines.first().endsWith(" 4711"));
        d.dialog.BtCloseClick();
        QVERIFY(!d.dialog.isVisible());
        QCOMPARE(d.dialog.ParameterLines(), (QStringList{"4711", "ABC"}));
    }

    // The run works on the dialog's list, not on the lines typed.
    void runChangesTheListNotTheLines()
    {
        Dialog d;
        d.dialog.SetParameterLines({"1"});
        d.dialog.StartReportFile(d.report("a/L.QVR"));
        QCOMPARE(d.out.Lines, QStringList{"T+L 1"});
        QCOMPARE(d.dialog.Params, (QStringList{"1", "neu"}));
        QCOMPARE(d.dialog.ParameterLines(), QStringList{"1"});
    }

    // A full path picked with the browse button wins over the folder field.
    void browsedFullPath()
    {
        Dialog d;
        d.dialog.ShowReportParameters(d.report("a/K.QVR"));
        ScriptedEditorDialogs dialogs;
        d.dialog.SetDialogs(&dialogs);
        dialogs.openAnswers << d.report("b/K.QVR");
        d.dialog.BtExec->click();
        QCOMPARE(d.dialog.EditExec->text(), d.report("b/K.QVR"));
        d.dialog.SetParameterLines({"x"});
        d.dialog.BtStartClick();
        QCOMPARE(d.out.Lines, QStringList{"T+b x"});
    }

    // DevelopMode is false after a start without the dialog, whatever the run did;
    // a start while a run is under way does nothing.
    void startWithoutTheDialog_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("messages");
        QTest::newRow("runs") << "a/K.QVR" << false << 1 << 0;
        QTest::newRow("not found") << "a/FEHLT.QVR" << false << 1 << 1;
        QTest::newRow("run under way") << "a/K.QVR" << true << 0 << 0;
    }
    void startWithoutTheDialog()
    {
        QFETCH(QString, report);
        QFETCH(bool, busy);
        QFETCH(int, finished);
        QFETCH(int, messages);
        Dialog d;
        d.dialog.RunUnderWay = [busy] { return busy; };
        DevelopMode = true;
        d.dialog.StartReportFile(d.report(report));
        QVERIFY(!DevelopMode);
        QVERIFY(!d.dialog.isVisible());
        QCOMPARE(d.out.Finished, finished);
        QCOMPARE(d.messages.entries.size(), messages);
    }
};

QTEST_MAIN(TestRepStart)
#include "tst_repstart.moc"
