#include "tabwick/ops/DailyJobs.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString kSection = QStringLiteral("QUINDEL");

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
    s.AutoZeit = ini.readString(kSection, QStringLiteral("AUTOZEIT"), s.AutoZeit);
    s.AutoAktiv = ini.readBool(kSection, QStringLiteral("AUTOAKTIV"), false);
    s.AutoProgramm = ini.readString(kSection, QStringLiteral("AUTOPROGRAMM"));
    s.ProgrammZeit = ini.readString(kSection, QStringLiteral("PROGRAMMZEIT"), s.ProgrammZeit);
    s.ProgrammAktiv = ini.readBool(kSection, QStringLiteral("PROGRAMMAKTIV"), false);
    return s;
}

Result<> TDailySettings::Save(const QString &file) const
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return ResultError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    IniFile ini(file);
    const std::pair<const char *, QString> texts[] = {
        {"AUTOPFAD", AutoPfad},   {"AUTOZIEL", AutoZiel},         {"AUTOPFAD2", AutoPfad2},
        {"AUTOZIEL2", AutoZiel2}, {"AUTOZEIT", AutoZeit},         {"AUTOPROGRAMM", AutoProgramm},
        {"PROGRAMMZEIT", ProgrammZeit},
    };
    for (const auto &[key, value] : texts)
        if (const Result<> r = ini.writeString(kSection, QLatin1String(key), value); !r)
            return r;
    if (const Result<> r = ini.writeBool(kSection, QStringLiteral("AUTOAKTIV"), AutoAktiv); !r)
        return r;
    return ini.writeBool(kSection, QStringLiteral("PROGRAMMAKTIV"), ProgrammAktiv);
}

Result<int> ParseTimeOfDay(const QString &text)
{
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
    const int minutes = msOfDay / 60000;
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool TDailyJob::Tick(int msOfDay)
{
    if (!m_time)
        return false;
    const int since = ((msOfDay - *m_time) % kDayMs + kDayMs) % kDayMs;
    const bool inWindow = since > 0 && since < kWindowMs;
    if (Armed && inWindow) {
        Armed = false;
        return true;
    }
    if (!Armed && !inWindow)
        Armed = true;
    return false;
}
