/*
 * Translates forms from language files and, in collect mode, writes the forms' texts back into
 * them. A file is a name line followed by bracketed sections named after forms. Each section holds
 * Component.Property=Text lines with line breaks stored as pilcrows, and the file is read and
 * written as Windows-1252. TranslateForm loads the file on first use; ApplyLanguage then finds the
 * form's section, adds missing texts in collect mode, and feeds each line to ApplyTextEntry, which
 * looks up the named component and sets the property according to its kind. The main window also
 * gets a Sprache menu built from the program folder's language files; choosing an entry reloads
 * the file and stores the choice.
 */
#include "kora/Lang.h"

#include "platform/gui/data/DataNavigator.h"
#include "kora/core/Global.h"
#include "kora/core/MessageTables.h"
#include "kora/RadioGroup.h"
#include "kora/core/Settings.h"
#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcLang, "hs.kora.lang")

namespace {

// The pilcrow stands in for a line break inside one-line file entries; EncodeLineBreaks and
// DecodeLineBreaks convert in both directions.
const QChar kPilcrow(0x00B6);

enum class Kind {
    None, Label, Button, SpeedItem, GroupBox, MenuItem, TabSheet, CheckBox, RadioGroup, ComboBox, Strings,
    ListBox, Navigator, Grid
};

QTabWidget *tabWidgetOf(const QObject *page)
{
    // A QTabWidget keeps its pages in an internal QStackedWidget, so a page's grandparent is the
    // tab widget.
    auto *stack = qobject_cast<QStackedWidget *>(page->parent());
    return stack ? qobject_cast<QTabWidget *>(stack->parent()) : nullptr;
}

Kind kindOf(QObject *o)
{
    // The order of tests matters: a QCheckBox is also a QAbstractButton, so it is tested first,
    // and TRadioGroup is tested before QGroupBox, whose title it is given through in captionOf and
    // setCaption.
    if (qobject_cast<TStrHolder *>(o))
        return Kind::Strings;
    if (auto *a = qobject_cast<QAction *>(o))
        return qobject_cast<QToolBar *>(a->parent()) ? Kind::SpeedItem : Kind::MenuItem;
    if (qobject_cast<QMenu *>(o))
        return Kind::MenuItem;
    if (qobject_cast<QLabel *>(o))
        return Kind::Label;
    if (qobject_cast<QCheckBox *>(o))
        return Kind::CheckBox;
    if (qobject_cast<QAbstractButton *>(o))
        return Kind::Button;
    if (qobject_cast<TRadioGroup *>(o))
        return Kind::RadioGroup;
    if (qobject_cast<QGroupBox *>(o))
        return Kind::GroupBox;
    if (qobject_cast<QComboBox *>(o))
        return Kind::ComboBox;
    if (qobject_cast<QListWidget *>(o))
        return Kind::ListBox;
    if (qobject_cast<TDBNavigator *>(o))
        return Kind::Navigator;
    if (qobject_cast<QTableView *>(o))
        return Kind::Grid;
    // Any widget whose parent stack belongs to a tab widget is a tab page, so this test comes
    // last, after the specific widget kinds.
    if (o->isWidgetType() && tabWidgetOf(o))
        return Kind::TabSheet;
    return Kind::None;
}

// The form's components in creation order: named objects below it, not those of
// other forms (child windows, dialogs) and not the program's generated entries.
void gatherComponents(QObject *parent, QList<QObject *> &out)
{
    for (QObject *c : parent->children()) {
        // A marked form is skipped together with all its children, so a child window's texts never
        // land in its parent's section.
        if (c->property(kFormProperty).toBool())
            continue;
        // Unnamed, "qt_" and generated objects are left out, but their children are still
        // searched.
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_"))
            && !c->property(kGeneratedProperty).toBool())
            out.append(c);
        gatherComponents(c, out);
    }
}

QList<QObject *> componentsOf(QWidget *form)
{
    QList<QObject *> out;
    gatherComponents(form, out);
    return out;
}

QString captionOf(QObject *o, Kind k)
{
    switch (k) {
    case Kind::Label: return static_cast<QLabel *>(o)->text();
    case Kind::Button:
    case Kind::CheckBox: return static_cast<QAbstractButton *>(o)->text();
    case Kind::SpeedItem: return static_cast<QAction *>(o)->text();
    case Kind::MenuItem:
        if (auto *m = qobject_cast<QMenu *>(o))
            return m->title();
        return static_cast<QAction *>(o)->text();
    case Kind::GroupBox:
    case Kind::RadioGroup: return static_cast<QGroupBox *>(o)->title();
    case Kind::TabSheet: {
        QTabWidget *tabs = tabWidgetOf(o);
        return tabs->tabText(tabs->indexOf(static_cast<QWidget *>(o)));
    }
    default: return QString();
    }
}

