/*
 * Sends one mail by copying the parameters into a MailMessage and passing it to SendMail; any
 * result other than MailResult::Ok is shown with its number in an error box, and the code is
 * returned either way.
 */
#include "shared/Mapi.h"

#include "platform/Mail.h"
#include "shared/Tools.h"

int SendMapiMail(const QString &subject, const QString &body, const QString &attachment, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName, const QString &recipientAddress,
                 bool noDialog)
{
    MailMessage message;
    message.Subject = subject;
    message.Body = body;
    message.Attachment = attachment;
    message.SenderName = senderName;
    message.SenderAddress = senderAddress;
    message.RecipientName = recipientName;
    message.RecipientAddress = recipientAddress;
    const int result = SendMail(message, noDialog);
    if (result != MailResult::Ok)
        ShowError(QStringLiteral("Error sending mail (") + QString::number(result) + QStringLiteral(")."));
    return result;
}
