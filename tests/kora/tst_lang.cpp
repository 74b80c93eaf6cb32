// Message tables, language files, form translation and collect mode.
#include "platform/gui/data/DataNavigator.h"
#include "kora/Lang.h"
#include "kora/core/MessageTables.h"
#include "kora/RadioGroup.h"
#include "kora/core/Settings.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "ProgramDir.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A form with one component of each kind a language file addresses.
struct FixtureForm
{
    // Top-level form named "FormKonfig_1", yet the rows below address it and collect its texts as
    // "FormKonfig", so language entries reach it under that shorter name.
    QWidget form;
    QLabel *label;
    QPushButton *button;
    TRadioGroup *group;
    TRadioGroup *ports;
    QComboBox *combo;
    TStrHolder *strings;
    TDBNavigator *nav;
    QTableView *grid;
    // Zero rows and two columns: the two header labels set below are what the entries
    // Grid.Title[0] and Grid.Title[1] read and replace.
    QStandardItemModel model{0, 2};
    QWidget *child;
    QLabel *childLabel;

    FixtureForm()
    {
        MarkForm(&form, QStringLiteral("FormKonfig_1"));
        // The trailing space is deliberate: the collect test expects
        // "FormKonfig.Caption=Konfiguration " with the space kept, so texts are not trimmed on the
        // way out.
        form.setWindowTitle(QStringLiteral("Konfiguration "));
        auto *layout = new QVBoxLayout(&form);
        // The embedded newline is what the collect test expects to see written as the ¶ sign.
        label = new QLabel(QStringLiteral("Zeile eins\nZeile zwei"), &form);
        label->setObjectName(QStringLiteral("Label1"));
        button = new QPushButton(QStringLiteral("OK"), &form);
        button->setObjectName(QStringLiteral("Button1"));
        // A button's tool tip is its Hint entry; the label gets none, and the row "no hint on a
        // label" expects Label1.Hint to leave its tool tip empty.
        button->setToolTip(QStringLiteral("Schließt"));
        group = new TRadioGroup(QStringLiteral("RadioGrp1"), QStringLiteral("Geräte"), &form);
        // Three items, so Item[3] is one past the end; the trailing space in "TDA " must also
        // survive collection unchanged.
        group->SetItems({QStringLiteral("ZIV 93"), QStringLiteral("TDA "), QStringLiteral("automatisch")});
        ports = new TRadioGroup(QStringLiteral("RadioGrpCom"), QStringLiteral("Konfig Comport"), &form);
        // Items flagged as generated are neither replaced (row "generated items" keeps "Com1") nor
        // offered in collect mode, where only the group's caption is listed.
        ports->setProperty(kGeneratedItemsProperty, true);
        ports->SetItems({QStringLiteral("Com1")});
        combo = new QComboBox(&form);
        combo->setObjectName(QStringLiteral("Combo1"));
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        // Five strings, indices 0 to 4, so Strings[4] is the last one an entry may replace and
        // Strings[5] is ignored.
        strings = new TStrHolder(QStringLiteral("StrHolder"), {"0", "1", "2", "3", "4"}, &form);
        // The navigator has 10 hints, index 9 the last; the row "navigator hint beyond" checks
        // that Hints[10] does not grow the list.
        nav = new TDBNavigator(QStringLiteral("Nav"), &form);
        grid = new QTableView(&form);
        grid->setObjectName(QStringLiteral("Grid"));
        model.setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Name")});
        grid->setModel(&model);
        // A separate window marked as its own form "FormInput1": entries applied to the outer form
        // must not reach its Label2, and collecting the outer form lists none of its texts.
        child = new QWidget(&form, Qt::Window);
        MarkForm(child, QStringLiteral("FormInput1"));
        childLabel = new QLabel(QStringLiteral("Kind"), child);
        childLabel->setObjectName(QStringLiteral("Label2"));
        for (QWidget *w : std::initializer_list<QWidget *>{label, button, group, ports, combo, nav, grid})
            layout->addWidget(w);
    }

