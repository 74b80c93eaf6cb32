// One save as a program of its own, for tests that make its system calls fail:
//   save_child <file> <text>
// saves <text> as the whole file and prints "ok" or "error <reason>".
#include "platform/SaveFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const Result<> saved = SaveWholeFile(args[1], args[2].toUtf8());
    std::printf("%s\n", saved ? "ok" : qPrintable(QStringLiteral("error ") + saved.error()));
    // Before the leak check, which cannot run under a tracer and then ends the
    // process without flushing.
    std::fflush(stdout);
    return saved ? 0 : 1;
}