bool setCaption(QObject *o, Kind k, const QString &text)
{
    switch (k) {
    case Kind::Label: {
        auto *l = static_cast<QLabel *>(o);
        // Plain text format keeps a translated text from being read as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        return true;
    }
    case Kind::Button:
    case Kind::CheckBox: static_cast<QAbstractButton *>(o)->setText(text); return true;
    case Kind::SpeedItem: static_cast<QAction *>(o)->setText(text); return true;
    case Kind::MenuItem:
        if (auto *m = qobject_cast<QMenu *>(o))
            m->setTitle(text);
        else
            static_cast<QAction *>(o)->setText(text);
        return true;
    case Kind::GroupBox:
    case Kind::RadioGroup: static_cast<QGroupBox *>(o)->setTitle(text); return true;
    case Kind::TabSheet: {
        QTabWidget *tabs = tabWidgetOf(o);
        tabs->setTabText(tabs->indexOf(static_cast<QWidget *>(o)), text);
        return true;
    }
    default: return false;
    }
}

QAction *actionOf(QObject *o)
{
    if (auto *m = qobject_cast<QMenu *>(o))
        return m->menuAction();
    return qobject_cast<QAction *>(o);
}

// Actions keep their hint in the status tip: their tool tip falls back to the text.
QString hintOf(QObject *o, Kind k)
{
    switch (k) {
    case Kind::SpeedItem:
    case Kind::MenuItem: return actionOf(o)->statusTip();
    case Kind::TabSheet: {
        QTabWidget *tabs = tabWidgetOf(o);
        return tabs->tabToolTip(tabs->indexOf(static_cast<QWidget *>(o)));
    }
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::GroupBox:
    case Kind::ComboBox: return static_cast<QWidget *>(o)->toolTip();
    default: return QString();
    }
}

bool setHint(QObject *o, Kind k, const QString &text)
{
    switch (k) {
    case Kind::SpeedItem:
    case Kind::MenuItem: {
        QAction *a = actionOf(o);
        // The status tip is set as well as the tool tip, because hintOf reads actions back from
        // the status tip.
        a->setStatusTip(text);
        a->setToolTip(text);
        return true;
    }
    case Kind::TabSheet: {
        QTabWidget *tabs = tabWidgetOf(o);
        tabs->setTabToolTip(tabs->indexOf(static_cast<QWidget *>(o)), text);
        return true;
    }
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::GroupBox: static_cast<QWidget *>(o)->setToolTip(text); return true;
    default: return false;
    }
}

// The n of "Prop[n]": up to three characters after "[" read tolerantly.
bool indexedProperty(const QString &property, const QString &name, int *n)
{
    if (!property.startsWith(name + QLatin1Char('['), Qt::CaseInsensitive))
        return false;
    *n = ValInt(property.mid(name.size() + 1, 3));
    return true;
}

QString gridTitle(QTableView *grid, int n)
{
    return grid->model() ? grid->model()->headerData(n, Qt::Horizontal).toString() : QString();
}

int gridColumns(QTableView *grid) { return grid->model() ? grid->model()->columnCount() : 0; }

bool generatedItems(QObject *o) { return o->property(kGeneratedItemsProperty).toBool(); }

} // namespace

void MarkForm(QWidget *form, const QString &name)
{
    form->setObjectName(name);
    // The property makes gatherComponents skip this form when it sits inside another form.
    form->setProperty(kFormProperty, true);
}

QString BaseFormName(const QString &name)
{
    // Worked example: "FormKunden_2" gives "FormKunden", so every instance of a form shares one
    // section; a name without "_" is returned whole.
    const qsizetype p = name.indexOf(QLatin1Char('_'));
    return p < 0 ? name : name.left(p);
}

QString DecodeLineBreaks(const QString &text)
{
    QString out = text;
    out.replace(kPilcrow, QLatin1Char('\n'));
    return out;
}

QString EncodeLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Worked example: "a\r\nb" becomes "a¶b"; carriage returns are dropped, so decoding gives back
    // "a\nb".
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        out += c == QLatin1Char('\n') ? kPilcrow : c;
    }
    return out;
}