    // Maps a short key to the current text of one component so a data row can name what to check;
    // an unknown key gives "?", which no row expects, so a mistyped key fails instead of matching
    // an empty text.
    QString probe(const QString &what) const
    {
        if (what == QLatin1String("caption")) return form.windowTitle();
        if (what == QLatin1String("label")) return label->text();
        if (what == QLatin1String("labelHint")) return label->toolTip();
        if (what == QLatin1String("buttonHint")) return button->toolTip();
        if (what == QLatin1String("item1")) return group->ItemText(1);
        if (what == QLatin1String("items")) return QStringList{group->ItemText(0), group->ItemText(1), group->ItemText(2)}.join('|');
        if (what == QLatin1String("port")) return ports->ItemText(0);
        if (what == QLatin1String("combo")) return combo->itemText(0) + '|' + combo->itemText(1);
        if (what == QLatin1String("strings")) return strings->Strings.join('|');
        if (what == QLatin1String("hints9")) return nav->Hints().value(9);
        if (what == QLatin1String("hintsCount")) return QString::number(nav->Hints().size());
        if (what == QLatin1String("titles")) return model.headerData(0, Qt::Horizontal).toString() + '|' + model.headerData(1, Qt::Horizontal).toString();
        if (what == QLatin1String("childLabel")) return childLabel->text();
        return QStringLiteral("?");
    }
};

// Returns an empty array when the file cannot be opened, so a missing saved file fails the
// comparison against the non-empty expected bytes.
QByteArray readBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLang : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    // Language() keeps a pointer to these settings; init() resets them and points Language() at
    // them again before every test.
    TKoraSettings m_settings;

