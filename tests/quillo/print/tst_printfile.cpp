// Loading print files: files of our own come back page for page; files written by hand
// or by another program paginate as if a producer had sent their lines.
#include "platform/Cp1252.h"
#include "quillo/print/PrintFile.h"

#include <QTemporaryDir>
#include <QtTest>


namespace {

// Writes lines as a print file holds them: each encoded to Cp1252 and ended with CR LF.
QByteArray FileOf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += Cp1252::encode(l) + "\r\n";
    return bytes;
}

// The given lines repeated in order as often as times says; zero or fewer gives an empty list.
QStringList Repeat(const QStringList &lines, int times)
{
    QStringList all;
    for (int i = 0; i < times; ++i)
        all << lines;
    return all;
}

// Two lines per number, a text line "Zeile n" and NL, so Numbered(120) gives 240 lines.
QStringList Numbered(int count)
{
    QStringList all;
    for (int n = 1; n <= count; ++n)
        all << QStringLiteral("TL080Zeile %1").arg(n) << QStringLiteral("NL");
    return all;
}

// Records what one page draws, so two outputs compare by their drawing and not only by their
// lines; the output is not const because rendering a page can read more of a pending file.
QStringList Ops(TPrintOutput &out, int page)
{
    RecordingCanvas c;
    out.RenderPage(page, c);
    return c.Ops;
}

// LastPage is the index of the last page, so the loop collects every page's lines from 0 through
// it.
QList<QStringList> Pages(const TPrintOutput &out)
{
    QList<QStringList> pages;
    for (int p = 0; p <= out.LastPage(); ++p)
        pages << out.PageLines(p);
    return pages;
}

} // namespace

class TestPrintFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every call rewrites the same hand.pmt, truncating whatever an earlier call left there.
    void Load(TPrintOutput &out, const QStringList &lines)
    {
        const QString file = m_dir.filePath(QStringLiteral("hand.pmt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(FileOf(lines));
        f.close();
        const Result<> r = PrintFile::Load(out, file);
        QVERIFY2(r, qPrintable(r.error()));
    }

private slots:
    void handWrittenFilesPaginateLikeAProducer_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pages");
        // 240 lines break on their own into 3 pages, and a final PG adds no further page.
        QTest::newRow("120 lines without PG") << Numbered(120) << 3;
        QTest::newRow("120 lines and a last PG") << Numbered(120) + QStringList{"PG"} << 3;
        // A needed-space PG0030 after ten lines finds room enough, so no break happens and one
        // page results.
        QTest::newRow("PG0030 with room left") << Numbered(10) + QStringList{"PG0030"} + Numbered(10) << 1;
        // 10 + 53 x 4.5936 = 253.5 mm, above the limit 297 - 10 - 40 = 247
        QTest::newRow("PG0040 without room") << Numbered(53) + QStringList{"PG0040"} + Numbered(2) << 2;
        // Header and footer blocks with their own font, then body lines, a font and border change
        // and a PG before the last line.
        QTest::newRow("blocks and fonts")
            << QStringList{"H+", "ZE014B  Times New Roman", "TL080Kopf", "NL", "H-", "F+", "TL080Fuss", "F-"}
                   + Numbered(70) + QStringList{"ZE012   Arial", "TDO", "PG", "TL080letzte"}
            << 3;
    }
    void handWrittenFilesPaginateLikeAProducer()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, pages);
        // The reference gets every line through AddLine, as a producer sends them.
        TPrintOutput producer;
        for (const QString &l : lines)
            producer.AddLine(l);
        TPrintOutput loaded;
        loaded.AddLine(QStringLiteral("TL080vorher")); // the load starts a new output
        Load(loaded, lines);
        // Page count, every page's lines and both blocks must equal those of the reference.
        QCOMPARE(loaded.LastPage() + 1, pages);
        QCOMPARE(Pages(loaded), Pages(producer));
        QCOMPARE(loaded.HeaderLines(), producer.HeaderLines());
        QCOMPARE(loaded.FooterLines(), producer.FooterLines());
        // every page starts with the body's font and border lines
        QCOMPARE(loaded.PageLines(0).mid(0, 2), QStringList({"TD    ", "ZE010   Arial"}));
    }

    // The header switches to Times New Roman 14 bold; the body line after H- must still be drawn
    // in the default Arial.
    void bodyDoesNotTakeTheHeaderFont()
    {
        TPrintOutput out;
        Load(out, {"H+", "ZE014B  Times New Roman", "TL080Kopf", "NL", "H-", "TL080Rumpf", "PG"});
        // Printing at 10 pixels per mm fixes the size that the font command reports.
        out.Printing = true;
        out.PrinterPixelsPerMm = 10;
        RecordingCanvas canvas;
        out.RenderPage(0, canvas);
        QString font;
        // Keeps the last font command seen before the first one drawing Rumpf, which is the font
        // in effect for the body text.
        for (const QString &op : std::as_const(canvas.Ops)) {
            if (op.startsWith(QLatin1String("font ")))
                font = op;
            else if (op.contains(QLatin1String("'Rumpf'")))
                break;
        }
        QCOMPARE(font, QString("font Arial 35 -"));
    }

    void onePagePerPg_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("pages");
        // The first page starts with blank borders and then the font; later pages start with the
        // current font and then TD.
        const QStringList start0{"TD    ", "ZE010   Arial"};
        const QStringList start{"ZE010   Arial", "TD"};
        const QStringList full = Repeat({"NL"}, 58); // the 58th line breaks
        // The automatic break after the 58th NL and the PG fall together, so the PG starts no
        // extra page.
        QTest::newRow("full page, then PG")
            << full + QStringList{"PG", "TL050zwei"}
            << QList<QStringList>{start0 + full, start + QStringList{"TL050zwei"}};
        // A PG before any content leaves nothing behind: the file still makes one page.
        QTest::newRow("PG before the first line") << QStringList{"PG", "TL050eins"}
                                                  << QList<QStringList>{start0 + QStringList{"TL050eins"}};
        // A file that already holds the page-start lines at each page start is not given them a
        // second time.
        QTest::newRow("page-start lines are not stored twice")
            << start0 + QStringList{"TL050a", "PG"} + start + QStringList{"TL050b", "PG"}
            << QList<QStringList>{start0 + QStringList{"TL050a"}, start + QStringList{"TL050b"}};
        // A font line at a page start is kept, and the next page then starts with that font,
        // ZE012, before the file's own ZE010.
        QTest::newRow("other lines at a page start are stored")
            << QStringList{"ZE012   Arial", "TL050a", "PG", "ZE010   Arial", "TL050b"}
            << QList<QStringList>{start0 + QStringList{"ZE012   Arial", "TL050a"},
                                  QStringList{"ZE012   Arial", "TD", "ZE010   Arial", "TL050b"}};
        QTest::newRow("trailing PGs add no page")
            << QStringList{"TL050a", "PG", "PG", "PG"} << QList<QStringList>{start0 + QStringList{"TL050a"}};
    }
    void onePagePerPg()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, pages);
        TPrintOutput out;
        Load(out, lines);
        QCOMPARE(Pages(out), pages);
    }

    // Outputs that the store broke in every way come back page for page and byte for byte.
    void ownFilesRoundTrip_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pages");
        QTest::newRow("automatic breaks, then PG") << Numbered(58) + QStringList{"PG", "TL080danach"} << 3;
        // a, PG, PG, c, PG, PG, PG, f make a, empty, c, empty, empty, f: six pages, the empty ones
        // kept.
        QTest::newRow("empty pages between") << QStringList{"TL080a", "PG", "PG", "TL080c", "PG", "PG", "PG", "TL080f"} << 6;
        // Through AddLine a leading PG keeps an empty first page, giving 2, where a loaded
        // hand-written file drops it.
        QTest::newRow("empty first page") << QStringList{"PG", "TL080b"} << 2;
        QStringList fonts{"H+", "ZE016B  Arial", "TL080Kopf", "NL", "NL", "H-", "S+", "TL080Kopf 2", "NL", "S-"};
        // Every 40th line changes the font to size 8 + n / 40 zero-filled to three digits (n = 40
        // gives ZE009, n = 120 gives ZE011) with a border line, and every 45th asks for 30 mm of
        // space.
        for (int n = 1; n <= 150; ++n) {
            fonts << QStringLiteral("TL080Zeile %1").arg(n) << QStringLiteral("NL");
            if (n % 40 == 0)
                fonts << QStringLiteral("ZE%1   Arial").arg(8 + n / 40, 3, 10, QLatin1Char('0')) << QStringLiteral("TDO");
            if (n % 45 == 0)
                fonts << QStringLiteral("PG0030");
        }
        QTest::newRow("fonts, borders and needed space") << fonts << 3;
        QTest::newRow("starts with its own page-start lines")
            << QStringList{"TD    ", "ZE010   Arial", "TL080a", "PG", "ZE010   Arial", "TD", "TL080b"} << 2;
    }
    // Save, load, save again: the loaded pages must equal the original's and the second file the
    // first, byte for byte.
    void ownFilesRoundTrip()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, pages);
        TPrintOutput original;
        for (const QString &l : lines)
            original.AddLine(l);
        // Each row must really give its stated page count before any file is written.
        QCOMPARE(original.LastPage() + 1, pages);
        const QString first = m_dir.filePath(QStringLiteral("first.pmt"));
        const QString second = m_dir.filePath(QStringLiteral("second.pmt"));
        const auto saved = PrintFile::Save(original, first);
        QVERIFY(saved);
        TPrintOutput loaded;
        const Result<> r = PrintFile::Load(loaded, first);
        QVERIFY(r);
        QCOMPARE(Pages(loaded), Pages(original));
        QVERIFY(PrintFile::Save(loaded, second));
        QFile a(first), b(second);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }

    // A long file is read as its pages are asked for: what it holds and what its pages
    // draw are those of reading it whole, whatever ends its lines and wherever the
    // reading blocks split them.
    void readingOnAsAskedGivesTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void readingOnAsAskedGivesTheWholeFile()
    {
        QFETCH(QByteArray, lineEnd);
        // the first line ends exactly where the first reading block (64 KiB) does
        QStringList lines{QStringLiteral("TL080") + QString(65535 - 5, QLatin1Char('x')), "NL", "ZE014B  Times New Roman",
                          "MP"};
        // The mail subject sits on the very last line, so asking for it forces the rest of the
        // file to be read.
        lines << Numbered(3000) << "EMSUBetreff am Ende";
        QByteArray bytes;
        for (const QString &l : lines)
            bytes += Cp1252::encode(l) + lineEnd;
        const QString file = m_dir.filePath(QStringLiteral("lang.pmt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        TPrintOutput whole;
        for (const QString &l : lines)
            whole.AddLine(l);
        const int last = whole.LastPage();
        // At least 62 pages, so page 50 lies short of the end and the file is still pending after
        // it.
        QVERIFY(last > 60);

        TPrintOutput out;
        QVERIFY(PrintFile::Load(out, file));
        // Load returns before the whole file has been read.
        QVERIFY(out.InputPending());
        // Both outputs draw with the same printer settings so their operations can be compared.
        out.Printing = whole.Printing = true;
        out.PrinterPixelsPerMm = whole.PrinterPixelsPerMm = 10;
        // pages asked for out of order read only as far as they need
        QCOMPARE(Ops(out, 50), Ops(whole, 50));
        QVERIFY(out.InputPending());
        QCOMPARE(Ops(out, 0), Ops(whole, 0));
        QCOMPARE(out.MailSubject(), QString("Betreff am Ende")); // reads the rest
        QVERIFY(!out.InputPending());
        // Once everything is read, the pages, the last page's drawing and the final vertical
        // position equal those of the whole reading.
        QCOMPARE(Pages(out), Pages(whole));
        QCOMPARE(Ops(out, last), Ops(whole, last));
        QCOMPARE(out.PosY(), whole.PosY());
    }

    // Lines after the first page that change it (a block written last) apply as soon as
    // they are read; the accessors read them first, and a copy holds everything.
    void lateBlocksApplyOnceRead()
    {
        // The header block and title come after 2000 body lines, far beyond the first pages.
        const QStringList lines = Numbered(1000) + QStringList{"H+", "TL080Kopf spaet", "NL", "H-", "TI Titel"};
        TPrintOutput producer;
        for (const QString &l : lines)
            producer.AddLine(l);
        TPrintOutput out;
        Load(out, lines);
        QVERIFY(out.InputPending());
        {
            // While SoFar lives the accessors report only what has been read: no header yet and
            // fewer pages than the producer.
            const TPrintOutput::SoFar known(out);
            QVERIFY(out.HeaderLines().isEmpty());
            QVERIFY(out.LastPage() < producer.LastPage());
        }
        // Copying reads the rest of the file first, so afterwards nothing is pending and the copy
        // holds the late header and title.
        const TPrintOutput copy = out;
        QVERIFY(out.InputPending() == false);
        QCOMPARE(copy.HeaderLines(), QStringList({"TL080Kopf spaet", "NL"}));
        // The title keeps the blank that follows TI.
        QCOMPARE(copy.Title(), QString(" Titel"));
        QCOMPARE(Pages(copy), Pages(producer));
        QCOMPARE(out.LastPage(), producer.LastPage());
    }
};

QTEST_GUILESS_MAIN(TestPrintFile)
#include "tst_printfile.moc"
