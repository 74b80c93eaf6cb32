// Loads a print file of 72,000 lines into the store, read whole, against the plain way
// to hold a file's lines: the bytes split at line ends, decoded and kept in a list. The
// ratio is what the store adds: telling the commands apart, pages, the estimate.
#include "quillo/print/PrintFile.h"

#include "platform/Cp1252.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <climits>
#include <cstdio>

namespace {

QStringList MakeStream(int rowsWanted)
{
    QStringList s;
    s << "TIBenchmark" << "H+" << "ZE014B  Arial" << "TL100Wartungsbericht" << "TR080Musterfirma" << "NL"
      << "LW005" << "LH190" << "NL" << "ZE010   Arial" << "H-"
      << "F+" << "LH190" << "NL" << "TL020Seite" << "PN" << "XX150" << "TL040Fusszeile" << "F-";
    for (int row = 0; row < rowsWanted; ++row) {
        switch (row % 8) {
        case 0: s << "TDOULR" << "TC$00FFFF" << "TL040Kunde" << "TL060Heizungsbau Meier" << "TR030123,45" << "TD"; break;
        case 1: s << "TL040Brenner" << "TM050Typ A 17" << "TR030 9.876,00"; break;
        case 2: s << "LW003D" << "LH120" << "LW002"; break;
        case 3: s << "RE030004" << "X+032" << "T+Abgasverlust 7,2 %" << "PN"; break;
        case 4: s << "TL000Messwert" << "XX080" << "TR040 212 mg/kWh" << "Y+002"; break;
        case 5: s << "MP" << "XY01500050" << "LL01800090" << "RP" << "RA040004"; break;
        case 6: s << "ZE012I  Times New Roman" << "TL120Bemerkung zur Anlage" << "ZE010   Arial"; break;
        default: s << "TC255" << "TL030rot" << "LV000" << "TL050Zeile" << "EMSUBetreff"; break;
        }
        s << "NL";
        if (row % 40 == 39)
            s << "PG010";
    }
    return s;
}

// The file's lines as Load reads them, kept in a list instead of the store; the line count.
qsizetype ReadLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    QStringList kept;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        kept << Cp1252::decode(QByteArray::fromRawData(bytes.constData() + start, i - start));
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return kept.size();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.pmt"));
    {
        TPrintOutput out;
        for (const QString &l : MakeStream(2000 * 7))
            out.AddLine(l);
        if (!PrintFile::Save(out, file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }

    // Interleaved, best of several: the machine is shared.
    double loadMs = 1e300, readMs = 1e300;
    TPrintOutput out;
    qsizetype lines = 0;
    QElapsedTimer t;
    for (int run = 0; run < 15; ++run) {
        t.start();
        if (!PrintFile::Load(out, file))
            return 1;
        // Load reads only the first pages; the rest is read when asked for.
        out.ReadUpToPage(INT_MAX);
        loadMs = qMin(loadMs, t.nsecsElapsed() / 1e6);
        t.restart();
        lines = ReadLines(file);
        readMs = qMin(readMs, t.nsecsElapsed() / 1e6);
    }
    const double ratio = loadMs / readMs;
    std::printf("print file: %lld lines, %d pages\n", (long long)lines, out.LastPage() + 1);
    std::printf("load into the store %.1f ms; the lines kept in a list %.1f ms; ratio %.2f\n", loadMs, readMs, ratio);
    std::printf("worst ratio: %.2f\n", ratio);
    return 0;
}
