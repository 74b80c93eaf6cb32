#pragma once
// Texts of the program's message tables as the link reads them: by table and
// 0-based index. The program hands in its tables (language files replace entries);
// the base class answers with the German defaults.
#include <QString>
#include <QStringList>

enum class MsgTable { Lang, Msgdlg, Holder1, Kurzform };

class LinkTexts
{
public:
    virtual ~LinkTexts() = default;
    virtual QString text(MsgTable table, int index) const;
};

// The German defaults of a table, the ones the program's tables start from.
const QStringList &DefaultLinkTable(MsgTable table);
// The German default of an entry; empty for an index outside the table.
QString DefaultLinkText(MsgTable table, int index);
// An entry of the program's tables when they are given, else its German default.
QString LinkTextOf(const LinkTexts *texts, MsgTable table, int index);

// The language name that chooses columns and texts: an unset name counts as GERMAN.
QString LanguageOrGerman(const QString &languageName);

// The link's own texts, which stand in no message table.
QString PortInUseText();
QString LostCharactersText(const QStringList &customerIds);
QString SkippedRecordsText(int count);
// The TDA receive's question before old staged records go: German or English.
QString OldReceiveDataQuestion(const QString &languageName);
// The TDA driver's messages; it words them in English whatever the language.
QString TdaComPortRangeText();
QString TdaOpenFailedText(quint32 comPort);
QString TdaSetupFailedText(quint32 comPort);
QString TdaMemoryOverflowText(int record);

// A failure of the TDA driver as the main window, the customer form and the TDA
// send window show it: "TDA Error = " and the error's name.
QString TdaErrorText(int linkError);
// The same for the customer form's command on the selection: "tda error/ " and the name.
QString TdaSelectionErrorText(int linkError);
// The same for the TDA receive: the time of day, " Error: " and the name.
QString TdaReceiveErrorText(const QString &timeOfDay, int linkError);

// Indexes of the entries the link uses.
namespace LinkText {
// StrHolderLang
inline constexpr int DatenEmpfangen = 16;
inline constexpr int ZwischenDatenLoeschen = 15;
inline constexpr int KeineDaten = 17;
inline constexpr int DatenSenden = 30;
// StrHolderMsgdlg
inline constexpr int FehlerOeffnen = 1;
inline constexpr int FehlerInit = 2;
inline constexpr int AlteDatenImEmpfang = 10;
inline constexpr int Uebertragungsprobleme = 13;
// StrHolder1
inline constexpr int SchnittstelleOeffnen = 0;
inline constexpr int GeraetVorbereiten = 3;
inline constexpr int DatenUebertragen = 4;
inline constexpr int Fertig = 5;
inline constexpr int Abbruch = 6;
inline constexpr int Uebertragungsfehler = 7;
inline constexpr int Dateierstellungsfehler = 9;
inline constexpr int WarteAufDaten = 10;
inline constexpr int DatenempfangLaeuft = 11;
inline constexpr int FertigEmpfang = 12;
inline constexpr int UebertragungsfehlerEmpfang = 15;
inline constexpr int FalscheGeraeteauswahl = 18;
// StrHoldKurzform: units and the words of values
inline constexpr int None = -1;
inline constexpr int Ja = 17;
inline constexpr int Nein = 18;
} // namespace LinkText
