// Filing one staged record: the value rows of every TDA record kind, rows of other
// measurements left alone, and the recovery of a filing a crash interrupted.
#include "KundenFixture.h"
#include "../platform/tables/Holder.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/MeasurementFiling.h"

#include <QtTest>

#include <optional>

namespace {

const QString kLine2 = QStringLiteral("2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0");

// The value rows of measurement `id` as "MWNr|KurzBez|Einheit|Wert".
QStringList valueRows(KundenFixture &fx, int id)
{
    QStringList out;
    for (const QString &r : fx.rows("Messdaten", "ID;MWNr", {"ID", "MWNr", "KurzBez", "Einheit", "Wert"}))
        if (r.section('|', 0, 0) == QString::number(id))
            out << r.section('|', 1);
    return out;
}

void setMark(KundenFixture &fx, const QString &mark)
{
    TAdsTable t;
    fx.open(t, "MessInfoTMP", "ID;Zeit;Typ");
    t.First();
    t.Edit();
    t.FieldByName("Messungen")->SetAsString(mark);
    t.Post();
}

// K1 with one staged TDA record, the staging table standing on it, and a filing.
struct OneStaged
{
    KundenFixture fx;
    TAdsTable staging;
    std::optional<TMeasurementFiling> filing;
    OneStaged()
    {
        fx.customer("K1", "Anna Alt");
        fx.stageTda("K1", kLine2);
        fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
        staging.First();
        filing.emplace(fx.connection, nullptr, QString(), false);
    }
};

} // namespace

class TestMeasurementFiling : public QObject
{
    Q_OBJECT

private slots:
    void tdaValueRows_data();
    void tdaValueRows();
    void storeValueRowsReplacesOnlyItsRows();
    void customerGoneSinceTheChoice();
    void headerNumberTakenWhileTheFilingWaits();
    void tablesChangedSinceTheDecision_data();
    void tablesChangedSinceTheDecision();
    void stagedRecordFoundByItsKey();
    void recovery_data();
    void recovery();
    void earlierJournalOfAZivReplacement();
};

void TestMeasurementFiling::tdaValueRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("bentone");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("rows");
    QFile f(QStringLiteral(TEST_DATA_DIR "/values.golden"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList blocks = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n= "));
    for (const QString &block : blocks.mid(1)) {
        QStringList lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString name = lines.takeFirst();
        const QString line = lines.takeFirst().mid(5);
        const bool bentone = lines.takeFirst().endsWith(QLatin1Char('1'));
        const QString language = lines.takeFirst().mid(9).trimmed();
        QTest::newRow(qPrintable(name)) << line << bentone << language << lines;
    }
}

void TestMeasurementFiling::tdaValueRows()
{
    QFETCH(QString, line);
    QFETCH(bool, bentone);
    QFETCH(QString, language);
    QFETCH(QStringList, rows);

    KundenFixture fx;
    fx.addErrorCode(5, 12, QString::fromUtf8("Zündfehler"), QStringLiteral("Errore di accensione"));
    fx.addErrorCode(7, 41, QStringLiteral("Flammenausfall"));
    fx.customer("K1", "Anna Alt");
    fx.stageTda("K1", line);
    TAdsTable staging;
    fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
    staging.First();
    TMeasurementFiling filing(fx.connection, nullptr, language, bentone);
    QCOMPARE(filing.FileNew(staging, TStagedMeasurement(staging), "K1"), TFilingOutcome::Done);
    QCOMPARE(valueRows(fx, 1), rows);
}

void TestMeasurementFiling::storeValueRowsReplacesOnlyItsRows()
{
    DataFixture fx;
    TAdsTable values;
    fx.open(values, QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr"));
    StoreValueRows(values, 3, {{1, "A", "", "old"}, {99, "Z", "", "keep"}});
    StoreValueRows(values, 4, {{1, "A", "", "other measurement"}});
    StoreValueRows(values, 3, {{1, "B", "u", ""}});
    QStringList got;
    for (values.First(); !values.Eof(); values.Next())
        got << values.FieldByName("ID")->AsString() + values.FieldByName("MWNr")->AsString() + "="
                   + values.FieldByName("Wert")->AsString() + values.FieldByName("KurzBez")->AsString();
    QCOMPARE(got, (QStringList{"31=----B", "399=keepZ", "41=other measurementA"}));
}

// The take-over chose the customer; another program deletes it before the filing
// has the tables' locks. The filing looks again under them: nothing is filed under
// a number nobody has, and the record stays staged.
void TestMeasurementFiling::customerGoneSinceTheChoice()
{
    OneStaged one;
    KundenFixture &fx = one.fx;
    QVERIFY(one.filing->CustomerExists("K1"));
    {
        TAdsTable other;
        fx.open(other, "Kunden", "ID");
        QVERIFY(other.FindKey({"K1"}));
        other.Delete();
    }
    try {
        one.filing->FileNew(one.staging, TStagedMeasurement(one.staging), "K1");
        QFAIL("filed under a customer that is gone");
    } catch (const EAdsError &e) {
        QVERIFY2(e.message().contains(QLatin1String("K1")), qPrintable(e.message()));
    }
    QVERIFY(fx.rows("MessInfo", "ID", {"ID"}).isEmpty());
    QVERIFY(fx.rows("Messdaten", "ID;MWNr", {"ID"}).isEmpty());
    QCOMPARE(fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}), QStringList{"K1"});
    QVERIFY(!QFile::exists(TChangeJournal::FilePath(fx.folder())));
}

