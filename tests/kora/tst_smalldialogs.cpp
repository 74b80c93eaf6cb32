// The small dialogs and the table utilities.
#include "kora/Input1.h"
#include "kora/Lang.h"
#include "kora/MInfo.h"
#include "kora/Paswd.h"
#include "kora/core/Settings.h"
#include "kora/core/TableUtils.h"
#include "kora/Ueberschreiben.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "ProgramDir.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs `fn` on the modal dialog once it is open.
template<typename Dialog, typename Fn>
void whenOpen(Fn fn)
{
    // Queues the check with a zero timer so it runs only after the event loop turns again, which
    // happens inside the modal exec() the caller starts next. QTRY_VERIFY then polls until the
    // active modal widget is a Dialog. A failure returns from this lambda only, so the caller's
    // exec() may still be waiting for the dialog to close.
    QTimer::singleShot(0, [fn] {
        QTRY_VERIFY(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
        fn(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
    });
}

// Types text key by key (QTest::keyClicks takes ASCII only).
void typeText(QWidget *w, const QString &text)
{
    // Each character goes straight to the widget as a press and a release carrying only its text,
    // with Key_unknown as the key. This lets characters such as umlauts reach a QLineEdit without
    // the widget needing focus.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

// Dialog tests run against one program folder that is set up once. The program's state is reset
// before every test function and every data row.
class TestSmallDialogs : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;

private slots:
    // Runs once before the first test function; tableUtilities creates its table in this folder.
    void initTestCase() { m_dir.setUp(); }

    // QtTest calls init before each test function and each data row, so one row's state does not
    // carry over into the next.
    void init() { TestProgramDir::resetState(); }

    void overwriteQuery_data()
    {
        QTest::addColumn<QString>("button"); // empty: Escape
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("cancel");
        // The last three columns are the yes, all and cancel flags that OverwriteQuery is expected
        // to set for that way of closing the dialog.
        QTest::newRow("Ja") << "BtJa" << true << false << false;
        QTest::newRow("Alle ersetzen") << "BtAlle" << false << true << false;
        QTest::newRow("Nein") << "BtNein" << false << false << false;
        QTest::newRow("Abbrechen") << "BtAbbrechen" << false << false << true;
        QTest::newRow("Escape") << "" << false << false << true;
        // Closing the window leaves all three flags false, unlike Escape, which counts as cancel.
        QTest::newRow("close box") << "close" << false << false << false;
    }
    void overwriteQuery()
    {
        QFETCH(QString, button);
        QFETCH(bool, yes);
        QFETCH(bool, all);
        QFETCH(bool, cancel);
        QString shown;
        // Records both labels so the test can check that the first argument shows in Label2 and
        // the second in Label4.
        whenOpen<TFormUeberschreiben>([&](TFormUeberschreiben *d) {
            shown = d->Label2->text() + '|' + d->Label4->text();
            if (button.isEmpty())
                QTest::keyClick(d, Qt::Key_Escape);
            else if (button == QLatin1String("close"))
                d->close();
            else
                d->findChild<QPushButton *>(button)->click();
        });
        // All flags start false here, so each flag the dialog sets shows up as true.
        bool y = false, a = false, c = false;
        OverwriteQuery(QStringLiteral("Alt"), QStringLiteral("Neu"), y, a, c);
        QCOMPARE(shown, QStringLiteral("Alt|Neu"));
        QCOMPARE(y, yes);
        QCOMPARE(a, all);
        QCOMPARE(c, cancel);
        // Flags that the caller set stay set.
        bool y2 = true, a2 = true, c2 = true;
        // With all flags already true, answering Nein must not reset any of them.
        whenOpen<TFormUeberschreiben>([](TFormUeberschreiben *d) { d->BtNein->click(); });
        OverwriteQuery(QString(), QString(), y2, a2, c2);
        QVERIFY(y2 && a2 && c2);
    }

    void input1TakesCapitalsAndRefusesBlanks()
    {
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        QString text = QStringLiteral("alt");
        // The first attempt types only blanks: OK is refused, the dialog stays open and one
        // message is recorded. The second attempt types lower case and 24 characters; the field
        // shows them in capitals and cut to 16, so "kunde äöü 12345678901234" becomes "KUNDE ÄÖÜ
        // 123456".
        whenOpen<TFormInput1>([&](TFormInput1 *d) {
            QCOMPARE(d->Edit1->text(), QStringLiteral("alt"));
            d->Edit1->clear();
            typeText(d->Edit1, QStringLiteral("   "));
            d->BtOk->click();
            QVERIFY(d->isVisible());
            d->Edit1->clear();
            typeText(d->Edit1, QStringLiteral("kunde äöü 12345678901234"));
            QCOMPARE(d->Edit1->text(), QStringLiteral("KUNDE ÄÖÜ 123456"));
            d->BtOk->click();
        });
        // OK makes ExecuteInput1 return true and write the field back into text, which went in as
        // "alt" and filled the field.
        QVERIFY(ExecuteInput1(QStringLiteral("Titel"), QStringLiteral("Nummer"), text));
        QCOMPARE(text, QStringLiteral("KUNDE ÄÖÜ 123456"));
        // Only the blank attempt produced a message; the accepted text produced none.
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Eingabe darf nicht leer sein")});

        // Cancel makes ExecuteInput1 return false and leaves text as it was.
        whenOpen<TFormInput1>([](TFormInput1 *d) { d->BtAbbruch->click(); });
        QVERIFY(!ExecuteInput1(QString(), QString(), text));
        QCOMPARE(text, QStringLiteral("KUNDE ÄÖÜ 123456"));
    }

    void passwordDialog_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("typed"); // texts typed in turn
        QTest::addColumn<QString>("close");     // "ok", "cancel", "escape", "box"
        QTest::addColumn<bool>("confirmed");
        // Per these rows, the typed text is compared without regard to case. Once "OK" has been
        // typed, the confirmation stays even when the text then changes to "OKAY" or the close box
        // is used; Abbrechen and Escape clear it.
        QTest::newRow("ok typed in lower case") << "OK" << QStringList{"ok"} << "ok" << true;
        QTest::newRow("typed, then changed") << "OK" << QStringList{"OK", "OKAY"} << "ok" << true;
        QTest::newRow("close box keeps it") << "OK" << QStringList{"OK"} << "box" << true;
        QTest::newRow("Abbrechen clears it") << "OK" << QStringList{"OK"} << "cancel" << false;
        QTest::newRow("Escape clears it") << "OK" << QStringList{"OK"} << "escape" << false;
        QTest::newRow("other text") << "OK" << QStringList{"NO"} << "ok" << false;
        // The word comes from the settings, and the upper-case umlaut "LÖSCHEN" matches "Löschen".
        QTest::newRow("the word from the settings") << "Löschen" << QStringList{"LÖSCHEN"} << "ok" << true;
        QTest::newRow("OK is no longer the word") << "Löschen" << QStringList{"OK"} << "ok" << false;
    }
    void passwordDialog()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, typed);
        QFETCH(QString, close);
        QFETCH(bool, confirmed);
        TKoraSettings settings;
        settings.DeleteConfirmWord = word;
        DeleteConfirmed = true; // showing clears it
        // PasswordDlg hands back a dialog built for these settings; the lambda queued by whenOpen
        // runs once exec() below has opened it.
        TPasswordDlg &dlg = PasswordDlg(settings);
        whenOpen<TPasswordDlg>([&](TPasswordDlg *d) {
            // Opening the dialog must already have cleared the flag and left the field empty.
            QVERIFY(!DeleteConfirmed);
            QVERIFY(d->Password->text().isEmpty());
            for (const QString &t : typed) {
                d->Password->clear();
                typeText(d->Password, t);
            }
            if (close == QLatin1String("ok"))
                d->OKBtn->click();
            else if (close == QLatin1String("cancel"))
                d->CancelBtn->click();
            else if (close == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        // Blocks until the queued lambda closes the dialog in the way this row names.
        dlg.exec();
        QCOMPARE(DeleteConfirmed, confirmed);
    }

    void progressWindow()
    {
        TFormMInfo m;
        QVERIFY(m.windowModality() == Qt::ApplicationModal);
        // Start with false shows the progress bar and hides the label and the cancel button, at a
        // height of 71.
        m.Start(QStringLiteral("Read Data"), false);
        m.SetMaximum(250);
        m.SetPosition(125);
        QCOMPARE(m.height(), 71);
        QVERIFY(!m.BtAbbruch->isVisible());
        QVERIFY(m.Progress->isVisible());
        QVERIFY(!m.LabelInfo->isVisible());
        // A position of 125 out of a maximum of 250 is half, so twice the value equals the
        // maximum.
        QCOMPARE(m.Progress->value() * 2, m.Progress->maximum());

        // Start with true switches to the text label at a height of 110 and resets Cancelled.
        m.Start(QStringLiteral("Send Data"), true);
        QCOMPARE(m.height(), 110);
        QVERIFY(m.LabelInfo->isVisible());
        QVERIFY(!m.Progress->isVisible());
        QVERIFY(!m.Cancelled);
        m.ShowText(QStringLiteral("eins"));
        // The cancel button sets Cancelled and hides the window.
        m.BtAbbruch->click();
        QVERIFY(m.Cancelled);
        QVERIFY(!m.isVisible());
        // A later text shows the window again; the flag stays until the next start.
        m.ShowText2(QStringLiteral("zwei"));
        QVERIFY(m.isVisible());
        QVERIFY(m.Cancelled);
        m.close();
    }

    void tableUtilities()
    {
        TAdsConnection c;
        c.SetConnectPath(m_dir.dir.path());
        // Creates the table Flags with an integer ID, a boolean Ok and an index on ID.
        c.CreateTable(QStringLiteral("Flags"),
                      {{QStringLiteral("ID"), FieldType::Integer, 0, 0}, {QStringLiteral("Ok"), FieldType::Boolean, 0, 0}},
                      {{QStringLiteral("ID"), QStringLiteral("ID"), 0}});
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Flags"));
        OpenIfClosed(t); // connects the connection
        QVERIFY(t.Active());
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
        // The Ok field is left unset, yet after the post it is not null and reads false, so
        // PostWithBooleanDefaults fills the unset boolean with false before posting.
        PostWithBooleanDefaults(t);
        QCOMPARE(t.State(), TDataSetState::Browse);
        QVERIFY(!t.FieldByName(QStringLiteral("Ok"))->IsNull());
        QVERIFY(!t.FieldByName(QStringLiteral("Ok"))->AsBoolean());
        PostWithBooleanDefaults(t); // browsing: nothing happens
        QCOMPARE(t.RecordCount(), 1);

        // PostAndClose must both post the change and close the table; reopening shows that ID 2
        // was stored.
        t.Edit();
        t.FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
        PostAndClose(t);
        QVERIFY(!t.Active());
        OpenIfClosed(t);
        QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);

        // Removes every record and hands the table back open and no longer exclusive.
        EmptyExclusive(t);
        QVERIFY(t.Active());
        QVERIFY(!t.Exclusive());
        QCOMPARE(t.RecordCount(), 0);

        // A table held by another handle cannot be emptied; the error reaches the caller.
        TAdsTable other;
        other.SetConnection(&c);
        other.SetTableName(QStringLiteral("Flags"));
        // This second open handle holds the table, so the exclusive open inside EmptyExclusive
        // fails and throws. Even after the failure, t is not left exclusive.
        other.Open();
        QVERIFY_THROWS_EXCEPTION(EPlatformError, EmptyExclusive(t));
        QVERIFY(!t.Exclusive());
    }
};

// QTEST_MAIN sets up a QApplication, which the dialogs in these tests need.
QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
