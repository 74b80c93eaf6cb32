// Quillo's window adapter of the report engine: what a run leaves the print form.
#include "quillo/report/ReportFixture.h"

#include "quillo/FormPrintOutput.h"
#include "quillo/print/window/PrintForm.h"
#include "shared/InputFields.h"

#include <QtTest>

class TestFormPrintOutput : public QObject
{
    Q_OBJECT

private slots:
    void printFormBusy()
    {
        ReportFixture fx;
        TFormPrint form(PrintVariant::Quillo);
        FormPrintOutput out(form);
        TFormFenwixReport engine(out);
        QStringList params;
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("NEW 'Liste'; TEXT V 'x'; COPY 2;"));
        engine.StartReport(params, fx.reportDir, QStringLiteral("T.QVR"), {}, 0, true);
        QVERIFY(form.Busy);
        QVERIFY(form.isVisible());
        QCOMPARE(form.Output().Copies(), 2);
        QVERIFY(ShowPreview);
        form.hide();
        form.Busy = false;

        // A script error leaves the form as it was: not shown, so not busy.
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("TEXT X;"));
        engine.StartReport(params, fx.reportDir, QStringLiteral("T.QVR"), {}, 0, true);
        QVERIFY(!form.Busy);
        // A cancelled query likewise.
        engine.ExecuteInputs = [](TInputFields &) { return false; };
        fx.writeReport(QStringLiteral("T.QVR"), QStringLiteral("QUERY 'a' 'b' 'c' P1;"));
        engine.StartReport(params, fx.reportDir, QStringLiteral("T.QVR"), {}, 0, true);
        QVERIFY(!form.Busy);
    }
};

QTEST_MAIN(TestFormPrintOutput)
#include "tst_formprintoutput.moc"
