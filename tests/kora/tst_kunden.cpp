// The customer window: new customers, renaming and deleting through its buttons,
// the filter bar, the send-list commands against a scripted link, mail.
#include "KundenFixture.h"

#include "kora/core/ChangeJournal.h"
#include "ProgramDir.h"

#include "kora/core/CustomerState.h"
#include "platform/gui/data/DBEdit.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/InstrumentLink.h"
#include "kora/Kunden.h"
#include "kora/MInfo.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "platform/Mail.h"
#include "platform/MessageService.h"
#include "platform/gui/data/DataNavigator.h"
#include "support/GridInput.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Scripted instrument link with no port. `calls` logs the requests that record themselves, in
// order. Each `Command` logs its letter followed by its number. Number 2 answers `version`, number
// 301 answers `r301`, and every other number answers an empty string.
class FakeLink : public TInstrumentLink
{
public:
    // Answer to both version queries and to command 2. automaticKindChoosesTheForm sets it to
    // "1.2", "1.3" or "" to steer which send window opens; other tests keep this value.
    QString version = QStringLiteral("2.10");
    // Reply to command 301. The capacity tests overwrite it per data row; the other tests keep
    // this value.
    QString r301 = QStringLiteral("500;0;0;0");
    int error = 0;
    // Only `EnterServiceAndGetVersion`, `Command`, `ClearLines` and `DrainInput` append here;
    // `QueryFirmwareVersion` does not. duplicates expects it to stay empty, and
    // automaticKindChoosesTheForm looks for "clear".
    QStringList calls;

    QString EnterServiceAndGetVersion() override { calls << "version"; return version; }
    QString QueryFirmwareVersion() override { return version; }
    void EnterService() override {}
    QString Command(QChar letter, int number, const QString &) override
    {
        calls << letter + QString::number(number);
        return number == 2 ? version : number == 301 ? r301 : QString();
    }
    bool ReadReply() override { return true; }
    void EndSession() override {}
    // `error` is never changed by the shown tests, so this stays 0.
    int LinkError() const override { return error; }
    bool PortOpened() const override { return false; }
    void ClearLines() override { calls << "clear"; }
    void ShowLog() override {}
    void DrainInput() override { calls << "drain"; }
};

// A window on a fixture with customers K1..Kn, scripted dialogs, the fake link and
// bare send windows.
struct Window
{
    KundenFixture fx;
    RecordingMessageService messages;
    // Declared after `messages` so it is built after it and destroyed before it. The service being
    // installed therefore never outlives the recorder it points to.
    ScopedMessageService scoped{&messages};
    FakeLink link;
    // `Create` is set in the constructor. Send windows come from there as plain `new`s.
    TSendForms sends;
    TCustomerState state;
    TFormMInfo progress;
    TKoraSettings settings;
    // Held by pointer so the destructor can destroy the form before deleting the send window.
    std::unique_ptr<TFormKunden> form;
    QStringList numberAnswers; // "" accepts the preset, "<cancel>" cancels
    // Each text the form offers to AskNumber, recorded before any answer replaces it. newCustomer
    // compares this list per row.
    QStringList numberPresets;