private slots:
    void initTestCase() { m_dir.setUp(); }

    void init()
    {
        // Clears the shared state of the Language() object so files, sections and flags from one
        // test do not leak into the next.
        TestProgramDir::resetState();
        m_settings = TKoraSettings();
        Language().Settings = &m_settings;
    }

    void messageTablesHaveTheirSizesAndPadding()
    {
        QCOMPARE(MessageTables::LangDefaults().size(), 32);
        QCOMPARE(MessageTables::MsgdlgDefaults().size(), 25);
        QCOMPARE(MessageTables::OneDefaults().size(), 22);
        QCOMPARE(MessageTables::KurzformDefaults().size(), 99);
        const QStringList one = MessageTables::OneDefaults();
        // Entries 0 to 7 have 24 characters and entries 8 and 10 to 15 have 22; entry 9 is not
        // checked.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7})
            QCOMPARE(one.at(i).size(), 24);
        for (int i : {8, 10, 11, 12, 13, 14, 15})
            QCOMPARE(one.at(i).size(), 22);
        QCOMPARE(StrHolderLang(24), QStringLiteral("Bitte Schliessen Sie zuerst das Import Modul"));
        // Index 24 is the last of the 25 Msgdlg entries, and its default is expected to be empty.
        QCOMPARE(StrHolderMsgdlg(24), QString());
        QCOMPARE(StrHoldKurzform(67), QStringLiteral("µA"));
        // The round-trip test writes umlauts as single Windows-1252 bytes, so every default text
        // must be encodable in that code page.
        QVERIFY(Cp1252::canEncode(MessageTables::KurzformDefaults().join(QString())));
    }

    void mainWindowSectionReplacesTableEntries()
    {
        QWidget main;
        MarkForm(&main, QStringLiteral("FormMain"));
        MessageTables::Create(&main);
        // Index 25 is past the 25 Msgdlg entries, so that line must neither add an entry nor grow
        // the list, which stays at 25.
        for (const char *line : {"StrHolderLang.Strings[24]=Please close the import first",
                                 "StrHolderMsgdlg.Strings[25]=never added", "StrHolder1.Strings[17]=Check¶the line"})
            ApplyTextEntry(QString::fromUtf8(line), &main);
        QCOMPARE(StrHolderLang(24), QStringLiteral("Please close the import first"));
        QCOMPARE(StrHolderMsgdlg(25), QString());
        QCOMPARE(main.findChild<TStrHolder *>(QStringLiteral("StrHolderMsgdlg"))->Strings.size(), 25);
        QCOMPARE(StrHolder1(17), QStringLiteral("Check\nthe line"));
    }

    void applyEntry_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("form caption") << "FormKonfig.Caption=Configuration" << "caption" << "Configuration";
        // The form name is matched in its exact case (lowercase "formkonfig" leaves the caption
        // alone), while component and property names match in any case, as the next rows show.
        QTest::newRow("form caption, name in other case") << "formkonfig.Caption=Configuration" << "caption" << "Konfiguration ";
        QTest::newRow("line break") << "Label1.Caption=A¶B" << "label" << "A\nB";
        QTest::newRow("component and property in any case") << "label1.CAPTION=x" << "label" << "x";
        // After the first '=', leading dots and equals signs of the value are skipped, so
        // ".=.Text=1" yields "Text=1".
        QTest::newRow("leading points and equals skipped") << "Label1.Caption=.=.Text=1" << "label" << "Text=1";
        QTest::newRow("hint of a button") << "Button1.Hint=Closes" << "buttonHint" << "Closes";
        QTest::newRow("no hint on a label") << "Label1.Hint=x" << "labelHint" << "";
        QTest::newRow("radio item") << "RadioGrp1.Item[1]=TDA device" << "item1" << "TDA device";
        // An index past the end or below zero is ignored and leaves every item as it was.
        QTest::newRow("radio item beyond the list") << "RadioGrp1.Item[3]=x" << "items" << "ZIV 93|TDA |automatisch";
        QTest::newRow("negative item") << "RadioGrp1.Item[-1]=x" << "items" << "ZIV 93|TDA |automatisch";
        QTest::newRow("generated items") << "RadioGrpCom.Item[0]=Port" << "port" << "Com1";
        QTest::newRow("combo item") << "Combo1.Item[1]=B" << "combo" << "a|B";
        QTest::newRow("combo item beyond") << "Combo1.Item[2]=c" << "combo" << "a|b";
        QTest::newRow("strings, last") << "StrHolder.Strings[4]=vier" << "strings" << "0|1|2|3|vier";
        QTest::newRow("strings, beyond") << "StrHolder.Strings[5]=fünf" << "strings" << "0|1|2|3|4";
        QTest::newRow("navigator hint") << "Nav.Hints[9]=Refresh" << "hints9" << "Refresh";
        QTest::newRow("navigator hint beyond") << "Nav.Hints[10]=x" << "hintsCount" << "10";
        QTest::newRow("grid title") << "Grid.Title[1]=Fuel" << "titles" << "Nr|Fuel";
        QTest::newRow("grid title beyond") << "Grid.Title[2]=x" << "titles" << "Nr|Name";
        QTest::newRow("another form's component") << "Label2.Caption=x" << "childLabel" << "Kind";
        QTest::newRow("unknown component") << "Nothing.Caption=x" << "label" << "Zeile eins\nZeile zwei";
    }
    void applyEntry()
    {
        QFETCH(QString, line);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        FixtureForm f;
        // The fixture form is the scope: only components of this form, not of its child window,
        // are looked up.
        ApplyTextEntry(line, &f.form);
        QCOMPARE(f.probe(what), expected);
    }

    void collectOffersEveryTextOnce()
    {
        FixtureForm f;
        // The section already holds a Button1.Caption line, so that key must not be offered again,
        // and the existing line stays first.
        TLangSection section{QStringLiteral("FormKonfig"), {QStringLiteral("Button1.Caption=Done")}};
        CollectFormTexts(&f.form, section);
        const QStringList first = section.Lines;
        // A second pass over the same form must add nothing: each text is offered once per key.
        CollectFormTexts(&f.form, section);
        QCOMPARE(section.Lines, first);
        QStringList expected = {
            QStringLiteral("Button1.Caption=Done"),
            QStringLiteral("FormKonfig.Caption=Konfiguration "),
            QStringLiteral("Label1.Caption=Zeile eins¶Zeile zwei"),
            QStringLiteral("Button1.Hint=Schließt"),
            QStringLiteral("RadioGrp1.Caption=Geräte"),
            QStringLiteral("RadioGrp1.Item[0]=ZIV 93"),
            QStringLiteral("RadioGrp1.Item[1]=TDA "),
            QStringLiteral("RadioGrp1.Item[2]=automatisch"),
            QStringLiteral("RadioGrpCom.Caption=Konfig Comport"),
            QStringLiteral("Combo1.Item[0]=a"),
            QStringLiteral("Combo1.Item[1]=b"),
        };
        for (int i = 0; i < 5; ++i)
            expected << QStringLiteral("StrHolder.Strings[%1]=%1").arg(i);
        const QStringList hints = f.nav->Hints();
        // The navigator's hints are listed under whatever texts they hold, indices 0 to 9 in
        // order.
        for (int i = 0; i < hints.size(); ++i)
            expected << QStringLiteral("Nav.Hints[%1]=%2").arg(i).arg(hints.at(i));
        // The expected order follows the creation order of the components; the child window's
        // label and the generated port items do not appear.
        expected << QStringLiteral("Grid.Title[0]=Nr") << QStringLiteral("Grid.Title[1]=Name");
        QCOMPARE(section.Lines, expected);
    }

    void addTextEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("added");
        QTest::newRow("new") << "Label9.Caption" << "x" << true;
        QTest::newRow("blank") << "Label9.Caption" << "   " << false;
        QTest::newRow("key there") << "Label1.Caption" << "y" << false;
        // Keys are compared in exact case and as whole keys, so "label1.Caption" and the prefix
        // "Label1.Cap" both count as new.
        QTest::newRow("key differs in case") << "label1.Caption" << "y" << true;
        QTest::newRow("key is a prefix") << "Label1.Cap" << "y" << true;
    }
    void addTextEntry()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, added);
        // The existing line's value holds a second '=', so a key comparison that splits at the
        // first '=' still sees the key "Label1.Caption".
        TLangSection s{QStringLiteral("F"), {QStringLiteral("Label1.Caption=x=y")}};
        QCOMPARE(AddTextEntry(key, text, s), added);
        QCOMPARE(s.Lines.size(), added ? 2 : 1);
    }

    void chooseLanguageFile_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("collect");
        QTest::newRow("nothing") << "" << QStringList{} << QStringList{} << "" << false;
        // A stored name without a folder is looked up in the program folder.
        QTest::newRow("stored without folder") << "it.lng" << QStringList{} << QStringList{"it.lng"} << "P/it.lng" << false;
        // The argument ENG_ is matched in any case and selects ENG_ plus the program name "KORA"
        // plus .LNG, keeping the case of the file actually on disk.
        QTest::newRow("ENG_") << "" << QStringList{"eng_"} << QStringList{"ENG_KORA.LNG"} << "P/ENG_KORA.LNG" << false;
        QTest::newRow("ENG_ found in any case") << "" << QStringList{"ENG_"} << QStringList{"eng_kora.lng"} << "P/eng_kora.lng" << false;
        // When the ENG_ file is missing, the choice falls back to KORADEU_.LNG in the program
        // folder even though that file does not exist either.
        QTest::newRow("ENG_ missing") << "" << QStringList{"ENG_"} << QStringList{} << "P/KORADEU_.LNG" << false;
        QTest::newRow("-L and -CL") << "x.lng" << QStringList{"-LP/lang/it.lng", "-cl"} << QStringList{"lang/it.lng"}
                                   << "P/lang/it.lng" << true;
        // Arguments are applied in order, so ENG_ after -L wins.
        QTest::newRow("later argument wins") << "" << QStringList{"-Lit.lng", "ENG_"} << QStringList{"it.lng", "ENG_KORA.LNG"}
                                             << "P/ENG_KORA.LNG" << false;
        // -CL only switches on collect mode and leaves the stored file chosen.
        QTest::newRow("-CL alone keeps the stored file") << "it.lng" << QStringList{"-CL"} << QStringList{"it.lng"}
                                                         << "P/it.lng" << true;
    }
    void chooseLanguageFile()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, args);
        QFETCH(QStringList, existing);
        QFETCH(QString, file);
        QFETCH(bool, collect);
        QTemporaryDir dir;
        const QString p = dir.path();
        // Each existing file is created with a one-line content, with its subfolder made first for
        // names such as "lang/it.lng".
        for (const QString &e : existing) {
            QDir().mkpath(QFileInfo(p + '/' + e).path());
            writeBytes(p + '/' + e, "X\r\n");
        }
        // Rewrites the leading P/ of each argument to the temporary folder so -L receives an
        // absolute path.
        for (QString &a : args)
            a.replace(QStringLiteral("P/"), p + '/');
        const TLanguageChoice c = ChooseLanguageFile(stored, args, p + '/', QStringLiteral("KORA"));
        QCOMPARE(c.FileName, file.replace(QStringLiteral("P/"), p + '/'));
        QCOMPARE(c.CollectMode, collect);
    }

    // The saved bytes must equal the loaded ones exactly: the name line, a blank line inside a
    // section, a trailing space, a byte with no character, and the empty section [Leer] all
    // survive.
    void savedFileIsByteForByteTheLoadedOne()
    {
        // Umlauts, the line-break sign, an unassigned byte, a blank line in a section.
        const QByteArray bytes = "GERMAN\r\n[FormMain]\r\nBtExit.Caption=Gr\xfc\xdf""e\xb6zwei\r\n\r\nX.Caption=\x81\r\n"
                                 "[FormKonfig]\r\nFormKonfig.Caption=Konfiguration \r\n[Leer]\r\n";
        const QString in = m_dir.filePath("round.lng");
        const QString out = m_dir.filePath("round2.lng");
        writeBytes(in, bytes);
        QVERIFY(Language().LoadLanguageFile(in));
        QCOMPARE(m_settings.LanguageName, QStringLiteral("GERMAN"));
        // Three sections are expected: FormMain, FormKonfig and the empty Leer.
        QCOMPARE(Language().File.Sections.size(), 3);
        QVERIFY(Language().SaveLanguageFile(out));
        QCOMPARE(readBytes(out), bytes);
        QFile::remove(in);
        QFile::remove(out);
    }

    // An empty file has no name line; both it and a missing file make loading return false and
    // leave the language name and the loaded sections unchanged.
    void missingOrEmptyFileChangesNothing()
    {
        m_settings.LanguageName = QStringLiteral("SWEDISH");
        Language().File.Sections = {{QStringLiteral("FormMain"), {QStringLiteral("a.Caption=b")}}};
        writeBytes(m_dir.filePath("empty.lng"), QByteArray());
        QVERIFY(!Language().LoadLanguageFile(m_dir.filePath("empty.lng")));
        QVERIFY(!Language().LoadLanguageFile(m_dir.filePath("none.lng")));
        QCOMPARE(m_settings.LanguageName, QStringLiteral("SWEDISH"));
        QCOMPARE(Language().File.Sections.size(), 1);
        QFile::remove(m_dir.filePath("empty.lng"));
    }

    void languageMenuListsTheFilesAndSwitches()
    {
        writeBytes(m_dir.filePath("Kora.INI"), "[Main]\r\nautomatic=1\r\n");
        writeBytes(m_dir.filePath("b_sv.lng"), "Swedish\r\n[FormMain]\r\nInfo1.Caption=Om\r\n");
        writeBytes(m_dir.filePath("a_en.LNG"), "English\r\n[FormMain]\r\nInfo1.Caption=About\r\n");
        writeBytes(m_dir.filePath("c_it.lng"), "Italian\r\n");
        writeBytes(m_dir.filePath("d_none.lng"), QByteArray()); // no name line: not listed
        QMainWindow main;
        MarkForm(&main, QStringLiteral("FormMain"));
        QMenu *sprache = main.menuBar()->addMenu(QStringLiteral("Sprache"));
        QMenu *info = main.menuBar()->addMenu(QStringLiteral("Info"));
        info->setObjectName(QStringLiteral("Info1"));
        // The language menu is built only for the form set as main window.
        Language().MainWindow = &main;
        TranslateForm(&main);
        QStringList captions;
        for (QAction *a : sprache->actions())
            captions << a->text() + '=' + a->objectName();
        // Discovered in descending name order, listed from the last: the menu ascends.
        QCOMPARE(Language().LangFileNames, (QStringList{"c_it.lng", "b_sv.lng", "a_en.LNG"}));
        // Each entry shows a file's name line and is named MnSprache with a number; the file
        // without a name line is left out.
        QCOMPARE(captions, (QStringList{"English=MnSprache3", "Swedish=MnSprache2", "Italian=MnSprache1"}));

        // Entry 1 is Swedish: choosing it stores the file and the name in upper case in the INI's
        // [Main] section and retranslates the main window at once.
        sprache->actions().at(1)->trigger();
        const IniFile ini(m_dir.filePath("Kora.INI"));
        QCOMPARE(ini.readString("Main", "Languagefile"), QStringLiteral("b_sv.lng"));
        QCOMPARE(ini.readString("Main", "Language"), QStringLiteral("SWEDISH"));
        QCOMPARE(m_settings.LanguageName, QStringLiteral("SWEDISH"));
        QCOMPARE(info->title(), QStringLiteral("Om"));
        // Built once: a second translation adds no entries.
        TranslateForm(&main);
        QCOMPARE(sprache->actions().size(), 3);
        // Switching back to English replaces the Swedish title, so a new choice is applied over
        // the texts of the previous one.
        sprache->actions().at(0)->trigger();
        QCOMPARE(info->title(), QStringLiteral("About"));
        for (const char *name : {"Kora.INI", "b_sv.lng", "a_en.LNG", "c_it.lng", "d_none.lng"})
            QFile::remove(m_dir.filePath(QString::fromLatin1(name)));
    }

    void collectModeAddsAFormSectionUnderItsBaseName()
    {
        // -CL in the arguments turns on collect mode when the first form is translated.
        Language().Arguments = {QStringLiteral("-CL")};
        FixtureForm f;
        TranslateForm(&f.form);
        QVERIFY(Language().CollectMode);
        // One section is added, named after the form's base name "FormKonfig" rather than
        // "FormKonfig_1", and marked as collected but not yet saved.
        QCOMPARE(Language().File.Sections.size(), 1);
        QCOMPARE(Language().File.Sections.at(0).Name, QStringLiteral("FormKonfig"));
        QVERIFY(Language().CollectedUnsaved);
        QVERIFY(Language().File.Sections.at(0).Lines.contains(QStringLiteral("FormKonfig.Caption=Konfiguration ")));
    }
};

QTEST_MAIN(TestLang)
#include "tst_lang.moc"
