// The alias editor and the database selection on the alias list "Ads.INI".
#include "TabwickFixture.h"

#include "tabwick/AliasForm.h"
#include "tabwick/DirEdit.h"
#include "tabwick/SelectDB.h"

#include "platform/AliasList.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "shared/Funcs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Four aliases under "DataBases", each a folder with an optional ";" and type letter, and flag
// letters under "DataBasesFlags" for three of them. KLEIN has no flags entry and ALT an empty one.
// The rows below show A as type position 0 and N as position 2. An upper-case type letter is
// required: KLEIN's "n" gives no type.
const QByteArray kList = "[DataBases]\r\nKORA=/daten/kora;A\r\nALT=/daten/alt\r\nKLEIN=/daten/klein;n\r\nNETZ=/srv/netz;N\r\n"
                         "[DataBasesFlags]\r\nKORA=RL\r\nALT=\r\nNETZ=I\r\n";

// The texts of all entries in their order, so the tests can check that the form lists the aliases
// in the order of the file.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// Each test starts from a fresh "Ads.INI" in a temporary program folder. All messages go to
// m_messages, where they are recorded, and the tests steer the replies to questions through
// answers and answerYes.
class TestAliasForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    RecordingMessageService m_messages;
    // Installed once in initTestCase and kept until the test object goes, so every test's messages
    // land in m_messages.
    std::unique_ptr<ScopedMessageService> m_scope;

    // The alias list inside the folder given to Paths::setProgramDir, which AliasList and the
    // forms use.
    QString listFile() const { return m_program.filePath(QStringLiteral("Ads.INI")); }

    // The editor for `alias`, shown (which loads the list).
    std::unique_ptr<TFormAlias> editor(const QString &alias, const QString &newName = QString())
    {
        // AskName stands in for the prompt for a new alias name: it always accepts and gives
        // newName. It is only reached through the new-alias button (RxSpeedButton2).
        auto form = std::make_unique<TFormAlias>(alias);
        form->AskName = [newName](QString *name) {
            *name = newName;
            return true;
        };
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_program.isValid());
        // Set before any form is made, so the forms and AliasList read this folder's list.
        Paths::setProgramDir(m_program.path());
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
    }

    void init()
    {
        // Removing the whole folder also takes away the folder named "Ads.INI" that
        // failedWriteKeepsTheChange makes in place of the file.
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
        QVERIFY(writeBytes(listFile(), kList));
        m_messages.entries.clear();
        m_messages.answers.clear();
        m_messages.answerYes = false;
    }

    void showsTheAliasOfTheTool_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("flags"); // ticked boxes as R, L, I

        // The alias is looked up regardless of case and shown with the case of the file.
        QTest::newRow("in other case") << "kora" << "KORA" << "/daten/kora" << 0 << "RL";
        // No ";" type in the value gives no type position, and an empty flags entry ticks nothing.
        QTest::newRow("bare folder") << "ALT" << "ALT" << "/daten/alt" << -1 << "";
        QTest::newRow("lower-case type") << "KLEIN" << "KLEIN" << "/daten/klein" << -1 << "";
        QTest::newRow("NTX, internet") << "NETZ" << "NETZ" << "/srv/netz" << 2 << "I";
        // An unknown alias still loads the whole list but selects nothing and leaves the fields
        // empty.
        QTest::newRow("unknown") << "FEHLT" << "" << "" << -1 << "";
    }

    void showsTheAliasOfTheTool()
    {
        QFETCH(QString, alias);
        QFETCH(QString, shown);
        QFETCH(QString, folder);
        QFETCH(int, type);
        QFETCH(QString, flags);
        auto form = editor(alias);
        QCOMPARE(items(form->EditAlias), QStringList({QStringLiteral("KORA"), QStringLiteral("ALT"), QStringLiteral("KLEIN"),
                                                      QStringLiteral("NETZ")}));
        QCOMPARE(form->EditAlias->currentText(), shown);
        QCOMPARE(form->EditPfad->Text(), folder);
        QCOMPARE(form->EditTyp->currentIndex(), type);
        QString ticked;
        if (form->cbR->isChecked())
            ticked += QLatin1Char('R');
        if (form->CBL->isChecked())
            ticked += QLatin1Char('L');
        if (form->CBI->isChecked())
            ticked += QLatin1Char('I');
        QCOMPARE(ticked, flags);
        // A freshly loaded form counts as unchanged, with saving and undo disabled.
        QVERIFY(!form->Changed());
        QVERIFY(!form->BtSave->isEnabled());
        QVERIFY(!form->Btzurueck->isEnabled());
        QVERIFY(!form->BtHilfe->isEnabled());
        form->close();
        // Closing an unchanged form asks nothing.
        QVERIFY(m_messages.entries.isEmpty());
    }

    void changeSaveAndUndo()
    {
        auto form = editor(QStringLiteral("KLEIN"));
        // Saved without choosing a type: "A".
        form->cbR->setChecked(true);
        form->CBI->setChecked(true);
        QVERIFY(form->Changed());
        QVERIFY(form->BtSave->isEnabled());
        form->BtSave->click();
        QVERIFY(!form->Changed());
        AliasEntry e = AliasList::read(QStringLiteral("KLEIN"));
        QCOMPARE(e.value, QStringLiteral("/daten/klein;A"));
        QCOMPARE(e.flags, QStringLiteral("RI"));

        form->EditPfad->SetText(QStringLiteral("/anders"));
        form->EditTyp->setCurrentIndex(1);
        form->Btzurueck->click();
        QCOMPARE(form->EditPfad->Text(), QStringLiteral("/daten/klein"));
        // Undo goes back to the last saved state: type position 0, which is "A" as just saved, not
        // the -1 shown on loading.
        QCOMPARE(form->EditTyp->currentIndex(), 0);
        QVERIFY(!form->Changed());

        // Closing with a change asks; "Yes" writes it.
        form->EditTyp->setCurrentIndex(1);
        m_messages.answerYes = true;
        QVERIFY(form->close());
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Geänderte Einstellung speichern ?")}));
        // Type position 1 is written as "C".
        QCOMPARE(AliasList::read(QStringLiteral("KLEIN")).value, QStringLiteral("/daten/klein;C"));
        // Other aliases and their order are untouched.
        QCOMPARE(AliasList::aliases(), QStringList({QStringLiteral("KORA"), QStringLiteral("ALT"), QStringLiteral("KLEIN"),
                                                    QStringLiteral("NETZ")}));
    }

    void newAlias_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: added

        // The duplicate check compares in capitals, so "kora" matches KORA.
        QTest::newRow("listed in capitals") << kList << "kora" << "Alias KORA schon vorhanden";
        // Umlauts are turned to ASCII before the check: "müller" becomes MUELLER and matches
        // "Mueller".
        QTest::newRow("listed, umlauts") << QByteArray("[DataBases]\r\nMueller=/m\r\n") << "müller" << "Alias MUELLER schon vorhanden";
        // Only the umlauts are changed: the new name keeps its lower case (see the expected name
        // below).
        QTest::newRow("new in lower case") << kList << "bäckerstraße" << "";
        // An empty file has no aliases, so the new one becomes the only entry.
        QTest::newRow("empty list") << QByteArray() << "erste" << "";
        QTest::newRow("empty name") << kList << "" << "Bitte einen Aliasnamen angeben";
        QTest::newRow("outer blank") << kList << " neu" << "Der Aliasname \" neu\" darf nicht mit Leerzeichen beginnen oder enden";
        QTest::newRow("equals sign") << kList << "a=b" << "Der Aliasname \"a=b\" darf kein \"=\", \"[\", \"]\", \";\" und keinen Zeilenumbruch enthalten";
        QTest::newRow("bracket") << kList << "[x" << "Der Aliasname \"[x\" darf kein \"=\", \"[\", \"]\", \";\" und keinen Zeilenumbruch enthalten";
        QTest::newRow("semicolon") << kList << "a;b" << "Der Aliasname \"a;b\" darf kein \"=\", \"[\", \"]\", \";\" und keinen Zeilenumbruch enthalten";
        // The message shows the line break as a blank.
        QTest::newRow("line break") << kList << "a\nb" << "Der Aliasname \"a b\" darf kein \"=\", \"[\", \"]\", \";\" und keinen Zeilenumbruch enthalten";
    }

    void newAlias()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QVERIFY(writeBytes(listFile(), list));
        auto form = editor(QStringLiteral("KORA"), typed);
        // Taken before the button is pressed: a rejected name must leave both unchanged, and an
        // accepted one must not touch the file.
        const QStringList before = items(form->EditAlias);
        const QByteArray file = readBytes(listFile());
        form->RxSpeedButton2->click();
        if (!error.isEmpty()) {
            QCOMPARE(m_messages.texts(), QStringList({error}));
            QCOMPARE(items(form->EditAlias), before);
            QVERIFY(!form->Changed());
            return;
        }
        // The expected entry is the typed text with its umlauts turned to ASCII, e.g.
        // "bäckerstraße" to "baeckerstrasse".
        const QString name = UmlautToAscii(typed);
        QVERIFY(m_messages.entries.isEmpty());
        QCOMPARE(items(form->EditAlias), before + QStringList{name});
        QCOMPARE(form->EditAlias->currentText(), name);
        // A new alias starts as type A with an empty folder and no flags, and counts as changed
        // until it is saved.
        QCOMPARE(form->EditTyp->currentText(), QStringLiteral("A = Typ ADT"));
        QVERIFY(form->EditPfad->Text().isEmpty());
        QVERIFY(!form->cbR->isChecked() && !form->CBL->isChecked() && !form->CBI->isChecked());
        QVERIFY(form->Changed());
        // Nothing is written before "Speichern"; leaving asks.
        QCOMPARE(readBytes(listFile()), file);
        form->EditPfad->SetText(QStringLiteral("/neu"));
        form->CBL->setChecked(true);
        m_messages.answerYes = true;
        QVERIFY(form->close());
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Geänderte Einstellung speichern ?")}));
        QCOMPARE(AliasList::read(name).value, QStringLiteral("/neu;A"));
        QCOMPARE(AliasList::read(name).flags, QStringLiteral("L"));
    }

    void failedWriteKeepsTheChange()
    {
        // "Ads.INI" cannot be written (a folder of that name): the error is shown and
        // the change stays in the form, which does not close.
        QVERIFY(QFile::remove(listFile()));
        // A folder named "Ads.INI" makes every write of the list fail.
        QVERIFY(QDir().mkpath(listFile()));
        auto form = editor(QString(), QStringLiteral("NEU"));
        form->RxSpeedButton2->click();
        form->EditPfad->SetText(QStringLiteral("/neu"));
        // A failed save reports exactly one error and keeps both the Changed state and the save
        // button.
        QVERIFY(!form->SaveAliasSettings());
        QCOMPARE(m_messages.entries.size(), 1);
        QCOMPARE(m_messages.entries[0].kind, MessageService::Kind::Error);
        QVERIFY(form->Changed());
        QVERIFY(form->BtSave->isEnabled());
        m_messages.answerYes = true;
        // Answering "Yes" on closing tries to save again; the save fails, so the close is refused
        // and the typed folder stays.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(form->EditPfad->Text(), QStringLiteral("/neu"));
        // "No" lets it go.
        m_messages.answerYes = false;
        QVERIFY(form->close());
    }

    void deleteAlias()
    {
        auto form = editor(QStringLiteral("ALT"));
        // The first question gets "No", so the list keeps all four aliases.
        m_messages.answers = {false};
        form->RxSpeedButton1->click();
        QCOMPARE(AliasList::aliases().size(), 4);
        m_messages.answers = {true};
        form->RxSpeedButton1->click();
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Alias ALT wirklich löschen"), QStringLiteral("Alias ALT wirklich löschen")}));
        QCOMPARE(AliasList::aliases(), QStringList({QStringLiteral("KORA"), QStringLiteral("KLEIN"), QStringLiteral("NETZ")}));
        // Deleting also removes the alias's entry under "DataBasesFlags".
        QVERIFY(!IniFile(listFile()).valueExists(QStringLiteral("DataBasesFlags"), QStringLiteral("ALT")));
        // The alias the tool works on is gone: nothing selected, empty fields.
        QCOMPARE(form->EditAlias->currentIndex(), -1);
        QVERIFY(form->EditPfad->Text().isEmpty());
        QCOMPARE(form->EditTyp->currentIndex(), -1);
        QVERIFY(!form->Changed());
        // "Löschen" with no alias selected asks nothing and changes nothing.
        m_messages.entries.clear();
        m_messages.answerYes = true;
        const QByteArray before = readBytes(listFile());
        // With nothing selected, pressing the delete button again asks no question even though
        // answerYes is set.
        form->RxSpeedButton1->click();
        QCOMPARE(m_messages.texts(), QStringList());
        QCOMPARE(readBytes(listFile()), before);
    }

    // Both R and L give position 2 in either order, R alone 1, L alone 0, and any other flags no
    // preset type.
    void selectionPresetsTheServerType_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("type"); // position, -1 none
        QTest::newRow("R and L") << "RL" << 2;
        QTest::newRow("L and R") << "LR" << 2;
        QTest::newRow("R") << "R" << 1;
        QTest::newRow("L") << "L" << 0;
        QTest::newRow("I only") << "I" << -1;
        QTest::newRow("none") << "" << -1;
    }

    void selectionPresetsTheServerType()
    {
        QFETCH(QString, flags);
        QFETCH(int, type);
        // TEST is added after the four aliases of kList, so it is entry 4.
        QVERIFY(AliasList::write(QStringLiteral("TEST"), QStringLiteral("/x"), QLatin1Char('A'), flags));
        TFormSelectDB dlg;
        TSelectDbResult result;
        // Queued so that these steps run while SelectDatabase waits on the open dialog.
        QTimer::singleShot(0, &dlg, [&] {
            QCOMPARE(items(dlg.Editdb), QStringList({QStringLiteral("KORA"), QStringLiteral("ALT"), QStringLiteral("KLEIN"),
                                                     QStringLiteral("NETZ"), QStringLiteral("TEST")}));
            dlg.Editdb->setCurrentIndex(4);
            QCOMPARE(dlg.ServerTypeIndex(), type);
            dlg.BtOk->click();
            if (type < 0) {
                // No type: the dialog asks for one and stays.
                QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Bitte Server-Typ auswählen")}));
                QVERIFY(dlg.isVisible());
                // After the missing-type message, choosing position 1 lets OK end the dialog.
                dlg.ServerTypes[1]->click();
                dlg.BtOk->click();
            }
        });
        result = dlg.SelectDatabase();
        QCOMPARE(result.Alias, QStringLiteral("TEST"));
        // The result's ServerType is the position plus one: a preset position 2 gives 3, and the
        // chosen position 1 gives 2.
        QCOMPARE(result.ServerType, type < 0 ? 2 : type + 1);
        QVERIFY(!result.EndProgram);
    }

    void selectionCancelled_data()
    {
        QTest::addColumn<int>("how"); // 0 "Abbruch", 1 Escape, 2 close box
        QTest::addColumn<bool>("endProgram");
        QTest::newRow("Abbruch") << 0 << true;
        QTest::newRow("Escape") << 1 << true;
        // Only the close box gives EndProgram false; "Abbruch" and Escape both give true.
        QTest::newRow("close box") << 2 << false;
    }

    void selectionCancelled()
    {
        QFETCH(int, how);
        QFETCH(bool, endProgram);
        TFormSelectDB dlg;
        QTimer::singleShot(0, &dlg, [&] {
            // A typed alias the list does not know.
            dlg.Editdb->setEditText(QStringLiteral("GETIPPT"));
            // A typed name that the list does not hold presets no server type.
            QCOMPARE(dlg.ServerTypeIndex(), -1);
            if (how == 0)
                dlg.BtAbbruch->click();
            else if (how == 1)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        const TSelectDbResult result = dlg.SelectDatabase();
        // Every way of cancelling gives an empty alias.
        QVERIFY(result.Alias.isEmpty());
        QCOMPARE(result.EndProgram, endProgram);
    }
};

QTEST_MAIN(TestAliasForm)
#include "tst_aliasform.moc"
