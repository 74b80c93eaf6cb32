#pragma once
// Kora's settings in memory, and their readers and writers on `Kora.INI`.
#include "platform/Result.h"

#include <QString>

struct TKoraSettings
{
    // [Kora] language, then the loaded language file's name line (upper case).
    QString LanguageName;
    // Device kind: the transfer protocol.
    bool olddevice = true;
    bool newdevice = true;
    bool automatic = true;
    // The serial port of the instrument (COM number 1..99).
    int ComPort = 1;
    bool maxBaud = false;
    bool bentone = false;
    bool Disclaim = false;
    // The word the typed confirmation before emptying the database asks for.
    QString DeleteConfirmWord = QStringLiteral("OK");
};

// An unset language counts as German wherever a language name picks a file or a column.
QString EffectiveLanguage(const TKoraSettings &s);
bool LanguageIsGerman(const TKoraSettings &s);

// Reads [Kora] language, the device kind (defaults True), bentone and Disclaim.
void ReadIniSettings(TKoraSettings &s);
// The settings the main window puts in force when shown: port and device kind
// (defaults False, False, True). The first set flag of olddevice, newdevice,
// automatic wins, so at most one stays set.
void ReadMainIni(TKoraSettings &s);
// Writes Comport, Baudrate (0) and the device kind.
Result<> SaveMainIni(const TKoraSettings &s);
// Reads the port (default 1) and maxBaud.
void ReadKonfigIni(TKoraSettings &s);
// Writes [Kora] language, the device kind, checksum (1), maxBaud and comport.
Result<> SaveIniKonfig(const TKoraSettings &s);
// Writes [Main] Languagefile and Language (the current language name).
Result<> SaveLanguageIni(const TKoraSettings &s, const QString &languageFile);
// [Main] Disclaim := 1.
Result<> SaveDisclaimAccepted();

// Selects device-kind item 0 (ZIV), 1 (TDA) or 2 (automatic): only its flag stays set.
void SelectDeviceKind(TKoraSettings &s, int item);
// The item of the first set flag, or -1 when none is set.
int DeviceKindItem(const TKoraSettings &s);
