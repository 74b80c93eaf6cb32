// Test helper for shared INI files.
//   ini_writer write <file> <prefix> <count>   writes <prefix>_1 .. <prefix>_<count> into [Werte]
//   ini_writer hold <file>                     holds the file's write lock until a line arrives
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QLockFile>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("write")) {
        IniFile ini(args.at(2));
        // The writers of the test wait as long as it takes.
        ini.setLockTimeout(120000);
        const int count = args.at(4).toInt();
        for (int i = 1; i <= count; ++i) {
            const QString key = args.at(3) + QLatin1Char('_') + QString::number(i);
            if (Result<> r = ini.writeString(QStringLiteral("Werte"), key, QString::number(i)); !r) {
                std::printf("error %s\n", qPrintable(r.error()));
                return 1;
            }
        }
        return 0;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("hold")) {
        QLockFile lock(IniFile::lockFileName(args.at(2)));
        if (!lock.tryLock(10000)) {
            std::printf("error lock %d\n", int(lock.error()));
            return 1;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    return 2;
}
