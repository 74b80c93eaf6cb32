#include "kora/core/Settings.h"

#include "kora/core/Global.h"
#include "kora/link/LinkTexts.h"
#include "platform/IniFile.h"

namespace {

const QString kKora = QStringLiteral("Kora");
const QString kMain = QStringLiteral("Main");

// The first failure of a series of writes; later writes are not tried.
class Writer
{
public:
    Writer() : m_ini(SettingsFileName()) {}
    void string(const QString &section, const QString &key, const QString &value)
    {
        if (m_result)
            m_result = m_ini.writeString(section, key, value);
    }
    void integer(const QString &section, const QString &key, int value)
    {
        if (m_result)
            m_result = m_ini.writeInteger(section, key, value);
    }
    void boolean(const QString &section, const QString &key, bool value) { integer(section, key, value ? 1 : 0); }
    Result<> result() const { return m_result; }

private:
    IniFile m_ini;
    Result<> m_result = ResultOk;
};

void readDeviceKind(TKoraSettings &s, const IniFile &ini, bool defaultOld, bool defaultNew)
{
    s.olddevice = ini.readBool(kMain, QStringLiteral("olddevice"), defaultOld);
    s.newdevice = ini.readBool(kMain, QStringLiteral("newdevice"), defaultNew);
    s.automatic = ini.readBool(kMain, QStringLiteral("automatic"), true);
}

} // namespace

QString EffectiveLanguage(const TKoraSettings &s)
{
    return LanguageOrGerman(s.LanguageName);
}

bool LanguageIsGerman(const TKoraSettings &s) { return EffectiveLanguage(s) == QLatin1String("GERMAN"); }

void ReadIniSettings(TKoraSettings &s)
{
    const IniFile ini(SettingsFileName());
    s.LanguageName = ini.readString(kKora, QStringLiteral("language"));
    readDeviceKind(s, ini, true, true);
    s.bentone = ini.readBool(QStringLiteral("special"), QStringLiteral("bentone"), false);
    s.Disclaim = ini.readBool(kMain, QStringLiteral("Disclaim"), false);
    const QString word = ini.readString(kMain, QStringLiteral("DeleteConfirmWord"));
    s.DeleteConfirmWord = word.isEmpty() ? QStringLiteral("OK") : word;
}

void ReadMainIni(TKoraSettings &s)
{
    const IniFile ini(SettingsFileName());
    s.ComPort = ini.readInteger(kMain, QStringLiteral("Comport"), 1);
    readDeviceKind(s, ini, false, false);
    // Selecting the item of each set flag in turn leaves the first one set.
    if (s.olddevice)
        SelectDeviceKind(s, 0);
    else if (s.newdevice)
        SelectDeviceKind(s, 1);
    else if (s.automatic)
        SelectDeviceKind(s, 2);
}

Result<> SaveMainIni(const TKoraSettings &s)
{
    Writer w;
    w.integer(kMain, QStringLiteral("Comport"), s.ComPort);
    w.integer(kMain, QStringLiteral("Baudrate"), 0);
    w.boolean(kMain, QStringLiteral("olddevice"), s.olddevice);
    w.boolean(kMain, QStringLiteral("newdevice"), s.newdevice);
    w.boolean(kMain, QStringLiteral("automatic"), s.automatic);
    return w.result();
}

void ReadKonfigIni(TKoraSettings &s)
{
    const IniFile ini(SettingsFileName());
    s.ComPort = ini.readInteger(kMain, QStringLiteral("comport"), 1);
    s.maxBaud = ini.readBool(kMain, QStringLiteral("maxBaud"), false);
}

Result<> SaveIniKonfig(const TKoraSettings &s)
{
    Writer w;
    w.string(kKora, QStringLiteral("language"), s.LanguageName);
    w.boolean(kMain, QStringLiteral("olddevice"), s.olddevice);
    w.boolean(kMain, QStringLiteral("newdevice"), s.newdevice);
    w.boolean(kMain, QStringLiteral("automatic"), s.automatic);
    w.integer(kMain, QStringLiteral("checksum"), 1);
    w.boolean(kMain, QStringLiteral("maxBaud"), s.maxBaud);
    w.integer(kMain, QStringLiteral("comport"), s.ComPort);
    return w.result();
}

Result<> SaveLanguageIni(const TKoraSettings &s, const QString &languageFile)
{
    Writer w;
    w.string(kMain, QStringLiteral("Languagefile"), languageFile);
    w.string(kMain, QStringLiteral("Language"), s.LanguageName);
    return w.result();
}

Result<> SaveDisclaimAccepted()
{
    Writer w;
    w.integer(kMain, QStringLiteral("Disclaim"), 1);
    return w.result();
}

void SelectDeviceKind(TKoraSettings &s, int item)
{
    s.olddevice = item == 0;
    s.newdevice = item == 1;
    s.automatic = item == 2;
}

int DeviceKindItem(const TKoraSettings &s)
{
    return s.olddevice ? 0 : s.newdevice ? 1 : s.automatic ? 2 : -1;
}
