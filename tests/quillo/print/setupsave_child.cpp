// Saves two printer set-ups in turn into one file until it is killed:
//   setupsave_child <file>
// prints "ready" once the first save is done.
#include "quillo/print/window/PrinterSetupFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 2;
    const QString file = app.arguments().at(1);
    PrinterSettings a;
    a.PrinterName = QStringLiteral("Laser");
    a.PaperSize = QStringLiteral("A4");
    a.Resolution = 600;
    a.Duplex = 1;
    a.ColorMode = 0;
    PrinterSettings b;
    b.OutputFile = QStringLiteral("/tmp/ausgabe.pdf");
    b.PaperSize = QStringLiteral("A5");
    b.Resolution = 300;
    b.ColorMode = 1;
    for (long n = 0;; ++n) {
        if (!PrinterSetupFile::Write(file, n % 2 ? b : a))
            return 1;
        if (n == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
