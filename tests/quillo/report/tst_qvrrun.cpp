// End to end: the command-line runner on a copy of the delivered program folder
// (Ads.INI and the Kunden table as the build writes them).
#include "platform/DateValue.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the command-line runner at QVRRUN_PATH as a child process against a temporary program
// folder; initTestCase fills that folder once, and every test function shares it.
class TestQvrrun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Holds what one runner process leaves behind; exitCode stays -1 when the process does not
    // finish in time.
    struct Result
    {
        int exitCode = -1;
        // Standard output split at '\n' only, so a '\r' inside a line stays part of that line.
        QStringList lines;
        QString errors;
    };

    // Writes the script, when one is given, over report/LISTE.QVR, then runs the runner with args
    // and waits up to 120 seconds. A null script (the default) leaves any earlier LISTE.QVR in
    // place. On a timeout the result keeps exitCode -1 and no lines.
    Result runner(const QStringList &args, const QByteArray &script = {})
    {
        if (!script.isNull()) {
            QFile f(m_dir.filePath(QStringLiteral("report/LISTE.QVR")));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(script);
        }
        QProcess p;
        p.start(QStringLiteral(QVRRUN_PATH), args);
        Result r;
        if (!p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitCode();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        r.lines = out.split(QLatin1Char('\n'));
        // Drops the empty piece after the final '\n'. Empty output splits into a single empty
        // piece and so becomes an empty list, which badUsage relies on.
        if (r.lines.last().isEmpty())
            r.lines.removeLast();
        r.errors = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    // Copies Ads.INI and the Kunden table from DIST_DIR into the layout the runner reads, with
    // Daten and report beside Ads.INI. Then it appends two rows through the table classes.
    void initTestCase()
    {
        const QString dist = QStringLiteral(DIST_DIR);
        QVERIFY(QFile::copy(dist + QStringLiteral("/Ads.INI"), m_dir.filePath(QStringLiteral("Ads.INI"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("Daten")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("report")));
        QVERIFY(QFile::copy(dist + QStringLiteral("/Daten/Kunden.adt"), m_dir.filePath(QStringLiteral("Daten/Kunden.adt"))));
        // Gives the owner write access so the copied table can take the rows appended below.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("Daten/Kunden.adt")), QFile::ReadOwner | QFile::WriteOwner);
        TAdsConnection c;
        c.SetConnectPath(m_dir.filePath(QStringLiteral("Daten")));
        c.Connect();
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Kunden"));
        t.Open();
        // The second row has an empty date, so LastDate is never set for it and the report prints
        // an empty date cell.
        const QList<QStringList> rows = {{"K1", "Müller", "Köln", "01.03.2004"}, {"K2", "Schulz", "Bonn", ""}};
        for (const QStringList &row : rows) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(row[0]);
            t.FieldByName(QStringLiteral("Name1"))->SetAsString(row[1]);
            t.FieldByName(QStringLiteral("Ort"))->SetAsString(row[2]);
            // Dates are given as dd.MM.yyyy text and converted before they are stored.
            if (!row[3].isEmpty())
                t.FieldByName(QStringLiteral("LastDate"))->SetAsDateTime(
                    DateValue::fromDate(QDate::fromString(row[3], QStringLiteral("dd.MM.yyyy"))));
            t.Post();
        }
    }

    void listOfCustomers()
    {
        // Code page 1252 on disk: "ü" is one byte.
        const QByteArray script = QByteArray("NEW 'Kunden ' + P1; HEADER; TEXT V 'Liste vom ' + $DATE; ENDHEADER;\r\n"
                                             "TABLE 1 'KORA' 'SELECT * FROM Kunden WHERE Ort <> \"' + P2 + '\" ORDER BY ID';\r\n"
                                             "ALLRECORDS 1; FIELD 1 L 20 ID; FIELD 1 L 40 NAME1; DATEFIELD 1 L 25 LASTDATE; NL; INC 1;"
                                             " NEXTRECORD;\r\n% Summe %\r\nSUM 1 V 0 ' Kunden, \xfc' + P3 + '|';\r\n");
        // -P names this file, and its lines become P2 and P3 with their blanks kept.
        QFile params(m_dir.filePath(QStringLiteral("params.txt")));
        QVERIFY(params.open(QIODevice::WriteOnly));
        params.write("Hamburg\n  zwei  \n");
        params.close();
        // -p sets P1 and --today fixes $DATE. Ort <> 'Hamburg' keeps both rows, and INC 1 once per
        // record brings sum 1 to 2, so the last line reads "2 Kunden, ü  zwei  |". The report path
        // is lower case while runner() writes LISTE.QVR, and exit code 0 is still expected.
        const Result r = runner({QStringLiteral("-p"), QStringLiteral("A"), QStringLiteral("-P"), params.fileName(),
                                 QStringLiteral("--today"), QStringLiteral("05.06.2007"), m_dir.path(),
                                 m_dir.filePath(QStringLiteral("report/liste.qvr"))},
                                script);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, (QStringList{"TIKunden A", "H+", "T+Liste vom 05.06.2007", "H-", "TL020K1", "TL040Müller",
                                       "TL02501.03.2004", "NL", "TL020K2", "TL040Schulz", "TL025", "NL",
                                       "T+2 Kunden, ü  zwei  |"}));
    }

    // A failing TABLE stops the run after the first TEXT. Standard output ends with an ERROR line
    // holding position and message, the exit code is 1, the message also reaches standard error,
    // and 'b' never appears.
    void scriptErrorEndsTheOutput()
    {
        const Result r = runner({m_dir.filePath(QStringLiteral("ads.ini")), m_dir.filePath(QStringLiteral("report/LISTE.QVR"))},
                                "TEXT V 'a';\r\nTABLE 1 'KORA' 'SELECT * FROM Fehlt';\r\nTEXT V 'b';");
        QCOMPARE(r.exitCode, 1);
        // The '\r' between the message and the SQL survives because runner() splits only at '\n'.
        QCOMPARE(r.lines, (QStringList{"T+a", "ERROR: 3:1 Fehler beim Öffnen Tabelle 1 SQL :\rSELECT * FROM Fehlt"}));
        QVERIFY2(r.errors.contains(QStringLiteral("Fehler beim Öffnen Tabelle 1")), qPrintable(r.errors));
    }

    // Each row is an argument list the runner must reject: no report path, a folder that does not
    // exist, a -t date not in dd.MM.yyyy form, and an unknown option.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no report") << QStringList{QStringLiteral("/tmp")};
        QTest::newRow("no program folder") << QStringList{QStringLiteral("/gibt/es/nicht"), QStringLiteral("x.qvr")};
        QTest::newRow("bad today") << QStringList{QStringLiteral("-t"), QStringLiteral("2007-06-05"), QStringLiteral("/tmp"),
                                                  QStringLiteral("x.qvr")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--wie"), QStringLiteral("/tmp"), QStringLiteral("x.qvr")};
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        const Result r = runner(args);
        QCOMPARE(r.exitCode, 2);
        // Rejected usage gives exit code 2 and nothing on standard output.
        QVERIFY(r.lines.isEmpty());
    }
};

QTEST_MAIN(TestQvrrun)
#include "tst_qvrrun.moc"
