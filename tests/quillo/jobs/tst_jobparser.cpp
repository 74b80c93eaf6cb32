/*
 * Checks that ParseJob turns the raw bytes of a job into a list of keyword actions, and that a
 * JobAction splits its rest into folder and file name. Each parse row feeds bytes in and compares
 * the actions, rendered by Render as "KIND|rest" strings, so line endings, blanks, letter case,
 * skipped lines, the zero byte and code page 1252 are each pinned down. The round trip test frames
 * a job with Jobs::JobText and parses its bytes, so the writing side and the reading side are
 * checked against each other.
 */
#include "platform/jobs/JobChannel.h"
#include "quillo/JobParser.h"

#include <QtTest>

namespace {

// Maps each keyword to upper-case text so expected rows can be plain strings; a kind outside the
// switch gives an empty name.
QString Name(JobKeyword kind)
{
    switch (kind) {
    case JobKeyword::Path: return QStringLiteral("PATH");
    case JobKeyword::Par: return QStringLiteral("PAR");
    case JobKeyword::Print: return QStringLiteral("PRINT");
    case JobKeyword::Copies: return QStringLiteral("COPIES");
    case JobKeyword::Alias: return QStringLiteral("ALIAS");
    case JobKeyword::Edit: return QStringLiteral("EDIT");
    case JobKeyword::Execute: return QStringLiteral("EXECUTE");
    case JobKeyword::Close: return QStringLiteral("CLOSE");
    }
    return QString();
}

// "KIND|rest" per action, so a failing row shows what the parser made of it.
QStringList Render(const QList<JobAction> &actions)
{
    QStringList out;
    for (const JobAction &a : actions)
        out << Name(a.Kind) + QLatin1Char('|') + a.Rest;
    return out;
}

} // namespace

class TestJobParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QStringList>("actions");

        // Keywords match in any letter case but render in upper case; a keyword with no rest
        // renders as "PRINT|".
        QTest::newRow("CR LF") << QByteArray("PAR 4711\r\nCOPIES 2\r\nPRINT\r\nExecute /r/KSM.QVR\r\n")
                               << QStringList{"PAR|4711", "COPIES|2", "PRINT|", "EXECUTE|/r/KSM.QVR"};
        QTest::newRow("CR alone") << QByteArray("PAR 1\rPAR 2\r") << QStringList{"PAR|1", "PAR|2"};
        QTest::newRow("LF alone, last line unended") << QByteArray("PAR 1\nPAR 2")
                                                     << QStringList{"PAR|1", "PAR|2"};
        // Per the row's name, the CR LF after a lone CR ends one more line, and that empty line is
        // skipped like any other.
        QTest::newRow("CR CR LF is an empty line between")
            << QByteArray("PAR 1\r\r\nPAR 2\n\rPAR 3") << QStringList{"PAR|1", "PAR|2", "PAR|3"};
        // The length 21 makes the QByteArray keep the zero byte and what follows it; without it
        // the literal would stop at the zero. The parser ignores everything from the zero byte on,
        // so the second PAR and CLOSE never show.
        QTest::newRow("bytes after the zero byte") << QByteArray("PAR 1\r\n\0PAR 2\r\nCLOSE\r\n", 21)
                                                   << QStringList{"PAR|1"};
        // Only the blanks between keyword and rest are dropped; inner and trailing blanks stay
        // part of the rest.
        QTest::newRow("blanks before the rest dropped, inside and after kept")
            << QByteArray("PAR   a b  \r\n") << QStringList{"PAR|a b  "};
        QTest::newRow("leading blanks before the keyword")
            << QByteArray("   PRINT\r\n  copies  3x") << QStringList{"PRINT|", "COPIES|3x"};
        QTest::newRow("any letter case")
            << QByteArray("execute /r/a.qvr\r\nPath /r/b.QVR\r\neDiT\r\nalias Kora;Test\r\nclose")
            << QStringList{"EXECUTE|/r/a.qvr", "PATH|/r/b.QVR", "EDIT|", "ALIAS|Kora;Test", "CLOSE|"};
        // A tab does not separate keyword and rest, so "PAR\t4711" and "PRINT\t" are unknown and
        // skipped, while the third line still parses.
        QTest::newRow("tab after the keyword skips the line")
            << QByteArray("PAR\t4711\r\nPRINT\t\r\nPAR 1") << QStringList{"PAR|1"};
        // The keyword must match a whole word: PARAM and PA are dropped, while a bare PAR yields
        // an empty rest.
        QTest::newRow("empty lines and unknown keywords skipped")
            << QByteArray("\r\n   \r\nPARAM 1\r\nFOO bar\r\nPA 2\r\nPAR\r\n")
            << QStringList{"PAR|"};
        QTest::newRow("two EXECUTE lines keep their order and what follows")
            << QByteArray("PAR 1\r\nExecute /r/a.QVR\r\nExecute /r/a.QVR\r\nPAR 2\r\n")
            << QStringList{"PAR|1", "EXECUTE|/r/a.QVR", "EXECUTE|/r/a.QVR", "PAR|2"};
        // The high bytes are read as code page 1252, not as UTF-8, as the expected strings show.
        QTest::newRow("code page 1252")
            << QByteArray("PAR M\xfcller \x80 5\r\nALIAS Kora;D\xe4ten\r\n")
            << QStringList{QStringLiteral("PAR|Müller € 5"), QStringLiteral("ALIAS|Kora;Däten")};
        QTest::newRow("empty job") << QByteArray() << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, job);
        QFETCH(QStringList, actions);
        QCOMPARE(Render(ParseJob(job)), actions);
    }

    void fileParts_data()
    {
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        // The folder takes everything up to the last separator and keeps it; with no separator the
        // folder is empty, and with a trailing one the file name is empty.
        QTest::newRow("folder and file") << "/opt/kora/report/KSM.QVR" << "/opt/kora/report/" << "KSM.QVR";
        QTest::newRow("file alone") << "KSM.QVR" << "" << "KSM.QVR";
        QTest::newRow("folder alone") << "/opt/kora/report/" << "/opt/kora/report/" << "";
        // Backslashes come back as slashes in the folder.
        QTest::newRow("Windows form") << "report\\Listen\\KSM.QVR" << "report/Listen/" << "KSM.QVR";
        QTest::newRow("both separators") << "/opt/kora\\report/KSM.QVR" << "/opt/kora/report/" << "KSM.QVR";
    }
    void fileParts()
    {
        QFETCH(QString, rest);
        const JobAction a{JobKeyword::Execute, rest};
        QTEST(a.Folder(), "folder");
        QTEST(a.FileName(), "file");
    }

    // What a client frames comes back from the parser as it was meant: a value cannot
    // break its line or end the job, and code page 1252 survives both ways.
    void framedJobRoundTrip()
    {
        Jobs::JobText text;
        // The expected result shows the CR and LF inside this value each turned into a blank, so
        // "CLOSE" stays part of the PAR value instead of becoming a line of its own.
        text.add(QStringLiteral("PAR"), QStringLiteral("Müller\r\nCLOSE"));
        // The zero character, which would end the job for the parser, likewise becomes a blank.
        text.add(QStringLiteral("PAR"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        text.add(QStringLiteral("PAR"), QString());
        text.add(QStringLiteral("PRINT"));
        text.add(QStringLiteral("Execute"), QStringLiteral("/opt/kora/report/Maß.QVR"));
        // lost starts true so that the check below proves bytes() cleared it.
        bool lost = true;
        const QByteArray bytes = text.bytes(&lost);
        QVERIFY(!lost);
        QVERIFY(bytes.endsWith("\r\n"));
        // Checked on the bytes before parsing: the umlaut is one code page 1252 byte, and the two
        // break characters became two blanks.
        QVERIFY(bytes.contains("M\xfcller  CLOSE"));
        QCOMPARE(Render(ParseJob(bytes)),
                 (QStringList{QStringLiteral("PAR|Müller  CLOSE"), "PAR|a b", "PAR|", "PRINT|",
                              QStringLiteral("EXECUTE|/opt/kora/report/Maß.QVR")}));

        Jobs::JobText foreign;
        foreign.add(QStringLiteral("PAR"), QStringLiteral("Łódź"));
        // Characters with no place in code page 1252 become '?' and set lost. The literal is split
        // in two so that the hex escape ends after \xf3 and does not swallow the following 'd'.
        QCOMPARE(foreign.bytes(&lost), QByteArray("PAR ?\xf3" "d?\r\n"));
        QVERIFY(lost);
    }
};

QTEST_GUILESS_MAIN(TestJobParser)
#include "tst_jobparser.moc"