    // Customers are numbered from 1 in list order. Only the second one gets postcode 54321, and
    // the rest get 12345. With the default names, K2 "Bert Maier" is therefore the one a postcode
    // filter of 12345 leaves out. Each customer also gets Anlagennummer A1, A2 and so on.
    explicit Window(const QStringList &names = {"Anna Müller", "Bert Maier", "Carla Meyer"})
    {
        for (int i = 0; i < names.size(); ++i)
            fx.customer(QStringLiteral("K%1").arg(i + 1), names.at(i),
                        {QStringLiteral("PLZ=%1").arg(i == 1 ? "54321" : "12345"), QStringLiteral("Anlagennummer=A%1").arg(i + 1)});
        // The flag picks the form: true gives the Pro2 window, false the plain one. Both are built
        // on the fixture's connection and the shared state.
        sends.Create = [this](bool tda) -> TFormSenden * {
            return tda ? new TFormSendenPro2(&fx.connection, state, {}) : new TFormSenden(&fx.connection, state, {});
        };
        form = std::make_unique<TFormKunden>(&fx.connection, TKundenServices{sends, state, progress, settings, &link, {}});
        // Consumes `numberAnswers` front to back. An empty list or "<cancel>" returns false. An
        // empty answer keeps the preset, and any other answer replaces it. Example: answers
        // {"K1","K7"} against three customers record presets "K4" then "K1". The second prompt
        // shows the number just rejected.
        form->AskNumber = [this](const QString &, const QString &, QString &text) {
            numberPresets << text;
            if (numberAnswers.isEmpty())
                return false;
            const QString a = numberAnswers.takeFirst();
            if (a == "<cancel>")
                return false;
            if (!a.isEmpty())
                text = a;
            return true;
        };
        form->show();
    }
    // The form goes first. The send window still current was made by `Create` with `new` and is
    // deleted last; deleting a null pointer does nothing.
    ~Window()
    {
        form.reset();
        delete sends.Current();
    }
    // ID of the record the customer table stands on, which is not necessarily the grid's
    // highlighted row.
    QString current() const { return form->TableStamm->FieldByName("ID")->AsString(); }
    // Column 0 of every model row in model order, so only the customers the active filter lets
    // through.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < form->StammModel->rowCount(); ++r)
            out << form->StammModel->index(r, 0).data().toString();
        return out;
    }
    // Send-list IDs ordered by ID.
    QStringList sendList() { return fx.rows("Sendeliste", "ID", {"ID"}); }
    // QVERIFY returns only from goTo. A failed lookup is recorded as a failure while the calling
    // test keeps running.
    void goTo(const QString &id) { QVERIFY(form->TableStamm->FindKey({id})); }
};

} // namespace

class TestKunden : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;

private slots:
    // Prepares the program directory once for the whole class.
    void initTestCase() { m_dir.setUp(); }
    // Runs before every test function run, so each data row starts from reset state.
    void init()
    {
        TestProgramDir::resetState();
    }

    void newCustomer_data();
    void newCustomer();
    void renameThroughTheEditButton();
    void typedFieldsAreKept_data();
    void typedFieldsAreKept();
    void deleteClearsTheSelection();
    void lastDateAfterDeletingWhileOrderedByKind();
    void filterBar();
    void emptying_data();
    void emptying();
    void dateRangeProposesLastWeek_data();
    void dateRangeProposesLastWeek();
    void dateRangeButtonOpensTheDialog();
    void bulkFillByCapacity_data();
    void bulkFillByCapacity();
    void duplicates();
    void automaticKindChoosesTheForm_data();
    void automaticKindChoosesTheForm();
    void zivListFullAt200();
    void selectionUntilFull();
    void mailToCustomer();
};

void TestKunden::newCustomer_data()
{
    QTest::addColumn<QString>("filterName"); // a name filter set first
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("created");
    QTest::addColumn<bool>("renameLeft"); // K1 -> K9 left half done by a crash
    // With K1..K3 present the form offers "K4", and the empty answer accepts it.
    QTest::newRow("proposal taken") << "" << QStringList{""} << QStringList{"K4"} << QStringList{} << "K4" << false;
    QTest::newRow("existing number, then a free one") << "" << QStringList{"K1", "K7"} << QStringList{"K4", "K1"}
                                                      << QStringList{"Kunde schon vorhanden!"} << "K7" << false;
    QTest::newRow("cancel") << "" << QStringList{"<cancel>"} << QStringList{"K4"} << QStringList{} << "" << false;
    QTest::newRow("cancel after an existing number") << "" << QStringList{"K2", "<cancel>"} << QStringList{"K4", "K2"}
                                                     << QStringList{"Kunde schon vorhanden!"} << "" << false;
    // The proposal and the check see every customer, not only those the filter shows.
    QTest::newRow("filter active") << "Anna" << QStringList{""} << QStringList{"K4"} << QStringList{} << "K4" << false;
    // The rename is completed before the number is looked up: K9 is taken by then.
    QTest::newRow("after an interrupted rename") << "" << QStringList{"K9", "K7"} << QStringList{"K91", "K9"}
                                                 << QStringList{"Kunde schon vorhanden!"} << "K7" << true;
}

