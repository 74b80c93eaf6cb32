#include "platform/MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace {

MessageService *g_installed = nullptr;

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void toStderr(const char *caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text.toLocal8Bit().constData());
}

// A box with the one button "OK"; true when it was pressed.
bool execOkBox(QMessageBox::Icon icon, const QString &caption, const QString &name, const QString &text)
{
    QMessageBox box(icon, caption, text);
    box.setObjectName(name);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace

MessageService &MessageService::instance()
{
    static DialogMessageService dialogs;
    return g_installed ? *g_installed : dialogs;
}

MessageService *MessageService::install(MessageService *service)
{
    MessageService *previous = g_installed;
    g_installed = service;
    return previous;
}

bool DialogMessageService::askYesNo(const QString &text)
{
    if (!haveWidgets()) {
        toStderr("Bestätigen", text);
        return false;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigen"), text);
    box.setObjectName(QStringLiteral("AskYesNo"));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape and the window's close button both give the escape button.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void DialogMessageService::showError(const QString &text)
{
    if (!haveWidgets()) {
        toStderr("Fehler", text);
        return;
    }
    execOkBox(QMessageBox::Critical, QStringLiteral("Fehler"), QStringLiteral("ShowError"), text);
}

int DialogMessageService::showInfo(const QString &text)
{
    if (!haveWidgets()) {
        toStderr("Information", text);
        return ModalResult::Ok;
    }
    return execOkBox(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("ShowInfo"), text)
               ? ModalResult::Ok
               : ModalResult::Cancel;
}

bool RecordingMessageService::askYesNo(const QString &text)
{
    entries.append({Kind::Confirmation, text});
    return answers.isEmpty() ? answerYes : answers.takeFirst();
}

void RecordingMessageService::showError(const QString &text)
{
    entries.append({Kind::Error, text});
}

int RecordingMessageService::showInfo(const QString &text)
{
    entries.append({Kind::Information, text});
    return ModalResult::Ok;
}

QStringList RecordingMessageService::texts() const
{
    QStringList result;
    for (const Entry &e : entries)
        result.append(e.text);
    return result;
}
