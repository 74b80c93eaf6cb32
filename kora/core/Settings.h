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

// The program's one instance.
TKoraSettings &Settings();

// An unset language counts as German wherever a language name picks a file or a column.
QString EffectiveLanguage();
bool LanguageIsGerman();

// Reads [Kora] language, the device kind (defaults True), bentone and Disclaim.
void ReadIniSettings();
// The settings the main window puts in force when shown: port and device kind
// (defaults False, False, True). The first set flag of olddevice, newdevice,
// automatic wins, so at most one stays set.
void ReadMainIni();
// Writes Comport, Baudrate (0) and the device kind.
Result<> SaveMainIni();
// Reads the port (default 1) and maxBaud.
void ReadKonfigIni();
// Writes [Kora] language, the device kind, checksum (1), maxBaud and comport.
Result<> SaveIniKonfig();
// Writes [Main] Languagefile and Language (the current language name).
Result<> SaveLanguageIni(const QString &languageFile);
// [Main] Disclaim := 1.
Result<> SaveDisclaimAccepted();

// Selects device-kind item 0 (ZIV), 1 (TDA) or 2 (automatic): only its flag stays set.
void SelectDeviceKind(int item);
// The item of the first set flag, or -1 when none is set.
int DeviceKindItem();
