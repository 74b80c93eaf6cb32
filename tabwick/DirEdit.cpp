#include "tabwick/DirEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TDirEdit::TDirEdit(const QString &dialogText, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)), m_dialogText(dialogText)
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
    const QString dir = QFileDialog::getExistingDirectory(this, m_dialogText, start);
    if (!dir.isEmpty())
        SetText(dir);
}
