// The structure update as a program of its own, for tests that kill it:
//   update_child <data folder> <model folder> [n]
// runs the update unattended; with n it kills itself (SIGKILL) right before its n-th
// file operation. Prints "ops <count>" and "ok" or "error <text>" at the end.
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/StructureUpdate.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

struct CountingFiles : TFileOps
{
    int killAt = 0;
    int count = 0;

    void step()
    {
        if (++count == killAt)
            std::raise(SIGKILL);
    }
    Result<> Move(const QString &from, const QString &to) override
    {
        step();
        return TFileOps::Move(from, to);
    }
    Result<> Copy(const QString &from, const QString &to) override
    {
        step();
        return TFileOps::Copy(from, to);
    }
    Result<> Remove(const QString &path) override
    {
        step();
        return TFileOps::Remove(path);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    CountingFiles files;
    if (args.size() > 3)
        files.killAt = args[3].toInt();
    TRunProgress progress;
    TStructureUpdate update(args[1], args[2], progress);
    update.AutoMode = true;
    update.Files = &files;
    const Result<> r = update.Run();
    std::printf("ops %d\n%s\n", files.count, r ? "ok" : qPrintable(QStringLiteral("error ") + r.error()));
    // Before the leak check, which cannot run under a tracer and then ends the
    // process without flushing.
    std::fflush(stdout);
    return r ? 0 : 1;
}
