/*
 * Checks the mail assistant: what ShowMailAssistant does for each mode, what the TFormMail buttons
 * send, and how the print form's EM lines lead there. init installs a recording message service
 * and mail transport and resets them, and cleanup removes them, so sent mails and error messages
 * can be compared per test. The form runs modally and blocks the call that shows it, so a
 * ModalMailForm is created before that call and acts on the form from a timer inside the modal
 * loop.
 */
#include "platform/Mail.h"
#include "platform/MessageService.h"
#include "quillo/print/window/MailForm.h"
#include "quillo/print/window/PrintForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

using Kind = MessageService::Kind;

// Runs action on the mail form once it shows modally; closes it afterwards if the
// action left it open. Records whether it was shown and still open after the action.
// Nothing runs once the object is gone.
struct ModalMailForm
{
    bool Shown = false;
    bool OpenAfter = false;
    // The body as the form first showed it, read before the action runs.
    QString Text;

    // The watch starts here, so the object must exist before the modal call or no timer would be
    // waiting when the loop starts.
    explicit ModalMailForm(std::function<void(TFormMail &)> action = {}) : m_action(std::move(action)) { Watch(); }

private:
    // Looks for the form until it shows: other event loops may run first.
    void Watch()
    {
        // m_context is the timer's context: destroying ModalMailForm destroys it and drops the
        // pending singleShot, so the lambda never runs on a dead this.
        QTimer::singleShot(10, &m_context, [this] {
            auto *form = qobject_cast<TFormMail *>(QApplication::activeModalWidget());
            if (!form) {
                // Checks again every 10 ms, since another modal loop may be running first.
                Watch();
                return;
            }
            Shown = true;
            Text = form->memotext->toPlainText();
            if (m_action)
                m_action(*form);
            // A send that works closes the form, while a refused or failed one leaves it open, as
            // the tests below show.
            OpenAfter = form->isVisible();
            if (OpenAfter)
                form->BtExit->click();
        });
    }

    std::function<void(TFormMail &)> m_action;
    QObject m_context;
};

} // namespace

class TestMailForm : public QObject
{
    Q_OBJECT

    RecordingMessageService m_messages;
    RecordingMailTransport m_transport;

