/*
 * Sends a mail either through the desktop's mail dialog (xdg-email) or, without a dialog, by
 * building the complete message text and piping it to sendmail. SendMail normalises and checks a
 * copy of the message, then hands it to MailTransport::instance(), which is the transport set with
 * install or, when none is set, a static SystemMailTransport. The unnamed helpers build header and
 * body text, and RunTool runs either tool under a local event loop with a time limit. g_installed
 * is the only shared state and is not owned; install returns the previous transport so that a
 * caller can restore it.
 */
#include "platform/Mail.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMail, "hs.mail")

namespace {

MailTransport *g_installed = nullptr;

// The mail client's dialog may stay open in the tool's process: after this long the
// mail counts as handed over and the tool runs on.
constexpr int kDialogWaitMs = 10000;
// sendmail only queues the message; one that hangs this long has failed.
constexpr int kSendmailWaitMs = 120000;

QString Bare(const QString &address)
{
    QString a = address.trimmed();
    if (a.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive))
        a = a.mid(5).trimmed();
    return a;
}

bool HasLineBreak(const QString &value)
{
    // CR or LF in a header value would start a new header line, so SendMail refuses such a
    // message; NUL is refused as well.
    for (QChar c : value)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

// ---- message text

bool PlainHeaderText(const QString &text)
{
    // Only printable ASCII passes; "=?" is refused too, because a mail reader would take it as the
    // start of an encoded word.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return !text.contains(QLatin1String("=?"));
}

// RFC 2047 encoded words of at most 39 UTF-8 bytes each (64 characters, so a header
// name fits before the first), folded onto lines of their own.
QByteArray EncodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so the UTF-8 bytes of a character never
        // split across two words.
        qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n - 1;
        // 39 bytes give 52 base64 characters, and the 10 of "=?UTF-8?B?" plus the 2 of "?=" make
        // 64.
        if (chunk.size() + bytes.size() > 39) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        // Words after the first go on continuation lines that start with a space, which a reader
        // joins back into one header.
        if (!out.isEmpty())
            out += "\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray HeaderText(const QString &text)
{
    // toLatin1 is used only on printable ASCII here, so no character is lost.
    return PlainHeaderText(text) ? text.toLatin1() : EncodedWords(text);
}

QByteArray Mailbox(const QString &name, const QString &address)
{
    const QByteArray addr = address.toLatin1();
    // A name that is empty or equal to the address adds nothing, so only the bare address goes
    // out.
    if (name.isEmpty() || name == address)
        return addr;
    QByteArray phrase;
    if (PlainHeaderText(name)) {
        QString quoted = name;
        // Backslashes are escaped before quotes, so the backslash added for a quote is not doubled
        // again: a"b becomes "a\"b".
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        phrase = '"' + quoted.toLatin1() + '"';
    } else {
        phrase = EncodedWords(name);
    }
    return phrase + " <" + addr + '>';
}

QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // 76 characters per line, each ending in LF; empty data gives an empty result.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + '\n';
    return out;
}

