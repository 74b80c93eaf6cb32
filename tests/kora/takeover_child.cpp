// The take-over as a program of its own, for tests that kill it:
//   takeover_child <data folder> [n]
// takes over every staged TDA record, replacing measurements it has ("Alle
// ersetzen"); with n it kills itself (SIGKILL) right before its n-th commit. Prints
// "steps <count>" at the end.
#include "kora/core/CustomerState.h"
#include "kora/TakeOver.h"
#include "platform/tables/AdsConnection.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

struct ReplaceAll : TOverwriteQuestion
{
    OverwriteAnswer Ask(const QString &, const QString &) override { return OverwriteAnswer::All; }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const int killAt = args.size() > 2 ? args[2].toInt() : 0;
    int steps = 0;
    TAdsConnection connection;
    connection.SetConnectPath(args[1]);
    connection.Connect();
    ReplaceAll question;
    TCustomerState state;
    TMeasurementTakeOver takeOver(connection, question, state);
    takeOver.BeforeCommit = [&] {
        if (++steps == killAt)
            std::raise(SIGKILL);
    };
    const TTakeOverResult r = takeOver.TakeOverAll(TransferProtocol::Tda);
    std::printf("steps %d\nfiled %d replaced %d failed %d\n", steps, r.Filed, r.Replaced, r.Failed);
    return r.Failed == 0 ? 0 : 1;
}
