// Kora's changes of several tables as a program of their own, for tests that kill it:
//   change_child <data folder> <n> <change> [arguments]
//     takeover                    every staged TDA record taken over, measurements it
//                                 has replaced ("Alle ersetzen")
//     assign <staged> <customer>  the first staged TDA record of number <staged>
//                                 assigned to <customer>, its measurement replaced
//     rename <old> <new>          a customer renamed
//     deleteCustomer <number>     a customer deleted
//     deleteMeasurement <id>      a measurement deleted
//     import <file>               the three CSV files of <file> imported
//     empty all|measurements      "Datenbank leeren", "MessDaten leeren"
//     export <file>               the three CSV files written (no kill in it)
// With n > 0 it kills itself (SIGKILL) right before its n-th commit (or removal of
// a journal); with n < 0 it stops there, prints "paused" and goes on after a line on
// its standard input. Prints "steps <count>" at the end; ends with 1 when the change
// failed.
#include "kora/core/CustomerCsv.h"
#include "kora/core/CustomerData.h"
#include "kora/core/CustomerState.h"
#include "kora/core/ChangeJournal.h"
#include "kora/TakeOver.h"
#include "platform/Errors.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>

#include <array>
#include <csignal>
#include <cstdio>

namespace {

struct ReplaceAll : TOverwriteQuestion
{
    OverwriteAnswer Ask(const QString &, const QString &) override { return OverwriteAnswer::All; }
};

struct NoProgress : TCsvProgress
{
    void Start(const QString &, bool) override {}
    bool Cancelled() const override { return false; }
    void ResetCancelled() override {}
    void ShowText2(const QString &) override {}
    void SetPosition(int) override {}
    void SetMaximum(int) override {}
    void Close() override {}
};

// What the change said; empty when it was done.
QString run(TAdsConnection &connection, const QStringList &a)
{
    const QString change = a.value(0);
    if (change == QLatin1String("takeover")) {
        ReplaceAll question;
        TCustomerState state;
        const TTakeOverResult r = TMeasurementTakeOver(connection, question, state).TakeOverAll(TransferProtocol::Tda);
        std::printf("filed %d replaced %d failed %d\n", r.Filed, r.Replaced, r.Failed);
        return r.Failed == 0 ? QString() : QStringLiteral("failed");
    }
    if (change == QLatin1String("assign")) {
        ReplaceAll question;
        TCustomerState state;
        state.SetCustomerFormExists(true);
        state.SetSelectedCustomer(a.value(2));
        TAdsTable staging;
        staging.SetConnection(&connection);
        staging.SetTableName(QStringLiteral("MessInfoTMP"));
        staging.SetIndexFieldNames(QStringLiteral("ID;Zeit;Typ"));
        staging.Open();
        if (!staging.FindKey({a.value(1)}))
            return QStringLiteral("nothing staged for ") + a.value(1);
        return TMeasurementTakeOver(connection, question, state).AssignCurrent(TransferProtocol::Tda, staging)
                   ? QString()
                   : QStringLiteral("not assigned");
    }
    if (change == QLatin1String("rename"))
        return RenameCustomer(connection, a.value(1), a.value(2)) == RenameOutcome::Renamed ? QString()
                                                                                             : QStringLiteral("not renamed");
    if (change == QLatin1String("deleteCustomer"))
        return DeleteCustomer(connection, a.value(1)) ? QString() : QStringLiteral("not deleted");
    if (change == QLatin1String("deleteMeasurement")) {
        DeleteMeasurement(connection, a.value(1).toInt());
        return QString();
    }
    if (change == QLatin1String("import") || change == QLatin1String("export")) {
        NoProgress progress;
        TCustomerCsv csv(&connection, {}, progress);
        const Result<> r = change == QLatin1String("import") ? csv.ImportCsvFiles(a.value(1)) : csv.ExportCsvFiles(a.value(1));
        return r ? QString() : r.error();
    }
    if (change == QLatin1String("empty")) {
        TAdsTable tables[3];
        for (int i = 0; i < 3; ++i) {
            tables[i].SetConnection(&connection);
            tables[i].SetTableName(QString::fromLatin1(std::array{"Messdaten", "MessInfo", "Kunden"}[i]));
        }
        EmptyCustomerTables(connection, tables[0], tables[1], a.value(1) == QLatin1String("all") ? &tables[2] : nullptr);
        return QString();
    }
    return QStringLiteral("unknown change ") + change;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const int killAt = args[2].toInt();
    int steps = 0;
    TAdsConnection connection;
    connection.SetConnectPath(args[1]);
    connection.Connect();
    TChangeJournal::SetBeforeCommit([&] {
        ++steps;
        if (steps == killAt)
            std::raise(SIGKILL);
        if (steps == -killAt) {
            std::printf("paused\n");
            std::fflush(stdout);
            char line[8];
            if (!std::fgets(line, sizeof line, stdin))
                std::raise(SIGKILL);
        }
    });
    QString error;
    try {
        error = run(connection, args.mid(3));
    } catch (const EPlatformError &e) {
        error = e.message();
    }
    std::printf("steps %d\n", steps);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
}
