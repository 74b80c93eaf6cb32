/*
 * Builds a separate window with a plain-text label that lists the start arguments, and an Exit
 * button that closes it.
 */
#include "tabwick/InfoParam.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The Qt::Window flag makes this a window of its own even with a parent, so it can stay open
// beside the main window.
TFormInfoParam::TFormInfoParam(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormInfoParam"));
    setWindowTitle(QStringLiteral("Parameter"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("Folgende Parameter können angegen werden:\n"
                                   "als erstes MUSS auf jedenfall ein Datenbank -Alias angegeben werden\n"
                                   "sonst haben nachfolgende parameter keine Funktion\n"
                                   "\n"
                                   "1. Alias\n"
                                   "hide      Programm läuft im Hintergrund \n"
                                   "auto      Programm führt automatisch einen Strukturupdate durch"));
    BtExit = new QPushButton(QStringLiteral("Exit"), this);
    BtExit->setObjectName(QStringLiteral("BtExit"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(BtExit, 0, Qt::AlignRight);
    // No delete-on-close is set, so closing only hides the window and the same instance can be
    // shown again.
    connect(BtExit, &QPushButton::clicked, this, &QWidget::close);
}
