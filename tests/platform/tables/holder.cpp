// Test helper: holds a table open until a line arrives on standard input.
//   tables_holder <folder> <table> shared|exclusive
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    try {
        TAdsConnection connection;
        connection.SetConnectPath(QString::fromLocal8Bit(argv[1]));
        TAdsTable table;
        table.SetConnection(&connection);
        table.SetTableName(QString::fromLocal8Bit(argv[2]));
        table.SetExclusive(std::string(argv[3]) == "exclusive");
        table.Open();
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    } catch (const EAdsError &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    return 0;
}
