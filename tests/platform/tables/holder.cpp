// Test helper: another program using a table.
//   tables_holder <folder> <table> shared|exclusive|lockall
// Opens the table (lockall: SQLite's own exclusive lock, which keeps every reader
// out), answers "ready" (or "error <text>"), then works off commands from standard
// input, answering each with "ok" or "error <text>":
//   begin | commit | append <ID> | delete <ID> | appendmany <n> <prefix> [<memo bytes>] |
//   sleep <ms> | quit
// appendmany posts n records one by one, each written on its own unless a
// transaction runs; a memo size fills each record's memo (large transactions then
// spill into the file before they end). The end of input ends the helper like quit.
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void answer(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void append(TAdsTable &table, const QString &id, int memoBytes = 0)
{
    table.Append();
    table.FieldByName(QStringLiteral("ID"))->SetAsString(id);
    // Tables without names (measurement headers) take the ID alone.
    if (TAdsField *name = table.FindField(QStringLiteral("Name1")))
        name->SetAsString(QStringLiteral("Name ") + id);
    if (memoBytes > 0)
        table.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QString(memoBytes, QLatin1Char('m')));
    table.Post();
}

int holdLocked(const QString &folder, const QString &name)
{
    // SQLite's exclusive locking mode: the lock stays until the helper ends.
    const QString path = QDir(folder).filePath(name + QStringLiteral(".adt"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "UPDATE records SET Name1 = Name1;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("error %s\n", sqlite3_errmsg(db));
        return 1;
    }
    answer("ready");
    std::string line;
    while (std::getline(std::cin, line) && line != "quit")
        answer("ok");
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const std::string mode = argv[3];
    if (mode == "lockall")
        return holdLocked(folder, name);
    TAdsConnection connection;
    connection.SetConnectPath(folder);
    TAdsTable table;
    try {
        table.SetConnection(&connection);
        table.SetTableName(name);
        table.SetExclusive(mode == "exclusive");
        table.Open();
    } catch (const EAdsError &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "quit")
            break;
        try {
            if (command == "begin") {
                table.BeginTransaction();
            } else if (command == "commit") {
                table.Commit();
            } else if (command == "append") {
                std::string id;
                in >> id;
                append(table, QString::fromStdString(id));
            } else if (command == "delete") {
                std::string id;
                in >> id;
                table.SetIndexFieldNames(QStringLiteral("ID"));
                if (!table.FindKey({QString::fromStdString(id)}))
                    throw EAdsError(QStringLiteral("no record ") + QString::fromStdString(id));
                table.Delete();
            } else if (command == "sleep") {
                int ms = 0;
                in >> ms;
                QThread::msleep(ulong(ms));
            } else if (command == "appendmany") {
                int n = 0;
                int memoBytes = 0;
                std::string prefix;
                in >> n >> prefix >> memoBytes;
                for (int i = 0; i < n; ++i)
                    append(table, QString::fromStdString(prefix) + QString::number(i), memoBytes);
            }
            answer("ok");
        } catch (const EAdsError &e) {
            std::printf("error %s\n", e.what());
            std::fflush(stdout);
        }
    }
    return 0;
}
