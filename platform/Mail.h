#pragma once
// Handing one e-mail to the machine's mail system, in place of the old mail
// interface: with the mail client's own dialog through xdg-email, without a dialog
// through the local sendmail (any sendmail-compatible program first on PATH serves).
// SendMail checks the message and hands it to the installed MailTransport; tests
// and machines without a mail system install another one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Results, numbered as the old mail interface numbered its codes.
namespace MailResult {
inline constexpr int Ok = 0;
inline constexpr int NoTool = -1;             // no mail tool (or no mail client) found
inline constexpr int UserAbort = 1;
inline constexpr int Failure = 2;             // the tool failed
inline constexpr int AttachmentNotFound = 11;
inline constexpr int AttachmentOpenFailure = 12;
inline constexpr int InvalidMessage = 17;     // a header value holds CR, LF or NUL
inline constexpr int InvalidRecipients = 25;  // recipient missing or not a valid address
} // namespace MailResult

struct MailMessage
{
    QString Subject;
    QString Body;
    QString Attachment; // a file; empty: none
    QString SenderName, SenderAddress;
    QString RecipientName, RecipientAddress;
    bool operator==(const MailMessage &) const = default;
};

class MailTransport
{
public:
    virtual ~MailTransport() = default;
    // Receives only messages SendMail has checked: addresses bare and valid (the
    // recipient may be empty with a dialog), no CR or LF in header values, the
    // attachment an existing file. Returns a MailResult code.
    virtual int Deliver(const MailMessage &message, bool noDialog) = 0;

    // The installed transport, or a SystemMailTransport.
    static MailTransport &instance();
    // Installs a transport (not owned); nullptr restores the default. Returns the
    // previously installed one.
    static MailTransport *install(MailTransport *transport);
};

// xdg-email with an argument list; sendmail -oi -t with the message on its input.
class SystemMailTransport : public MailTransport
{
public:
    int Deliver(const MailMessage &message, bool noDialog) override;

    // The arguments of xdg-email for a checked message.
    static QStringList DialogArguments(const MailMessage &message);
    // The complete message for sendmail (LF line ends, UTF-8 body, encoded headers);
    // attachment holds the attached file's contents.
    static QByteArray Message(const MailMessage &message, const QByteArray &attachment = QByteArray());
};

// Records what would be sent and answers with Result.
class RecordingMailTransport : public MailTransport
{
public:
    struct Entry
    {
        MailMessage message;
        bool noDialog;
    };
    QList<Entry> Sent;
    int Result = MailResult::Ok;
    int Deliver(const MailMessage &message, bool noDialog) override;
};

// Installs a transport for the life of a scope and puts the previous one back.
class ScopedMailTransport
{
public:
    explicit ScopedMailTransport(MailTransport *transport) : m_previous(MailTransport::install(transport)) {}
    ~ScopedMailTransport() { MailTransport::install(m_previous); }
    ScopedMailTransport(const ScopedMailTransport &) = delete;
    ScopedMailTransport &operator=(const ScopedMailTransport &) = delete;

private:
    MailTransport *m_previous;
};

// An address a mail tool can take as it stands: local@domain in plain ASCII, no
// blanks, quotes, brackets or controls, not starting with "-".
bool IsMailAddress(const QString &address);

// Checks and normalises the message (a leading "SMTP:" and blanks leave the
// addresses; a sender that is no valid address is dropped, so the system's default
// sender applies) and hands it to the installed transport. Returns a MailResult code.
int SendMail(const MailMessage &message, bool noDialog);