void TestKunden::newCustomer()
{
    QFETCH(QString, filterName);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, presets);
    QFETCH(QStringList, messages);
    QFETCH(QString, created);
    QFETCH(bool, renameLeft);
    Window w;
    if (renameLeft) {
        w.fx.header("K1", 1, 2, "15.03.2023 14:30", {"v"});
        // Stopped after the headers' commit, as a crash would, with its journal left.
        int commits = 0;
        TChangeJournal::SetBeforeCommit([&commits] {
            if (++commits == 2)
                throw EAdsError(QStringLiteral("unterbrochen"));
        });
        // The hook lets the first commit through and throws on the second, so RenameCustomer must
        // fail part-way.
        QVERIFY_THROWS_EXCEPTION(EAdsError, RenameCustomer(w.fx.connection, "K1", "K9"));
        // Cleared so that the form's own commits later in this test go through.
        TChangeJournal::SetBeforeCommit({});
        // The journal file must be on disk, or the form would have nothing to complete.
        QVERIFY(QFile::exists(TChangeJournal::FilePath(w.fx.folder())));
        // The form re-reads the tables in their half-renamed state before the button is pressed.
        w.form->RefreshTables();
    }
    if (!filterName.isEmpty()) {
        w.form->EditFilterart->setCurrentIndex(TCustomerFilter::Name);
        w.form->EditFilterWert->setText(filterName);
        w.form->BtAddFilterClick();
        // "Anna" matches only K1's name, so the filter is known to be active before the button.
        QCOMPARE(w.shown(), QStringList{"K1"});
    }
    w.numberAnswers = answers;
    w.form->ToolButton2Click();
    // Checked before the messages so a wrong preset is reported as such.
    QCOMPARE(w.numberPresets, presets);
    QCOMPARE(w.messages.texts(), messages);
    const QStringList all = w.fx.rows("Kunden", "ID", {"ID"});
    // The form completed the interrupted rename before creating K7. K1 is gone, K9 exists, and the
    // header's KundenNr points to K9.
    if (renameLeft) {
        QCOMPARE(all, QStringList({"K2", "K3", "K7", "K9"}));
        QCOMPARE(w.fx.rows("MessInfo", "ID", {"KundenNr"}), QStringList{"K9"});
    }
    // Cancelled rows must leave exactly the three original customers.
    if (created.isEmpty()) {
        QCOMPARE(all, QStringList({"K1", "K2", "K3"}));
        return;
    }
    QVERIFY(all.contains(created));
    // Exactly one customer added.
    QCOMPARE(all.size(), 4);
    QCOMPARE(w.current(), created);
    QCOMPARE(w.form->PageControl->currentWidget(), w.form->TabDetails);
    QVERIFY(w.shown().contains(created));
    // The new customer is shown and the filter panel is hidden, even in the "filter active" row.
    QVERIFY(w.form->PanelFilterinfo->isHidden());
}

void TestKunden::renameThroughTheEditButton()
{
    Window w;
    w.fx.header("K1", 1, 2, "15.03.2023 14:30", {"v"});
    w.form->RefreshTables();
    w.goTo("K1");
    w.state.SetSelectedCustomer("K1");
    w.form->PageControl->setCurrentWidget(w.form->TabDetails);

    // First click makes the ID editable; the second click applies the typed number.
    w.form->btEditClick();
    QVERIFY(!w.form->DBEditID->isReadOnly());
    w.form->DBEditID->setText("K2");
    w.form->btEditClick();
    QCOMPARE(w.messages.texts(), QStringList{"Kunde schon vorhanden!"});
    // A duplicate number is refused. The field reverts to K1, turns read-only again, and the table
    // is untouched.
    QCOMPARE(w.form->DBEditID->text(), QStringLiteral("K1"));
    QVERIFY(w.form->DBEditID->isReadOnly());
    QCOMPARE(w.fx.rows("Kunden", "ID", {"ID", "Name1"}), QStringList({"K1|Anna Müller", "K2|Bert Maier", "K3|Carla Meyer"}));

    w.form->btEditClick();
    w.form->DBEditID->setText("K9");
    w.form->btEditClick();
    QCOMPARE(w.fx.rows("Kunden", "ID", {"ID", "Name1"}), QStringList({"K2|Bert Maier", "K3|Carla Meyer", "K9|Anna Müller"}));
    // The rename carries the measurement header along with it.
    QCOMPARE(w.fx.rows("MessInfo", "ID", {"KundenNr"}), QStringList{"K9"});
    QCOMPARE(w.current(), QStringLiteral("K9"));
    // The selected customer in the shared state follows the new number.
    QCOMPARE(w.state.SelectedCustomer(), QStringLiteral("K9"));
    // The measurement grid still finds the header under the new number.
    QCOMPARE(w.form->MessInfoModel->rowCount(), 1);
}