bool TLanguageFile::Load(const QString &fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.isEmpty())
        return false;
    // Whole-file decode followed by a split on "\n"; the checks below then remove the empty piece
    // left by a final newline and any "\r" of CRLF lines.
    QStringList lines = Cp1252::decode(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The first line is the language name, and the section headers begin with the second line.
    NameLine = lines.value(0);
    Sections.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QString &l = lines.at(i);
        if (l.startsWith(QLatin1Char('['))) {
            // Worked example: "[FormKunden]" gives "FormKunden"; the last character is dropped
            // whatever it is.
            Sections.append({l.mid(1, l.size() - 2), {}});
            continue;
        }
        // Lines that come before the first section header are discarded.
        if (!Sections.isEmpty())
            Sections.last().Lines.append(l);
    }
    return true;
}

Result<> TLanguageFile::Save(const QString &fileName, const QString &languageName) const
{
    QString text = languageName + QStringLiteral("\r\n");
    for (const TLangSection &s : Sections) {
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const QString &l : s.Lines)
            text += l + QStringLiteral("\r\n");
    }
    bool lost = false;
    const QByteArray bytes = Cp1252::encode(text, &lost);
    // If any character has no Windows-1252 code, nothing is written at all, rather than a file
    // with changed texts.
    if (lost)
        return ResultError(QStringLiteral("Die Sprachdatei %1 enthält Zeichen, die sie nicht speichern kann.")
                               .arg(QDir::toNativeSeparators(fileName)));
    if (Result<> saved = SaveWholeFile(fileName, bytes); !saved)
        return ResultError(QStringLiteral("Die Sprachdatei %1 kann nicht geschrieben werden: %2")
                               .arg(QDir::toNativeSeparators(fileName), saved.error()));
    return ResultOk;
}

