/*
 * Holds the one installed MessageService in a file-local pointer and supplies the shared
 * behaviour. The base class maps the optional questions onto askYesNo, so a service needs only the
 * pure virtual methods. The stderr service logs each text and declines every question. The
 * recording service stores each message as an Entry and answers from its queues, falling back to
 * the base mapping once its choices run out.
 */
#include "platform/MessageService.h"

#include "platform/Logging.h"

namespace {

MessageService *g_installed = nullptr;

} // namespace

MessageService &MessageService::instance()
{
    // Built on first use, so callers get a service even when none was installed.
    static StderrMessageService fallback;
    return g_installed ? *g_installed : fallback;
}

MessageService *MessageService::install(MessageService *service)
{
    MessageService *previous = g_installed;
    g_installed = service;
    return previous;
}

bool MessageService::askYesNoDefaultNo(const QString &text)
{
    return askYesNo(text);
}

int MessageService::askYesNoCancel(const QString &, const QString &text)
{
    // The caption is dropped, and this mapping never returns Cancel.
    return askYesNo(text) ? ModalResult::Yes : ModalResult::No;
}

bool StderrMessageService::askYesNo(const QString &text)
{
    qCWarning(lcMessages, "Bestätigen: %s (Nein)", qUtf8Printable(text));
    return false;
}

void StderrMessageService::showError(const QString &text)
{
    qCWarning(lcMessages, "Fehler: %s", qUtf8Printable(text));
}

int StderrMessageService::showInfo(const QString &text)
{
    qCInfo(lcMessages, "Information: %s", qUtf8Printable(text));
    return ModalResult::Ok;
}

bool RecordingMessageService::askYesNo(const QString &text)
{
    entries.append({Kind::Confirmation, text});
    return answers.isEmpty() ? answerYes : answers.takeFirst();
}

bool RecordingMessageService::askYesNoDefaultNo(const QString &text)
{
    entries.append({Kind::Confirmation, text, true});
    return answers.isEmpty() ? answerYes : answers.takeFirst();
}

int RecordingMessageService::askYesNoCancel(const QString &caption, const QString &text)
{
    // The base mapping calls this class's askYesNo, which records the entry and takes from
    // answers, so nothing is appended here.
    if (choices.isEmpty())
        return MessageService::askYesNoCancel(caption, text);
    entries.append({Kind::Confirmation, text});
    return choices.takeFirst();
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