    // The empty last line gives the body a second line break at its end.
    QStringList Lines() const { return {"Prüfbericht", "  Messung 3,5 %", ""}; }

private slots:
    // Test mode keeps QStandardPaths away from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_messages.entries.clear();
        m_transport.Sent.clear();
        m_transport.Result = MailResult::Ok;
        MessageService::install(&m_messages);
        MailTransport::install(&m_transport);
    }
    void cleanup()
    {
        MessageService::install(nullptr);
        MailTransport::install(nullptr);
    }

    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("sent"); // 0 nothing, 1 with dialog, 2 without
        QTest::newRow("0 shows the form") << 0 << true << 0;
        QTest::newRow("2 shows the form") << 2 << true << 0;
        // Modes 3 and 4 send at once without the form, 3 through the client's dialog and 4 without
        // one; 5 and 9 do nothing at all.
        QTest::newRow("3 sends with the client's dialog") << 3 << false << 1;
        QTest::newRow("4 sends without a dialog") << 4 << false << 2;
        QTest::newRow("5 does nothing") << 5 << false << 0;
        QTest::newRow("9 does nothing") << 9 << false << 0;
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QFETCH(int, sent);
        // With no action the watcher only clicks exit, so nothing is sent in modes 0 and 2.
        ModalMailForm modal; // leaves by the exit button
        // The recipient is passed with blanks around it; the expected address below shows them
        // trimmed.
        ShowMailAssistant(mode, "technik@firma.de", " kunde@example.de ", "Bericht", Lines());
        QCOMPARE(modal.Shown, shown);
        if (shown)
            QCOMPARE(modal.Text, Lines().join('\n'));
        QCOMPARE(m_transport.Sent.size(), sent ? 1 : 0);
        QVERIFY(m_messages.entries.isEmpty());
        if (!sent)
            return;
        const RecordingMailTransport::Entry &e = m_transport.Sent.first();
        QCOMPARE(e.noDialog, sent == 2);
        MailMessage expected;
        expected.Subject = "Bericht";
        // Lines are joined with CR LF and each one is ended, so the empty last line adds a second
        // CR LF.
        expected.Body = "Prüfbericht\r\n  Messung 3,5 %\r\n\r\n";
        expected.SenderAddress = "technik@firma.de";
        expected.RecipientAddress = "kunde@example.de";
        QCOMPARE(e.message, expected);
    }

    void sendButtonSendsWhatTheUserEdited()
    {
        ModalMailForm modal([](TFormMail &form) {
            form.EditZiel->setText("  neu@example.de ");
            form.EditBetreff->setText("Geändert");
            form.memotext->setPlainText("Nur dies");
            form.BtSenden->click();
        });
        ShowMailAssistant(1, "", "alt@example.de", "Bericht", Lines());
        QVERIFY(modal.Shown);
        QVERIFY(!modal.OpenAfter);
        QCOMPARE(m_transport.Sent.size(), 1);
        // A send from the form's button goes without a dialog, here in mode 1.
        QVERIFY(m_transport.Sent.first().noDialog);
        QCOMPARE(m_transport.Sent.first().message.RecipientAddress, QString("neu@example.de"));
        QCOMPARE(m_transport.Sent.first().message.Subject, QString("Geändert"));
        QCOMPARE(m_transport.Sent.first().message.Body, QString("Nur dies\r\n"));
    }

    void formStaysWhenNothingWasSent_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("transportResult");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("attempts");
        // A recipient of blanks counts as empty and never reaches the transport; transport result
        // 2 gives an error naming that number. In both cases the form stays open.
        QTest::newRow("empty recipient is refused") << "   " << 0 << "Keine Email-Adresse angegeben." << 0;
        QTest::newRow("failed send keeps the text") << "a@b.de" << 2 << "Error sending mail (2)." << 1;
    }
    void formStaysWhenNothingWasSent()
    {
        QFETCH(QString, to);
        QFETCH(int, transportResult);
        QFETCH(QString, error);
        QFETCH(int, attempts);
        m_transport.Result = transportResult;
        ModalMailForm modal([to](TFormMail &form) {
            form.EditZiel->setText(to);
            form.BtSenden->click();
        });
        ShowMailAssistant(2, "", "", "Bericht", Lines());
        QVERIFY(modal.OpenAfter);
        QCOMPARE(m_transport.Sent.size(), attempts);
        QCOMPARE(m_messages.entries, (QList<RecordingMessageService::Entry>{{Kind::Error, error}}));
    }

    void printFormMailsThroughTheForm_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("formShown");
        QTest::addColumn<int>("sent"); // 0 nothing, 1 with dialog, 2 without
        QTest::newRow("mode 1: button, form") << 1 << true << 0;
        QTest::newRow("mode 2: form at once") << 2 << true << 0;
        QTest::newRow("mode 3: client's dialog") << 3 << false << 1;
        QTest::newRow("mode 4: no dialog") << 4 << false << 2;
    }
    void printFormMailsThroughTheForm()
    {
        QFETCH(int, mode);
        QFETCH(bool, formShown);
        QFETCH(int, sent);
        TFormPrint print;
        print.ResetOutput();
        // The EM lines set the mode, recipient, sender and subject as the checks below bear out;
        // the TL line gives page text that ends up in the body.
        for (const QString &l : {QString("EMAM%1").arg(mode), QString("EMDAkunde@example.de"),
                                 QString("EMSAtechnik@firma.de"), QString("EMSUPrüfbericht"), QString("TL080Seite eins")})
            print.AddLine(l);
        print.Busy = true;
        // Armed before FinishOutput, which in mode 2 shows the form at once.
        ModalMailForm modal;
        print.FinishOutput();
        // In mode 1 the form appears only after the email button is clicked, so nothing was shown
        // before that.
        if (mode == 1) {
            QVERIFY(print.isVisible());
            QVERIFY(print.BtEmail->isVisible());
            QVERIFY(!modal.Shown);
            print.BtEmail->click();
        }
        QCOMPARE(modal.Shown, formShown);
        if (formShown)
            QVERIFY(modal.Text.contains("Seite eins"));
        QCOMPARE(m_transport.Sent.size(), sent ? 1 : 0);
        if (sent) {
            const RecordingMailTransport::Entry &e = m_transport.Sent.first();
            QCOMPARE(e.noDialog, sent == 2);
            QCOMPARE(e.message.RecipientAddress, QString("kunde@example.de"));
            QCOMPARE(e.message.SenderAddress, QString("technik@firma.de"));
            QCOMPARE(e.message.Subject, QString("Prüfbericht"));
            QVERIFY(e.message.Body.contains("Seite eins"));
        }
        QVERIFY(m_messages.entries.isEmpty());
        print.close();
    }

    void emailButtonShowsUntilTheModeHidesIt()
    {
        TFormPrint print;
        // The email button shows by default and is hidden once output without EM lines is
        // finished; the Tabwick variant hides it from the start.
        QVERIFY(!print.BtEmail->isHidden());
        print.ResetOutput();
        print.AddLine("TL080ohne Mail");
        print.FinishOutput();
        QVERIFY(print.BtEmail->isHidden());
        print.close();
        TFormPrint tabwick(PrintVariant::Tabwick);
        QVERIFY(tabwick.BtEmail->isHidden());
    }
};

QTEST_MAIN(TestMailForm)
#include "tst_mailform.moc"