// A field typed into on the "Details" page (Ort, or a new customer number after
// "Edit") and then the customer left: a navigator button, another row, "Schliessen",
// the tool bar's close or the window's close. What was typed is stored.
void TestKunden::typedFieldsAreKept_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("number");
    QTest::addColumn<QStringList>("stored");
    // Only K2's Ort changes, to Bonn.
    const QStringList ort{"K1|Anna Müller|", "K2|Bert Maier|Bonn", "K3|Carla Meyer|"};
    // K2 becomes K7. Rows are ordered by ID, so it moves to the end.
    const QStringList renamed{"K1|Anna Müller|", "K3|Carla Meyer|", "K7|Bert Maier|"};
    // Five ways times two fields gives ten rows.
    for (const char *way : {"navigator", "another row", "Schliessen", "BtClose", "window closed"}) {
        QTest::addRow("Ort, %s", way) << QString(way) << false << ort;
        QTest::addRow("number, %s", way) << QString(way) << true << renamed;
    }
}

void TestKunden::typedFieldsAreKept()
{
    QFETCH(QString, way);
    QFETCH(bool, number);
    QFETCH(QStringList, stored);
    Window w;
    w.goTo("K2");
    w.form->PageControl->setCurrentWidget(w.form->TabDetails);
    if (number) {
        w.form->btEditClick();
        // Without selectAll the typed "K7" would be appended to "K2".
        w.form->DBEditID->selectAll();
        QTest::keyClicks(w.form->DBEditID, "K7");
    } else {
        QTest::keyClicks(w.form->DBEditOrt, "Bonn");
    }
    if (way == "navigator") {
        // Post while the customer is edited, else a move.
        w.form->DBNavigator1->ButtonWidget(number ? TDBNavigator::Next : TDBNavigator::Post)->click();
    } else if (way == "another row") {
        w.form->PageControl->setCurrentWidget(w.form->TabTabelle);
        // Row 0 is K1, so the click moves the table off K2.
        GridInput::Click(w.form->dbGridStamm, 0, 1);
    } else if (way == "Schliessen") {
        w.form->Schliessen1->trigger();
    } else if (way == "BtClose") {
        w.form->BtClose->trigger();
    } else {
        // close() must accept, with no prompt vetoing it.
        QVERIFY(w.form->close());
    }
    QCOMPARE(w.fx.rows("Kunden", "ID", {"ID", "Name1", "Ort"}), stored);
    // Storing happens silently: no question and no error.
    QVERIFY(w.messages.entries.isEmpty());
}

void TestKunden::deleteClearsTheSelection()
{
    Window w;
    w.fx.header("K2", 1, 2, "15.03.2023 14:30", {"v"});
    w.form->RefreshTables();
    w.goTo("K2");
    w.state.SetSelectedCustomer("K2");
    // The single `true` confirms the delete question.
    w.messages.answers = {true};
    w.form->ToolButton12Click();
    QCOMPARE(w.messages.texts(), QStringList{"Wollen Sie den Kunden wirklich löschen?"});
    QCOMPARE(w.shown(), QStringList({"K1", "K3"}));
    // K2's measurement header is deleted with the customer.
    QCOMPARE(w.fx.rows("MessInfo", "ID", {"ID"}), QStringList{});
    QCOMPARE(w.state.SelectedCustomer(), QString());
}

