/*
 * Keeps the daily-job settings in one INI section, parses and formats times of day, and decides
 * when a job fires and whether this copy of the program may run it. TDailyJob::Tick turns a stream
 * of millisecond-of-day ticks into a single true per window, and DueTime gives that window's
 * start. TDailyRunClaim records that start as the job key plus "LAUF" in the settings file, under
 * a QLockFile beside it, so copies sharing the file run each due time once. Save and the claim
 * both go through makeSettingsFolder.
 */
#include "tabwick/ops/DailyJobs.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString kSection = QStringLiteral("QUINDEL");

Q_LOGGING_CATEGORY(lcDailyRun, "hs.tabwick.daily")

// The folder of the settings file, the user's alone; made when missing.
Result<> makeSettingsFolder(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    // An existing folder is left as it is; only a folder made here gets owner-only permissions.
    if (QFileInfo::exists(folder))
        return ResultOk;
    if (!QDir().mkpath(folder))
        return ResultError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ResultOk;
}

} // namespace

QString TDailySettings::DefaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tabwick/Tabwick.ini");
}

TDailySettings TDailySettings::Load(const QString &file)
{
    const IniFile ini(file);
    TDailySettings s;
    s.AutoPfad = ini.readString(kSection, QStringLiteral("AUTOPFAD"));
    s.AutoZiel = ini.readString(kSection, QStringLiteral("AUTOZIEL"));
    s.AutoPfad2 = ini.readString(kSection, QStringLiteral("AUTOPFAD2"));
    s.AutoZiel2 = ini.readString(kSection, QStringLiteral("AUTOZIEL2"));
    // A missing time key keeps the struct's default "23:00"; a missing check box reads as false.
    s.AutoZeit = ini.readString(kSection, QStringLiteral("AUTOZEIT"), s.AutoZeit);
    s.AutoAktiv = ini.readBool(kSection, QStringLiteral("AUTOAKTIV"), false);
    s.AutoProgramm = ini.readString(kSection, QStringLiteral("AUTOPROGRAMM"));
    s.ProgrammZeit = ini.readString(kSection, QStringLiteral("PROGRAMMZEIT"), s.ProgrammZeit);
    s.ProgrammAktiv = ini.readBool(kSection, QStringLiteral("PROGRAMMAKTIV"), false);
    return s;
}

Result<> TDailySettings::Save(const QString &file) const
{
    if (const Result<> r = makeSettingsFolder(file); !r)
        return r;
    const std::pair<const char *, QString> values[] = {
        {"AUTOPFAD", AutoPfad},   {"AUTOZIEL", AutoZiel},         {"AUTOPFAD2", AutoPfad2},
        {"AUTOZIEL2", AutoZiel2}, {"AUTOZEIT", AutoZeit},         {"AUTOPROGRAMM", AutoProgramm},
        {"PROGRAMMZEIT", ProgrammZeit},
        {"AUTOAKTIV", AutoAktiv ? QStringLiteral("1") : QStringLiteral("0")},
        {"PROGRAMMAKTIV", ProgrammAktiv ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // All in one save: a crash leaves the old settings or the new, never a mix.
    QList<IniEntry> entries;
    for (const auto &[key, value] : values)
        entries.append({kSection, QLatin1String(key), value});
    return IniFile(file).writeStrings(entries);
}

Result<int> ParseTimeOfDay(const QString &text)
{
    // Spaces around the text and around each part are trimmed; each part must be one or two ASCII
    // digits within its limit, and missing seconds stay 0. Example: " 7:05" gives (7*60+5)*60*1000
    // = 25,500,000, while "24:00" fails on the hour limit and "+7:05" on the sign.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    auto invalid = [&] { return ResultError(QStringLiteral("'%1' ist keine gültige Zeit").arg(text)); };
    if (parts.size() < 2 || parts.size() > 3)
        return invalid();
    const int limits[] = {23, 59, 59};
    int value[] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.isEmpty() || p.size() > 2)
            return invalid();
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return invalid();
        value[i] = p.toInt();
        if (value[i] > limits[i])
            return invalid();
    }
    return ((value[0] * 60 + value[1]) * 60 + value[2]) * 1000;
}

QString TimeOfDayText(int msOfDay)
{
    // Seconds are dropped by the truncating division: 25,530,000 gives 425 minutes, shown as
    // "07:05".
    const int minutes = msOfDay / 60000;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool TDailyJob::Tick(int msOfDay)
{
    if (!m_time)
        return false;
    // The milliseconds since the job time, wrapped into 0..kDayMs-1 because % keeps the sign: with
    // 23:58 (86,280,000) and a tick at 00:01 (60,000), the difference -86,220,000 wraps to
    // 180,000, three minutes in.
    const int since = ((msOfDay - *m_time) % kDayMs + kDayMs) % kDayMs;
    // The window is open at both ends, so a tick exactly at the time does not fire.
    const bool inWindow = since > 0 && since < kWindowMs;
    if (Armed && inWindow) {
        Armed = false;
        return true;
    }
    if (!Armed && !inWindow)
        Armed = true;
    return false;
}

QDateTime TDailyJob::DueTime(const QDateTime &now) const
{
    if (!m_time)
        return QDateTime();
    const QTime time = QTime::fromMSecsSinceStartOfDay(*m_time);
    // A time not yet reached today belongs to yesterday: with 23:58 and now at 00:01, the due time
    // is 23:58 of the previous day.
    const QDate day = now.time().msecsSinceStartOfDay() >= *m_time ? now.date() : now.date().addDays(-1);
    return QDateTime(day, time);
}

QString TDailyRunClaim::LockFile(const QString &settingsFile, const QString &job)
{
    // A settings file ".../Tabwick.ini" and the job "AUTO" give ".../Tabwick.ini.auto.lock".
    return settingsFile + QLatin1Char('.') + job.toLower() + QStringLiteral(".lock");
}

TDailyRunClaim::TDailyRunClaim(const QString &settingsFile, const QString &job, const QDateTime &due)
{
    // Without a lock the job still runs: one copy is the common case, and a daily
    // backup left out is worse than one made twice.
    if (const Result<> r = makeSettingsFolder(settingsFile); !r) {
        qCWarning(lcDailyRun, "%s", qUtf8Printable(r.error()));
        m_state = Claimed;
        return;
    }
    m_lock = std::make_unique<QLockFile>(LockFile(settingsFile, job));
    m_lock->setStaleLockTime(kStaleLockMs);
    // tryLock(0) does not wait; LockFailedError means another holder has the lock, so the state is
    // Busy, while any other failure runs the job without a lock.
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_state = Busy;
        } else {
            qCWarning(lcDailyRun, "Die Sperrdatei %s kann nicht angelegt werden",
                      qUtf8Printable(LockFile(settingsFile, job)));
            m_state = Claimed;
        }
        m_lock.reset();
        return;
    }
    const QString key = job + QStringLiteral("LAUF");
    // Every tick in one window gives the same due time and so the same stamp, which the exact
    // comparison below matches.
    const QString stamp = due.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    IniFile ini(settingsFile);
    if (ini.readString(kSection, key) == stamp) {
        m_state = AlreadyRun;
        return;
    }
    // Recorded before the job starts: a copy that breaks off during it is not
    // followed by a second run in the same window.
    if (const Result<> r = ini.writeString(kSection, key, stamp); !r)
        qCWarning(lcDailyRun, "%s", qUtf8Printable(r.error()));
    // A claimed run keeps the lock until the claim is destroyed, so the caller must keep the claim
    // alive for the whole job.
    m_state = Claimed;
}

TDailyRunClaim::~TDailyRunClaim() = default;
