#include "kora/TdaForm.h"

#include "kora/Lang.h"
#include "kora/link/Tda.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

TFormTda::TFormTda(Ttda &tda, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_tda(tda)
{
    MarkForm(this, QStringLiteral("tda"));
    setWindowTitle(QStringLiteral("TDA"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
    resize(381, 290);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(&m_tda, &Ttda::logChanged, this, &TFormTda::logChanged);
}

TFormTda::~TFormTda()
{
    m_tda.LogVisible = false;
}

void TFormTda::showEvent(QShowEvent *event)
{
    // No language file has a section for this window: it is not translated.
    m_tda.LogVisible = true;
    QWidget::showEvent(event);
}

void TFormTda::hideEvent(QHideEvent *event)
{
    m_tda.LogVisible = false;
    QWidget::hideEvent(event);
}

void TFormTda::logChanged()
{
    // The driver adds a line per command and completes its last line with the reply:
    // the last line shown is renewed, new lines are appended.
    const QStringList &log = m_tda.LogLines();
    if (m_lines > 0 && m_lines <= log.size()) {
        QTextCursor c(Memo->document());
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        c.insertText(log.at(m_lines - 1));
    }
    for (; m_lines < log.size(); ++m_lines)
        Memo->appendPlainText(log.at(m_lines));
}
