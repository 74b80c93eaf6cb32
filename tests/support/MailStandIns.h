#pragma once
// Stand-ins for xdg-email and sendmail, alone on PATH for the life of the object:
// each records its arguments and standard input next to itself and exits with the
// given code. Without stand-ins PATH holds an empty folder, so no mail tool is found.
#include "support/EnvGuard.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class MailStandIns
{
public:
    explicit MailStandIns(int exitCode = 0, bool install = true)
    {
        if (install) {
            Write("xdg-email", exitCode, false);
            Write("sendmail", exitCode, true);
        }
        m_path.emplace("PATH", QFile::encodeName(m_dir.path()));
    }

    bool Ran(const QString &tool) const { return QFile::exists(m_dir.filePath(tool + ".args")); }
    QStringList Arguments(const QString &tool) const
    {
        QStringList args;
        for (const QByteArray &a : Read(tool + ".args").split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last terminator
        return args;
    }
    QByteArray Input(const QString &tool) const { return Read(tool + ".in"); }

private:
    void Write(const QString &tool, int exitCode, bool readsInput)
    {
        QFile f(m_dir.filePath(tool));
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("#!/bin/sh\nd=\"${0%/*}\"\n");
        f.write("printf '%s\\0' \"$@\" > \"$d/" + QFile::encodeName(tool) + ".args\"\n");
        if (readsInput)
            f.write("/bin/cat > \"$d/" + QFile::encodeName(tool) + ".in\"\n");
        f.write("exit " + QByteArray::number(exitCode) + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    QByteArray Read(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    std::optional<EnvGuard> m_path;
};
