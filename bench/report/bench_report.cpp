// A list report over 100,000 customers: a record loop with five fields of different
// kinds, a sum, a group change with IF, page header and footer, run through the
// engine into the print store; against a hand-written loop that reads the same rows
// with the SQLite C API and stores the same lines. Both in the same run, taking turns.
#include "quillo/print/PrintOutput.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "shared/Funcs.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// Record count used when no first argument is given; the table is built with this many rows and
// the engine's records-per-second figure divides by it.
constexpr int kCustomers = 100000;

// Report script written to LISTE.QVR; every line it puts into the print store must be reproduced
// by handWritten, since main rejects a pair whose stores differ in any line. Parameter 1 carries
// the previous PLZ, so the IF block prints a group heading whenever PLZ changes; handWritten keeps
// the same state in `group`.
const char *kScript =
    "NEW 'Kundenliste';\r\n"
    "HEADER; FONT 12 B; TEXT L 100 'Kundenliste'; TEXT R 60 'Stand ' + $DATE; NL; FONT 10; ENDHEADER;\r\n"
    "FOOT; TEXT L 20 'Seite'; PAGE; ENDFOOT;\r\n"
    "TABLE 1 'BENCH' 'SELECT ID, Name1, PLZ, Ort, Betrag, Datum FROM Kunden ORDER BY PLZ, ID';\r\n"
    "ALLRECORDS 1;\r\n"
    "  % group change %\r\n"
    "  IF NOT FIELD 1 PLZ P1 { NL; TEXT L 40 'PLZ ' + T1.PLZ; NL; };\r\n"
    "  FIELDTOPARAMETER 1 1 PLZ;\r\n"
    "  FIELD 1 L 20 ID; FIELD 1 L 50 NAME1; FLOATFIELD 1 R 25 BETRAG 2 ' EUR'; DATEFIELD 1 L 25 DATUM; FIELD 1 L 40 ORT;\r\n"
    "  ADDFIELD 1 1 BETRAG; NL;\r\n"
    "NEXTRECORD;\r\n"
    "TEXT L 135 'Summe'; SUM 1 R 25 2 ' EUR'; NL;\r\n";

