// The real program, offscreen, on a copy of the delivered program folder.
#include "KoraFixture.h"
#include "../platform/tables/Holder.h"

#include "kora/core/ChangeJournal.h"
#include "platform/Cp1252.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsSqlite.h"
#include "platform/tables/AdsTable.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kKora = QStringLiteral(DIST_DIR "/Kora");

// Starts Kora; with `closeWhenShown` it ends by itself once its main window is up.
void startKora(QProcess &p, const KoraFolder &folder, const QStringList &args, bool closeWhenShown,
               const QList<std::pair<QString, QString>> &extra = {})
{
    QProcessEnvironment env = folder.environment();
    if (closeWhenShown)
        env.insert(QStringLiteral("HEATSERVICE_CLOSE_WHEN_SHOWN"), QStringLiteral("1"));
    for (const auto &[k, v] : extra)
        env.insert(k, v);
    p.setProcessEnvironment(env);
    p.start(kKora, args);
}

// Opens a table of the data folder.
void openTable(TAdsConnection &c, TAdsTable &t, const char *table)
{
    t.SetConnection(&c);
    t.SetTableName(QString::fromLatin1(table));
    t.Open();
}

// Customer K1 with one measurement, renamed to K1N by a child killed between its
// commits (the headers carry the new number, the customer the old one): the
// journal stays for the next start.
void leaveInterruptedRename(const QString &data)
{
    TAdsConnection c;
    c.SetConnectPath(data);
    c.Connect();
    {
        TAdsTable customers, headers;
        openTable(c, customers, "Kunden");
        customers.Append();
        customers.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K1"));
        // A name of its own tells it from a customer that takes its new number.
        customers.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Anna"));
        customers.Post();
        openTable(c, headers, "MessInfo");
        headers.Append();
        headers.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
        headers.FieldByName(QStringLiteral("KundenNr"))->SetAsString(QStringLiteral("K1"));
        headers.Post();
    }
    QProcess child;
    child.start(QStringLiteral(CHANGE_CHILD_EXE), {data, QStringLiteral("2"), QStringLiteral("rename"),
                                                   QStringLiteral("K1"), QStringLiteral("K1N")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFile::exists(TChangeJournal::FilePath(data + QLatin1Char('/'))));
}

// Reads the program's standard error into `err` until it holds `text`.
bool waitForError(QProcess &p, QByteArray &err, const QByteArray &text, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!(err += p.readAllStandardError()).contains(text)) {
        if (t.elapsed() > ms || p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return true;
}

} // namespace

class TestKoraStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kKora))
            QSKIP("Kora is not built");
    }

    void secondStartEndsAtOnceAndTouchesNoFile()
    {
        KoraFolder folder;
        QVERIFY(folder.setUp());
        QProcess first;
        startKora(first, folder, {}, false);
        QVERIFY(first.waitForStarted());
        const QString lock = folder.runtimeDir() + QStringLiteral("/Kora.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 60000);
        // The first copy has shown its window (and written nothing since).
        QTest::qWait(200);
        const QStringList before = folder.snapshot();

        QProcess second;
        startKora(second, folder, {}, false, {{QStringLiteral("LC_ALL"), QStringLiteral("sv_SE.UTF-8")}});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.readAllStandardError().contains("Program is already running!"), "the message of a second start");
        QCOMPARE(folder.snapshot(), before);

        // A copy that died leaves its lock behind; the next start takes it over.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(lock));
        QProcess third;
        startKora(third, folder, {}, true);
        QVERIFY(third.waitForFinished(60000));
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(third.readAllStandardOutput().contains("shown"));
    }

    void collectModeWritesTheMainWindowTexts()
    {
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString file = folder.programDir() + QStringLiteral("/test.lng");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("English\r\n[FormMain]\r\nBtExit.Caption=END\r\n");
        }
        QProcess kora;
        startKora(kora, folder, {QStringLiteral("-Ltest.lng"), QStringLiteral("-CL")}, true,
                  {{QStringLiteral("KORA_MESSAGES"), QStringLiteral("yes")}});
        QVERIFY(kora.waitForFinished(60000));
        QCOMPARE(kora.exitCode(), 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = Cp1252::decode(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("ENGLISH"));
        QCOMPARE(lines.value(1), QStringLiteral("[FormMain]"));
        // The translation stays, once; the other texts are added after it.
        QCOMPARE(lines.value(2), QStringLiteral("BtExit.Caption=END"));
        QCOMPARE(lines.count(QStringLiteral("BtExit.Caption=END")), 1);
        QVERIFY(!lines.contains(QStringLiteral("BtExit.Caption=ENDE")));
        for (const QString &expected :
             {QStringLiteral("BtExit.Hint=Programm beenden"), QStringLiteral("SpeedItem2.Caption=SENDELISTE"),
              QStringLiteral("Sonderfunktionen1.Caption=Sonderfunktionen"),
              QStringLiteral("DBReinitialisieren1.Caption=DB- Reinitialisieren"),
              QStringLiteral("StrHolderLang.Strings[24]=Bitte Schliessen Sie zuerst das Import Modul"),
              QStringLiteral("StrHoldKurzform.Strings[98]=Externe Temp."),
              QStringLiteral("StrHolder1.Strings[5]=Fertig                  ")})
            QVERIFY2(lines.contains(expected), qPrintable(expected));
        // The language menu's entries are the program's, not texts to translate.
        for (const QString &l : lines)
            QVERIFY2(!l.startsWith(QLatin1String("MnSprache")), qPrintable(l));
        // Empty entries are not collected.
        QVERIFY(!lines.contains(QStringLiteral("StrHolderMsgdlg.Strings[24]=")));
    }

    // A change killed before it was done: the next start puts it right before any
    // window shows the tables, and tells what it undid. A rename killed between its
    // commits (the headers carry the new number, the customer the old one) is
    // completed, or undone when another program gave its new number to a customer
    // of its own; an import killed before its journal's removal is undone.
    void interruptedChangePutRightAtStart_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("notice"); // in the start's information box
        QTest::addColumn<QStringList>("customers");
        QTest::addColumn<QStringList>("owners"); // of the headers, by number
        QTest::newRow("rename completed") << "rename" << "" << QStringList{"K1N"} << QStringList{"K1N"};
        QTest::newRow("rename undone") << "rename, K1N taken"
                                       << "Die Umbenennung von Kunde K1 in K1N wurde nicht abgeschlossen"
                                       << QStringList{"K1", "K1N"} << QStringList{"K1"};
        QTest::newRow("import undone") << "import" << "Der CSV-Import aus NEU.CSV (1 Kunden, 1 Messungen)"
                                       << QStringList{"K1"} << QStringList{"K1"};
    }
    void interruptedChangePutRightAtStart()
    {
        QFETCH(QString, change);
        QFETCH(QString, notice);
        QFETCH(QStringList, customers);
        QFETCH(QStringList, owners);
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        const QString journal = TChangeJournal::FilePath(data + QLatin1Char('/'));
        auto addCustomer = [](const QString &folder, const QString &number, int header) {
            TAdsConnection c;
            c.SetConnectPath(folder);
            c.Connect();
            TAdsTable customers, headers;
            openTable(c, customers, "Kunden");
            customers.Append();
            customers.FieldByName(QStringLiteral("ID"))->SetAsString(number);
            customers.Post();
            if (header) {
                openTable(c, headers, "MessInfo");
                headers.Append();
                headers.FieldByName(QStringLiteral("ID"))->SetAsInteger(header);
                headers.FieldByName(QStringLiteral("KundenNr"))->SetAsString(number);
                headers.Post();
            }
        };
        if (change == QLatin1String("import")) {
            // Another data folder (the delivered tables) with customer K2 and one
            // measurement gives the files.
            QTemporaryDir source;
            for (const QString &f : QDir(data).entryList({QStringLiteral("*.adt")}, QDir::Files))
                QVERIFY(QFile::copy(data + QLatin1Char('/') + f, source.filePath(f)));
            addCustomer(source.path(), QStringLiteral("K2"), 2);
            addCustomer(data, QStringLiteral("K1"), 1);
            QProcess child;
            child.start(QStringLiteral(CHANGE_CHILD_EXE),
                        {source.path(), QStringLiteral("0"), QStringLiteral("export"), source.filePath("NEU.CSV")});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            // Three commits, then the journal's removal.
            child.start(QStringLiteral(CHANGE_CHILD_EXE),
                        {data, QStringLiteral("4"), QStringLiteral("import"), source.filePath("NEU.CSV")});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        } else {
            leaveInterruptedRename(data);
            if (QTest::currentTestFailed())
                return;
            if (change.contains(QLatin1String("taken")))
                addCustomer(data, QStringLiteral("K1N"), 0);
        }
        QVERIFY(QFile::exists(journal));

        QProcess kora;
        startKora(kora, folder, {}, true, {{QStringLiteral("KORA_MESSAGES"), QStringLiteral("no")}});
        QVERIFY(kora.waitForFinished(60000));
        QCOMPARE(kora.exitCode(), 0);
        const QString said = QString::fromUtf8(kora.readAllStandardError());
        if (notice.isEmpty())
            QVERIFY2(!said.contains(QLatin1String("Information:")), qPrintable(said));
        else
            QVERIFY2(said.contains(QStringLiteral("Information: ") + notice), qPrintable(said));
        QVERIFY(!QFile::exists(journal));
        auto column = [&data](const char *table, const char *field) {
            TAdsConnection c;
            c.SetConnectPath(data);
            TAdsTable t;
            openTable(c, t, table);
            QStringList values;
            for (t.First(); !t.Eof(); t.Next())
                values << t.FieldByName(QString::fromLatin1(field))->AsString();
            return values;
        };
        QCOMPARE(column("Kunden", "ID"), customers);
        QCOMPARE(column("MessInfo", "KundenNr"), owners);
    }

    // What the start's recovery needs is held by another program: while the start
    // waits, its window says what for; once the other program lets go it goes on.
    void startShowsWhatItWaitsFor_data()
    {
        QTest::addColumn<QString>("table"); // held by another program, else the change lock
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("waitsFor");
        QTest::newRow("exclusive open") << QStringLiteral("Kunden") << QByteArray("exclusive")
                                        << QStringLiteral("die Tabelle Kunden.adt");
        QTest::newRow("transaction") << QStringLiteral("MessInfo") << QByteArray("shared")
                                     << QStringLiteral("die Tabelle MessInfo.adt");
        QTest::newRow("change lock") << QString() << QByteArray() << QStringLiteral("die Tabellen im Verzeichnis %1/");
    }

    void startShowsWhatItWaitsFor()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, mode);
        QFETCH(QString, waitsFor);
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        leaveInterruptedRename(data);
        if (QTest::currentTestFailed())
            return;

        Holder holder;
        int changeLock = -1;
        if (table.isEmpty()) {
            waitsFor = waitsFor.arg(data);
            changeLock = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(changeLock >= 0 && ::flock(changeLock, LOCK_EX) == 0);
        } else {
            QCOMPARE(holder.start(data, table, mode.constData()), QByteArray("ready"));
            if (mode == "shared")
                QCOMPARE(holder.command("begin"), QByteArray("ok"));
        }

        QProcess kora;
        startKora(kora, folder, {}, true, {{QString::fromLatin1(Sql::kLockWaitEnv), QStringLiteral("600000")}});
        QByteArray err;
        const QByteArray shown = (QStringLiteral("shown: Kora wartet auf ") + waitsFor
                                  + QStringLiteral(", die ein anderes Programm benutzt"))
                                     .toUtf8();
        const bool told = waitForError(kora, err, shown);
        if (table.isEmpty())
            ::close(changeLock);
        else
            holder.send("quit");
        QVERIFY2(told, err.constData());
        QVERIFY(kora.waitForFinished(60000));
        QCOMPARE(kora.exitCode(), 0);
        err += kora.readAllStandardError();
        QVERIFY2(err.contains("closed: got it"), err.constData());
        QVERIFY(kora.readAllStandardOutput().contains("shown"));
        QVERIFY(!QFile::exists(TChangeJournal::FilePath(data + QLatin1Char('/'))));
    }

    void configurationListsAPseudoTerminalMappedInThePortsSection()
    {
        KoraFolder folder;
        QVERIFY(folder.setUp());
        int master = -1, slave = -1;
        char name[256] = {};
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        {
            QFile ini(folder.programDir() + QStringLiteral("/Kora.INI"));
            QVERIFY(ini.open(QIODevice::Append));
            ini.write("COM5=");
            ini.write(name);
            ini.write("\r\n");
        }
        QProcess kora;
        startKora(kora, folder, {}, true, {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("hs.kora.konfig.debug=true")}});
        QVERIFY(kora.waitForFinished(60000));
        ::close(slave);
        ::close(master);
        QCOMPARE(kora.exitCode(), 0);
        const QString err = QString::fromUtf8(kora.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Com5 = ") + QString::fromLocal8Bit(name)), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestKoraStart)
#include "tst_korastart.moc"
