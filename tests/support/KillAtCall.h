#pragma once
// A child process killed (SIGKILL) exactly before its n-th call of one system call
// ("write", "fdatasync", "linkat", "rename", "pwrite64", ...), or with every such call
// failing (runFailing), placed by strace; with `paths`, only the calls on those files
// count. Tests skip only when `traceable()` says strace cannot work here at all
// (scripts/setup.sh installs it); a traced run that then ends otherwise than expected
// is a failure.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace KillAtCall {

namespace detail {

// Starts `program` under strace with `extra` strace arguments; its output kept when asked.
inline void start(QProcess &child, const QString &program, const QStringList &args, const QString &call,
                  const QStringList &paths, const QStringList &extra, bool capture,
                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    // The leak check stops the process with ptrace, which strace already holds.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(capture ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    QStringList trace{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=") + call};
    for (const QString &p : paths)
        trace << QStringLiteral("-P") << p;
    child.start(QStringLiteral("strace"), trace + extra + QStringList{program} + args);
}

} // namespace detail

// How often `program` makes `call` (on `paths`) in a whole run; -1 when the run did
// not end with status 0. `output`, when given, gets what it printed.
inline int count(const QString &program, const QStringList &args, const QString &call,
                 const QStringList &paths = {}, QByteArray *output = nullptr)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("calls"));
    QProcess child;
    detail::start(child, program, args, call, paths, {QStringLiteral("-o"), log}, output != nullptr);
    const bool finished = child.waitForFinished(120000);
    if (output)
        *output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(QByteArray(call.toLatin1() + '('))) : -1;
}

// Runs program with args under strace until it ends or is killed; true when it was
// killed (it had an n-th call), false when it ended on its own with status 0.
// Anything else (a failure of its own, no end within two minutes) is a failed run:
// *failed. `output`, when given, gets what it printed.
inline bool run(const QString &program, const QStringList &args, const QString &call, int n, bool *failed,
                const QStringList &paths = {}, QByteArray *output = nullptr)
{
    QProcess child;
    detail::start(child, program, args, call, paths,
                  {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                   QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(n)},
                  output != nullptr);
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        child.kill();
    if (output)
        *output = child.readAll();
    const bool killed = finished && child.exitStatus() == QProcess::CrashExit;
    *failed = !finished || (!killed && child.exitCode() != 0);
    return killed;
}

// Whether strace can trace a child here and kill it at a call: installed, tracing
// permitted (containers often forbid it), injection supported. Found out once per test
// program, on a trivial program killed at its end.
inline bool traceable()
{
    static const bool can = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            return false;
        bool failed = false;
        QByteArray output;
        return run(QStringLiteral("/bin/true"), {}, QStringLiteral("exit_group"), 1, &failed, {}, &output) && !failed;
    }();
    return can;
}

// Runs program with args under strace, every `call` (on `paths`) failing with `error`
// ("EIO"), or with `nth` only the nth of them. Its exit status, -1 when it did not end
// on its own within two minutes. `output`, when given, gets what it printed.
inline int runFailing(const QString &program, const QStringList &args, const QString &call, const QString &error,
                      QByteArray *output = nullptr, const QStringList &paths = {},
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int nth = 0)
{
    QProcess child;
    QString inject = QStringLiteral("inject=%1:error=%2").arg(call, error);
    if (nth > 0)
        inject += QStringLiteral(":when=%1").arg(nth);
    detail::start(child, program, args, call, paths, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"), inject},
                  output != nullptr, env);
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        child.kill();
    if (output)
        *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace KillAtCall
