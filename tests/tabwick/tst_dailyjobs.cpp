// The daily jobs, headless: times of day, the clock of a job and the settings file.
#include "tabwick/ops/DailyJobs.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns "hh:mm:ss" into milliseconds since midnight, the unit ParseTimeOfDay returns and Tick
// takes. For example, "07:05:00" gives (7 * 3600 + 5 * 60) * 1000 = 25,500,000. Every part needs
// two digits here, so the looser spellings that the parser accepts appear only in the text column.
int at(const char *hhmmss)
{
    return QTime::fromString(QString::fromLatin1(hhmmss), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay();
}

} // namespace

class TestDailyJobs : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the accepted forms: one or two digits per part, optional seconds, and blanks
    // around the text. Hours stop at 23 and minutes at 59. Text with no colon, with letters, or
    // with only blanks around the colon is refused.
    void timesOfDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: not a time
        QTest::newRow("hh:mm") << "23:00" << at("23:00:00");
        QTest::newRow("h:m") << "7:5" << at("07:05:00");
        QTest::newRow("seconds") << " 12:00:30 " << at("12:00:30");
        QTest::newRow("midnight") << "00:00" << 0;
        QTest::newRow("hour 24") << "24:00" << -1;
        QTest::newRow("minute 60") << "12:60" << -1;
        QTest::newRow("empty mask") << "  :  " << -1;
        QTest::newRow("letters") << "ab:cd" << -1;
        QTest::newRow("no colon") << "1200" << -1;
    }

    // A refused text must give exactly this German message, with the text quoted as it was passed,
    // blanks and all. An accepted one must give the same millisecond count as at().
    void timesOfDay()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        const Result<int> r = ParseTimeOfDay(text);
        if (ms < 0) {
            QVERIFY(!r);
            QCOMPARE(r.error(), QStringLiteral("'%1' ist keine gültige Zeit").arg(text));
        } else {
            QVERIFY(r);
            QCOMPARE(*r, ms);
        }
    }

    // Each row drives one job object through its ticks in order, so the result of a tick depends
    // on the ticks before it. A tick exactly at the set time stays silent and a later tick in the
    // window fires. Further ticks in the same window stay silent, and the next day's window fires
    // again.
    void jobClock_data()
    {
        // Ticks in order; "!" marks the ticks at which the job must fire.
        QTest::addColumn<QString>("time");
        QTest::addColumn<QStringList>("ticks");
        QTest::newRow("once in its window, again the next day")
            << "12:00" << QStringList{"11:59:55", "!12:00:05", "12:00:15", "12:04:55", "12:05:05", "23:00:00",
                                      "!12:00:10"};
        // The tick at 12:00:00 itself does not fire. The window starts after the set time, so the
        // tick ten seconds later is the one that fires.
        QTest::newRow("exactly at its time it waits")
            << "12:00" << QStringList{"12:00:00", "!12:00:10"};
        // The first tick comes at 23:02, two minutes after the set time, and still fires. The job
        // does not need to see the moment its window opens.
        QTest::newRow("started inside its window") << "23:00" << QStringList{"!23:02:00", "23:02:10"};
        // After firing at 23:58:05, the ticks at 23:59:55 and 00:01:00 stay silent. They fall in
        // the same window, which runs past midnight, so only the next evening fires again.
        QTest::newRow("window across midnight")
            << "23:58" << QStringList{"!23:58:05", "23:59:55", "00:01:00", "00:03:05", "12:00:00", "!23:58:05"};
        // The job never saw 23:58, yet 00:00:05 fires, because the window that opened before
        // midnight still covers it. The 23:58:01 at the end belongs to the next day's window.
        QTest::newRow("first tick after midnight")
            << "23:58" << QStringList{"23:57:00", "!00:00:05", "00:02:55", "00:03:05", "!23:58:01"};
    }

    void jobClock()
    {
        QFETCH(QString, time);
        QFETCH(QStringList, ticks);
        // Each row uses a fresh job. The set time is dereferenced without a check, because every
        // row's time is valid.
        TDailyJob job;
        job.SetTime(*ParseTimeOfDay(time));
        for (const QString &t : ticks) {
            const bool due = t.startsWith(QLatin1Char('!'));
            // The "!" is cut off before the time is read. qPrintable(t) puts the failing tick,
            // mark included, in the failure message.
            QVERIFY2(job.Tick(at(qPrintable(t.mid(due ? 1 : 0)))) == due, qPrintable(t));
        }
    }

    // A job with no time set must stay silent on every tick. One tick every ten seconds over
    // kDayMs is 8,640 ticks, none of which may fire.
    void jobWithoutTimeNeverFires()
    {
        TDailyJob job;
        job.SetTime(std::nullopt);
        for (int ms = 0; ms < TDailyJob::kDayMs; ms += 10000)
            QVERIFY(!job.Tick(ms));
    }

    // DueTime gives the start of the window that "now" falls in. For example, 12:00:05 with a
    // 12:00 job gives 12:00 of the same day, and 00:01:00 with a 23:58 job gives 23:58 of the
    // previous day, rolling back across a year's end too.
    void dueTime_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::newRow("in its window") << "12:00" << "2024-03-02 12:00:05" << "2024-03-02 12:00:00";
        QTest::newRow("window across midnight") << "23:58" << "2024-03-02 00:01:00" << "2024-03-01 23:58:00";
        QTest::newRow("new year") << "23:58" << "2024-01-01 00:02:00" << "2023-12-31 23:58:00";
    }

    void dueTime()
    {
        QFETCH(QString, time);
        QFETCH(QString, now);
        QFETCH(QString, due);
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        TDailyJob job;
        job.SetTime(*ParseTimeOfDay(time));
        QCOMPARE(job.DueTime(QDateTime::fromString(now, format)), QDateTime::fromString(due, format));
    }

    // A claim is tied to the settings file, a job name and a due time. While one claim is held,
    // other claims of that job report Busy. Once it has ended, the same due time reports
    // AlreadyRun, and any later due time can be claimed again.
    void oneRunPerDueTime()
    {
        // Two copies of the tool share the user's settings file.
        QTemporaryDir dir;
        // Neither folder on this path exists yet, and the first claim must still succeed here.
        const QString file = dir.filePath(QStringLiteral("neu/Tabwick/Tabwick.ini"));
        const QDateTime due(QDate(2024, 3, 1), QTime(12, 0));
        const QString autoJob = QStringLiteral("AUTO");
        {
            // The claim named first is held until the enclosing block closes. The unnamed claims
            // on the following lines end at the end of their own statements.
            const TDailyRunClaim first(file, autoJob, due);
            QCOMPARE(first.state(), TDailyRunClaim::Claimed);
            // While it runs the other copy waits; the other job is free.
            QCOMPARE(TDailyRunClaim(file, autoJob, due).state(), TDailyRunClaim::Busy);
            // A held claim blocks its job for every due time, not only its own.
            QCOMPARE(TDailyRunClaim(file, autoJob, due.addDays(1)).state(), TDailyRunClaim::Busy);
            // A different job name is not affected by the held claim.
            QCOMPARE(TDailyRunClaim(file, QStringLiteral("PROGRAMM"), due).state(), TDailyRunClaim::Claimed);
        }
        // The first claim has ended, so its due time now counts as already run.
        QCOMPARE(TDailyRunClaim(file, autoJob, due).state(), TDailyRunClaim::AlreadyRun);
        // A later due time, also the same day after the time was changed, runs again.
        QCOMPARE(TDailyRunClaim(file, autoJob, due.addSecs(3600)).state(), TDailyRunClaim::Claimed);
        // The next day's due time is claimed and ended within this statement. The next line then
        // sees it as run.
        QCOMPARE(TDailyRunClaim(file, autoJob, due.addDays(1)).state(), TDailyRunClaim::Claimed);
        QCOMPARE(TDailyRunClaim(file, autoJob, due.addDays(1)).state(), TDailyRunClaim::AlreadyRun);
        // The settings keep their values next to the record.
        TDailySettings s;
        s.AutoZeit = QStringLiteral("12:00");
        // Saving the settings rewrites the same file, yet the next line shows the run record kept.
        QVERIFY(s.Save(file));
        QCOMPARE(TDailyRunClaim(file, autoJob, due.addDays(1)).state(), TDailyRunClaim::AlreadyRun);
        QCOMPARE(TDailySettings::Load(file).AutoZeit, QStringLiteral("12:00"));
    }

    void settingsFile()
    {
        // No file exists at this path, so Load must give the defaults: both times 23:00, both jobs
        // off, and empty paths.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("config/Tabwick/Tabwick.ini"));
        const TDailySettings defaults = TDailySettings::Load(file);
        QCOMPARE(defaults.AutoZeit, QStringLiteral("23:00"));
        QCOMPARE(defaults.ProgrammZeit, QStringLiteral("23:00"));
        QVERIFY(!defaults.AutoAktiv);
        QVERIFY(!defaults.ProgrammAktiv);
        QVERIFY(defaults.AutoPfad.isEmpty());

        TDailySettings s;
        s.AutoPfad = QStringLiteral("/daten/eins");
        s.AutoZiel = QStringLiteral("/sicherung/Grüße");
        s.AutoZeit = QStringLiteral("22:15");
        s.AutoAktiv = true;
        s.AutoProgramm = QStringLiteral("import.sh --alles \"a b\"");
        QVERIFY(s.Save(file));
        // Masks the group and other read and write bits of the folder that Save created. None of
        // them may be set.
        QCOMPARE(QFile::permissions(QFileInfo(file).path()) & (QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is decoded as code page 1252. The umlaut line only matches if it was written in
        // that code page, and each key must end with CR LF. Fields never set are written empty,
        // such as AUTOPFAD2, and the PROGRAMM keys keep their defaults.
        const QString text = Cp1252::decode(f.readAll());
        for (const char *line : {"[QUINDEL]", "AUTOPFAD=/daten/eins", "AUTOZIEL=/sicherung/Grüße", "AUTOPFAD2=",
                                 "AUTOZIEL2=", "AUTOZEIT=22:15", "AUTOAKTIV=1", "AUTOPROGRAMM=import.sh --alles \"a b\"",
                                 "PROGRAMMZEIT=23:00", "PROGRAMMAKTIV=0"})
            QVERIFY2(text.contains(QString::fromUtf8(line) + QStringLiteral("\r\n")), line);
        // Reading back must return the command with its quotes and inner blank unchanged.
        const TDailySettings back = TDailySettings::Load(file);
        QCOMPARE(back.AutoZiel, s.AutoZiel);
        QCOMPARE(back.AutoProgramm, s.AutoProgramm);
        QVERIFY(back.AutoAktiv);
        QVERIFY(!back.ProgrammAktiv);
    }

    // The section and key are read without regard to case. -2 counts as active, while "ja" is not
    // an integer and counts as inactive.
    void activeIsAnyNonZeroInteger()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Tabwick.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Raw bytes are written here without Save, so Load sees spellings that Save itself would
        // not produce.
        f.write("[quindel]\r\nautoaktiv=-2\r\nPROGRAMMAKTIV=ja\r\n");
        f.close();
        const TDailySettings s = TDailySettings::Load(file);
        QVERIFY(s.AutoAktiv);
        QVERIFY(!s.ProgrammAktiv);
    }
};

QTEST_GUILESS_MAIN(TestDailyJobs)
#include "tst_dailyjobs.moc"
