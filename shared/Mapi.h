#pragma once
// Sending one e-mail the way all three programs do: through the machine's mail
// system (platform/Mail.h), a failure shown in an error box.
#include <QString>

// Returns 0 when the mail was handed over, -1 when no mail tool was found, else the
// MailResult code; every code but 0 is also shown as "Error sending mail (<code>)."
// Addresses may carry the prefix "SMTP:". An empty recipient is allowed only with the
// dialog, where the user fills it in; a sender that is no valid address leaves the
// system's default sender in place.
int SendMapiMail(const QString &subject, const QString &body, const QString &attachment, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName, const QString &recipientAddress,
                 bool noDialog);
