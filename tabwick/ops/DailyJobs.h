#pragma once
// The two daily jobs of the tool: the export of up to two folders to DTX and the
// start of a configured command line. Their settings live in the user's
// configuration folder (section QUINDEL); each job runs at most once a day, in the
// five minutes after its time.
#include "platform/Result.h"

#include <QString>

#include <optional>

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

private:
    std::optional<int> m_time;
};