// Another program adds a measurement header while the filing waits for the tables'
// locks: the filing takes the next number under them, so both measurements stay.
void TestMeasurementFiling::headerNumberTakenWhileTheFilingWaits()
{
    OneStaged one;
    KundenFixture &fx = one.fx;
    Holder other;
    QCOMPARE(other.start(fx.dir.path(), QStringLiteral("MessInfo"), "shared"), QByteArray("ready"));
    QCOMPARE(other.command("begin"), QByteArray("ok"));
    QCOMPARE(other.command("append 1"), QByteArray("ok")); // not committed: not seen yet
    CommitWhenWaitedFor observer(other);

    QCOMPARE(one.filing->FileNew(one.staging, TStagedMeasurement(one.staging), "K1"), TFilingOutcome::Done);
    QCOMPARE(other.reply(), QByteArray("ok"));
    QVERIFY(other.quit());
    QCOMPARE(fx.rows("MessInfo", "ID", {"ID", "KundenNr"}), (QStringList{"1|", "2|K1"}));
    QVERIFY(!valueRows(fx, 2).isEmpty());
    QVERIFY(fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}).isEmpty());
}

void TestMeasurementFiling::tablesChangedSinceTheDecision_data()
{
    QTest::addColumn<bool>("replace");       // decided: replace K1's measurement 7 of the key, else file new
    QTest::addColumn<QString>("meanwhile");  // what another program did before the filing's locks
    QTest::addColumn<TFilingOutcome>("outcome");
    QTest::addColumn<QStringList>("headers"); // ID|KundenNr|first value
    QTest::addColumn<QStringList>("staged");

    QTest::newRow("new, a measurement of its key filed") << false << "filed" << TFilingOutcome::Changed
                                                         << QStringList{"7|K1|alt"} << QStringList{"K1"};
    QTest::newRow("replacing, the record removed") << true << "removed" << TFilingOutcome::Gone
                                                   << QStringList{"7|K1|alt"} << QStringList{};
    QTest::newRow("replacing, the measurement deleted") << true << "deleted" << TFilingOutcome::Changed
                                                        << QStringList{} << QStringList{"K1"};
}

