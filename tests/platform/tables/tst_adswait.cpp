// A wait for a table that another program holds is told to the observer once it
// lasts a moment, naming the table, and so is its end.
#include "Holder.h"
#include "LockWait.h"
#include "TableFixture.h"

#include "platform/tables/AdsWait.h"

#include <QtTest>

#include <functional>
#include <thread>

namespace {

struct Recorder : AdsWaitObserver
{
    QStringList heard;
    int ticks = 0;
    std::function<void()> onBegin;

    void waitBegins(const QString &what) override
    {
        heard << QStringLiteral("begins ") + what;
        if (onBegin)
            onBegin();
    }
    void waitGoesOn() override { ++ticks; }
    void waitEnds(bool got) override { heard << (got ? QStringLiteral("got it") : QStringLiteral("given up")); }
};

struct Installed
{
    explicit Installed(AdsWaitObserver *o) { AdsWait::setObserver(o); }
    ~Installed() { AdsWait::setObserver(nullptr); }
};

} // namespace

class TestAdsWait : public QObject
{
    Q_OBJECT

private slots:
    void waitForAHeldTableIsTold_data()
    {
        QTest::addColumn<QByteArray>("hold");    // how the other program holds Kunden
        QTest::addColumn<bool>("write");         // else an open waits
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("letGo");         // the other program ends once the wait is told
        QTest::addColumn<bool>("onThread");      // the wait runs on another thread
        QTest::addColumn<QStringList>("heard");

        // The expected first line names the table file, Kunden.adt, not just the table name.
        const QString begins = QStringLiteral("begins die Tabelle Kunden.adt");
        const QString got = QStringLiteral("got it");
        const QString givenUp = QStringLiteral("given up");
        // Rows where the holder lets go allow 20000 ms, so the wait outlasts the holder's exit.
        // Rows that give up allow 1500 ms, which is past the moment but ends while the table is
        // still held.
        QTest::newRow("in-use mark, let go") << QByteArray("exclusive") << false << 20000 << true << false
                                             << QStringList{begins, got};
        QTest::newRow("in-use mark, given up") << QByteArray("exclusive") << false << 1500 << false << false
                                               << QStringList{begins, givenUp};
        QTest::newRow("engine lock on open, let go") << QByteArray("lockall") << false << 20000 << true << false
                                                     << QStringList{begins, got};
        QTest::newRow("engine lock on write, let go") << QByteArray("transaction") << true << 20000 << true << false
                                                      << QStringList{begins, got};
        QTest::newRow("engine lock on write, given up") << QByteArray("transaction") << true << 1500 << false << false
                                                        << QStringList{begins, givenUp};
        // A wait of 200 ms ends before the moment, so the observer is expected to hear nothing,
        // although the open or write still fails.
        QTest::newRow("in-use mark, shorter than the moment") << QByteArray("exclusive") << false << 200 << false
                                                              << false << QStringList{};
        QTest::newRow("engine lock, shorter than the moment") << QByteArray("transaction") << true << 200 << false
                                                              << false << QStringList{};
        // These rows allow 1500 ms, as the given-up rows do, yet expect nothing to be heard when
        // the wait runs off the test's own thread.
        QTest::newRow("in-use mark, another thread") << QByteArray("exclusive") << false << 1500 << false << true
                                                     << QStringList{};
        QTest::newRow("engine lock, another thread") << QByteArray("transaction") << true << 1500 << false << true
                                                     << QStringList{};
    }

    void waitForAHeldTableIsTold()
    {
        QFETCH(QByteArray, hold);
        QFETCH(bool, write);
        QFETCH(int, waitMs);
        QFETCH(bool, letGo);
        QFETCH(bool, onThread);
        QFETCH(QStringList, heard);

        TableFixture fx;
        fx.createCustomers({QStringLiteral("1")});
        Holder holder;
        // A "transaction" hold opens the table shared and then begins. That row's lock only blocks
        // the write, which is why those rows set write. Any other hold passes its own text as the
        // mode.
        const char *mode = hold == "transaction" ? "shared" : hold.constData();
        QCOMPARE(holder.start(fx.dir.path(), QStringLiteral("Kunden"), mode), QByteArray("ready"));
        if (hold == "transaction")
            QCOMPARE(holder.command("begin"), QByteArray("ok"));

        Recorder recorder;
        // The quit is sent from inside waitBegins, so the table is released only after the wait
        // has been told. This keeps "begins" ahead of "got it".
        if (letGo)
            recorder.onBegin = [&holder] { holder.send("quit"); };
        // Declared after recorder, so it is destroyed first. The observer is cleared before the
        // Recorder it points to goes away.
        Installed installed(&recorder);
        LockWait wait(waitMs);

        bool ok = false;
        // The start value is General, so the InUse check passes only if an EAdsError of that kind
        // was really caught.
        EAdsError::Kind kind = EAdsError::General;
        auto run = [&] {
            try {
                TAdsTable t;
                if (write) {
                    fx.open(t, QStringLiteral("Kunden"));
                    t.Append();
                    t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("2"));
                    t.Post();
                } else {
                    fx.open(t, QStringLiteral("Kunden"));
                }
                ok = true;
            } catch (const EAdsError &e) {
                kind = e.kind();
            }
        };
        // The thread is joined at once, so ok and kind, captured by reference, are written before
        // the checks read them.
        if (onThread)
            std::thread(run).join();
        else
            run();

        QCOMPARE(recorder.heard, heard);
        // Success is expected exactly in the rows where the holder quits.
        QCOMPARE(ok, letGo);
        if (!ok)
            QCOMPARE(kind, EAdsError::InUse);
        // A wait given up a second past the moment was told that it goes on.
        if (heard.contains(QStringLiteral("given up")))
            QVERIFY(recorder.ticks > 0);
    }
};

QTEST_GUILESS_MAIN(TestAdsWait)
#include "tst_adswait.moc"
