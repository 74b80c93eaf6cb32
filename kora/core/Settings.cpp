/*
 * Reads and writes Kora's settings struct against the settings INI file, section by section. Each
 * Read function opens the file afresh and fills only its own fields. Each Save hands its whole set
 * of keys to save in a single call. SelectDeviceKind and DeviceKindItem map the three device-kind
 * flags to and from a list item.
 */
#include "kora/core/Settings.h"

#include "kora/core/Global.h"
#include "kora/link/LinkTexts.h"
#include "platform/IniFile.h"

namespace {

const QString kKora = QStringLiteral("Kora");
const QString kMain = QStringLiteral("Main");

// Booleans are stored as "1" or "0".
QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// The keys of one action go to the file in one save: a save cut short leaves the old
// settings whole, never some keys old and some new.
Result<> save(const QList<IniEntry> &entries)
{
    return IniFile(SettingsFileName()).writeStrings(entries);
}

// Used by two readers that differ only in the defaults for olddevice and newdevice; automatic
// defaults to true in both.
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
    // May come back empty; EffectiveLanguage then treats the language as German.
    s.LanguageName = ini.readString(kKora, QStringLiteral("language"));
    readDeviceKind(s, ini, true, true);
    s.bentone = ini.readBool(QStringLiteral("special"), QStringLiteral("bentone"), false);
    s.Disclaim = ini.readBool(kMain, QStringLiteral("Disclaim"), false);
    const QString word = ini.readString(kMain, QStringLiteral("DeleteConfirmWord"));
    // A missing or empty key keeps the confirmation word "OK".
    s.DeleteConfirmWord = word.isEmpty() ? QStringLiteral("OK") : word;
}

void ReadMainIni(TKoraSettings &s)
{
    const IniFile ini(SettingsFileName());
    s.ComPort = ini.readInteger(kMain, QStringLiteral("Comport"), 1);
    // With none of the three keys stored, only automatic is true and item 2 gets selected. With
    // olddevice and newdevice both stored as 1, item 0 is selected and newdevice is cleared.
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
    // Baudrate is always written as "0", whatever maxBaud holds.
    return save({
        {kMain, QStringLiteral("Comport"), QString::number(s.ComPort)},
        {kMain, QStringLiteral("Baudrate"), QStringLiteral("0")},
        {kMain, QStringLiteral("olddevice"), flag(s.olddevice)},
        {kMain, QStringLiteral("newdevice"), flag(s.newdevice)},
        {kMain, QStringLiteral("automatic"), flag(s.automatic)},
    });
}

void ReadKonfigIni(TKoraSettings &s)
{
    const IniFile ini(SettingsFileName());
    s.ComPort = ini.readInteger(kMain, QStringLiteral("comport"), 1);
    s.maxBaud = ini.readBool(kMain, QStringLiteral("maxBaud"), false);
}

Result<> SaveIniKonfig(const TKoraSettings &s)
{
    // checksum is always written as "1". This is the only save that writes the language under
    // [Kora], where ReadIniSettings reads it.
    return save({
        {kKora, QStringLiteral("language"), s.LanguageName},
        {kMain, QStringLiteral("olddevice"), flag(s.olddevice)},
        {kMain, QStringLiteral("newdevice"), flag(s.newdevice)},
        {kMain, QStringLiteral("automatic"), flag(s.automatic)},
        {kMain, QStringLiteral("checksum"), QStringLiteral("1")},
        {kMain, QStringLiteral("maxBaud"), flag(s.maxBaud)},
        {kMain, QStringLiteral("comport"), QString::number(s.ComPort)},
    });
}

Result<> SaveLanguageIni(const TKoraSettings &s, const QString &languageFile)
{
    // These keys go under [Main], not under the [Kora] language key that ReadIniSettings reads.
    return save({
        {kMain, QStringLiteral("Languagefile"), languageFile},
        {kMain, QStringLiteral("Language"), s.LanguageName},
    });
}

Result<> SaveDisclaimAccepted()
{
    return save({{kMain, QStringLiteral("Disclaim"), QStringLiteral("1")}});
}

void SelectDeviceKind(TKoraSettings &s, int item)
{
    // An item outside 0..2 clears all three flags, which DeviceKindItem then reports as -1.
    s.olddevice = item == 0;
    s.newdevice = item == 1;
    s.automatic = item == 2;
}

int DeviceKindItem(const TKoraSettings &s)
{
    // The flags are checked in the order olddevice, newdevice, automatic. With several set the
    // first wins, so the struct defaults (all true) give 0.
    return s.olddevice ? 0 : s.newdevice ? 1 : s.automatic ? 2 : -1;
}
