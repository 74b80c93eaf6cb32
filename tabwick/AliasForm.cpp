/*
 * Edits the database aliases kept by AliasList, each with a data folder, a table type letter and
 * access flags R, L and I. Showing the form loads the names and selects the alias given to the
 * constructor. Changing the selection refills the fields, and any edit made outside that filling
 * enables Save and Revert. New adds a name that exists only in the list until it is saved, and
 * closing with a change asks whether to save first.
 */
#include "tabwick/AliasForm.h"

#include "tabwick/DirEdit.h"

#include "platform/AliasList.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Parallel to kTypeLetters: combo index i stands for letter kTypeLetters[i], and index -1 stands
// for no type.
const char *const kTypes[] = {"A = Typ ADT", "C = Typ CDX", "N = Typ NTX"};
const char kTypeLetters[] = {'A', 'C', 'N'};

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // No button becomes the dialog's default, so Enter in a field presses none of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

Result<> CheckAliasName(const QString &name)
{
    // Blank names are caught first, so the next check only sees names with content; " x" then
    // fails for its leading blank.
    if (name.trimmed().isEmpty())
        return ResultError(QStringLiteral("Bitte einen Aliasnamen angeben"));
    if (name != name.trimmed())
        return ResultError(QStringLiteral("Der Aliasname \"%1\" darf nicht mit Leerzeichen beginnen oder enden").arg(name));
    // In the message, line breaks are shown as blanks, so a name with a line break between a and b
    // is quoted as "a b".
    for (const QChar c : name)
        if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char(';')
            || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return ResultError(QStringLiteral("Der Aliasname \"%1\" darf kein \"=\", \"[\", \"]\", \";\" "
                                              "und keinen Zeilenumbruch enthalten")
                                   .arg(QString(name).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return ResultOk;
}

TFormAlias::TFormAlias(const QString &alias, QWidget *parent) : QDialog(parent), m_alias(alias)
{
    setObjectName(QStringLiteral("FormAlias"));
    setWindowTitle(QStringLiteral("Datenbankalias"));
    // Default name prompt, giving false on cancel; a caller may replace it, e.g. through
    // ShowAliasDialog's prepare.
    AskName = [this](QString *name) {
        bool ok = false;
        *name = QInputDialog::getText(this, QStringLiteral("Neuen Alias anlegen"), QStringLiteral("Alias"),
                                      QLineEdit::Normal, QString(), &ok);
        return ok;
    };

    EditAlias = new QComboBox(this);
    EditAlias->setObjectName(QStringLiteral("EditAlias"));
    EditAlias->setToolTip(QStringLiteral("Aliasname für die Datenbank"));
    EditPfad = new TDirEdit(QStringLiteral("Pfad für die Datenbank"), this, true);
    EditPfad->setObjectName(QStringLiteral("EditPfad"));
    EditPfad->setToolTip(QStringLiteral("Pfad für die Datenbank"));
    EditTyp = new QComboBox(this);
    EditTyp->setObjectName(QStringLiteral("EditTyp"));
    EditTyp->setToolTip(QStringLiteral("Tabellentyp wählen"));
    for (const char *t : kTypes)
        EditTyp->addItem(QString::fromLatin1(t));
    EditTyp->setCurrentIndex(-1);

    auto *access = new QGroupBox(QStringLiteral("Zugriff"), this);
    access->setToolTip(QStringLiteral("Serverzugriff freigeben"));
    cbR = new QCheckBox(QStringLiteral("Remote"), access);
    cbR->setObjectName(QStringLiteral("cbR"));
    CBL = new QCheckBox(QStringLiteral("Lokal"), access);
    CBL->setObjectName(QStringLiteral("CBL"));
    CBI = new QCheckBox(QStringLiteral("Internet"), access);
    CBI->setObjectName(QStringLiteral("CBI"));
    auto *accessLayout = new QHBoxLayout(access);
    accessLayout->addWidget(cbR);
    accessLayout->addWidget(CBL);
    accessLayout->addWidget(CBI);

    RxSpeedButton1 = button(this, "RxSpeedButton1", QStringLiteral("Löschen"), QStringLiteral("Aktuellen Alias löschen"));
    RxSpeedButton2 = button(this, "RxSpeedButton2", QStringLiteral("Neu"), QStringLiteral("Neuen Alias anlegen"));
    BtSave = button(this, "BtSave", QStringLiteral("Speichern"), QStringLiteral("Einstellung speichern"));
    Btzurueck = button(this, "Btzurueck", QStringLiteral("Rückgängig"), QStringLiteral("Änderung rückgängig machen"));
    BtHilfe = button(this, "BtHilfe", QStringLiteral("Hilfe"), QStringLiteral("Hilfe aufrufen"));
    RxSpeedButton3 = button(this, "RxSpeedButton3", QStringLiteral("Beenden"), QStringLiteral("Fenster schließen"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Alias"), EditAlias);
    form->addRow(QStringLiteral("Datenpfad"), EditPfad);
    form->addRow(QStringLiteral("Tabellentyp"), EditTyp);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {RxSpeedButton1, RxSpeedButton2, BtSave, Btzurueck, BtHilfe, RxSpeedButton3})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(access);
    layout->addLayout(buttons);

    // Choosing another alias refills every field from its stored entry through ShowAliasSettings.
    connect(EditAlias, &QComboBox::currentIndexChanged, this, &TFormAlias::ShowAliasSettings);
    connect(EditPfad, &TDirEdit::Changed, this, &TFormAlias::MarkChanged);
    connect(EditTyp, &QComboBox::currentIndexChanged, this, &TFormAlias::MarkChanged);
    for (QCheckBox *c : {cbR, CBL, CBI})
        connect(c, &QCheckBox::toggled, this, &TFormAlias::MarkChanged);
    connect(RxSpeedButton1, &QPushButton::clicked, this, &TFormAlias::DeleteAlias);
    connect(RxSpeedButton2, &QPushButton::clicked, this, &TFormAlias::NewAlias);
    connect(BtSave, &QPushButton::clicked, this, &TFormAlias::SaveAliasSettings);
    // Reverting means reading the stored entry again.
    connect(Btzurueck, &QPushButton::clicked, this, &TFormAlias::ShowAliasSettings);
    connect(BtHilfe, &QPushButton::clicked, this, [this] {
        if (HelpAction)
            HelpAction();
    });
    connect(RxSpeedButton3, &QPushButton::clicked, this, &TFormAlias::close);
    SetChanged(false);
}

void TFormAlias::showEvent(QShowEvent *event)
{
    // Checked at each show, since prepare in ShowAliasDialog may set HelpAction after
    // construction.
    BtHilfe->setEnabled(bool(HelpAction));
    LoadAliasList();
    QDialog::showEvent(event);
}

void TFormAlias::LoadAliasList()
{
    {
        // Blocked so that clearing, filling and selecting do not each run ShowAliasSettings; it
        // runs once after the block.
        const QSignalBlocker block(EditAlias);
        EditAlias->clear();
        const QStringList names = AliasList::aliases();
        EditAlias->addItems(names);
        // Both sides are compared in UmlautToAscii form and the first match wins; with no match
        // the index stays -1 and no alias is selected.
        const QString wanted = UmlautToAscii(m_alias);
        int index = -1;
        for (int i = 0; i < names.size() && index < 0; ++i)
            if (UmlautToAscii(names[i]) == wanted)
                index = i;
        EditAlias->setCurrentIndex(index);
    }
    ShowAliasSettings();
}

void TFormAlias::ShowAliasSettings()
{
    // Set while the fields are filled, so MarkChanged ignores the signals this causes.
    m_filling = true;
    const AliasEntry entry = AliasList::read(EditAlias->currentText());
    // The folder is the stored value up to its first ';', or the whole value when there is none.
    const qsizetype semi = entry.value.indexOf(QLatin1Char(';'));
    EditPfad->SetText(semi < 0 ? entry.value : entry.value.left(semi));
    const QChar type = entry.editorType();
    int index = -1;
    // An unknown type letter leaves index -1 and the type combo empty.
    for (int i = 0; i < 3; ++i)
        if (type == QLatin1Char(kTypeLetters[i]))
            index = i;
    EditTyp->setCurrentIndex(index);
    cbR->setChecked(entry.flags.contains(QLatin1Char('R')));
    CBL->setChecked(entry.flags.contains(QLatin1Char('L')));
    CBI->setChecked(entry.flags.contains(QLatin1Char('I')));
    m_filling = false;
    SetChanged(false);
}

void TFormAlias::MarkChanged()
{
    if (!m_filling)
        SetChanged(true);
}

void TFormAlias::SetChanged(bool changed)
{
    m_changed = changed;
    BtSave->setEnabled(changed);
    Btzurueck->setEnabled(changed);
}

bool TFormAlias::SaveAliasSettings()
{
    const QString name = EditAlias->currentText();
    Result<> ok = CheckAliasName(name);
    const QString folder = EditPfad->Text();
    // The folder may not hold ';', since ShowAliasSettings reads it back only up to the first ';'.
    if (ok && (folder.contains(QLatin1Char(';')) || folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r'))))
        ok = ResultError(QStringLiteral("Der Datenpfad darf kein \";\" und keinen Zeilenumbruch enthalten"));
    if (ok) {
        const int type = EditTyp->currentIndex();
        QString flags;
        if (cbR->isChecked())
            flags += QLatin1Char('R');
        if (CBL->isChecked())
            flags += QLatin1Char('L');
        if (CBI->isChecked())
            flags += QLatin1Char('I');
        // Flags are written in the order R, L, I, e.g. Remote and Internet give "RI"; with no type
        // chosen, 'A' is written.
        ok = AliasList::write(name, folder, QLatin1Char(type >= 0 ? kTypeLetters[type] : 'A'), flags);
    }
    if (!ok) {
        ShowError(ok.error());
        return false;
    }
    // Only a successful write clears the changed state; after a failure it stays set, so closing
    // asks again.
    SetChanged(false);
    return true;
}

void TFormAlias::DeleteAlias()
{
    // Nothing selected (the list is empty or its alias was just deleted): nothing to ask.
    const QString name = EditAlias->currentIndex() < 0 ? QString() : EditAlias->currentText();
    if (name.isEmpty())
        return;
    if (!AskYesNo(QStringLiteral("Alias %1 wirklich löschen").arg(name)))
        return;
    const Result<> ok = AliasList::remove(name);
    if (!ok) {
        ShowError(ok.error());
        return;
    }
    // LoadAliasList selects the alias passed to the constructor again, or none when that was the
    // one deleted.
    LoadAliasList();
}

void TFormAlias::NewAlias()
{
    QString name;
    // Without AskName or on cancel nothing happens.
    if (!AskName || !AskName(&name))
        return;
    const Result<> ok = CheckAliasName(name);
    if (!ok) {
        ShowError(ok.error());
        return;
    }
    // The name is kept in UmlautToAscii form, and names equal in that form count as duplicates.
    name = UmlautToAscii(name);
    for (int i = 0; i < EditAlias->count(); ++i) {
        if (UmlautToAscii(EditAlias->itemText(i)) == name) {
            ShowError(QStringLiteral("Alias %1 schon vorhanden").arg(name));
            return;
        }
    }
    {
        // Blocked so ShowAliasSettings does not read the not yet stored alias; the fields are
        // emptied by hand below.
        const QSignalBlocker block(EditAlias);
        EditAlias->addItem(name);
        EditAlias->setCurrentIndex(EditAlias->count() - 1);
    }
    m_filling = true;
    EditPfad->SetText(QString());
    // The first type, letter 'A'.
    EditTyp->setCurrentIndex(0);
    for (QCheckBox *c : {cbR, CBL, CBI})
        c->setChecked(false);
    m_filling = false;
    // Nothing is written yet; the changed state enables Save and makes closing ask whether to
    // store the new alias.
    SetChanged(true);
}

void TFormAlias::reject()
{
    // Escape, the close box and "Beenden" all end here.
    if (m_changed && AskYesNo(QStringLiteral("Geänderte Einstellung speichern ?")) && !SaveAliasSettings())
        return; // not written: the form stays open with the change
    // Reached when nothing changed, saving was declined or the save succeeded.
    QDialog::reject();
}

void ShowAliasDialog(const QString &alias, QWidget *parent, const std::function<void(TFormAlias &)> &prepare)
{
    // prepare runs before exec, so the hooks it sets, such as HelpAction or AskName, are in place
    // when the form is shown.
    TFormAlias form(alias, parent);
    if (prepare)
        prepare(form);
    form.exec();
}