void TestKunden::lastDateAfterDeletingWhileOrderedByKind()
{
    Window w;
    // Kinds 5, 3 and 2 on 1, 5 and 20 March.
    w.fx.header("K1", 1, 5, "01.03.2023 10:00", {"a"});
    w.fx.header("K1", 2, 3, "05.03.2023 10:00", {"b"});
    w.fx.header("K1", 3, 2, "20.03.2023 10:00", {"c"});
    w.form->RefreshTables();
    w.goTo("K1");
    w.form->PageControl->setCurrentWidget(w.form->TabMessungen);
    // Newest kind first; a second click would restore the normal order.
    w.form->RXDBGrid2TitleClick(1);
    QCOMPARE(w.messages.texts(), QStringList{});
    // Ordered by kind descending, the first header is ID 1 (kind 5, the oldest date).
    QCOMPARE(w.form->TableMessInfo->FieldByName("TypNr")->AsInteger(), 5);
    w.messages.answers = {true};
    w.form->ToolButton12Click();
    QCOMPARE(w.fx.rows("MessInfo", "ID", {"ID"}), QStringList({"2", "3"}));
    // Deleting header 1 leaves headers 2 and 3, so the last date stays 20.03.2023. It appears in
    // the fixture and in model column 7.
    QCOMPARE(w.fx.lastDate("K1"), QStringLiteral("20.03.2023"));
    QCOMPARE(w.form->StammModel->index(0, 7).data().toString(), QStringLiteral("20.03.2023"));

    // A measurement without values is not deleted from this page.
    w.fx.header("K1", 4, 9, "21.03.2023 10:00");
    w.form->RefreshTables();
    w.form->TableMessInfo->First();
    // Kind 9 is the highest, so First() lands on the new header without values.
    QCOMPARE(w.form->TableMessInfo->FieldByName("TypNr")->AsInteger(), 9);
    w.form->ToolButton12Click();
    // That header survives the delete button.
    QCOMPARE(w.fx.rows("MessInfo", "ID", {"ID"}), QStringList({"2", "3", "4"}));
}

void TestKunden::filterBar()
{
    Window w;
    TFormKunden &f = *w.form;
    // A value before a kind is refused.
    f.EditFilterWert->setText("x");
    // The value is refused and the field is cleared again.
    QCOMPARE(w.messages.texts(), QStringList{"Bitte wählen Sie zuerst eine Filterart!"});
    QCOMPARE(f.EditFilterWert->text(), QString());

    f.EditFilterart->setCurrentIndex(TCustomerFilter::Name);
    f.EditFilterWert->setText("m");
    QVERIFY(f.BtAddFilter->isEnabled());
    f.BtAddFilter->click();
    // Müller, Maier and Meyer all contain "m", so all three pass.
    QCOMPARE(w.shown(), QStringList({"K1", "K2", "K3"}));
    f.EditFilterart->setCurrentIndex(TCustomerFilter::Postcode);
    f.EditFilterWert->setText("12345");
    f.BtAddFilter->click();
    // Filters combine. Postcode 12345 drops K2 (54321), and the label lists both conditions in the
    // order they were added.
    QCOMPARE(w.shown(), QStringList({"K1", "K3"}));
    QVERIFY(!f.PanelFilterinfo->isHidden());
    QCOMPARE(f.LableFilter->text(), QStringLiteral("Name enthält - \" m \", PLZ - \" 12345 \""));
    QCOMPARE(f.EditFilterWert->text(), QString());
    // After adding a filter the value field is empty and the add button is off until a new value
    // is typed.
    QVERIFY(!f.BtAddFilter->isEnabled());

    // Clears every filter at once: all rows return and the panel hides.
    f.RxSpeedButton1->click();
    QCOMPARE(w.shown(), QStringList({"K1", "K2", "K3"}));
    QVERIFY(f.PanelFilterinfo->isHidden());
    // After reading the rows anew the grid's row is the table's record.
    for (const char *id : {"K1", "K2", "K3"}) {
        w.goTo(id);
        f.StammModel->Reload();
        QCOMPARE(w.shown().value(f.StammModel->CurrentRow()), QString::fromLatin1(id));
        QCOMPARE(w.current(), QString::fromLatin1(id));
    }
}

