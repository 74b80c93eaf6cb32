// The editor's side panel: statement templates, aliases with their tables and fields,
// and the installed printers.
#include "quillo/EditMain.h"

#include "quillo/CommandTemplates.h"
#include "quillo/NimbraSettings.h"
#include "quillo/ScriptEditor.h"
#include "quillo/print/window/PrintBackend.h"
#include "quillo/report/ReportEngine.h"

#include "shared/Funcs.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

// Reads a saved selection index from the "EditMain" settings group; a missing key gives 0, so
// callers must still check it against the current list size.
int StoredTag(const char *key)
{
    return NimbraSettings(QStringLiteral("EditMain")).value(QLatin1String(key), 0).toInt();
}

// Saves the index as given, so -1 (nothing selected) is stored too and later fails the caller's
// range check.
void StoreTag(const char *key, int value)
{
    NimbraSettings(QStringLiteral("EditMain")).setValue(QLatin1String(key), value);
}

// The box emits no change signals while it is refilled, and it is left with no selection (-1)
// until a caller picks one.
void FillCombo(QComboBox *box, const QStringList &items)
{
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
}

} // namespace

// The lists are filled in order: aliases, then the tables of the restored alias, then that table's
// fields. A stored tag of 2 with five aliases selects the third; a tag of 7 with three aliases
// leaves none selected. Without an engine only the templates are loaded.
void TFormEditMain::FillSidePanel()
{
    LoadCommandTemplates();
    if (!m_engine)
        return;
    Tdatamodul &data = m_engine->DataModule();
    QStringList aliases;
    data.ListAliases(aliases);
    FillCombo(cboxAlias, aliases);
    const int aliasTag = StoredTag("cboxAlias.Tag");
    if (aliasTag >= 0 && aliasTag < aliases.size())
        cboxAlias->setCurrentIndex(aliasTag);
    // The table box is emptied first, so with no alias selected the fields are asked for with
    // empty alias and table texts.
    FillCombo(editTabelle, {});
    if (cboxAlias->currentIndex() >= 0) {
        QStringList tables;
        data.ListTables(cboxAlias->currentText(), tables);
        FillCombo(editTabelle, tables);
        const int tableTag = StoredTag("editTabelle.Tag");
        if (tableTag >= 0 && tableTag < tables.size())
            editTabelle->setCurrentIndex(tableTag);
    }
    QStringList fields;
    data.ListTableFields(cboxAlias->currentText(), editTabelle->currentText(), fields);
    ListBoxFelder->clear();
    ListBoxFelder->addItems(fields);
    // Asking the print system costs more than the rest of the window; it waits until
    // the printers' page is opened.
    m_printersListed = false;
    ListboxPrinter->clear();
    if (PageControl->currentWidget() == ListboxPrinter->parentWidget())
        FillPrinterList();
}

// The built-in templates are read only once. Because the section box is refilled with its signals
// blocked, EditBereichChange is called directly so the entry list follows the first section.
void TFormEditMain::LoadCommandTemplates()
{
    ListBoxVorlage->clear();
    if (!TemplatesLoaded) {
        TemplateLines = CommandTemplates::Builtin();
        TemplatesLoaded = true;
    }
    {
        const QSignalBlocker block(EditBereich);
        EditBereich->clear();
        EditBereich->addItems(CommandTemplates::Sections(TemplateLines));
        EditBereich->setCurrentIndex(EditBereich->count() > 0 ? 0 : -1);
    }
    EditBereichChange();
}

void TFormEditMain::EditBereichChange()
{
    ListBoxVorlage->clear();
    if (EditBereich->currentIndex() < 0)
        return;
    ListBoxVorlage->addItems(CommandTemplates::Entries(TemplateLines, EditBereich->currentText()));
}

// Callers check first that an active editor exists; the text replaces any selection.
void TFormEditMain::InsertAtCaret(const QString &text)
{
    TScriptEditor *ed = ActiveEditor();
    ed->ReplaceSelection(text);
    ed->setFocus();
}

void TFormEditMain::ListBoxVorlageDblClick()
{
    if (!ActiveEditor() || !ListBoxVorlage->currentItem())
        return;
    const std::optional<QStringList> body = CommandTemplates::Body(TemplateLines, ListBoxVorlage->currentItem()->text());
    if (!body)
        return;
    QString text;
    // Every body line gets a newline, the last one too, so the caret ends on a fresh line.
    for (const QString &line : *body)
        text += line + QLatin1Char('\n');
    InsertAtCaret(text);
}

void TFormEditMain::FillPrinterList()
{
    m_printersListed = true;
    ListboxPrinter->clear();
    const QStringList printers = PrintBackend::Instance().PrinterNames();
    for (int i = 0; i < printers.size(); ++i)
        ListboxPrinter->addItem(IntToStrWidth(i, 2) + QLatin1Char(':') + printers.at(i));
}

void TFormEditMain::ListboxPrinterDblClick()
{
    if (!ActiveEditor() || !ListboxPrinter->currentItem())
        return;
    // Skips the three-character index prefix and keeps at most 50 characters of the printer name.
    const QString name = ListboxPrinter->currentItem()->text().mid(3, 50);
    InsertAtCaret(QStringLiteral("Printer '") + name + QStringLiteral("';\n"));
}

void TFormEditMain::cboxAliasChange()
{
    StoreTag("cboxAlias.Tag", cboxAlias->currentIndex());
    QStringList tables;
    if (m_engine)
        m_engine->DataModule().ListTables(cboxAlias->currentText(), tables);
    // A new alias invalidates the table and fields: the table box is left unselected and the field
    // list empty until a table is chosen.
    FillCombo(editTabelle, tables);
    ListBoxFelder->clear();
}

void TFormEditMain::editTabelleChange()
{
    // Stores -1 when the refill left no table selected.
    StoreTag("editTabelle.Tag", editTabelle->currentIndex());
    QStringList fields;
    if (m_engine)
        m_engine->DataModule().ListTableFields(cboxAlias->currentText(), editTabelle->currentText(), fields);
    ListBoxFelder->clear();
    ListBoxFelder->addItems(fields);
}