// The body with LF line ends, and whether a mail system can carry it as it is.
QByteArray BodyBytes(const QString &body, bool *fitsLines)
{
    QString text = body;
    // CR LF is replaced first and lone CR second, so "a\r\nb\rc" becomes "a\nb\nc" without doubled
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray bytes = text.toUtf8();
    *fitsLines = true;
    // Any line longer than 998 bytes makes Message send the body as base64 instead of 8bit.
    for (const QByteArray &line : bytes.split('\n'))
        if (line.size() > 998)
            *fitsLines = false;
    // A final LF is added so that the next boundary, or the end of the message, starts on a line
    // of its own.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

QByteArray FileNameParameter(const QString &fileName)
{
    // Plain ASCII names without a quote or a backslash go in quotes; every other name uses the
    // percent-encoded UTF-8 form, so "Report ä.pdf" gives filename*=UTF-8''Report%20%C3%A4.pdf.
    if (PlainHeaderText(fileName) && !fileName.contains(QLatin1Char('"')) && !fileName.contains(QLatin1Char('\\')))
        return "filename=\"" + fileName.toLatin1() + '"';
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(fileName);
}

// ---- running the tools

struct ToolRun
{
    // NotStarted is the default, so the early return reports a tool that did not start.
    enum Status { Finished, NotStarted, Crashed, StillRunning } status = NotStarted;
    int exitCode = 0;
};

// Runs the tool while the event loop goes on (without user input), feeding it input
// when given. After waitMs a tool that keepRunning allows is left running, any other
// is killed.
ToolRun RunTool(const QString &program, const QStringList &arguments, const QByteArray *input, int waitMs,
                bool keepRunning)
{
    ToolRun run;
    // On the heap because a tool that is left running must outlive this call and deletes itself
    // once it finishes.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Without input the tool reads an empty standard input instead of waiting on ours.
    if (!input)
        process->setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    bool finished = false;
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    process->start();
    if (!process->waitForStarted()) {
        qCWarning(lcMail, "%s startet nicht: %s", qUtf8Printable(program), qUtf8Printable(process->errorString()));
        delete process;
        return run;
    }
    if (input) {
        // The whole input is written and the channel closed, so the tool sees the end of the
        // message.
        process->write(*input);
        process->closeWriteChannel();
    }
    // The timer and the finished signal quit the same loop, and whichever comes first ends the
    // wait; user input is held back meanwhile, while timers and painting go on.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        if (keepRunning) {
            // The process is left running and deletes itself through its own finished signal.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            run.status = ToolRun::StillRunning;
            return run;
        }
        qCWarning(lcMail, "%s antwortet nicht und wird beendet", qUtf8Printable(program));
        // kill is followed by a short wait so the process is reaped before it is deleted; a tool
        // that had to be killed counts as Crashed.
        process->kill();
        process->waitForFinished(5000);
        delete process;
        run.status = ToolRun::Crashed;
        return run;
    }
    // Error output is only logged; the exit status and exit code decide the result.
    const QByteArray errors = process->readAllStandardError().trimmed();
    if (!errors.isEmpty())
        qCWarning(lcMail, "%s: %s", qUtf8Printable(program), errors.constData());
    run.status = process->exitStatus() == QProcess::NormalExit ? ToolRun::Finished : ToolRun::Crashed;
    run.exitCode = process->exitCode();
    delete process;
    return run;
}

QString FindSendmail()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (!onPath.isEmpty())
        return onPath;
    // Falls back to /usr/sbin and /usr/lib, where sendmail often lies outside a user's PATH.
    return QStandardPaths::findExecutable(QStringLiteral("sendmail"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/lib")});
}

} // namespace

MailTransport &MailTransport::instance()
{
    // Created on first use and kept until the program ends.
    static SystemMailTransport fallback;
    return g_installed ? *g_installed : fallback;
}

MailTransport *MailTransport::install(MailTransport *transport)
{
    // Passing nullptr brings back the system transport; the caller keeps ownership of transport.
    MailTransport *previous = g_installed;
    g_installed = transport;
    return previous;
}

bool IsMailAddress(const QString &address)
{
    // The local part must not start with a dot or hyphen; every domain label starts and ends with
    // a letter or digit. Quoted local parts and IP literals do not match.
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~][A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]*"
        "@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // The 254-character limit is checked before the pattern runs.
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

int SendMail(const MailMessage &message, bool noDialog)
{
    // Works on a copy, so the caller's message stays as it was given.
    MailMessage m = message;
    m.SenderAddress = Bare(message.SenderAddress);
    m.RecipientAddress = Bare(message.RecipientAddress);
    // The attachment path is checked because it becomes a dialog argument; the body is not
    // checked, since it may hold line breaks.
    for (const QString *value : {&m.Subject, &m.SenderName, &m.SenderAddress, &m.RecipientName, &m.RecipientAddress,
                                 &m.Attachment}) {
        if (HasLineBreak(*value)) {
            qCWarning(lcMail, "Kopfzeile mit Zeilenumbruch abgelehnt");
            return MailResult::InvalidMessage;
        }
    }
    // An invalid sender is dropped together with its name instead of failing the send; the message
    // then has no From line.
    if (!IsMailAddress(m.SenderAddress)) {
        m.SenderAddress.clear();
        m.SenderName.clear();
    }
    // No recipient is allowed only with the dialog, where the user can enter one; a given address
    // must be valid in either case.
    if (m.RecipientAddress.isEmpty() ? noDialog : !IsMailAddress(m.RecipientAddress))
        return MailResult::InvalidRecipients;
    if (m.RecipientAddress.isEmpty())
        m.RecipientName.clear();
    if (!m.Attachment.isEmpty()) {
        const QFileInfo file(m.Attachment);
        if (!file.isFile())
            return MailResult::AttachmentNotFound;
        // An absolute path, so the tool finds the file whatever its working directory.
        m.Attachment = file.absoluteFilePath();
    }
    return MailTransport::instance().Deliver(m, noDialog);
}