void TestKunden::emptying_data()
{
    QTest::addColumn<bool>("all"); // "Datenbank leeren", else "MessDaten leeren"
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("customers"); // ID|LastDate
    QTest::addColumn<int>("headers");
    QTest::addColumn<QString>("selected");
    // Only K1 has a last date and the single header.
    const QStringList before{"K1|15.03.2023", "K2|", "K3|"};
    QTest::newRow("database, not confirmed") << true << false << before << 1 << "K1";
    // Emptying the database confirmed removes every customer and clears the selection.
    QTest::newRow("database") << true << true << QStringList{} << 0 << "";
    QTest::newRow("measurements, not confirmed") << false << false << before << 1 << "K1";
    // Emptying measurements keeps the customers and K1's selection but clears every LastDate.
    QTest::newRow("measurements") << false << true << QStringList{"K1|", "K2|", "K3|"} << 0 << "K1";
}

void TestKunden::emptying()
{
    QFETCH(bool, all);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, customers);
    QFETCH(int, headers);
    QFETCH(QString, selected);
    Window w;
    w.fx.header("K1", 1, 2, "15.03.2023 14:30", {"v"});
    {
        TAdsTable k;
        w.fx.open(k, "Kunden", "ID");
        QVERIFY(k.FindKey({"K1"}));
        k.Edit();
        k.FieldByName("LastDate")->SetAsString("15.03.2023");
        k.Post();
    }
    w.form->RefreshTables();
    w.state.SetSelectedCustomer("K1");
    int asked = 0;
    // Counts the confirmation calls. Both the confirmed and the refused rows expect exactly one.
    w.form->ConfirmDeletion = [&] { ++asked; return confirmed; };
    // Answers yes to any further question, so `confirmed` alone decides the outcome.
    w.messages.answerYes = true;
    if (all)
        w.form->Datenbankleeren1->trigger();
    else
        w.form->MessDatenleeren1->trigger();
    QCOMPARE(asked, 1);
    // A message appears only after a confirmed emptying.
    QCOMPARE(w.messages.texts().size(), confirmed ? 1 : 0);
    QCOMPARE(w.fx.rows("Kunden", "ID", {"ID", "LastDate"}), customers);
    QCOMPARE(w.fx.rows("MessInfo", "ID", {"ID"}).size(), headers);
    // The one header has one value row, so both tables count the same.
    QCOMPARE(w.fx.rows("Messdaten", "ID", {"ID"}).size(), headers);
    QCOMPARE(w.state.SelectedCustomer(), selected);
    // The customer grid matches what is left in the table.
    QCOMPARE(w.form->StammModel->rowCount(), customers.size());
}

void TestKunden::dateRangeProposesLastWeek_data()
{
    QTest::addColumn<QDate>("today");
    // Monday 20.03.2023 and Sunday 26.03.2023 both expect 13.03.2023 to 20.03.2023 as the proposed
    // range.
    QTest::newRow("a Monday") << QDate(2023, 3, 20);
    QTest::newRow("a Sunday") << QDate(2023, 3, 26);
}

void TestKunden::dateRangeProposesLastWeek()
{
    QFETCH(QDate, today);
    Window w;
    // K4 lies on the range's first day and K5 one day before it. Only K4 should pass, which shows
    // the first day counts.
    w.fx.customer("K4", "Datum", {"LastDate=13.03.2023"});
    w.fx.customer("K5", "Datum", {"LastDate=12.03.2023"});
    w.form->RefreshTables();
    TFormKunden &f = *w.form;
    // Pins today so the proposal does not depend on the run date.
    f.Today = [today] { return today; };
    QStringList presets;
    // Records the offered range in regional date format and accepts it unchanged.
    f.AskDateRange = [&](double &from, double &to) {
        const RegionalFormats &rf = RegionalFormats::instance();
        presets << rf.formatDate(from) << rf.formatDate(to);
        return true;
    };
    f.EditFilterart->setCurrentIndex(TCustomerFilter::DateRange);
    // For a date range the value comes only from the dialog.
    QVERIFY(f.EditFilterWert->isReadOnly());
    QVERIFY(f.EditFilterWertButton->isEnabled());
    f.EditFilterWertButton->trigger();
    QCOMPARE(presets, QStringList({"13.03.2023", "20.03.2023"}));
    QCOMPARE(f.EditFilterWert->text(), QStringLiteral("13.03.2023 bis 20.03.2023"));
    f.BtAddFilter->click();
    QCOMPARE(w.shown(), QStringList{"K4"});
}

