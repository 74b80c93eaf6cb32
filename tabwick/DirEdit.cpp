/*
 * Pairs a line edit with a button that opens the folder chooser. Typed text and a chosen folder
 * both pass through the edit, whose textChanged drives the widget's Changed signal, so listeners
 * see every change however it came. Browse starts in the typed path, or in the initial folder when
 * the field is empty.
 */
#include "tabwick/DirEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TDirEdit::TDirEdit(const QString &dialogText, QWidget *parent, bool mayCreate)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)), m_dialogText(dialogText),
      m_mayCreate(mayCreate)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(dialogText);
    connect(m_edit, &QLineEdit::textChanged, this, &TDirEdit::Changed);
    connect(m_button, &QToolButton::clicked, this, &TDirEdit::Browse);
}

QString TDirEdit::Text() const
{
    return m_edit->text();
}

void TDirEdit::SetText(const QString &text)
{
    m_edit->setText(text);
}

void TDirEdit::Browse()
{
    const QString start = Text().isEmpty() ? m_initialDir : Text();
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    // Without mayCreate the chooser is read-only, so no new folder can be made from it.
    if (!m_mayCreate)
        options |= QFileDialog::ReadOnly;
    const QString dir = QFileDialog::getExistingDirectory(this, m_dialogText, start, options);
    // A cancelled chooser returns an empty string, which leaves the field as it was.
    if (!dir.isEmpty())
        SetText(dir);
}
