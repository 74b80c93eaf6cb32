/*
 * Builds the progress window in code and drives it from long work. Start resets the labels and
 * buttons and shows the window; ShowText, ShowText2 and SetPosition update a line or the bar,
 * showing the window again if it was hidden. Each of these pumps events, so the new text is
 * painted and a click on the cancel button is handled. SetMaximum swaps the info line for the bar,
 * and BtAbbruchClick sets Cancelled and closes the window, which the work reads at its next check.
 */
#include "kora/MInfo.h"

#include "kora/Lang.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormMInfo::TFormMInfo(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    MarkForm(this, QStringLiteral("FormMInfo"));
    setWindowModality(Qt::ApplicationModal);
    setFixedWidth(320);
    auto *layout = new QVBoxLayout(this);
    // Each label gets its object name and plain-text format, so captions are shown exactly as
    // given, never as rich text.
    auto label = [this, layout](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return l;
    };
    LabelTitel = label(QStringLiteral("LabelTitel"), QString());
    LabelInfo = label(QStringLiteral("LabelInfo"), QStringLiteral("- - - "));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->hide();
    layout->addWidget(Progress);
    Labelinfo2 = label(QStringLiteral("Labelinfo2"), QString());
    BtAbbruch = new QPushButton(QStringLiteral("&Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    layout->addWidget(BtAbbruch, 0, Qt::AlignCenter);
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormMInfo::BtAbbruchClick);
}

void TFormMInfo::showEvent(QShowEvent *event)
{
    // The form translation runs on every show, before the window appears.
    TranslateForm(this);
    QWidget::showEvent(event);
}

void TFormMInfo::processEvents() { QCoreApplication::processEvents(); }

void TFormMInfo::showIfHidden()
{
    if (!isVisible())
        show();
}

void TFormMInfo::Start(const QString &title, bool withCancel)
{
    BtAbbruch->setVisible(withCancel);
    // The height fits the rows shown: 110 pixels with the cancel button, 71 without.
    setFixedHeight(withCancel ? 110 : 71);
    LabelInfo->show();
    Progress->hide();
    LabelTitel->setText(title);
    LabelInfo->clear();
    Labelinfo2->clear();
    show();
    repaint();
    // Cancelled is reset only here, so a cancel from an earlier run stays set until the next
    // Start.
    Cancelled = false;
}

void TFormMInfo::ShowText(const QString &text)
{
    showIfHidden();
    LabelInfo->setText(text);
    processEvents();
}

void TFormMInfo::ShowText2(const QString &text)
{
    showIfHidden();
    Labelinfo2->setText(text);
    processEvents();
}

void TFormMInfo::SetPosition(int value)
{
    showIfHidden();
    Progress->setValue(value);
    processEvents();
}

void TFormMInfo::SetMaximum(int value)
{
    // The bar takes the info line's place until the next Start shows the line again and hides the
    // bar.
    LabelInfo->hide();
    Progress->show();
    Progress->setMaximum(value);
    processEvents();
}

void TFormMInfo::BtAbbruchClick()
{
    Cancelled = true;
    close();
}