// The value field's own "…" button (not the form's hook) opens the date dialog.
void TestKunden::dateRangeButtonOpensTheDialog()
{
    Window w;
    TFormKunden &f = *w.form;
    f.EditFilterart->setCurrentIndex(TCustomerFilter::DateRange);
    QToolButton *button = nullptr;
    // Finds the tool button that the line edit made for the form's action.
    for (QToolButton *b : f.EditFilterWert->findChildren<QToolButton *>())
        if (b->defaultAction() == f.EditFilterWertButton)
            button = b;
    QVERIFY(button);
    QVERIFY(button->isVisible() && button->isEnabled());
    QVERIFY(!button->icon().isNull()); // the field's buttons show their icon only
    QString caption;
    // mouseClick blocks inside the modal dialog's loop. The zero-delay timer fires there, records
    // the title and closes the dialog, which counts as cancelled.
    QTimer::singleShot(0, [&caption] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            caption = dialog->windowTitle();
            dialog->close();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Datumseingrenzung"));
    QCOMPARE(f.EditFilterWert->text(), QString()); // cancelled: nothing chosen
}

void TestKunden::bulkFillByCapacity_data()
{
    QTest::addColumn<QString>("r301");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("messages");
    // The capacity message. zivListFullAt200 shows the same text followed by a count.
    const QString full = "Maximum Datenspeicher ist erreicht. So das pro Kunde noch ein Messdatensatz angelegt werden kann. ";
    QTest::newRow("capacity 3 of 5") << "6;1;2;3" << QStringList{"K1", "K2", "K3"} << QStringList{full};
    QTest::newRow("halves go to the even neighbour") << "7;1;2;3" << QStringList{"K1", "K2", "K3", "K4"} << QStringList{full};
    // An empty reply lets all five customers in without a message.
    QTest::newRow("no reply counts as 200") << "" << QStringList{"K1", "K2", "K3", "K4", "K5"} << QStringList{};
    // A non-numeric field aborts before anything is added and names the bad value.
    QTest::newRow("a field that is no number") << "viel;1;2;3" << QStringList{}
                                               << QStringList{"Das Gerät meldet keine gültige Speichergröße (\"viel\"). Es "
                                                              "wurde nichts in die Sendeliste übernommen."};
}

void TestKunden::bulkFillByCapacity()
{
    QFETCH(QString, r301);
    QFETCH(QStringList, list);
    QFETCH(QStringList, messages);
    Window w({"A", "B", "C", "D", "E"});
    // Kind 1 always uses the TDA send window here.
    SelectDeviceKind(w.settings, 1); // TDA
    w.link.r301 = r301;
    w.form->BtAlleClick();
    QCOMPARE(w.messages.texts(), messages);
    QCOMPARE(w.sendList(), list);
    // When something was listed, the TDA window is open and its label and the state count match
    // the list size.
    if (!list.isEmpty()) {
        QVERIFY(w.sends.TdaOpen());
        QCOMPARE(w.state.SendListCount(), list.size());
        QCOMPARE(w.sends.Current()->LabelDatenanzahl->text(), QStringLiteral("Datensätze= %1").arg(list.size()));
    }
}

void TestKunden::duplicates()
{
    Window w;
    // Kind 0 is ZIV: no instrument query, and the plain send window.
    SelectDeviceKind(w.settings, 0); // ZIV
    w.goTo("K1");
    w.form->BtDataToListClick();
    // Adding a customer moves the table on to the next customer.
    QCOMPARE(w.current(), QStringLiteral("K2")); // on to the next customer
    w.goTo("K1");
    w.form->BtDataToListClick();
    QCOMPARE(w.messages.texts(), QStringList{"Datensatz schon vorhanden"});
    w.form->BtAlleClick();
    // The bulk add skips the existing K1 without a second message.
    QCOMPARE(w.messages.texts(), QStringList{"Datensatz schon vorhanden"});
    QCOMPARE(w.sendList(), QStringList({"K1", "K2", "K3"}));
    QVERIFY(!w.sends.TdaOpen());
    // The send list is marked changed.
    QVERIFY(w.state.SendListChanged());
    QCOMPARE(w.link.calls, QStringList{}); // the ZIV kind asks the instrument nothing
}

void TestKunden::automaticKindChoosesTheForm_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("tda");
    QTest::newRow("1.2: ZIV") << "1.2" << false;
    QTest::newRow("1.3: TDA") << "1.3" << true;
    QTest::newRow("no answer: ZIV") << "" << false;
}

