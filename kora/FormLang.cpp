/*
 * Edits the sections of the language file held by a TLanguage: the list shows the section names,
 * and the text box shows the lines of the chosen section. Typed text stays only in the box until
 * UpdatenClick writes it back into its section; Save and Save-as do that first when Modified is
 * set. Modified is raised by any edit and cleared whenever the box is reloaded or written back.
 * ShowFile uses Modified to keep an edited section in view when the file is re-listed. The window
 * follows the language object: a load re-lists the sections, and the start of collect mode shows
 * the window.
 */
#include "kora/FormLang.h"

#include "kora/core/Global.h"
#include "kora/Lang.h"
#include "shared/Tools.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>

namespace {
const QString kFilter = QStringLiteral("Sprach-Datei -*.lng (*.lng);;Alle Dateien (*)");
}

TFormlang::TFormlang(TLanguage &language, QWidget *parent) : QMainWindow(parent), m_language(language)
{
    MarkForm(this, QStringLiteral("Formlang"));
    setWindowTitle(QStringLiteral("Sprachverwaltung"));
    auto *split = new QSplitter(this);
    FormList = new QListWidget(split);
    FormList->setObjectName(QStringLiteral("FormList"));
    // The entries are section names made at run time, so they are marked like the port items of
    // the configuration dialog, which no language file names.
    FormList->setProperty(kGeneratedItemsProperty, true);
    Memo = new QPlainTextEdit(split);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text box, widget 1 of the splitter, takes three times the list's share of extra width.
    split->setStretchFactor(1, 3);
    setCentralWidget(split);

    QMenu *datei = menuBar()->addMenu(QStringLiteral("Datei"));
    datei->setObjectName(QStringLiteral("Datei1"));
    // Each action gets the menu as parent and an object name, so it can be found by name under its
    // menu.
    auto item = [](QMenu *menu, const QString &name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setParent(menu);
        a->setObjectName(name);
        return a;
    };
    MnOeffnen = item(datei, QStringLiteral("MnOeffnen"), QStringLiteral("Öffnen"));
    MnSpeichern = item(datei, QStringLiteral("MnSpeichern"), QStringLiteral("Speichern"));
    MnSpeichernAls = item(datei, QStringLiteral("MnSpeichernAls"), QStringLiteral("Speichern als"));
    datei->addSeparator();
    MnEnde = item(datei, QStringLiteral("MnEnde"), QStringLiteral("Ende"));
    QMenu *text = menuBar()->addMenu(QStringLiteral("Text"));
    text->setObjectName(QStringLiteral("Text1"));
    MnUpdaten = item(text, QStringLiteral("MnUpdaten"), QStringLiteral("Updaten"));
    QMenu *liste = menuBar()->addMenu(QStringLiteral("Liste"));
    liste->setObjectName(QStringLiteral("Liste1"));
    MnEintragLoeschen = item(liste, QStringLiteral("MnEintragLoeschen"), QStringLiteral("Eintrag löschen"));

    // Changing the row reloads the text box, so edits of the previous section are dropped unless
    // Updaten ran first.
    connect(FormList, &QListWidget::currentRowChanged, this, [this] { FormListClick(); });
    // Loading code blocks this signal, because setPlainText and clear would otherwise also raise
    // Modified.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { Modified = true; });
    connect(MnOeffnen, &QAction::triggered, this, &TFormlang::OeffnenClick);
    connect(MnSpeichern, &QAction::triggered, this, [this] { SpeichernClick(); });
    connect(MnSpeichernAls, &QAction::triggered, this, &TFormlang::SpeichernAlsClick);
    connect(MnEnde, &QAction::triggered, this, &QWidget::close);
    connect(MnUpdaten, &QAction::triggered, this, &TFormlang::UpdatenClick);
    connect(MnEintragLoeschen, &QAction::triggered, this, &TFormlang::EintragLoeschenClick);
    connect(&m_language, &TLanguage::FileLoaded, this, &TFormlang::ShowFile);
    connect(&m_language, &TLanguage::CollectModeStarted, this, &QWidget::show);
    resize(640, 420);
    // Fills the list and box from whatever the language object holds at construction.
    ShowFile();
}

void TFormlang::showCaption() { setWindowTitle(m_language.LanguageFileName); }

