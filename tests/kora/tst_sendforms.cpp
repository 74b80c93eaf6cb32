// The two send windows over the scripted instrument: sending, emptying the list,
// removing an entry, closing while a sending runs.
#include "KundenFixture.h"
#include "ProgramDir.h"

#include "kora/core/CustomerState.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "kora/link/ListSend.h"
#include "kora/link/Tda.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

namespace {

// Uses the scripted port, host and link it inherits. It holds a fixture whose send list has K1 and
// K2, and the state and link parts each window takes.
struct Rig : ScriptedPort
{
    KundenFixture fx;
    TestProgress progress;
    RecordingMessageService messages;
    // Declared after messages, so it is built after the service it installs and torn down before
    // it.
    ScopedMessageService scoped{&messages};
    std::unique_ptr<Ttda> tda;
    TKoraSettings settings;
    TCustomerState state;

    Rig()
    {
        // Built in the body, because it needs the port, host and progress that exist only by then.
        tda = std::make_unique<Ttda>(*port, host, progress);
        settings.ComPort = 1;
        TAdsTable list;
        fx.open(list, "Sendeliste");
        // The Name1 texts "Name K1" and "Name K2" reappear in the expected instrument lines
        // "K1;Name K1;".
        for (const char *id : {"K1", "K2"}) {
            list.Append();
            list.FieldByName("ID")->SetAsString(id);
            list.FieldByName("Name1")->SetAsString(QStringLiteral("Name %1").arg(id));
            list.Post();
        }
    }
    TSendLinkParts parts() { return {port.get(), &host, &progress, tda.get(), nullptr, &settings}; }
};

} // namespace

class TestSendForms : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;

private slots:
    void initTestCase() { m_dir.setUp(); }
    // Resets the shared state before each test, so no test sees what another left.
    void init()
    {
        TestProgramDir::resetState();
    }

    void zivWindowSends();
    void closingWhileSendingWaitsForTheEnd();
    void tdaWindowSends();
    void emptyingAsksBeforeStagedRecordsGo_data();
    void emptyingAsksBeforeStagedRecordsGo();
    void removeOneEntry();
};

void TestSendForms::zivWindowSends()
{
    Rig rig;
    TFormSenden form(&rig.fx.connection, rig.state, rig.parts());
    form.show();
    QCOMPARE(form.LabelDatenanzahl->text(), QStringLiteral("Datensätze= 2"));
    // The flag is set beforehand, so the test can see that sending clears it.
    rig.state.SetSendListChanged(true);
    form.SBtSenden->trigger();
    QCOMPARE(rig.link->peer.zivCustomers(), QStringList({"K1;Name K1;", "K2;Name K2;"}));
    QVERIFY(form.StatusPanels.at(2)->text().endsWith("Fertig                  "));
    QVERIFY(!rig.state.SendListChanged());
    // Sending leaves the list as it was.
    QCOMPARE(rig.fx.rows("Sendeliste", "ID", {"ID"}), QStringList({"K1", "K2"}));
}

void TestSendForms::closingWhileSendingWaitsForTheEnd()
{
    Rig rig;
    QPointer<TFormSenden> form = new TFormSenden(&rig.fx.connection, rig.state, rig.parts());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    bool closedDuringRun = false;
    // Runs while the sending pumps events. Once the progress shows "1 K1", it asks the form to
    // close, which must not hide the form during the run.
    rig.host.onPump = [&] {
        if (rig.progress.lastText == "1 K1" && form && form->isVisible()) {
            form->close();
            closedDuringRun = !form->isVisible();
        }
    };
    form->SBtSenden->trigger();
    QVERIFY(!closedDuringRun);
    // The cancelled run sends no customers. Only after the run has ended does the form, deleted on
    // close, go away.
    QCOMPARE(rig.link->peer.zivCustomers(), QStringList{}); // cancelled: no end line
    QTRY_VERIFY(form.isNull());
}

void TestSendForms::tdaWindowSends()
{
    Rig rig;
    SelectDeviceKind(rig.settings, 1);
    TFormSendenPro2 form(&rig.fx.connection, rig.state, rig.parts());
    form.show();
    // The first sending succeeds: each entry gets a leading "1;" and no message is shown.
    form.SBtSenden->trigger();
    QCOMPARE(rig.messages.texts(), QStringList{});
    QStringList entries;
    for (const InstrumentEntry &e : rig.link->peer.memory.entries)
        entries << e.customer;
    QCOMPARE(entries, QStringList({"1;K1;Name K1;", "1;K2;Name K2;"}));

    // With the instrument reporting version "1.2", a second sending gives the transfer-problem
    // message.
    rig.link->peer.memory.version = "1.2";
    form.SBtSenden->trigger();
    QCOMPARE(rig.messages.texts(),
             QStringList{"Übertragungsprobleme! Bitte gehen Sie am Gerät zurück in das Hauptmenü!"});
}

void TestSendForms::emptyingAsksBeforeStagedRecordsGo_data()
{
    // The answers are fed to the questions in order. The question about staged records comes only
    // after a Yes to the first one.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("staged");
    QTest::addColumn<int>("questions");
    QTest::newRow("No: nothing emptied") << QList<bool>{false} << QStringList{"K1", "K2"} << 1 << 1;
    QTest::newRow("Yes, staged records kept") << QList<bool>{true, false} << QStringList{} << 1 << 2;
    QTest::newRow("Yes, staged records too") << QList<bool>{true, true} << QStringList{} << 0 << 2;
}

void TestSendForms::emptyingAsksBeforeStagedRecordsGo()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, list);
    QFETCH(int, staged);
    QFETCH(int, questions);
    Rig rig;
    // One staged measurement for K1, so emptying the list leads to the second question.
    rig.fx.stageTda("K1", "3;2303151430;1;55;8;20;0;-0.1;1.6;9;3");
    TFormSenden form(&rig.fx.connection, rig.state, rig.parts());
    form.show();
    rig.messages.answers = answers;
    form.SBtClear->trigger();
    QCOMPARE(rig.messages.entries.size(), questions);
    QCOMPARE(rig.messages.texts().first(), QStringLiteral("Sollen die Daten wirklich gelöscht werden?"));
    if (questions > 1)
        QCOMPARE(rig.messages.texts().at(1), QStringLiteral("Es sind noch Daten in der Zwischentabelle. Daten jetzt löschen?"));
    QCOMPARE(rig.fx.rows("Sendeliste", "ID", {"ID"}), list);
    QCOMPARE(rig.fx.rows("MessInfoTMP", "ID", {"ID"}).size(), staged);
    QCOMPARE(form.LabelDatenanzahl->text(), QStringLiteral("Datensätze= %1").arg(list.size()));
}

void TestSendForms::removeOneEntry()
{
    Rig rig;
    TFormSenden form(&rig.fx.connection, rig.state, rig.parts());
    form.show();
    // Selects the last entry, K2. With a Yes, only K2 goes and the count label falls to 1.
    form.TableListe->Last();
    rig.messages.answers = {true};
    form.Btdatensatzloeschen->trigger();
    QCOMPARE(rig.messages.texts(), QStringList{"Soll der markierte Datensatz wirklich gelöscht werden?"});
    QCOMPARE(rig.fx.rows("Sendeliste", "ID", {"ID"}), QStringList{"K1"});
    QCOMPARE(form.LabelDatenanzahl->text(), QStringLiteral("Datensätze= 1"));
}

QTEST_MAIN(TestSendForms)
#include "tst_sendforms.moc"
