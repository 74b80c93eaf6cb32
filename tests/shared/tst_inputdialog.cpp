// The input dialog in both variants: rows shown, what OK and Cancel hand back, the
// empty date, and the keys.
#include "shared/gui/InputDialog.h"

#include "platform/DateValue.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

// Each slot drives a real modal dialog. whenShown queues the actions and ExecuteInputs shows the
// dialog. The queued code then ends it with OK, Return, Escape or Cancel so ExecuteInputs can
// return.
class TestInputDialog : public QObject
{
    Q_OBJECT

private:
    // Runs `act` once the dialog is shown.
    static void whenShown(TFormInputx &dlg, std::function<void()> act)
    {
        // The zero-delay timer fires on an event loop pass that comes while ExecuteInputs waits.
        // With the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &dlg, [&dlg, act] {
            // Waits, processing events, until the dialog is actually on screen before acting on
            // it.
            QTRY_VERIFY(dlg.isVisible());
            act();
            // A failed check above returns early: never leave the dialog open.
            if (dlg.isVisible() && QTest::currentTestFailed())
                dlg.reject();
        });
    }

private slots:
    void rowsAndResults_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("Quillo") << int(TFormInputx::Variant::Quillo);
        QTest::newRow("Kora") << int(TFormInputx::Variant::Kora);
    }

    // Rows 1 to InputCount are shown, with a date editor in place of the text field where
    // InputIsDate is set, and row 4 stays hidden. OK writes each row back to InputValue, and date
    // rows also to InputDate. So 7.4.04 becomes 07.04.2004, and an empty date gives an empty text
    // and 0.
    void rowsAndResults()
    {
        QFETCH(int, variant);
        TFormInputx dlg{TFormInputx::Variant(variant)};
        dlg.ResetInputs();
        dlg.CaptionText = QStringLiteral("Zeitraum");
        dlg.HeaderText = QStringLiteral("Bitte eingeben");
        dlg.InputCount = 3;
        dlg.InputLabel[1] = QStringLiteral("Name");
        dlg.InputValue[1] = QStringLiteral("Meier");
        dlg.InputLabel[2] = QStringLiteral("Von");
        dlg.InputIsDate[2] = true;
        dlg.InputDate[2] = DateValue::fromDate(QDate(2004, 3, 5));
        dlg.InputLabel[3] = QStringLiteral("Bis");
        dlg.InputIsDate[3] = true;
        whenShown(dlg, [&dlg] {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Zeitraum"));
            QCOMPARE(dlg.LabelKopf->text(), QStringLiteral("Bitte eingeben"));
            QVERIFY(dlg.Edits[1]->isVisible());
            QVERIFY(!dlg.DateEdits[1]->isVisible());
            QVERIFY(dlg.DateEdits[2]->isVisible());
            QCOMPARE(dlg.DateEdits[2]->Text(), QStringLiteral("05.03.2004"));
            QCOMPARE(dlg.DateEdits[3]->Text(), QString()); // the empty date
            QVERIFY(!dlg.Labels[4]->isVisible());
            QCOMPARE(dlg.focusWidget(), dlg.Edits[1]);
            dlg.Edits[1]->setText(QStringLiteral("Müller"));
            dlg.DateEdits[2]->SetText(QStringLiteral("7.4.04"));
            dlg.BtOk->click();
        });
        QVERIFY(dlg.ExecuteInputs());
        QCOMPARE(dlg.InputValue[1], QStringLiteral("Müller"));
        QCOMPARE(dlg.InputValue[2], QStringLiteral("07.04.2004"));
        QCOMPARE(dlg.InputDate[2], DateValue::fromDate(QDate(2004, 4, 7)));
        QCOMPARE(dlg.InputValue[3], QString());
        QCOMPARE(dlg.InputDate[3], 0.0);
    }

    // Escape cancels: ExecuteInputs returns false, and the fields keep their earlier values even
    // though row 1 was edited.
    void cancelLeavesTheFields()
    {
        TFormInputx dlg;
        dlg.ResetInputs();
        dlg.InputCount = 0; // still shows row 1
        dlg.InputValue[1] = QStringLiteral("vorher");
        dlg.InputIsDate[2] = true;
        dlg.InputDate[2] = 5;
        whenShown(dlg, [&dlg] {
            QVERIFY(dlg.Edits[1]->isVisible());
            QVERIFY(!dlg.Edits[2]->isVisible() && !dlg.DateEdits[2]->isVisible());
            dlg.Edits[1]->setText(QStringLiteral("anders"));
            QTest::keyClick(dlg.Edits[1], Qt::Key_Escape);
        });
        QVERIFY(!dlg.ExecuteInputs());
        QCOMPARE(dlg.InputValue[1], QStringLiteral("vorher"));
        QCOMPARE(dlg.InputDate[2], 5.0);
    }

    // Return in a text field acts as OK and hands the typed text back.
    void enterInATextFieldIsOk()
    {
        TFormInputx dlg;
        dlg.ResetInputs();
        whenShown(dlg, [&dlg] {
            dlg.Edits[1]->setText(QStringLiteral("x"));
            QTest::keyClick(dlg.Edits[1], Qt::Key_Return);
        });
        QVERIFY(dlg.ExecuteInputs());
        QCOMPARE(dlg.InputValue[1], QStringLiteral("x"));
    }

    // An impossible date on OK shows one message and keeps the dialog open. Once the date is
    // cleared, OK goes through and stores 0 as the empty date.
    void aBadDateKeepsTheDialogOpen()
    {
        RecordingMessageService messages;
        ScopedMessageService scope(&messages);
        TFormInputx dlg;
        dlg.ResetInputs();
        dlg.InputIsDate[1] = true;
        whenShown(dlg, [&dlg, &messages] {
            dlg.DateEdits[1]->SetText(QStringLiteral("31.02.2004"));
            dlg.BtOk->click();
            QVERIFY(dlg.isVisible());
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("Ungültiges Datum: 31.02.2004")});
            dlg.DateEdits[1]->SetText(QString());
            dlg.BtOk->click();
        });
        QVERIFY(dlg.ExecuteInputs());
        QCOMPARE(dlg.InputDate[1], 0.0);
    }

    // TranslateHook is static and, for the Kora variant, runs with the form when it is shown; the
    // counter checks for one call per showing.
    void koraTranslatesWhenShown()
    {
        int calls = 0;
        TFormInputx::TranslateHook = [&calls](QWidget *form) {
            ++calls;
            static_cast<TFormInputx *>(form)->BtAbbruch->setText(QStringLiteral("Cancel"));
        };
        TFormInputx dlg(TFormInputx::Variant::Kora);
        dlg.ResetInputs();
        whenShown(dlg, [&dlg] {
            QCOMPARE(dlg.BtAbbruch->text(), QStringLiteral("Cancel"));
            dlg.BtAbbruch->click();
        });
        QVERIFY(!dlg.ExecuteInputs());
        // The hook holds a reference to the local counter, so it is cleared before the slot ends.
        TFormInputx::TranslateHook = nullptr;
        QCOMPARE(calls, 1);
    }
};

QTEST_MAIN(TestInputDialog)
#include "tst_inputdialog.moc"
