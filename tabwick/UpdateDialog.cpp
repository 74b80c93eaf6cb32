/*
 * Asks one modal question about a table with a new structure and reports which of four buttons
 * ended it. Each button closes the dialog through done() with its own answer code, and
 * AskStructureUpdate puts the file name into the bold message and returns the result of exec().
 */
#include "tabwick/UpdateDialog.h"

#include "tabwick/ops/StructureUpdate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TUpdateDialog::TUpdateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QString());
    LabelText = new QLabel(this);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setAlignment(Qt::AlignCenter);
    LabelText->setWordWrap(true);
    LabelText->setStyleSheet(QStringLiteral("QLabel { color: maroon; font-weight: bold; }"));
    auto button = [this](const char *name, const QString &text, int answer) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        return b;
    };
    BtUpdate = button("BtUpdate", QStringLiteral("Update\nausführen"), AnswerUpdate);
    BtAlle = button("BtAlle", QStringLiteral("Alle\nUpdate\nausführen"), AnswerAll);
    BtSkip = button("BtSkip", QStringLiteral("Überspringen"), AnswerSkip);
    BtAbbrechen = button("BtAbbrechen", QStringLiteral("Abbrechen"), AnswerCancel);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtUpdate, BtAlle, BtSkip, BtAbbrechen})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelText);
    layout->addLayout(buttons);
}

int TUpdateDialog::AskStructureUpdate(const QString &file)
{
    LabelText->setText(QStringLiteral("Für die Datei %1 wurde eine neue Struktur gefunden").arg(file));
    // Focus is set before every exec(), so each question starts on the update button, also after
    // an earlier answer.
    BtUpdate->setFocus();
    // Closing the dialog otherwise gives 0 (Rejected).
    return exec();
}