void TestKunden::automaticKindChoosesTheForm()
{
    QFETCH(QString, version);
    QFETCH(bool, tda);
    Window w;
    // Kind 2 asks the instrument which form to use.
    SelectDeviceKind(w.settings, 2);
    w.link.version = version;
    w.form->BtAlleClick();
    QVERIFY(w.sends.IsOpen());
    QCOMPARE(w.sends.TdaOpen(), tda);
    QCOMPARE(w.sendList(), QStringList({"K1", "K2", "K3"}));
    // Only the TDA path clears the link's lines.
    QCOMPARE(w.link.calls.contains("clear"), tda);
    QVERIFY(w.form->BtAlle->isEnabled());
    // Both add buttons are enabled again after the bulk add.
    QVERIFY(w.form->BtDataToList->isEnabled());
}

void TestKunden::zivListFullAt200()
{
    Window w;
    SelectDeviceKind(w.settings, 0);
    {
        TAdsTable list;
        w.fx.open(list, "Sendeliste");
        // Prefills X000..X198, zero-padded to three digits so they sort in order. That is 199
        // rows, one short of the limit.
        for (int i = 0; i < 199; ++i) {
            list.Append();
            list.FieldByName("ID")->SetAsString(QStringLiteral("X%1").arg(i, 3, 10, QLatin1Char('0')));
            list.Post();
        }
    }
    w.goTo("K1");
    w.form->BtDataToListClick();
    // The 200th entry still fits with no message.
    QCOMPARE(w.messages.texts(), QStringList{});
    w.form->BtDataToListClick();
    // The next add is refused with the message and the count 200.
    QCOMPARE(w.messages.texts(),
             QStringList{"Maximum Datenspeicher ist erreicht. So das pro Kunde noch ein Messdatensatz angelegt werden kann. 200"});
    // The refused add left the list at 200.
    QCOMPARE(w.sendList().size(), 200);
}

void TestKunden::selectionUntilFull()
{
    Window w({"A", "B", "C", "D", "E"});
    SelectDeviceKind(w.settings, 2);
    // The default version "2.10" opens the TDA window, and this reply lets three of five customers
    // in.
    w.link.r301 = "6;0;0;0";
    w.form->dbGridStamm->selectAll();
    w.form->zurSendeliste1->trigger();
    QVERIFY(w.sends.TdaOpen());
    QCOMPARE(w.sendList(), QStringList({"K1", "K2", "K3"}));
    QCOMPARE(w.messages.texts().size(), 1);
    // The grid selection is cleared after the add.
    QVERIFY(w.form->dbGridStamm->selectionModel()->selectedRows().isEmpty());
    // The table stands on K4, the first selected row that did not fit.
    QCOMPARE(w.current(), QStringLiteral("K4")); // the row that did not fit
}

void TestKunden::mailToCustomer()
{
    Window w;
    RecordingMailTransport mail;
    // Mail goes to the recorder instead of a real transport while this guard lives.
    ScopedMailTransport scopedMail(&mail);
    w.goTo("K1");
    w.form->DBEditEMail->setText("anna@example.org?cc=x@y.z");
    w.form->RxBMailtoClick();
    // An address carrying a query part is rejected and nothing is sent.
    QCOMPARE(w.messages.texts(), QStringList{"Die E-Mail-Adresse \"anna@example.org?cc=x@y.z\" ist ungültig."});
    QVERIFY(mail.Sent.isEmpty());
    w.form->DBEditEMail->setText("anna@example.org");
    w.form->RxBMailtoClick();
    QCOMPARE(mail.Sent.size(), 1);
    QCOMPARE(mail.Sent.first().message.RecipientAddress, QStringLiteral("anna@example.org"));
    // The plain address is sent once, through the dialog.
    QVERIFY(!mail.Sent.first().noDialog);
}

QTEST_MAIN(TestKunden)
#include "tst_kunden.moc"
