// Language files: any file loads, its lines apply to a form with a component of
// every kind the translator knows, the language menu lists it, and collecting the
// form's texts into it saves.
#include "FuzzSupport.h"

#include "platform/gui/data/DataNavigator.h"
#include "kora/Lang.h"
#include "kora/core/MessageTables.h"
#include "kora/RadioGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Built once in LLVMFuzzerInitialize and shared by every input.
QWidget *g_form = nullptr;

// Constructs a T from the forwarded arguments and sets its object name. If a parent is among the
// arguments, that parent owns the object as usual in Qt.
template <typename T, typename... Args>
T *named(const char *name, Args &&...args)
{
    T *o = new T(std::forward<Args>(args)...);
    o->setObjectName(QLatin1String(name));
    return o;
}

// Each component gets its own object name. A nested widget is marked as a second form with a label
// of its own, so the form holds components that belong to another form.
QWidget *makeForm()
{
    auto *form = new QWidget;
    MarkForm(form, QStringLiteral("FormFuzz_2"));
    auto *layout = new QVBoxLayout(form);
    layout->addWidget(named<QLabel>("Label1", QStringLiteral("Name"), form));
    layout->addWidget(named<QPushButton>("BtOk", QStringLiteral("OK"), form));
    layout->addWidget(named<QCheckBox>("CheckBox1", QStringLiteral("Immer"), form));
    auto *bar = named<QToolBar>("ToolBar1", form);
    bar->addAction(named<QAction>("SpeedItem1", QStringLiteral("Neu"), bar));
    layout->addWidget(bar);
    auto *menu = named<QMenu>("MnDatei", QStringLiteral("Datei"), form);
    menu->addAction(named<QAction>("MnOeffnen", QStringLiteral("Öffnen"), menu));
    layout->addWidget(named<QGroupBox>("GroupBox1", QStringLiteral("Gruppe"), form));
    auto *radio = new TRadioGroup(QStringLiteral("RadioGroup1"), QStringLiteral("Gerät"), form);
    radio->SetItems({QStringLiteral("Alt"), QStringLiteral("Neu"), QStringLiteral("Automatisch")});
    layout->addWidget(radio);
    auto *combo = named<QComboBox>("ComboBox1", form);
    combo->addItems({QStringLiteral("eins"), QStringLiteral("zwei")});
    layout->addWidget(combo);
    auto *ports = named<QComboBox>("ComboBox2", form);
    ports->addItems({QStringLiteral("COM1")});
    // ComboBox2 differs from ComboBox1 only in this property, so both settings of it are present
    // on the form.
    ports->setProperty(kGeneratedItemsProperty, true);
    layout->addWidget(ports);
    auto *list = named<QListWidget>("ListBox1", form);
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    layout->addWidget(list);
    layout->addWidget(new TDBNavigator(QStringLiteral("Navigator1"), form));
    auto *grid = named<QTableView>("Grid1", form);
    grid->setModel(new QStandardItemModel(2, 3, grid));
    layout->addWidget(grid);
    auto *tabs = named<QTabWidget>("PageControl1", form);
    // The tab pages are made without a parent, and addTab reparents them to the tab widget.
    tabs->addTab(named<QWidget>("TabSheet1"), QStringLiteral("Kunden"));
    tabs->addTab(named<QWidget>("TabSheet2"), QStringLiteral("Messungen"));
    layout->addWidget(tabs);
    // The string holder is not put in the layout. The form is only passed to its constructor.
    new TStrHolder(QStringLiteral("StrHolder1"), {QStringLiteral("Text 1"), QStringLiteral("Text 2")}, form);
    auto *child = new QWidget(form);
    MarkForm(child, QStringLiteral("FormAndere"));
    named<QLabel>("Label2", QStringLiteral("fremd"), child);
    return form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Widgets);
    g_form = makeForm();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Language() returns one shared object, so it is reset at the start of each input to carry
    // nothing over from the last one.
    TLanguage &language = Language();
    language.Reset();
    const QString file = Fuzz::WriteFile(QStringLiteral("FUZZ.lng"), Fuzz::Bytes(data, size));
    // A file that does not load ends the run without a failure, because rejecting an input is
    // allowed.
    if (!language.LoadLanguageFile(file))
        return 0;
    language.ListLanguageFiles();
    // Every loaded section is applied to the same form, whatever form that section names.
    for (int s = 0; s < language.File.Sections.size(); ++s)
        language.ApplyFormSection(g_form, s);
    // Collection starts from the lines of the first section. With no sections, value(0) gives a
    // default section and so no lines.
    TLangSection collected{QStringLiteral("FormFuzz"), language.File.Sections.value(0).Lines};
    CollectFormTexts(g_form, collected);
    language.File.Sections.append(collected);
    (void)language.SaveLanguageFile(Fuzz::WorkDir() + QStringLiteral("/Saved.lng"));
    return 0;
}
