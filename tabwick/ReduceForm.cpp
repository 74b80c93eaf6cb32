/*
 * Lets the user edit the table list that drives a data reduction and pick the cutoff date before
 * confirming. ExecuteReduceDialog resets the label and both file proposals, preloads REDUCE.CFG
 * from the data folder when it is found, then runs the dialog modally. The Load and Save buttons
 * move text between files and the edit through LoadList and SaveList, both in code page 1252.
 * m_openProposal and m_saveProposal carry the file last used, so each chooser starts there. OK
 * accepts only when the list is not empty and the deletion question is answered yes.
 */
#include "tabwick/ReduceForm.h"

#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "platform/DateValue.h"
#include "platform/Paths.h"
#include "shared/Tools.h"

#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The .cfg filter comes first, so the chooser starts with it; the second entry shows all files.
const QString kFilter = QStringLiteral("Konfigurationsdateien (*.cfg);;Alle Dateien *.* (*)");

} // namespace

TFormReduce::TFormReduce(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormReduce"));
    setWindowTitle(QStringLiteral("Tabellen verkleinern"));
    auto label = [this](const QString &text) { return new QLabel(text, this); };
    Labelreduce = label(QStringLiteral("Nicht geladen"));
    Labelreduce->setObjectName(QStringLiteral("Labelreduce"));
    Memoreduce = new QPlainTextEdit(this);
    Memoreduce->setObjectName(QStringLiteral("Memoreduce"));
    Memoreduce->setLineWrapMode(QPlainTextEdit::NoWrap);
    BtreduceLoad = new QPushButton(QStringLiteral("Laden"), this);
    BtreduceLoad->setObjectName(QStringLiteral("BtreduceLoad"));
    BtReduceSave = new QPushButton(QStringLiteral("Speichern"), this);
    BtReduceSave->setObjectName(QStringLiteral("BtReduceSave"));
    EditDatum = new QDateEdit(this);
    EditDatum->setObjectName(QStringLiteral("EditDatum"));
    EditDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditDatum->setCalendarPopup(true);
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label(QStringLiteral("Für die Verkleinerung eines Datenbestandes wird mit einer weiteren\n"
                                           "Konfigurationsliste festgelegt, welche Tabellen verkleinert werden\n"
                                           "und welches Datenfeld jeweils für das Abgrenzungsdatum genutzt wird.")));
    layout->addWidget(label(QStringLiteral("Die Tabellenliste befindet sich im Datenpfad. Standardname ist REDUCE.CFG")));
    layout->addWidget(label(QStringLiteral("Tabellenliste für Datenverkleinerung :")));
    layout->addWidget(Labelreduce);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(Memoreduce, 1);
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(BtreduceLoad);
    listButtons->addWidget(BtReduceSave);
    listButtons->addStretch();
    listRow->addLayout(listButtons);
    layout->addLayout(listRow);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(label(QStringLiteral("Alle Datensätze älter als :\nwerden gelöscht !")));
    dateRow->addWidget(EditDatum);
    dateRow->addStretch();
    layout->addLayout(dateRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtOk);
    buttons->addWidget(BtAbbruch);
    layout->addLayout(buttons);

    // The buttons reach the file choosers only through these members, so whatever is assigned to
    // them takes over.
    OpenFileName = [this](const QString &proposed) {
        return QFileDialog::getOpenFileName(this, QString(), proposed, kFilter);
    };
    SaveFileName = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, QString(), proposed, kFilter);
    };
    connect(BtreduceLoad, &QPushButton::clicked, this, &TFormReduce::BtreduceLoadClick);
    connect(BtReduceSave, &QPushButton::clicked, this, &TFormReduce::BtReduceSaveClick);
    connect(BtOk, &QPushButton::clicked, this, &TFormReduce::BtOkClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &QDialog::reject);
    // The cutoff is set only here and not in ExecuteReduceDialog, so a date changed in an earlier
    // run of the dialog is kept.
    SetDefaultCutoff(QDate::currentDate());
}

