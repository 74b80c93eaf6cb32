#pragma once
// A child process killed (SIGKILL) exactly before its n-th call of one system call
// ("write", "fdatasync", "linkat", "rename", "pwrite64", ...), placed by strace.
// Tests skip when strace is missing (scripts/setup.sh installs it).
#include <QProcess>
#include <QStandardPaths>

namespace KillAtCall {

inline bool available() { return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty(); }

// Runs program with args under strace until it ends or is killed; true when it was
// killed (it had an n-th call), false when it ended on its own with status 0.
// Anything else (a failure of its own, no end within a minute) is a failed run: *failed.
inline bool run(const QString &program, const QStringList &args, const QString &call, int n, bool *failed)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The leak check stops the process with ptrace, which strace already holds.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("strace"),
                QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(n), program}
                    + args);
    const bool finished = child.waitForFinished(60000);
    if (!finished)
        child.kill();
    const bool killed = finished && child.exitStatus() == QProcess::CrashExit;
    *failed = !finished || (!killed && child.exitCode() != 0);
    return killed;
}

} // namespace KillAtCall
