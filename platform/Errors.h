#pragma once
// Exceptions that stand in for the original platform's own error classes. The
// message is the user-facing German text; callers show it or let it reach the
// general error box.
#include <QByteArray>
#include <QString>
#include <exception>

class EPlatformError : public std::exception
{
public:
    explicit EPlatformError(const QString &message)
        : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text or number that does not make a valid value (e.g. 31 February).
class EConvertError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

// A document-type registration that could not be written.
class ERegistryException : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

// What every writer says when the disk is full, naming the folder when it is known.
inline QString DiskFullText(const QString &folder)
{
    return folder.isEmpty() ? QStringLiteral("Nicht genug Speicherplatz auf dem Datenträger")
                            : QStringLiteral("Nicht genug Speicherplatz auf dem Datenträger (%1)").arg(folder);
}
