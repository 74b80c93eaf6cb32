#pragma once
// The two daily jobs of the tool: the export of up to two folders to DTX and the
// start of a configured command line. Their settings live in the user's
// configuration folder (section QUINDEL); each job runs at most once a day, in the
// five minutes after its time.
#include "platform/Result.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

struct TDailySettings
{
    QString AutoPfad;
    QString AutoZiel;
    QString AutoPfad2;
    QString AutoZiel2;
    QString AutoZeit = QStringLiteral("23:00");
    bool AutoAktiv = false;
    QString AutoProgramm;
    QString ProgrammZeit = QStringLiteral("23:00");
    bool ProgrammAktiv = false;

    // "<configuration folder>/Tabwick/Tabwick.ini"; the folder is the user's alone.
    static QString DefaultFile();
    // Missing keys keep their defaults.
    static TDailySettings Load(const QString &file);
    // Writes the nine keys (the check boxes as "1" or "0"); the folder is made when
    // missing, readable by the user only.
    Result<> Save(const QString &file) const;
};

// "hh:mm" or "hh:mm:ss" (hours 0..23): milliseconds since midnight; else the error
// "'<text>' ist keine gültige Zeit".
Result<int> ParseTimeOfDay(const QString &text);
// "hh:mm".
QString TimeOfDayText(int msOfDay);

// One job's clock. It is armed at start, fires on the first tick inside the five
// minutes after its time and is disarmed then, and is armed again by the first tick
// outside those minutes, so it runs once a day; a window that crosses midnight wraps.
class TDailyJob
{
public:
    static constexpr int kDayMs = 24 * 60 * 60 * 1000;
    static constexpr int kWindowMs = 5 * 60 * 1000;

    // No time: the job never fires (a stored time that is not valid).
    void SetTime(std::optional<int> msOfDay) { m_time = msOfDay; }
    std::optional<int> Time() const { return m_time; }
    bool Armed = true;

    // The tick at `msOfDay`: true when the job is due now.
    bool Tick(int msOfDay);
    // The start of the window that holds `now`: the job's time today, or yesterday
    // when `now` lies before it (a window across midnight). Invalid without a time.
    QDateTime DueTime(const QDateTime &now) const;

private:
    std::optional<int> m_time;
};

// A due job among the running copies of the tool of one user: a lock beside the
// settings file is held while the job runs, and the due time it runs for is recorded
// in the file before it starts, so a copy that ticks later in the same window leaves
// it alone.
class TDailyRunClaim
{
public:
    enum State {
        Claimed,    // run the job now
        AlreadyRun, // another copy ran it for this due time
        Busy,       // another copy runs a job of this kind now: try again on the next tick
    };
    // A lock older than this counts as left behind (a copy that hangs); the lock of a
    // copy that ended is taken over at once.
    static constexpr int kStaleLockMs = 15 * 60 * 1000;

    // `job`: the job's key ("AUTO", "PROGRAMM"); the record is the key + "LAUF".
    TDailyRunClaim(const QString &settingsFile, const QString &job, const QDateTime &due);
    ~TDailyRunClaim();
    TDailyRunClaim(const TDailyRunClaim &) = delete;
    TDailyRunClaim &operator=(const TDailyRunClaim &) = delete;

    State state() const { return m_state; }
    static QString LockFile(const QString &settingsFile, const QString &job);

private:
    std::unique_ptr<QLockFile> m_lock;
    State m_state = Busy;
};
