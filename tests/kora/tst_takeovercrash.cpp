// The take-over killed (SIGKILL) before each of its commits: once the next take-over
// has opened the tables, every received measurement is staged or filed, never both,
// no value row is without its header, and that take-over ends where an
// uninterrupted one ends, asking only about the measurement taken over before. An
// assignment that replaces a measurement is whole after a kill at any commit, and
// refused, with nothing changed, on a full disk.
#include "KundenFixture.h"
#include "../platform/tables/TmpfsMount.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/CustomerState.h"
#include "kora/core/MeasurementFiling.h"
#include "kora/TakeOver.h"
#include "platform/MessageService.h"

#include <QProcess>
#include <QtTest>

namespace {

const QString kTime = QStringLiteral("15.03.2023 14:30");
// K1's flue-gas measurement was taken over before (its value "alt"); the rest is new.
const QStringList kStaged{
    QStringLiteral("K1|2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0"),
    QStringLiteral("K1|3;2303151430;1;55;8;20;0;-0.1;1.6;9;3"),
    QStringLiteral("K2|2;2303161000;1;19;170;58;7.9;10;0;-0.1;1.5;9.4;5;7;0;0;0;0;0;0"),
    QStringLiteral("K2|4;2303161010;20,9;3"),
};

void prepare(KundenFixture &fx)
{
    fx.fuel(1, "Heizöl EL");
    fx.customer("K1", "Anna Alt");
    fx.customer("K2", "Bert Bau");
    fx.header("K1", 1, 2, kTime, {"alt"});
    for (const QString &s : kStaged)
        fx.stageTda(s.section('|', 0, 0), s.section('|', 1));
}

struct Recorded : TOverwriteQuestion
{
    int asked = 0;
    OverwriteAnswer Ask(const QString &, const QString &) override
    {
        ++asked;
        return OverwriteAnswer::All;
    }
};

QStringList dump(KundenFixture &fx)
{
    return fx.rows("MessInfo", "ID", {"ID", "KundenNr", "TypNr", "Zeit", "Brennstoff", "Typ"})
           + fx.rows("Messdaten", "ID;MWNr", {"ID", "MWNr", "Wert", "KurzBez", "Einheit"})
           + fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ", "Messungen"})
           + fx.rows("Kunden", "ID", {"ID", "LastDate"});
}

// What is wrong with the tables after the recovery; empty when nothing is.
QString violations(KundenFixture &fx)
{
    QStringList wrong;
    QSet<QString> headerIds;
    QHash<QString, QString> headerByKey; // customer|kind|time -> ID
    for (const QString &h : fx.rows("MessInfo", "ID", {"ID", "KundenNr", "TypNr", "Zeit"})) {
        const QString key = h.section('|', 1);
        if (headerByKey.contains(key))
            wrong << "two headers of " + key;
        headerByKey.insert(key, h.section('|', 0, 0));
        headerIds.insert(h.section('|', 0, 0));
    }
    QHash<QString, QString> firstValue;
    for (const QString &v : fx.rows("Messdaten", "ID;MWNr", {"ID", "MWNr", "Wert"})) {
        if (!headerIds.contains(v.section('|', 0, 0)))
            wrong << "value row without header: " + v;
        if (v.section('|', 1, 1) == "1")
            firstValue.insert(v.section('|', 0, 0), v.section('|', 2));
    }
    const QStringList staged = fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ", "Zeit"});
    for (const QString &s : kStaged) {
        const QString customer = s.section('|', 0, 0);
        const QString kind = s.section('|', 1, 1).section(';', 0, 0);
        const bool isStaged = std::any_of(staged.begin(), staged.end(), [&](const QString &r) {
            return r.startsWith(customer + '|' + kind + '|');
        });
        const auto header = std::find_if(headerByKey.keyValueBegin(), headerByKey.keyValueEnd(), [&](auto kv) {
            return kv.first.startsWith(customer + '|' + kind + '|');
        });
        if (header == headerByKey.keyValueEnd()) {
            if (!isStaged)
                wrong << "lost: " + s;
            continue;
        }
        const QString value = firstValue.value(header->second);
        // Taken over before: staged means the old values, not staged the new ones.
        const bool filedNow = value != QLatin1String("alt");
        if (isStaged && filedNow)
            wrong << "staged and filed: " + s;
        if (!isStaged && !filedNow)
            wrong << "left staging unfiled: " + s;
    }
    return wrong.join(QStringLiteral("; "));
}

// K2's flue-gas measurement, received again under the number K7.
void prepareAssignment(KundenFixture &fx)
{
    fx.fuel(1, "Heizöl EL");
    fx.customer("K2", "Bert Bau");
    fx.header("K2", 1, 2, kTime, {"alt"});
    fx.stageTda("K7", kStaged.first().section('|', 1));
}

int stepsOf(const QByteArray &out)
{
    return QRegularExpression(QStringLiteral("steps (\\d+)")).match(QString::fromLatin1(out)).captured(1).toInt();
}

} // namespace

class TestTakeOverCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedBeforeEachCommit();
    void assignmentKilledBeforeEachCommit();
    void assignmentOnAFullDisk();
};

void TestTakeOverCrash::killedBeforeEachCommit()
{
    KundenFixture whole;
    prepare(whole);
    QProcess child;
    child.start(QStringLiteral(CHANGE_CHILD_EXE), {whole.dir.path(), QStringLiteral("0"), QStringLiteral("takeover")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    const int steps = stepsOf(out);
    QVERIFY2(steps >= 2 * kStaged.size(), out.constData());
    const QStringList expected = dump(whole);
    QCOMPARE(violations(whole), QString());

    for (int n = 1; n <= steps; ++n) {
        const QString moment = QStringLiteral("killed before commit %1: ").arg(n);
        KundenFixture fx;
        prepare(fx);
        QProcess p;
        p.start(QStringLiteral(CHANGE_CHILD_EXE), {fx.dir.path(), QString::number(n), QStringLiteral("takeover")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);

        // What the next take-over finds once it has opened the tables.
        TMeasurementFiling(fx.connection, nullptr, QString(), false).Recover();
        const QString wrong = violations(fx);
        QVERIFY2(wrong.isEmpty(), qPrintable(moment + wrong));
        const bool hitStillStaged = fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ"}).contains("K1|2");

        Recorded question;
        TCustomerState state;
        const TTakeOverResult r = TMeasurementTakeOver(fx.connection, question, state)
                                      .TakeOverAll(TransferProtocol::Tda);
        QVERIFY2(r.Failed == 0, qPrintable(moment + "a record failed"));
        // Only the measurement taken over before the run may be asked about, and only
        // while it is still staged.
        QVERIFY2(question.asked == (hitStillStaged ? 1 : 0),
                 qPrintable(moment + QStringLiteral("asked %1 times").arg(question.asked)));
        QVERIFY2(dump(fx) == expected, qPrintable(moment + dump(fx).join(" / ")));
    }
}

void TestTakeOverCrash::assignmentKilledBeforeEachCommit()
{
    const QStringList assign{"assign", "K7", "K2"};
    KundenFixture whole;
    prepareAssignment(whole);
    const QStringList before = dump(whole);
    QProcess child;
    child.start(QStringLiteral(CHANGE_CHILD_EXE), QStringList{whole.dir.path(), QStringLiteral("0")} + assign);
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    const int steps = stepsOf(out);
    QVERIFY2(steps >= 4, out.constData());
    const QStringList expected = dump(whole);
    QVERIFY(expected != before);

    for (int n = 1; n <= steps; ++n) {
        KundenFixture fx;
        prepareAssignment(fx);
        QProcess p;
        p.start(QStringLiteral(CHANGE_CHILD_EXE), QStringList{fx.dir.path(), QString::number(n)} + assign);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // The user's answer is on record: the next filing completes the replacement.
        TMeasurementFiling(fx.connection, nullptr, QString(), false).Recover();
        QVERIFY2(dump(fx) == expected, qPrintable(QStringLiteral("killed before commit %1: ").arg(n) + dump(fx).join(" / ")));
    }
}

// The data folder fills up while the question stands: the replacement is refused
// and said, and nothing changed.
void TestTakeOverCrash::assignmentOnAFullDisk()
{
    KundenFixture fx;
    prepareAssignment(fx);
    fx.connection.Disconnect();
    TmpfsMount mount;
    if (!mount.mount(fx.dir.path(), 16384))
        QSKIP("mounting a tmpfs is not permitted here");
    fx.connection.Connect();
    const QStringList before = dump(fx);
    TAdsTable staging;
    fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
    staging.First();
    RecordingMessageService messages;
    ScopedMessageService scoped(&messages);
    struct FillWhenAsked : TOverwriteQuestion
    {
        TmpfsMount &mount;
        bool filled = false;
        explicit FillWhenAsked(TmpfsMount &m) : mount(m) {}
        OverwriteAnswer Ask(const QString &, const QString &) override
        {
            filled = mount.fill();
            return OverwriteAnswer::Yes;
        }
    } question(mount);
    TCustomerState state;
    state.SetCustomerFormExists(true);
    state.SetSelectedCustomer("K2");

    QVERIFY(!TMeasurementTakeOver(fx.connection, question, state).AssignCurrent(TransferProtocol::Tda, staging));
    QVERIFY(question.filled);
    QCOMPARE(messages.entries.size(), 1);
    QCOMPARE(messages.entries.first().kind, MessageService::Kind::Error);
    QVERIFY2(messages.entries.first().text.contains(QLatin1String("Speicherplatz")), qPrintable(messages.texts().join("")));
    QVERIFY(QFile::remove(fx.dir.filePath("fill.bin")));
    QVERIFY(!QFile::exists(TChangeJournal::FilePath(fx.folder())));
    QCOMPARE(dump(fx), before);
}

QTEST_GUILESS_MAIN(TestTakeOverCrash)
#include "tst_takeovercrash.moc"
