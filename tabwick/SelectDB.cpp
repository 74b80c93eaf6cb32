/*
 * Asks for the database to work on: an editable list of the aliases from the alias list and a
 * group of three server-type radio buttons. SelectDatabase fills the list, runs the dialog modally
 * and turns the outcome into a TSelectDbResult. Whenever the alias text changes, EditdbChange
 * presets the server type from that alias's flags. OK needs a type to be chosen, and only Abbruch
 * or Escape set the flag that ends the program.
 */
#include "tabwick/SelectDB.h"

#include "platform/AliasList.h"
#include "shared/Tools.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// These are the button ids in the group; SelectDatabase adds 1 to them.
enum { Local, Remote, Automatik };
}

TFormSelectDB::TFormSelectDB(QWidget *parent) : QDialog(parent), m_types(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("FormSelectDB"));
    setWindowTitle(QStringLiteral("Tabwick"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Bitte Datenbank auswählen"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Editdb = new QComboBox(this);
    Editdb->setObjectName(QStringLiteral("Editdb"));
    Editdb->setEditable(true);
    // Typed text is not added to the list as a new item.
    Editdb->setInsertPolicy(QComboBox::NoInsert);
    RgServerType = new QGroupBox(QStringLiteral("Server Typ"), this);
    RgServerType->setObjectName(QStringLiteral("RgServerType"));
    auto *types = new QVBoxLayout(RgServerType);
    const char *const names[] = {"Local", "Remote", "Automatik"};
    for (int i = 0; i < 3; ++i) {
        ServerTypes[i] = new QRadioButton(QString::fromLatin1(names[i]), RgServerType);
        types->addWidget(ServerTypes[i]);
        // The id equals the position, so checkedId gives the enum value directly, or -1 when no
        // button is checked.
        m_types->addButton(ServerTypes[i], i);
    }
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addWidget(BtAbbruch);
    layout->addWidget(Label1);
    layout->addWidget(Editdb);
    layout->addWidget(RgServerType);
    layout->addLayout(buttons);

    connect(Editdb, &QComboBox::currentTextChanged, this, &TFormSelectDB::EditdbChange);
    connect(BtOk, &QPushButton::clicked, this, &TFormSelectDB::BtOkClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormSelectDB::BtAbbruchClick);
}

void TFormSelectDB::LoadDatabaseList()
{
    // The typed or chosen text stays as it was.
    const QString text = Editdb->currentText();
    // Signals are blocked so that clearing and refilling the list does not run EditdbChange. The
    // server type stays as the last real text change left it.
    const QSignalBlocker block(Editdb);
    Editdb->clear();
    Editdb->addItems(AliasList::aliases());
    Editdb->setCurrentIndex(-1);
    Editdb->setEditText(text);
}

int TFormSelectDB::ServerTypeIndex() const
{
    return m_types->checkedId();
}

void TFormSelectDB::SetServerTypeIndex(int index)
{
    if (index < 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while all three are cleared.
        m_types->setExclusive(false);
        for (QRadioButton *b : ServerTypes)
            b->setChecked(false);
        m_types->setExclusive(true);
        return;
    }
    ServerTypes[index]->setChecked(true);
}

void TFormSelectDB::EditdbChange()
{
    // Worked cases: R alone gives Remote and L alone gives Local. With both, R is applied first
    // and L then sees Remote, so the result is Automatik. With neither flag, no type is checked.
    SetServerTypeIndex(-1);
    const QString flags = AliasList::read(Editdb->currentText()).flags;
    if (flags.contains(QLatin1Char('R')))
        SetServerTypeIndex(Remote);
    if (flags.contains(QLatin1Char('L'))) {
        const int now = ServerTypeIndex();
        if (now < 0 || now == Local)
            SetServerTypeIndex(Local);
        else if (now == Remote)
            SetServerTypeIndex(Automatik);
    }
}

void TFormSelectDB::BtOkClick()
{
    if (ServerTypeIndex() < 0) {
        ShowError(QStringLiteral("Bitte Server-Typ auswählen"));
        return;
    }
    accept();
}

void TFormSelectDB::BtAbbruchClick()
{
    // Only this path sets the flag. Closing through the window box rejects without it, so the
    // caller gets an empty alias and the program goes on.
    m_endProgram = true;
    reject();
}

void TFormSelectDB::keyPressEvent(QKeyEvent *event)
{
    // Escape is the cancel button; the close box only closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BtAbbruchClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

TSelectDbResult TFormSelectDB::SelectDatabase()
{
    LoadDatabaseList();
    // The flag is reset on every run, so an Abbruch in an earlier selection does not end a later
    // one.
    m_endProgram = false;
    TSelectDbResult result;
    if (exec() != QDialog::Accepted) {
        result.EndProgram = m_endProgram;
        return result;
    }
    result.Alias = Editdb->currentText();
    // BtOkClick accepts only with a type checked, so checkedId 0 to 2 becomes 1 to 3 here.
    result.ServerType = ServerTypeIndex() + 1;
    return result;
}