// Creates the Kunden table with a unique ID index and fills it inside one transaction. PLZ cycles
// through 900 values from 10000 to 10899; for example, i = 1 gives 10000 + 7919 % 900 = 10719. The
// ID is zero-padded to six digits (i = 42 gives K000042), so text order follows the number.
void makeTable(const QString &dataDir, int records)
{
    TAdsConnection c;
    c.SetConnectPath(dataDir);
    c.Connect();
    c.CreateTable(QStringLiteral("Kunden"),
                  {{QStringLiteral("ID"), FieldType::String, 10, 0},
                   {QStringLiteral("Name1"), FieldType::String, 40, 0},
                   {QStringLiteral("PLZ"), FieldType::String, 5, 0},
                   {QStringLiteral("Ort"), FieldType::String, 30, 0},
                   {QStringLiteral("Betrag"), FieldType::Float, 0, 2},
                   {QStringLiteral("Datum"), FieldType::Date, 0, 0}},
                  {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(QStringLiteral("Kunden"));
    t.Open();
    t.BeginTransaction();
    const QStringList orte = {QStringLiteral("Köln"), QStringLiteral("Bonn"), QStringLiteral("Düsseldorf"),
                              QStringLiteral("Aachen"), QStringLiteral("Münster")};
    for (int i = 0; i < records; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')));
        t.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Kunde Nummer %1 GmbH").arg(i));
        t.FieldByName(QStringLiteral("PLZ"))->SetAsString(QString::number(10000 + (i * 7919) % 900));
        t.FieldByName(QStringLiteral("Ort"))->SetAsString(orte[i % orte.size()]);
        // Betrag repeats every 1000 rows; for example, i = 1003 gives 3 * 1.25 = 3.75.
        t.FieldByName(QStringLiteral("Betrag"))->SetAsFloat((i % 1000) * 1.25);
        // Every tenth row (i = 0, 10, 20, ...) keeps Datum unset, so the report also covers empty
        // dates.
        if (i % 10 != 0)
            t.FieldByName(QStringLiteral("Datum"))->SetAsDateTime(DateValue::fromDate(QDate(2004, 1, 1).addDays(i % 700)));
        t.Post();
    }
    t.Commit();
}

// Builds one text line of the print store: T, the alignment letter, the width padded by
// IntToStrZero to three places, then the text. It has the same form as literal lines such as
// TL020Seite in handWritten.
QString cell(char align, int width, const QString &text)
{
    return QStringLiteral("T") + QLatin1Char(align) + IntToStrZero(width, 3) + text;
}

// The same lines, read and formatted by hand.
void handWritten(const QString &file, TPrintOutput &out, const QString &today)
{
    out.ResetOutput();
    // The header and footer lines are written literally, in the order the engine produces them for
    // the script's HEADER and FOOT blocks.
    out.AddLine(QStringLiteral("TIKundenliste"));
    for (const char *l : {"H+", "ZE 12B  Arial"})
        out.AddLine(QLatin1String(l));
    out.AddLine(cell('L', 100, QStringLiteral("Kundenliste")));
    out.AddLine(cell('R', 60, QStringLiteral("Stand ") + today));
    for (const char *l : {"NL", "ZE 10   Arial", "H-", "F+", "TL020Seite", "PN", "F-"})
        out.AddLine(QLatin1String(l));
    sqlite3 *db = nullptr;
    // Opens the table file directly with SQLite, read-only, without going through the table layer;
    // its rows sit in a table named records.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    // Same columns and ORDER BY PLZ, ID as the script's TABLE query, so rows arrive in the
    // engine's order.
    sqlite3_prepare_v2(db, "SELECT ID, Name1, PLZ, Ort, Betrag, Datum FROM records ORDER BY PLZ, ID", -1, &st, nullptr);
    auto text = [st](int col) {
        // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count belongs to
        // the UTF-8 text just fetched.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
    };
    // Starts empty, so the first row always opens a group, because every PLZ built here is
    // non-empty.
    QString group;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString plz = text(2);
        // Group change: blank line, PLZ heading, blank line, the same three lines the script's IF
        // block emits.
        if (plz != group) {
            out.AddLine(QStringLiteral("NL"));
            out.AddLine(cell('L', 40, QStringLiteral("PLZ ") + plz));
            out.AddLine(QStringLiteral("NL"));
            group = plz;
        }
        const double betrag = sqlite3_column_double(st, 4);
        QString datum;
        // A NULL date leaves datum empty, but the cell is still written (TL025 with no text), as
        // DATEFIELD does for an empty field.
        if (sqlite3_column_type(st, 5) != SQLITE_NULL) {
            const QString iso = text(5);
            // Turns stored YYYY-MM-DD into DD.MM.YYYY; for example, 2004-03-07 becomes 07.03.2004.
            datum = iso.mid(8, 2) + QLatin1Char('.') + iso.mid(5, 2) + QLatin1Char('.') + iso.left(4);
        }
        out.AddLine(cell('L', 20, text(0)));
        out.AddLine(cell('L', 50, text(1)));
        out.AddLine(cell('R', 25, FloatToStrDec(betrag, 0, 2) + QStringLiteral(" EUR")));
        out.AddLine(cell('L', 25, datum));
        out.AddLine(cell('L', 40, text(3)));
        // Summed in row order, like ADDFIELD, so the total printed below carries the same rounding
        // as the engine's SUM.
        sum += betrag;
        out.AddLine(QStringLiteral("NL"));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    out.AddLine(cell('L', 135, QStringLiteral("Summe")));
    out.AddLine(cell('R', 25, FloatToStrDec(sum, 0, 2) + QStringLiteral(" EUR")));
    out.AddLine(QStringLiteral("NL"));
}

QStringList allLines(TPrintOutput &out)
{
    // Joins every section of a store into one list (header, second header, footer, then pages 0
    // through LastPage inclusive), so two stores can be compared with a single !=.
    QStringList lines = out.HeaderLines() + out.Header2Lines() + out.FooterLines();
    for (int p = 0; p <= out.LastPage(); ++p)
        lines += out.PageLines(p);
    return lines;
}

} // namespace

// bench_report [RECORDS [engine|hand|build]]: with a side named, that side runs once
// on its own (for /usr/bin/time -v or heaptrack: the peak memory of one side; build
// only makes the table).
int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform so the benchmark runs without a display; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // toInt yields 0 for a non-numeric argument, which builds an empty table.
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : kCustomers;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(QStringLiteral("Daten"));
    QDir().mkpath(dataDir);
    // The program directory holds Ads.INI, whose BENCH alias (named in the script's TABLE line)
    // points at the Daten folder, and the script file.
    Paths::setProgramDir(dir.path());
    QFile ini(dir.filePath(QStringLiteral("Ads.INI")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[DataBases]\r\nBENCH=Daten;A\r\n");
    ini.close();
    QFile script(dir.filePath(QStringLiteral("LISTE.QVR")));
    script.open(QIODevice::WriteOnly);
    script.write(kScript);
    script.close();
    std::printf("building %d customers...\n", records);
    makeTable(dataDir, records);
    // Fixed date: the engine's Clock returns it, so $DATE matches the literal 05.06.2007 passed to
    // the hand-written side.
    const QDate today(2007, 6, 5);

    // Times only StartReport, not the engine's construction. The error text is set only when
    // ErrorFlag is raised, with a fallback if the engine gave none.
    auto runEngine = [&](TPrintOutput &store, QString *error) {
        StoreOutput sink(store);
        TFormFenwixReport engine(sink);
        engine.Clock = [today] { return QDateTime(today, QTime(8, 0)); };
        QStringList params{QString()};
        QElapsedTimer t;
        t.start();
        engine.StartReport(params, dir.path(), QStringLiteral("LISTE.QVR"), {}, 1, true);
        const double sec = t.nsecsElapsed() / 1e9;
        if (engine.ErrorFlag)
            *error = engine.ErrorText.isEmpty() ? QStringLiteral("run failed") : engine.ErrorText;
        return sec;
    };
    auto runHand = [&](TPrintOutput &store) {
        QElapsedTimer t;
        t.start();
        handWritten(dataDir + QStringLiteral("/Kunden.adt"), store, QStringLiteral("05.06.2007"));
        return t.nsecsElapsed() / 1e9;
    };

    // build stops after makeTable, so its peak memory is the baseline the other sides' peaks start
    // from.
    if (only == "build")
        return 0; // the table alone: what the other sides' peaks start from
    if (!only.isEmpty()) {
        TPrintOutput store;
        QString error;
        // Any side name other than hand or build runs the engine.
        const double sec = only == "hand" ? runHand(store) : runEngine(store, &error);
        std::printf("%s alone: %.3f s, %d pages%s%s\n", only.constData(), sec, store.LastPage() + 1,
                    error.isEmpty() ? "" : ", error: ", qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }

    // Ours and the baseline take turns (A B, then B A), so drift of a shared machine
    // lands on both; each side's best round is compared.
    constexpr int kPairs = 7;
    QList<double> engineTimes, handTimes;
    for (int pair = 0; pair < kPairs; ++pair) {
        // Fresh stores for each pair, so one round's output never carries into the next.
        TPrintOutput engineStore, handStore;
        QString error;
        double engineSec = 0, handSec = 0;
        // Even pairs run the engine first and odd pairs run the hand-written loop first.
        if (pair % 2 == 0) {
            engineSec = runEngine(engineStore, &error);
            handSec = runHand(handStore);
        } else {
            handSec = runHand(handStore);
            engineSec = runEngine(engineStore, &error);
        }
        const QStringList a = allLines(engineStore), b = allLines(handStore);
        // Checked on every pair, the first one included: an engine error or any differing line
        // ends the run with exit code 1 after printing the first differing index.
        if (!error.isEmpty() || a != b) {
            std::printf("outputs differ (engine %lld lines, hand-written %lld lines): %s\n", qint64(a.size()),
                        qint64(b.size()), qPrintable(error));
            for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
                if (a[i] != b[i]) {
                    std::printf("first difference at %lld: '%s' / '%s'\n", qint64(i), qPrintable(a[i]), qPrintable(b[i]));
                    break;
                }
            return 1;
        }
        std::printf("pair %d: engine %.3f s, hand-written %.3f s, %lld lines, %d pages, ratio %.2f\n", pair + 1,
                    engineSec, handSec, qint64(a.size()), engineStore.LastPage() + 1, engineSec / handSec);
        if (pair == 0)
            continue; // the first pair warms the caches
        // Pairs 1 to 6 are kept, so each list holds six times.
        engineTimes << engineSec;
        handTimes << handSec;
    }
    std::sort(engineTimes.begin(), engineTimes.end());
    std::sort(handTimes.begin(), handTimes.end());
    const double best = engineTimes.first() / handTimes.first();
    // With six sorted times, index 3 is the upper of the two middle values.
    const double median = engineTimes[engineTimes.size() / 2] / handTimes[handTimes.size() / 2];
    std::printf("engine best %.3f s (%.0f records/s), median %.3f s; hand-written best %.3f s, median %.3f s\n",
                engineTimes.first(), records / engineTimes.first(), engineTimes[engineTimes.size() / 2],
                handTimes.first(), handTimes[handTimes.size() / 2]);
    std::printf("ratio of the best rounds %.2f, of the medians %.2f\n", best, median);
    // The larger of the best-round ratio and the median ratio, so the reported figure is the less
    // favourable one.
    std::printf("worst ratio: %.2f\n", qMax(best, median));
    return 0;
}