QStringList SystemMailTransport::DialogArguments(const MailMessage &message)
{
    // --utf8 tells xdg-email that the texts that follow are UTF-8.
    QStringList args{QStringLiteral("--utf8")};
    if (!message.Subject.isEmpty())
        args << QStringLiteral("--subject") << message.Subject;
    if (!message.Body.isEmpty())
        args << QStringLiteral("--body") << message.Body;
    if (!message.Attachment.isEmpty())
        args << QStringLiteral("--attach") << message.Attachment;
    // xdg-email knows no "--"; a checked address never starts with "-".
    if (!message.RecipientAddress.isEmpty())
        args << message.RecipientAddress;
    return args;
}

QByteArray SystemMailTransport::Message(const MailMessage &message, const QByteArray &attachment)
{
    QByteArray out;
    if (!message.SenderAddress.isEmpty())
        out += "From: " + Mailbox(message.SenderName, message.SenderAddress) + '\n';
    out += "To: " + Mailbox(message.RecipientName, message.RecipientAddress) + '\n';
    if (!message.Subject.isEmpty())
        out += "Subject: " + HeaderText(message.Subject) + '\n';
    // The current local time, with its offset from UTC.
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + '\n';
    out += "MIME-Version: 1.0\n";
    bool fitsLines = true;
    const QByteArray body = BodyBytes(message.Body, &fitsLines);
    const QByteArray textType = "Content-Type: text/plain; charset=UTF-8\n";
    if (message.Attachment.isEmpty()) {
        out += textType;
        // 8bit is used only when every line fits; otherwise the body goes as base64.
        if (fitsLines)
            out += "Content-Transfer-Encoding: 8bit\n\n" + body;
        else
            out += "Content-Transfer-Encoding: base64\n\n" + Base64Lines(body);
        return out;
    }
    // Every part in base64, so the boundary cannot occur inside one.
    const QByteArray boundary = "=_hs_mail_part";
    const QFileInfo file(message.Attachment);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
    out += "--" + boundary + '\n' + textType + "Content-Transfer-Encoding: base64\n\n" + Base64Lines(body);
    // QMimeDatabase picks the attachment's type from its name and content.
    out += "--" + boundary + "\nContent-Type: " + QMimeDatabase().mimeTypeForFile(file).name().toLatin1() + '\n';
    out += "Content-Disposition: attachment; " + FileNameParameter(file.fileName()) + '\n';
    out += "Content-Transfer-Encoding: base64\n\n" + Base64Lines(attachment);
    out += "--" + boundary + "--\n";
    return out;
}

int SystemMailTransport::Deliver(const MailMessage &message, bool noDialog)
{
    if (!noDialog) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (tool.isEmpty())
            return MailResult::NoTool;
        // The dialog tool is waited for at most kDialogWaitMs and left running after that.
        const ToolRun run = RunTool(tool, DialogArguments(message), nullptr, kDialogWaitMs, true);
        switch (run.status) {
        case ToolRun::StillRunning: return MailResult::Ok;
        case ToolRun::NotStarted:
        case ToolRun::Crashed: return MailResult::Failure;
        case ToolRun::Finished: break;
        }
        // xdg-email: 2 a file is missing, 3 no mail client
        switch (run.exitCode) {
        case 0: return MailResult::Ok;
        case 2: return MailResult::AttachmentNotFound;
        case 3: return MailResult::NoTool;
        default: return MailResult::Failure;
        }
    }
    const QString tool = FindSendmail();
    if (tool.isEmpty())
        return MailResult::NoTool;
    QByteArray attachment;
    if (!message.Attachment.isEmpty()) {
        QFile file(message.Attachment);
        // The attachment is read whole into memory before sendmail starts, so an unreadable file
        // fails without running the tool.
        if (!file.open(QIODevice::ReadOnly))
            return MailResult::AttachmentOpenFailure;
        attachment = file.readAll();
    }
    const QByteArray text = Message(message, attachment);
    // -t takes the recipients from the To header, and -oi keeps a line holding a single dot from
    // ending the message.
    const ToolRun run = RunTool(tool, {QStringLiteral("-oi"), QStringLiteral("-t")}, &text, kSendmailWaitMs, false);
    // Only exit code 0 from a tool that finished normally counts as sent.
    return run.status == ToolRun::Finished && run.exitCode == 0 ? MailResult::Ok : MailResult::Failure;
}

int RecordingMailTransport::Deliver(const MailMessage &message, bool noDialog)
{
    // Records each call and returns the preset Result, without running any tool.
    Sent << Entry{message, noDialog};
    return Result;
}