// The take-over decided on the tables as it read them; another program changed
// them before the filing had their locks. The filing goes by what is committed
// under the locks and writes nothing that no longer fits.
void TestMeasurementFiling::tablesChangedSinceTheDecision()
{
    QFETCH(bool, replace);
    QFETCH(QString, meanwhile);
    QFETCH(TFilingOutcome, outcome);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, staged);

    OneStaged one;
    KundenFixture &fx = one.fx;
    const QString time = QStringLiteral("15.03.2023 14:30");
    if (replace)
        fx.header("K1", 7, 2, time, {"alt"});
    const TStagedMeasurement s(one.staging);
    QCOMPARE(one.filing->FindFiled("K1", s.zeit, s.kind), replace);

    if (meanwhile == "filed") {
        fx.header("K1", 7, 2, time, {"alt"});
    } else if (meanwhile == "removed") {
        TAdsTable other;
        fx.open(other, "MessInfoTMP", "ID;Zeit;Typ");
        other.First();
        other.Delete();
    } else {
        TAdsTable other;
        fx.open(other, "MessInfo", "ID");
        QVERIFY(other.FindKey({7}));
        other.Delete();
    }

    QCOMPARE(replace ? one.filing->Replace(one.staging, s, "K1") : one.filing->FileNew(one.staging, s, "K1"), outcome);
    QStringList got;
    for (const QString &h : fx.rows("MessInfo", "ID", {"ID", "KundenNr"}))
        got << h + '|' + valueRows(fx, h.section('|', 0, 0).toInt()).value(0).section('|', 3);
    QCOMPARE(got, headers);
    QCOMPARE(fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}), staged);
    QVERIFY(!QFile::exists(TChangeJournal::FilePath(fx.folder())));
}

// A filing's journal names its staged record by number and key. A reload of the
// staging table gave the number to another customer's record, which the recovery
// stands on first: that record is not taken for the filed one.
void TestMeasurementFiling::stagedRecordFoundByItsKey()
{
    KundenFixture fx;
    fx.customer("K1", "Anna Alt");
    fx.header("K1", 1, 2, "15.03.2023 14:30", {"21.5"});
    fx.stageTda("K1", kLine2);
    fx.stageTda("A1", kLine2);
    qint64 othersRecord = 0;
    {
        TAdsTable t;
        fx.open(t, "MessInfoTMP", "ID;Zeit;Typ");
        t.First();
        QCOMPARE(t.FieldByName("ID")->AsString(), QStringLiteral("A1"));
        othersRecord = t.RecordId();
    }
    QFile journal(TChangeJournal::FilePath(fx.folder()));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    const QByteArray zeit = QByteArray::number(KundenFixture::at("15.03.2023 14:30"), 'g', 17);
    journal.write(R"({"change":"file","customer":"K1","header":1,"staged":{"record":)" + QByteArray::number(othersRecord)
                  + R"(,"customer":"K1","zeit":)" + zeit + R"(,"kind":2}})" + "\n");
    journal.close();

    QCOMPARE(TChangeJournal::Recover(fx.connection), QStringLiteral("Messung 1 von Kunde K1 übernehmen"));
    QVERIFY(fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}).contains("A1"));
}

void TestMeasurementFiling::recovery_data()
{
    // One staged TDA record of K1 (15.03.2023 14:30, kind 2, first value 21.5); the
    // header 1 of K1 holds the value "alt".
    QTest::addColumn<QString>("header");       // "customer|kind|time" of header 1, empty for none
    QTest::addColumn<QString>("mark");         // the staged record's mark
    QTest::addColumn<bool>("orphans");         // value rows under 2 and 3, without header
    QTest::addColumn<QString>("lastDateBefore");
    QTest::addColumn<QStringList>("staged");   // remaining staged records: ID|mark
    QTest::addColumn<QStringList>("values");   // first value rows: ID|Wert
    QTest::addColumn<QString>("lastDate");

    const QString t = QStringLiteral("15.03.2023 14:30");
    QTest::newRow("orphans removed") << QString("K1|2|" + t) << QString() << true << "" << QStringList{"K1|"}
                                     << QStringList{"1|alt"} << "";
    QTest::newRow("filed, still staged: completed") << QString("K1|2|" + t) << "N1" << false << "01.03.2023"
                                                    << QStringList{} << QStringList{"1|alt"} << "15.03.2023";
    QTest::newRow("assigned to another customer, still staged") << QString("K2|2|" + t) << "N1" << false << ""
                                                                << QStringList{} << QStringList{"1|alt"} << "";
    QTest::newRow("header not written: mark cleared") << QString() << "N1" << true << "" << QStringList{"K1|"}
                                                      << QStringList{} << "";
    QTest::newRow("number taken by another measurement") << QString("K1|3|" + t) << "N1" << false << ""
                                                         << QStringList{"K1|"} << QStringList{"1|alt"} << "";
    QTest::newRow("replacement completed") << QString("K1|2|" + t) << "R1" << false << "" << QStringList{}
                                           << QStringList{"1|21.5"} << "15.03.2023";
    QTest::newRow("replaced measurement deleted meanwhile") << QString() << "R1" << false << ""
                                                            << QStringList{"K1|"} << QStringList{} << "";
}