void TFormlang::ShowFile()
{
    const int row = FormList->currentRow();
    // While signals are blocked, clearing and refilling cannot fire FormListClick for shifting
    // rows; the branches below decide the row and load it explicitly.
    const QSignalBlocker block(FormList);
    FormList->clear();
    for (const TLangSection &s : std::as_const(m_language.File.Sections))
        FormList->addItem(s.Name);
    if (m_language.File.Sections.isEmpty()) {
        const QSignalBlocker blockMemo(Memo);
        Memo->clear();
        Modified = false;
    } else if (row < 0 || row >= FormList->count() || !Modified) {
        // Keep a section the translator is editing; otherwise show the first one.
        FormList->setCurrentRow(row >= 0 && row < FormList->count() ? row : 0);
        // The call is needed because the blocked setCurrentRow loads nothing. For example, if row
        // 5 was shown and the new file has 3 sections, row 0 is loaded.
        FormListClick();
    } else {
        // The row is still valid and was edited, so only the selection is restored and the typed
        // text stays in the box.
        FormList->setCurrentRow(row);
    }
    if (!m_language.LanguageFileName.isEmpty())
        showCaption();
}

void TFormlang::FormListClick()
{
    const int row = FormList->currentRow();
    // Blocking keeps setPlainText from raising Modified through textChanged.
    const QSignalBlocker block(Memo);
    if (row >= 0 && row < m_language.File.Sections.size())
        Memo->setPlainText(m_language.File.Sections.at(row).Lines.join(QLatin1Char('\n')));
    else
        Memo->clear();
    Modified = false;
}

void TFormlang::UpdatenClick()
{
    const int row = FormList->currentRow();
    if (row < 0 || row >= m_language.File.Sections.size()) {
        ShowInfo(QStringLiteral("Kein Formular gewählt"));
        return;
    }
    // For example, "a\nb\n" splits into "a", "b" and "", and the trailing empty piece is dropped.
    // An empty box gives [""], which becomes an empty list.
    QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_language.File.Sections[row].Lines = lines;
    Modified = false;
}

bool TFormlang::SpeichernClick()
{
    if (Modified)
        UpdatenClick();
    if (m_language.LanguageFileName.isEmpty()) {
        SpeichernAlsClick();
        // Without a file name, Save-as asks for one, and the result comes from CollectedUnsaved
        // rather than from the dialog's outcome.
        return !m_language.CollectedUnsaved;
    }
    const Result<> r = m_language.SaveLanguageFile(m_language.LanguageFileName);
    if (!r)
        ShowError(r.error());
    return bool(r);
}

void TFormlang::SpeichernAlsClick()
{
    if (Modified)
        UpdatenClick();
    const QString start = m_language.LanguageFileName.isEmpty() ? ProgramDir() : m_language.LanguageFileName;
    QString name = QFileDialog::getSaveFileName(this, QString(), start, kFilter);
    if (name.isEmpty())
        return;
    // For example, "deutsch" becomes "deutsch.lng", while "x.txt" keeps its suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".lng");
    // The name is taken before writing, so a failed write still leaves the new name in use and in
    // the caption.
    m_language.LanguageFileName = name;
    const Result<> r = m_language.SaveLanguageFile(name);
    if (!r)
        ShowError(r.error());
    showCaption();
}

void TFormlang::OeffnenClick()
{
    const QString start = m_language.LanguageFileName.isEmpty() ? ProgramDir() : m_language.LanguageFileName;
    const QString name = QFileDialog::getOpenFileName(this, QString(), start, kFilter);
    if (name.isEmpty())
        return;
    m_language.LanguageFileName = name;
    // Modified is cleared first, so that if the load reaches ShowFile through FileLoaded, a
    // section of the new file is loaded instead of the old text being kept.
    Modified = false;
    m_language.LoadLanguageFile(name);
    showCaption();
}

void TFormlang::EintragLoeschenClick()
{
    const int row = FormList->currentRow();
    if (row < 0 || row >= m_language.File.Sections.size())
        return;
    m_language.File.Sections.removeAt(row);
    // With Modified cleared, ShowFile reloads the box. For example, with 3 sections, deleting row
    // 2 leaves the row out of range, so row 0 is shown; deleting row 0 shows the former row 1.
    Modified = false;
    ShowFile();
}
