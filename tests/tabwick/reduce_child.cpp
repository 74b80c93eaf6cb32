// The data reduction of one table as a program of its own, for tests that make its
// system calls fail:
//   reduce_child <data folder> <table> <date field> <cutoff dd.mm.yyyy>
// makes a new backup folder and reduces the table into it as "Tabellen verkleinern"
// does. Prints "ok <deleted>" or "error <text>".
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/StructureUpdate.h"

#include "platform/DateValue.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const Result<QString> backup = CreateBackupFolder(args[1]);
    Result<TDtxExportResult> r = ResultError(backup ? QString() : backup.error());
    if (backup) {
        TDtxExportOptions options;
        options.Reduce = true;
        options.ReduceDateField = args[3];
        options.ReduceCutoff = DateValue::fromDate(QDate::fromString(args[4], QStringLiteral("dd.MM.yyyy")));
        TRunProgress progress;
        r = ExportTableToDtx(args[1], *backup, args[2], progress, options);
    }
    if (r)
        std::printf("ok %d\n", r->Deleted);
    else
        std::printf("error %s\n", qPrintable(r.error()));
    // Before the leak check, which cannot run under a tracer and then ends the
    // process without flushing.
    std::fflush(stdout);
    return r ? 0 : 1;
}