void TestMeasurementFiling::recovery()
{
    QFETCH(QString, header);
    QFETCH(QString, mark);
    QFETCH(bool, orphans);
    QFETCH(QString, lastDateBefore);
    QFETCH(QStringList, staged);
    QFETCH(QStringList, values);
    QFETCH(QString, lastDate);

    KundenFixture fx;
    fx.customer("K1", "Anna Alt", lastDateBefore.isEmpty() ? QStringList{} : QStringList{"LastDate=" + lastDateBefore});
    fx.customer("K2", "Bert Bau");
    if (!header.isEmpty()) {
        const QStringList p = header.split('|');
        fx.header(p.at(0), 1, p.at(1).toInt(), p.at(2), {"alt"});
    }
    if (orphans) {
        TAdsTable v;
        fx.open(v, "Messdaten");
        for (int id : {2, 3}) {
            v.Append();
            v.FieldByName("ID")->SetAsInteger(id);
            v.FieldByName("MWNr")->SetAsInteger(1);
            v.FieldByName("Wert")->SetAsString("verwaist");
            v.Post();
        }
    }
    fx.stageTda("K1", kLine2);
    if (!mark.isEmpty())
        setMark(fx, mark);

    TMeasurementFiling filing(fx.connection, nullptr, QString(), false);
    filing.Recover();

    QCOMPARE(fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Messungen"}), staged);
    QStringList first;
    for (const QString &r : fx.rows("Messdaten", "ID;MWNr", {"ID", "MWNr", "Wert"}))
        if (r.section('|', 1, 1) == "1")
            first << r.section('|', 0, 0) + '|' + r.section('|', 2);
    QCOMPARE(first, values);
    QCOMPARE(fx.lastDate("K1"), lastDate);
}

// A ZIV replacement that a crash interrupted, its journal written by an earlier build
// (with "keepEmpty"): completed, its empty value stays empty.
void TestMeasurementFiling::earlierJournalOfAZivReplacement()
{
    KundenFixture fx;
    fx.customer("K1", "Anna Alt");
    fx.header("K1", 1, 2, "15.03.2023 14:30", {"alt", "alt"});
    QFile journal(TChangeJournal::FilePath(fx.folder()));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    const QByteArray zeit = QByteArray::number(KundenFixture::at("15.03.2023 14:30"), 'g', 17);
    journal.write(R"({"change":"replace","customer":"K1","header":1,"staged":{"record":0,"customer":"K1","zeit":)" + zeit
                  + R"(,"kind":2},"rows":[[1,"Traum","C",""],[2,"Tgas","C","180"]],"keepEmpty":true,"tda":false,"fuel":null})"
                  + "\n");
    journal.close();

    QCOMPARE(TChangeJournal::Recover(fx.connection), QStringLiteral("Messung 1 von Kunde K1 ersetzen"));
    QVERIFY(!journal.exists());
    QCOMPARE(valueRows(fx, 1), (QStringList{"1|Traum|C|", "2|Tgas|C|180"}));
}

QTEST_GUILESS_MAIN(TestMeasurementFiling)
#include "tst_measurementfiling.moc"