int TLanguageFile::FindSection(const QString &name) const
{
    for (int i = 0; i < Sections.size(); ++i)
        if (Sections.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ApplyTextEntry(const QString &line, QWidget *form)
{
    // Worked example: "BtSave.Hint=Speichern" gives component "BtSave", property "Hint" and rest
    // "Speichern", and the pilcrows in the rest are turned back into line breaks.
    InitGetWord(line, TCharSet(".="));
    const QString component = GetWord();
    const QString property = GetWord();
    const QString text = DecodeLineBreaks(GetRest());
    const QString base = BaseFormName(form->objectName());
    // A Caption entry named after the form itself sets the window title, since the form is not
    // among its own components.
    if (property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0 && component == base) {
        form->setWindowTitle(text);
        return;
    }
    QObject *target = nullptr;
    // Component names match without regard to case, the first match wins, and the component list
    // is gathered anew for every line.
    for (QObject *o : componentsOf(form))
        if (o->objectName().compare(component, Qt::CaseInsensitive) == 0) {
            target = o;
            break;
        }
    if (!target)
        return;
    const Kind k = kindOf(target);
    int n = 0;
    if (property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
        setCaption(target, k, text);
    } else if (property.compare(QLatin1String("Hint"), Qt::CaseInsensitive) == 0) {
        if (k != Kind::ComboBox)
            setHint(target, k, text);
    } else if (indexedProperty(property, QStringLiteral("Items"), &n)) {
        if (k == Kind::ListBox) {
            auto *list = static_cast<QListWidget *>(target);
            if (n >= 0 && n < list->count())
                list->item(n)->setText(text);
        }
    } else if (indexedProperty(property, QStringLiteral("Item"), &n)) {
        // Items generated at run time are never overwritten by numbered file entries.
        if (generatedItems(target))
            return;
        if (k == Kind::RadioGroup) {
            auto *g = static_cast<TRadioGroup *>(target);
            if (n >= 0 && n < g->Count())
                g->SetItemText(n, text);
        } else if (k == Kind::ComboBox) {
            auto *c = static_cast<QComboBox *>(target);
            if (n >= 0 && n < c->count())
                c->setItemText(n, text);
        }
    } else if (indexedProperty(property, QStringLiteral("Strings"), &n)) {
        if (k == Kind::Strings) {
            auto *h = static_cast<TStrHolder *>(target);
            if (n >= 0 && n < h->Strings.size())
                h->Strings[n] = text;
        }
    } else if (indexedProperty(property, QStringLiteral("Hints"), &n)) {
        if (k == Kind::Navigator) {
            auto *nav = static_cast<TDBNavigator *>(target);
            if (n >= 0 && n < nav->Hints().size())
                nav->SetHint(n, text);
        }
    } else if (indexedProperty(property, QStringLiteral("Title"), &n)) {
        if (k == Kind::Grid) {
            auto *grid = static_cast<QTableView *>(target);
            if (n >= 0 && n < gridColumns(grid))
                grid->model()->setHeaderData(n, Qt::Horizontal, text);
        }
    }
}

bool AddTextEntry(const QString &key, const QString &text, TLangSection &section)
{
    const QString encoded = EncodeLineBreaks(text);
    // Blank texts are not written, so an empty caption adds no line.
    if (!NotBlank(encoded))
        return false;
    // The first entry for a key wins, so in collect mode an entry the file already holds is kept
    // and a translated text is never overwritten by the form's current text.
    for (const QString &l : std::as_const(section.Lines)) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if ((eq < 0 ? l : l.left(eq)) == key)
            return false;
    }
    section.Lines.append(key + QLatin1Char('=') + encoded);
    return true;
}

void CollectFormTexts(QWidget *form, TLangSection &section)
{
    const QList<QObject *> all = componentsOf(form);
    auto add = [&section](QObject *o, const QString &suffix, const QString &text) {
        AddTextEntry(o->objectName() + suffix, text, section);
    };
    const QString caption = QStringLiteral(".Caption");
    const QString hint = QStringLiteral(".Hint");
    // The form's own title comes first, under the base name that ApplyTextEntry checks for.
    AddTextEntry(BaseFormName(form->objectName()) + caption, form->windowTitle(), section);
    // Each pass runs over all components, so the section is grouped by kind (labels, then buttons
    // and speed buttons, and so on) and follows creation order within each kind.
    auto pass = [&all](std::initializer_list<Kind> kinds, const auto &fn) {
        for (QObject *o : all) {
            const Kind k = kindOf(o);
            for (Kind want : kinds)
                if (k == want)
                    fn(o, k);
        }
    };
    pass({Kind::Label}, [&](QObject *o, Kind k) { add(o, caption, captionOf(o, k)); });
    pass({Kind::Button, Kind::SpeedItem}, [&](QObject *o, Kind k) {
        add(o, caption, captionOf(o, k));
        add(o, hint, hintOf(o, k));
    });
    pass({Kind::GroupBox}, [&](QObject *o, Kind k) { add(o, caption, captionOf(o, k)); });
    pass({Kind::MenuItem}, [&](QObject *o, Kind k) { add(o, caption, captionOf(o, k)); });
    pass({Kind::TabSheet}, [&](QObject *o, Kind k) { add(o, caption, captionOf(o, k)); });
    // For check boxes the hint is written before the caption, the reverse of buttons.
    pass({Kind::CheckBox}, [&](QObject *o, Kind k) {
        add(o, hint, hintOf(o, k));
        add(o, caption, captionOf(o, k));
    });
    pass({Kind::RadioGroup}, [&](QObject *o, Kind k) {
        add(o, caption, captionOf(o, k));
        if (generatedItems(o))
            return;
        auto *g = static_cast<TRadioGroup *>(o);
        for (int i = 0; i < g->Count(); ++i)
            add(o, QStringLiteral(".Item[%1]").arg(i), g->ItemText(i));
    });
    pass({Kind::ComboBox}, [&](QObject *o, Kind k) {
        add(o, hint, hintOf(o, k));
        if (generatedItems(o))
            return;
        auto *c = static_cast<QComboBox *>(o);
        for (int i = 0; i < c->count(); ++i)
            add(o, QStringLiteral(".Item[%1]").arg(i), c->itemText(i));
    });
    pass({Kind::Strings}, [&](QObject *o, Kind) {
        const QStringList &s = static_cast<TStrHolder *>(o)->Strings;
        for (int i = 0; i < s.size(); ++i)
            add(o, QStringLiteral(".Strings[%1]").arg(i), s.at(i));
    });
    pass({Kind::ListBox}, [&](QObject *o, Kind) {
        auto *list = static_cast<QListWidget *>(o);
        if (generatedItems(o))
            return;
        for (int i = 0; i < list->count(); ++i)
            add(o, QStringLiteral(".Items[%1]").arg(i), list->item(i)->text());
    });
    pass({Kind::Navigator}, [&](QObject *o, Kind) {
        const QStringList hints = static_cast<TDBNavigator *>(o)->Hints();
        for (int i = 0; i < hints.size(); ++i)
            add(o, QStringLiteral(".Hints[%1]").arg(i), hints.at(i));
    });
    pass({Kind::Grid}, [&](QObject *o, Kind) {
        auto *grid = static_cast<QTableView *>(o);
        for (int i = 0; i < gridColumns(grid); ++i)
            add(o, QStringLiteral(".Title[%1]").arg(i), gridTitle(grid, i));
    });
}

TLanguageChoice ChooseLanguageFile(const QString &storedFile, const QStringList &arguments,
                                   const QString &programDir, const QString &programBase)
{
    TLanguageChoice choice;
    choice.FileName = storedFile;
    for (const QString &arg : arguments) {
        const QString key = UmlautToAscii(arg);
        // Worked example: with programBase "Prog", the argument "ENG_" looks for "ENG_Prog.LNG" in
        // the program folder. Later arguments override earlier ones.
        if (arg.size() >= 4 && arg.at(3) == QLatin1Char('_'))
            choice.FileName = Paths::findNoCase(programDir, key + programBase + QStringLiteral(".LNG"));
        else if (key == QLatin1String("-CL"))
            choice.CollectMode = true;
        else if (key.left(2) == QLatin1String("-L"))
            choice.FileName = arg.mid(2, 200);
    }
    // A bare name is looked up in the program folder regardless of case.
    if (NotBlank(choice.FileName) && !choice.FileName.contains(QLatin1Char('/')))
        choice.FileName = Paths::findNoCase(programDir, choice.FileName);
    // A named file that does not exist falls back to the German file; an empty name stays empty,
    // and no file is loaded.
    if (!choice.FileName.isEmpty() && !QFileInfo::exists(choice.FileName))
        choice.FileName = Paths::findNoCase(programDir, programBase + QStringLiteral("DEU_.LNG"));
    return choice;
}

void TLanguage::InitLanguage()
{
    const IniFile ini(SettingsFileName());
    InitLanguage(ini.readString(QStringLiteral("Main"), QStringLiteral("Languagefile")),
                 ini.readString(QStringLiteral("Main"), QStringLiteral("Language")));
}

void TLanguage::InitLanguage(const QString &storedFile, const QString &storedName)
{
    const QString programBase =
        UmlautToAscii(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    settings().LanguageName = storedName;
    const TLanguageChoice choice = ChooseLanguageFile(storedFile, Arguments, ProgramDir(), programBase);
    LanguageFileName = choice.FileName;
    // CollectModeStarted is emitted only on the first switch into collect mode, and the mode is
    // never switched off here.
    if (choice.CollectMode && !CollectMode) {
        CollectMode = true;
        emit CollectModeStarted();
    }
    LoadLanguageFile(LanguageFileName);
}

bool TLanguage::LoadLanguageFile(const QString &fileName)
{
    TLanguageFile file;
    // On failure the loaded file stays as it was.
    if (fileName.isEmpty() || !file.Load(fileName))
        return false;
    File = file;
    CollectedUnsaved = false;
    // The language name is taken from the file's first line, in upper case.
    settings().LanguageName = UpperUml(File.NameLine);
    emit FileLoaded();
    return true;
}

Result<> TLanguage::SaveLanguageFile(const QString &fileName)
{
    Result<> r = File.Save(fileName, settings().LanguageName);
    if (r)
        CollectedUnsaved = false;
    return r;
}

void TLanguage::TranslateForm(QWidget *form)
{
    // The first translated form triggers reading the settings and the command line; later forms
    // reuse the loaded file.
    if (!Loaded) {
        Loaded = true;
        InitLanguage();
    }
    ApplyLanguage(form);
}

void TLanguage::ApplyLanguage(QWidget *form)
{
    const QString base = BaseFormName(form->objectName());
    CurrentSection = File.FindSection(base);
    BuildLanguageMenu(form);
    if (CollectMode) {
        // In collect mode a form without a section gets an empty one, which is then filled with
        // its current texts.
        if (CurrentSection < 0) {
            File.Sections.append({base, {}});
            CurrentSection = int(File.Sections.size()) - 1;
        }
        const qsizetype before = File.Sections.at(CurrentSection).Lines.size();
        CollectFormTexts(form, File.Sections[CurrentSection]);
        // The unsaved mark is set only when lines were actually added.
        if (File.Sections.at(CurrentSection).Lines.size() != before)
            CollectedUnsaved = true;
        emit FileLoaded();
    }
    if (CurrentSection >= 0)
        ApplyFormSection(form, CurrentSection);
    // For a main window whose central widget is an MDI area, each open child window also gets its
    // own section.
    if (auto *main = qobject_cast<QMainWindow *>(form))
        if (auto *mdi = qobject_cast<QMdiArea *>(main->centralWidget()))
            for (QMdiSubWindow *sub : mdi->subWindowList())
                if (QWidget *child = sub->widget()) {
                    const int s = File.FindSection(BaseFormName(child->objectName()));
                    if (s >= 0)
                        ApplyFormSection(child, s);
                }
}

void TLanguage::ApplyFormSection(QWidget *form, int section)
{
    // Out-of-range sections, including -1 for a form with no section, are ignored.
    if (section < 0 || section >= File.Sections.size())
        return;
    const QStringList lines = File.Sections.at(section).Lines;
    for (const QString &l : lines)
        ApplyTextEntry(l, form);
}

QStringList TLanguage::ListLanguageFiles()
{
    LangFileNames.clear();
    QStringList names;
    QDir dir(ProgramDir());
    // Listed in descending name order, so the menu (built from the last) is ascending.
    const QStringList files = dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System,
                                            QDir::Name | QDir::IgnoreCase | QDir::Reversed);
    for (const QString &f : files) {
        // At most 100 files are listed; a file that cannot be opened or has an empty first line is
        // skipped, so names and LangFileNames stay parallel.
        if (LangFileNames.size() >= 100)
            break;
        QFile file(dir.filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray first = file.readLine();
        if (first.isEmpty())
            continue;
        while (first.endsWith('\n') || first.endsWith('\r'))
            first.chop(1);
        names.append(Cp1252::decode(first));
        LangFileNames.append(f.left(255));
    }
    return names;
}

void TLanguage::BuildLanguageMenu(QWidget *form)
{
    auto *main = qobject_cast<QMainWindow *>(form);
    // Only the registered main window gets the menu.
    if (!main || form != MainWindow)
        return;
    QMenu *menu = nullptr;
    // The menu is found by its "Sprache" text, and only while it is still empty, so repeated
    // translations do not add the entries twice.
    for (QAction *a : main->menuBar()->actions())
        if (a->menu() && a->text() == QLatin1String("Sprache") && a->menu()->actions().isEmpty())
            menu = a->menu();
    if (!menu)
        return;
    const QStringList names = ListLanguageFiles();
    // Adding from the last name to the first reverses the descending listing. Worked example:
    // files c, b, a are added as a, b, c, with k still pointing at each file's own index.
    for (int k = int(names.size()) - 1; k >= 0; --k) {
        auto *item = new QAction(names.at(k), menu);
        item->setObjectName(QStringLiteral("MnSprache%1").arg(k + 1));
        // Marked as generated, so the menu entries are never collected into a section.
        item->setProperty(kGeneratedProperty, true);
        item->setData(k);
        connect(item, &QAction::triggered, this, [this, k] { SelectLanguage(k); });
        menu->addAction(item);
    }
}

void TLanguage::SelectLanguage(int index)
{
    const QString f = LangFileNames.value(index);
    // An index outside the list gives an empty name and changes nothing.
    if (f.isEmpty())
        return;
    if (MainWindow)
        ApplyFormSection(MainWindow, File.FindSection(BaseFormName(MainWindow->objectName())));
    // Loaded as the start would load it from the settings, which are then written once,
    // with the new language's name: a save cut short leaves the old choice whole.
    InitLanguage(f, settings().LanguageName);
    // A failure to store the choice is shown, but the new language stays loaded for this run.
    const Result<> r = SaveLanguageIni(settings(), f);
    if (!r)
        ShowError(r.error());
    if (MainWindow)
        TranslateForm(MainWindow);
}

// Puts every piece of state back to its start, so the next TranslateForm reads the settings and
// arguments again.
void TLanguage::Reset()
{
    File = TLanguageFile();
    CurrentSection = -1;
    LanguageFileName.clear();
    LangFileNames.clear();
    CollectMode = false;
    Loaded = false;
    CollectedUnsaved = false;
    Arguments.clear();
    MainWindow = nullptr;
    Settings = nullptr;
    m_unbound = TKoraSettings();
}

TLanguage &Language()
{
    // Created on first use and never deleted.
    static TLanguage *language = new TLanguage;
    return *language;
}

void TranslateForm(QWidget *form) { Language().TranslateForm(form); }
