/*
 * Checks the dialog message service by answering each real modal box from a queued timer. A test
 * queues answerBox with a Seen record and an action, then makes the blocking service call. The
 * timer fires inside the box's event loop, records the caption, icon and button texts, and then
 * presses a key, closes the box or clicks the named button. The test then compares the call's
 * result and the record.
 */
#include "platform/gui/DialogMessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Filled inside the box's event loop, and read only after the service call has returned.
struct Seen
{
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Once the box runs its event loop: notes what it shows, then answers it.
void answerBox(Seen *seen, const QString &action)
{
    // The service call blocks in the box's own loop, so this zero timer runs while the box is open
    // and while the caller's Seen is still alive.
    QTimer::singleShot(0, [seen, action] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // If the box is not yet active on this pass, a fresh zero timer tries again on the
            // next one.
            answerBox(seen, action); // not shown yet: try again on the next round
            return;
        }
        seen->caption = box->windowTitle();
        seen->icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen->buttons.append(b->text());
        // Any action other than escape, close or enter is matched exactly against the button
        // texts, ampersand included, as in "&Ja".
        if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            box->close();
        else if (action == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            for (QAbstractButton *b : box->buttons())
                if (b->text() == action)
                    b->click();
    });
}

} // namespace

class TestMessageService : public QObject
{
    Q_OBJECT

private slots:
    // instance() in every test reaches m_dialogs through this install.
    void initTestCase() { MessageService::install(&m_dialogs); }
    void cleanupTestCase() { MessageService::install(nullptr); }
    void askYesNo_data();
    void askYesNo();
    void askYesNoCancel_data();
    void askYesNoCancel();
    void errorAndInfoBoxes();

private:
    DialogMessageService m_dialogs;
};

void TestMessageService::askYesNo_data()
{
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Ja") << false << "&Ja" << true;
    QTest::newRow("Nein") << false << "&Nein" << false;
    QTest::newRow("Escape") << false << "escape" << false;
    QTest::newRow("closed") << false << "close" << false;
    // Enter takes the default button: Ja here, and Nein in the rows where defaultNo selects
    // askYesNoDefaultNo.
    QTest::newRow("Enter takes the default Ja") << false << "enter" << true;
    QTest::newRow("default Nein: Ja") << true << "&Ja" << true;
    QTest::newRow("default Nein: Enter takes Nein") << true << "enter" << false;
}

void TestMessageService::askYesNo()
{
    QFETCH(bool, defaultNo);
    QFETCH(QString, action);
    QFETCH(bool, expected);
    Seen seen;
    answerBox(&seen, action);
    MessageService &messages = MessageService::instance();
    const QString question = QStringLiteral("Wirklich?");
    QCOMPARE(defaultNo ? messages.askYesNoDefaultNo(question) : messages.askYesNo(question), expected);
    QCOMPARE(seen.caption, QStringLiteral("Bestätigen"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
}

void TestMessageService::askYesNoCancel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::newRow("Ja") << "&Ja" << ModalResult::Yes;
    QTest::newRow("Nein") << "&Nein" << ModalResult::No;
    QTest::newRow("Abbrechen") << "Abbrechen" << ModalResult::Cancel;
    QTest::newRow("Escape cancels") << "escape" << ModalResult::Cancel;
    QTest::newRow("closing cancels") << "close" << ModalResult::Cancel;
}

void TestMessageService::askYesNoCancel()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    Seen seen;
    answerBox(&seen, action);
    QCOMPARE(MessageService::instance().askYesNoCancel(QStringLiteral("Question"), QStringLiteral("Löschen?")), expected);
    QCOMPARE(seen.caption, QStringLiteral("Question"));
    // Sorting by character code puts '&' before 'A', so the list becomes "&Ja", "&Nein",
    // "Abbrechen" whatever order the style chose.
    seen.buttons.sort(); // the style orders them by role
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein"), QStringLiteral("Abbrechen")}));
}

void TestMessageService::errorAndInfoBoxes()
{
    Seen error;
    // Each box needs its own answerBox queued before its call, since the call blocks until that
    // box is answered.
    answerBox(&error, QStringLiteral("escape"));
    MessageService::instance().showError(QStringLiteral("kaputt"));
    QCOMPARE(error.caption, QStringLiteral("Fehler"));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.buttons, QStringList{QStringLiteral("OK")});

    Seen info;
    answerBox(&info, QStringLiteral("OK"));
    QCOMPARE(MessageService::instance().showInfo(QStringLiteral("fertig")), ModalResult::Ok);
    QCOMPARE(info.caption, QStringLiteral("Information"));
    QCOMPARE(info.icon, QMessageBox::Information);
    QCOMPARE(info.buttons, QStringList{QStringLiteral("OK")});
}

QTEST_MAIN(TestMessageService)
#include "tst_messageservice.moc"