void TFormReduce::SetDefaultCutoff(const QDate &today)
{
    EditDatum->setDate(QDate(today.year() - 1, 1, 1));
}

double TFormReduce::Cutoff() const
{
    return DateValue::fromDate(EditDatum->date());
}

QStringList TFormReduce::Lines() const
{
    const QString text = Memoreduce->toPlainText();
    // An empty edit gives no lines rather than one empty line, because split would return a single
    // empty string. A trailing newline in the edit still gives an empty last line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TFormReduce::LoadList(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = Cp1252::decode(f.readAll());
    // CR LF is replaced first, then lone CR, so that a CR LF pair does not become two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One trailing break is dropped so the edit shows no empty last line. SaveList ends every line
    // with CR LF, so a file ending in CR LF is written back with the same line ends.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    Memoreduce->setPlainText(text);
    return true;
}

bool TFormReduce::SaveList(const QString &file)
{
    // Every line is encoded before anything is written. If any character has no code page 1252
    // form, no file is written at all.
    bool lost = false;
    QByteArray bytes;
    for (const QString &line : Lines()) {
        bool lineLost = false;
        // Each line, including the last, gets CR LF; an empty list writes an empty file.
        bytes += Cp1252::encode(line, &lineLost) + "\r\n";
        lost = lost || lineLost;
    }
    if (lost) {
        ShowError(QStringLiteral("Die Tabellenliste enthält Zeichen, die der Zeichensatz nicht kennt; sie wurde nicht gespeichert"));
        return false;
    }
    if (Result<> saved = SaveWholeFile(file, bytes); !saved) {
        ShowError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(file, saved.error()));
        return false;
    }
    return true;
}

bool TFormReduce::ExecuteReduceDialog(const QString &dataFolder)
{
    Labelreduce->setText(QStringLiteral("Nicht geladen"));
    // Both proposals start at the data folder, so the choosers open there when no REDUCE.CFG is
    // loaded.
    m_openProposal = m_saveProposal = dataFolder;
    const QString file = Paths::findNoCase(dataFolder, QStringLiteral("REDUCE.CFG"));
    // The file is shown and proposed only when the path is a file and reads. Otherwise the label
    // keeps "Nicht geladen" and the edit keeps what it already held.
    if (QFileInfo(file).isFile() && LoadList(file)) {
        Labelreduce->setText(file);
        m_openProposal = m_saveProposal = file;
    }
    return exec() == QDialog::Accepted;
}

void TFormReduce::BtreduceLoadClick()
{
    // An empty answer means cancelled, and everything stays as it was.
    const QString file = OpenFileName(m_openProposal);
    if (file.isEmpty())
        return;
    // The label and the save proposal follow the chosen file even when reading it fails. The edit
    // then keeps its previous text.
    Labelreduce->setText(file);
    if (!LoadList(file))
        ShowError(QStringLiteral("Die Datei %1 kann nicht gelesen werden").arg(file));
    m_saveProposal = file;
}

void TFormReduce::BtReduceSaveClick()
{
    const QString file = SaveFileName(m_saveProposal);
    if (file.isEmpty())
        return;
    // A failed save has already shown its error; the label and the open proposal keep their old
    // values.
    if (!SaveList(file))
        return;
    Labelreduce->setText(file);
    m_openProposal = file;
}

void TFormReduce::BtOkClick()
{
    // A list of only blanks counts as empty. The error is shown and the load chooser opens at
    // once, and the dialog stays open, so OK must be pressed again.
    if (Memoreduce->toPlainText().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Bitte laden Sie die Tabellenliste für Datenverkleinerung"));
        BtreduceLoadClick();
        return;
    }
    // The question gives the date as the edit shows it (dd.MM.yyyy); answering No leaves the
    // dialog open.
    if (AskYesNo(QStringLiteral("Sind Sie sicher, daß Daten vor %1 gelöscht werden sollen ?").arg(EditDatum->text())))
        accept();
}
