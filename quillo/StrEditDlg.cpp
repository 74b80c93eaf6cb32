/*
 * Edits one memo field of a table in a plain text pane and keeps the table's edit state in step
 * with the pane. Typing puts the current record into the edit state; StoreMemo writes the pane
 * back into the field before each record move and on OK. ShowRecord fills the pane from the
 * current record with m_loading set so the filling itself starts no edit. Load and Save go through
 * ScriptFile, so text files use code page 1252 and CR LF. The size and the "Text only" box are
 * kept in the settings between uses.
 */
#include "quillo/StrEditDlg.h"

#include "quillo/NimbraSettings.h"
#include "quillo/ScriptFile.h"
#include "quillo/report/ReportEngine.h"

#include "shared/Tools.h"

#include "platform/tables/AdsTable.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTextFilter =
    QStringLiteral("Text files (*.TXT *.txt);;RichText files (*.RTF *.rtf);;All files (*)");


// Memo fields keep their lines with CR LF; the pane shows "\n".
QString ForPane(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The inverse of ForPane for a pane whose lines end in "\n" only.
QString ForField(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

TStrEditDlg::TStrEditDlg(TAdsTable &table, const QString &fieldName, QWidget *parent)
    : QDialog(parent), m_table(table), m_fieldName(fieldName)
{
    setObjectName(QStringLiteral("StrEditDlg"));
    setMinimumSize(360, 150);

    LineCount = new QLabel(QStringLiteral("0 lines"), this);
    LineCount->setObjectName(QStringLiteral("LineCount"));
    // The order of the icons matches the button numbers Navigate switches on: 0 first, 1 prior, 2
    // next, 3 last.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    auto *top = new QHBoxLayout;
    top->addWidget(LineCount);
    top->addStretch();
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icons[i]));
        connect(b, &QToolButton::clicked, this, [this, i] { Navigate(i); });
        top->addWidget(b);
        Navigator << b;
    }
    TextOnly = new QCheckBox(QStringLiteral("Text only"), this);
    TextOnly->setObjectName(QStringLiteral("TextOnly"));
    TextOnly->setChecked(true);
    top->addWidget(TextOnly);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    LoadBtn = new QPushButton(QStringLiteral("&Load..."), this);
    SaveBtn = new QPushButton(QStringLiteral("&Save as..."), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LoadBtn);
    bottom->addWidget(SaveBtn);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo, 1);
    layout->addLayout(bottom);

    connect(Memo, &QPlainTextEdit::textChanged, this, &TStrEditDlg::MemoChanged);
    connect(OKBtn, &QPushButton::clicked, this, &TStrEditDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoadBtn, &QPushButton::clicked, this, &TStrEditDlg::LoadBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TStrEditDlg::SaveBtnClick);

    const NimbraSettings settings(QStringLiteral("StrEditDlg"));
    resize(settings.value(QStringLiteral("Size"), QSize(480, 320)).toSize());
    // The stored setting overrides the checked state set above; true applies only on first use.
    TextOnly->setChecked(settings.value(QStringLiteral("TextOnly"), true).toBool());
    setWindowTitle(QStringLiteral("Field: %1").arg(fieldName));
    ShowRecord();
    Memo->setFocus();
}

TStrEditDlg::~TStrEditDlg()
{
    NimbraSettings settings(QStringLiteral("StrEditDlg"));
    settings.setValue(QStringLiteral("Size"), size());
    settings.setValue(QStringLiteral("TextOnly"), TextOnly->isChecked());
}

void TStrEditDlg::ShowRecord()
{
    m_loading = true;
    const TAdsField *field = m_table.FindField(m_fieldName);
    // A missing field or an empty table shows an empty pane.
    Memo->setPlainText(field && !m_table.IsEmpty() ? ForPane(field->AsString()) : QString());
    m_loading = false;
    UpdateLineCount();
}

void TStrEditDlg::UpdateLineCount()
{
    const qsizetype n = ScriptTextLines(Memo->toPlainText()).size();
    LineCount->setText(QStringLiteral("%1 %2").arg(n).arg(n == 1 ? SingleLine : MultipleLines));
}

void TStrEditDlg::MemoChanged()
{
    UpdateLineCount();
    // The line count is always refreshed; an edit starts only for real typing in a browsed,
    // non-empty table. A failed Edit is reported and the typed text stays in the pane.
    if (m_loading || m_table.State() != TDataSetState::Browse || m_table.IsEmpty())
        return;
    // Typing puts the record into the edit state, as in the grid.
    try {
        m_table.Edit();
    } catch (const EAdsError &e) {
        ShowError(e.message());
    }
}

bool TStrEditDlg::StoreMemo()
{
    // Nothing to store outside the edit and insert states counts as success.
    if (m_table.State() != TDataSetState::Edit && m_table.State() != TDataSetState::Insert)
        return true;
    TAdsField *field = m_table.FindField(m_fieldName);
    if (!field)
        return true;
    const QString text = Memo->toPlainText();
    // Compared in pane form, so a field differing only in CR LF versus "\n" is not rewritten.
    if (ForPane(field->AsString()) == text)
        return true;
    try {
        field->SetAsString(ForField(text));
    } catch (const EAdsError &e) {
        ShowError(e.message());
        return false;
    }
    return true;
}

void TStrEditDlg::Navigate(int button)
{
    // When the field refuses the text the record does not move, so the pane still matches it.
    if (!StoreMemo())
        return;
    try {
        switch (button) {
        case 0: m_table.First(); break;
        case 1: m_table.Prior(); break;
        case 2: m_table.Next(); break;
        default: m_table.Last(); break;
        }
    } catch (const EAdsError &e) {
        ShowError(e.message());
        return;
    }
    // The pane is refilled from the record the table now stands on.
    ShowRecord();
}

void TStrEditDlg::OKBtnClick()
{
    // A refused text keeps the dialog open with the text still in the pane.
    if (StoreMemo())
        accept();
}

void TStrEditDlg::LoadBtnClick()
{
    QFileDialog dialog(this, QStringLiteral("Load text file"), QString(), kTextFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const Result<QString> text = ScriptFile::Load(dialog.selectedFiles().first());
    if (!text) {
        ShowError(text.error());
        return;
    }
    // The pane's textChanged runs MemoChanged, so loading a file starts an edit as typing does.
    Memo->setPlainText(*text);
}

void TStrEditDlg::SaveBtnClick()
{
    QFileDialog dialog(this, QStringLiteral("Save as"), QString(), kTextFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The pane's text is written as shown; a character without a code page 1252 byte is reported
    // and no file is written.
    const Result<> saved = ScriptFile::Save(dialog.selectedFiles().first(), Memo->toPlainText());
    if (!saved)
        ShowError(saved.error());
}

bool EditMemoField(TAdsTable &table, const QString &fieldName, QWidget *parent)
{
    TStrEditDlg dialog(table, fieldName, parent);
    // The destructor runs when this returns and stores the size and "Text only".
    return dialog.exec() == QDialog::Accepted;
}
