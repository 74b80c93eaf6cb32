/*
 * Builds and runs the mail window: a panel with close and send buttons and sender, recipient and
 * subject fields sits above a fixed-width, non-wrapping editor that holds the output's text image.
 * ShowMailAssistant fills the public components and then either runs the window modally or sends
 * at once through Send. Send hands the subject, the CR LF body, the sender and an "SMTP:"-prefixed
 * recipient to SendMapiMail. The geometry is read from the settings store when the window is built
 * and written back in done.
 */
#include "quillo/print/window/MailForm.h"

#include "quillo/print/PrintCanvas.h"
#include "shared/Mapi.h"
#include "shared/Tools.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The constructor and done both use this store under the key "Mail/Geometry", so the placement
// that is saved is the one that is restored.
QSettings PlacementStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fenwixlib"));
}

} // namespace

TFormMail::TFormMail(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMail"));
    setWindowTitle(QStringLiteral("Mail Assistent"));
    resize(500, 400);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    BtExit = new QToolButton(panel);
    BtExit->setObjectName(QStringLiteral("BtExit"));
    BtExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtExit->setToolTip(QStringLiteral("Schließen"));
    BtSenden = new QPushButton(QStringLiteral("SENDEN"), panel);
    BtSenden->setObjectName(QStringLiteral("BtSenden"));
    BtSenden->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    BtSenden->setLayoutDirection(Qt::RightToLeft); // glyph to the right of the text
    // The button is not auto-default, so Enter in a field does not press send.
    BtSenden->setAutoDefault(false);
    LabelAbsender = new QLabel(panel);
    LabelAbsender->setObjectName(QStringLiteral("LabelAbsender"));
    LabelAbsender->setTextFormat(Qt::PlainText);
    EditZiel = new QLineEdit(panel);
    EditZiel->setObjectName(QStringLiteral("EditZiel"));
    EditBetreff = new QLineEdit(panel);
    EditBetreff->setObjectName(QStringLiteral("EditBetreff"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtExit);
    buttons->addWidget(BtSenden);
    buttons->addStretch(1);
    auto *fields = new QGridLayout;
    // The fields reach to 20 pixels short of the panel's right edge.
    fields->setContentsMargins(0, 0, 20, 0);
    fields->addWidget(new QLabel(QStringLiteral("Absender"), panel), 0, 0);
    fields->addWidget(LabelAbsender, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Ziel"), panel), 1, 0);
    fields->addWidget(EditZiel, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Betreff"), panel), 2, 0);
    fields->addWidget(EditBetreff, 2, 1);
    fields->setColumnStretch(1, 1);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(buttons);
    panelLayout->addLayout(fields);

    memotext = new QPlainTextEdit(this);
    memotext->setObjectName(QStringLiteral("memotext"));
    // The mapped fixed-width family and the lack of wrapping keep the text image's columns as they
    // were laid out.
    QFont font(QPainterCanvas::MapFontFamily(QStringLiteral("Courier New")));
    font.setPixelSize(13);
    memotext->setFont(font);
    memotext->setLineWrapMode(QPlainTextEdit::NoWrap);
    memotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel);
    column->addWidget(memotext, 1);

    connect(BtExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(BtSenden, &QPushButton::clicked, this, &TFormMail::BtSendenClick);

    QSettings settings = PlacementStore();
    // When nothing is stored, the value is empty bytes and the window keeps its 500 by 400 size.
    restoreGeometry(settings.value(QStringLiteral("Mail/Geometry")).toByteArray());
}

TFormMail::~TFormMail() = default;

void TFormMail::done(int result)
{
    QSettings settings = PlacementStore();
    // Accept, reject and closing the window all pass through done, so each of them keeps the
    // placement.
    settings.setValue(QStringLiteral("Mail/Geometry"), saveGeometry());
    QDialog::done(result);
}

QString TFormMail::BodyText() const
{
    const QString text = memotext->toPlainText();
    if (text.isEmpty())
        return text;
    // For example, "a" LF "b" becomes "a" CR LF "b" CR LF; empty text stays empty instead of
    // becoming a lone CR LF.
    return text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

int TFormMail::Send(bool noDialog)
{
    // The recipient is trimmed before "SMTP:" is put in front of it; noDialog goes to SendMapiMail
    // unchanged.
    return SendMapiMail(EditBetreff->text(), BodyText(), QString(), QString(), LabelAbsender->text(), QString(),
                        QStringLiteral("SMTP:") + EditZiel->text().trimmed(), noDialog);
}

void TFormMail::BtSendenClick()
{
    if (EditZiel->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Keine Email-Adresse angegeben."));
        EditZiel->setFocus();
        return;
    }
    // Only result 0 closes the window.
    if (Send(true) == 0)
        accept();
}

void ShowMailAssistant(int mode, const QString &sender, const QString &recipient, const QString &subject,
                       const QStringList &lines, QWidget *parent)
{
    TFormMail form(parent);
    form.EditBetreff->setText(subject);
    form.EditZiel->setText(recipient);
    form.LabelAbsender->setText(sender);
    // The lines are joined with LF here; BodyText turns them into CR LF when the mail is sent.
    form.memotext->setPlainText(lines.join(QLatin1Char('\n')));
    // Modes 3 and 4 build the window but never show it; the form is destroyed when the function
    // returns.
    if (mode <= 2)
        form.exec();
    else if (mode == 3)
        form.Send(false);
    else if (mode == 4)
        form.Send(true);
}
