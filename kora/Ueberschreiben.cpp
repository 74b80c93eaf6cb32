/*
 * Builds the overwrite confirmation dialog and asks it through OverwriteQuery. The dialog shows
 * the stored and the staged record in two labels, with four answer buttons below them; each button
 * stores its answer in AnswerCode and ends exec() with that same code. OverwriteQuery places the
 * dialog where the last one was left, runs it modally and turns the answer into the caller's
 * flags.
 */
#include "kora/Ueberschreiben.h"

#include "kora/Lang.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Where the question was last left, for the whole run.
QPoint g_position(-1, -1);

QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    // Plain text, so that a record's text is shown as it is and never read as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With auto-default off, a button that gets the focus does not become the default, so Enter
    // keeps answering "Ja" (set as default below).
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFormUeberschreiben::TFormUeberschreiben(QWidget *parent) : QDialog(parent)
{
    MarkForm(this, QStringLiteral("FormUeberschreiben"));
    setWindowTitle(QStringLiteral("Ueberschreiben bestätigen"));
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Datensatz ersetzen:"));
    Label2 = label(this, QStringLiteral("Label2"), QString());
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("Mit Datensatz:"));
    Label4 = label(this, QStringLiteral("Label4"), QString());
    BtJa = button(this, QStringLiteral("BtJa"), QStringLiteral("&Ja"));
    BtJa->setDefault(true);
    BtAlle = button(this, QStringLiteral("BtAlle"), QStringLiteral("Alle ersetzen"));
    BtNein = button(this, QStringLiteral("BtNein"), QStringLiteral("Nein"));
    BtAbbrechen = button(this, QStringLiteral("BtAbbrechen"), QStringLiteral("Abbrechen"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 1, 1, 3);
    layout->addWidget(Label3, 1, 0);
    layout->addWidget(Label4, 1, 1, 1, 3);
    layout->addWidget(BtJa, 2, 0);
    layout->addWidget(BtAlle, 2, 1);
    layout->addWidget(BtNein, 2, 2);
    layout->addWidget(BtAbbrechen, 2, 3);
    // The codes serve both as exec() results and as AnswerCode; a dialog closed without a button
    // keeps None, which OverwriteQuery treats as "Nein".
    const QList<std::pair<QPushButton *, Answer>> answers = {
        {BtJa, Ja}, {BtAlle, Alle}, {BtNein, Nein}, {BtAbbrechen, Abbrechen}};
    for (const auto &[b, code] : answers)
        connect(b, &QPushButton::clicked, this, [this, code = code] {
            AnswerCode = code;
            done(code);
        });
    resize(370, 170);
}

void TFormUeberschreiben::showEvent(QShowEvent *event)
{
    // Translated on every show.
    TranslateForm(this);
    QDialog::showEvent(event);
}

void TFormUeberschreiben::keyPressEvent(QKeyEvent *event)
{
    // Escape would otherwise reject the dialog and leave AnswerCode at None, which means "Nein";
    // clicking Abbrechen makes it cancel instead.
    if (event->key() == Qt::Key_Escape) {
        BtAbbrechen->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OverwriteQuery(const QString &text1, const QString &text2, bool &yes, bool &all, bool &cancel)
{
    TFormUeberschreiben dialog;
    // Only on the first call: the 370x170 box is centred on the primary screen, e.g. 1920x1080
    // gives (775, 455); with no screen the size is the box's own, giving (0, 0).
    if (g_position.x() < 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : QSize(370, 170);
        g_position = QPoint((size.width() - 370) / 2, (size.height() - 170) / 2);
    }
    dialog.move(g_position);
    dialog.Label2->setText(text1);
    dialog.Label4->setText(text2);
    dialog.exec();
    // Remembered, so the next question appears where the user moved this one.
    g_position = dialog.pos();
    // Nein and None fall to default and set no flag.
    switch (dialog.AnswerCode) {
    case TFormUeberschreiben::Ja: yes = true; break;
    case TFormUeberschreiben::Alle: all = true; break;
    case TFormUeberschreiben::Abbrechen: cancel = true; break;
    default: break;
    }
}
