/*
 * Holds the German defaults of the four message tables and the link's own fixed texts. Each table
 * is a function-local static list built on its first call, so callers get a reference that stays
 * valid. DefaultLinkTable picks a list by table, DefaultLinkText reads one entry by 0-based index,
 * and LinkTextOf prefers given LinkTexts over the defaults. The remaining functions build TDA and
 * send messages by joining fixed German or English wording with a number, an id list or an error
 * name.
 */
#include "kora/link/LinkTexts.h"

#include "kora/link/Tda.h"

using namespace Qt::StringLiterals;

namespace {

// Entries are read by position: ZwischenDatenLoeschen is 15, DatenEmpfangen 16, KeineDaten 17 and
// DatenSenden 30, with one more entry after it. Inserting or removing an entry shifts every later
// index and changes which text the link shows.
const QStringList &lang()
{
    static const QStringList t = {
        u"Neuer Kundensatz"_s,
        u"Kundennr."_s,
        u"Wollen Sie die Kundendaten wirklich löschen?"_s,
        u"Wollen Sie den Kunden wirklich löschen?"_s,
        u"Es sind noch Daten in der Zwischentabelle. Daten jetzt löschen?"_s,
        u"Datensatz schon vorhanden"_s,
        u"Maximum Datenspeicher ist erreicht. So das pro Kunde noch ein Messdatensatz angelegt werden kann. "_s,
        u"ID enthält -"_s,
        u"Name enthält -"_s,
        u"Firmenname enthält -"_s,
        u"PLZ -"_s,
        u"Strasse enthält -"_s,
        u"Letzte Messung nach -"_s,
        u"Letzte Messung vor -"_s,
        u"Abspeichern"_s,
        u"Sollen die hier zwischengespeicherten Daten gelöscht werden? "_s,
        u"Daten Empfangen"_s,
        u"Es wurden keine Daten ausgewählt"_s,
        u"Sollen die Daten wirklich gelöscht werden?"_s,
        u"Auswahl wirklich aus Liste Löschen?"_s,
        u"Liste wirklich Löschen?"_s,
        u"Soll der markierte Datensatz wirklich gelöscht werden?"_s,
        u"Modul Vantrix in dieser Version nicht mitgeliefert!"_s,
        u"ACHTUNG!! Beim Import werden vorhandene Daten gelöscht und mit Daten aus Ihrem alten Ormelin gefüllt"_s,
        u"Bitte Schliessen Sie zuerst das Import Modul"_s,
        u"Bitte Schliessen Sie erst das Sende Modul"_s,
        u"Transferliste vorm Importieren leeren?"_s,
        u"Alle Kunden in die Sendeliste Übernehmen?"_s,
        u"Kunde schon vorhanden. Kundeneintrag Überschreiben?"_s,
        u"Sollen die Daten der Datei überschrieben werden?"_s,
        u"Daten senden"_s,
        u"von bis Datum"_s,
    };
    return t;
}

// FehlerOeffnen (1) and FehlerInit (2) end in "COM" so that OpenZivPortOn can append the port
// number directly; port 3 gives "Fehler beim Öffnen der Schnittstelle COM3".
const QStringList &msgdlg()
{
    static const QStringList t = {
        u"nach ZIV 2000"_s,
        u"Fehler beim Öffnen der Schnittstelle COM"_s,
        u"Fehler beim Initialisieren der Schnittstelle COM"_s,
        u"Konfiguration speichern?"_s,
        u"Kein Kunde markiert!"_s,
        u"Daten schon vorhanden!"_s,
        u"Daten in Sendeliste markieren!"_s,
        u"Kunde schon vorhanden!"_s,
        u"Bitte wählen Sie zuerst eine Filterart!"_s,
        u"Möchten Sie Ihre bisherige Auswahl aufheben?"_s,
        u"Es sind noch alte Daten im Empfang! Löschen?"_s,
        u"Sollen wirklich alle Daten aus der Datenbank entfernt werden?"_s,
        u"Sollen wirklich alle Messdaten aus der Datenbank entfernt werden?"_s,
        u"Übertragungsprobleme! Bitte gehen Sie am Gerät zurück in das Hauptmenü!"_s,
        u"Es stehen keine Druckdaten zur Verfügung"_s,
        u"Diese Funktion ist nur für Geräte mit TDA Protokoll"_s,
        u"Sollen wirklich alle Kundendaten im Gerät gelöscht werden?"_s,
        u"Messdatensätze sind noch im Gerät!"_s,
        u"Kundennamen sind noch im Gerät abgelegt."_s,
        u"Kunde nicht vorhanden!"_s,
        u"Zahl der verwendeten Datensätze"_s,
        u"Zahl der mögliche Messdatensätze"_s,
        u"Falsches Empfangsliste (TDA Daten)"_s,
        u"Falsches Empfangsliste (ZIV Daten)"_s,
        u""_s,
    };
    return t;
}

// Several entries carry trailing blanks, which are part of the text and appear wherever the entry
// is shown, e.g. after the elapsed time in ZivSend's panel. Index 8 repeats the wording of index
// 0, and 12 and 13 both read Fertig; the link takes SchnittstelleOeffnen from 0 and FertigEmpfang
// from 12.
const QStringList &holder1()
{
    static const QStringList t = {
        u"Schnittstelle öffnen    "_s,
        u"Datei                   "_s,
        u"nicht vorhanden         "_s,
        u"Meßgerät vorbereiten    "_s,
        u"Daten übertragen        "_s,
        u"Fertig                  "_s,
        u"Abbruch                 "_s,
        u"Übertragungsfehler      "_s,
        u"Schnittstelle öffnen  "_s,
        u"Dateierstellungsfehler"_s,
        u"Warte auf Daten       "_s,
        u"Datenempfang läuft    "_s,
        u"Fertig                "_s,
        u"Fertig                "_s,
        u"Abbruch               "_s,
        u"Übertragungsfehler    "_s,
        u"Datensätze"_s,
        u"Kontrollieren Sie bitte Ihre Datenverbindung"_s,
        u"DÜ Störung ! Haben Sie im Konfigurationsmenü die richtige Geräteauswahl eingestellt?"_s,
        u"Es sind noch alte Daten im Empfang! Löschen?"_s,
        u"INFO Frage"_s,
        u"Es müssen zuerst die vorhandenen Kundendaten gelöscht werden!"_s,
    };
    return t;
}

// Units and the words of measured values; LinkText::Ja is 17 and Nein 18, while LinkText::None
// (-1) lies outside the list, so DefaultLinkText gives an empty string for it.
const QStringList &kurzform()
{
    static const QStringList t = {
        u"Zeit"_s,
        u"h"_s,
        u"Konzentration"_s,
        u"ppm"_s,
        u"Temp"_s,
        u"°C"_s,
        u"Zug"_s,
        u"hPa"_s,
        u"Vol"_s,
        u"Vol %"_s,
        u"Abgasverlust"_s,
        u"%"_s,
        u"Russzahl"_s,
        u"1"_s,
        u"2"_s,
        u"3"_s,
        u"Oelderivate"_s,
        u"Ja"_s,
        u"Nein"_s,
        u"Messtyp"_s,
        u"Brennstoffnr"_s,
        u"Traum"_s,
        u"Tgas"_s,
        u"Tkessel"_s,
        u"O2"_s,
        u"CO"_s,
        u"NO"_s,
        u"Zug"_s,
        u"Lambda"_s,
        u"CO2"_s,
        u"CONull"_s,
        u"QA"_s,
        u"RZ1"_s,
        u"RZ2"_s,
        u"RZ3"_s,
        u"Oel-Derivate"_s,
        u"O2-Ring"_s,
        u"CO-Raum"_s,
        u"Geräte-Typ"_s,
        u"Starts"_s,
        u"Fotostrom"_s,
        u"Flammensignal"_s,
        u"Spannung"_s,
        u"Flammenstab. Zeit"_s,
        u"Oel-Vorwärmer H.-Zeit"_s,
        u"Fehlercode"_s,
        u"Fehlercode Hist.1"_s,
        u"Fehlercode Hist.2"_s,
        u"Fehlercode Hist.3"_s,
        u"Starts Hist.1"_s,
        u"Starts Hist.2"_s,
        u"Starts Hist.3"_s,
        u"Feuchte"_s,
        u"Messzeit"_s,
        u"COBez."_s,
        u"Ueberlauf"_s,
        u"mg"_s,
        u"OVW-Power"_s,
        u"Basisdaten"_s,
        u"Bimsch-Messung"_s,
        u"CO-Messung"_s,
        u"Dichtigkeitsprüfung"_s,
        u"Brennersteuerung"_s,
        u"Festbrennstoffmessung"_s,
        u"trocken"_s,
        u"mittel"_s,
        u"feucht"_s,
        u"µA"_s,
        u"sec"_s,
        u"Volt"_s,
        u"SO2"_s,
        u"NO2"_s,
        u"Letzter Fehler"_s,
        u"Vorletzter Fehler"_s,
        u"Fehler Gesamt"_s,
        u"Fehler Fremdlicht"_s,
        u"Fehler Sicherheitsz."_s,
        u"Fehler FT/LW"_s,
        u"Starts/Rest"_s,
        u"Starts/Störung"_s,
        u"Modell"_s,
        u"Spannung"_s,
        u"Softwareversion"_s,
        u"Sicherheitszeit"_s,
        u"Hersteller"_s,
        u"Fehler Flamme"_s,
        u"Kein Fehler"_s,
        u"unbekannter Fehler"_s,
        u"sonstige Fehler"_s,
        u"Flowmessung"_s,
        u"Anz. Mess."_s,
        u"Messw."_s,
        u"m/sec"_s,
        u"QA Mittelwertmessung"_s,
        u"ETA"_s,
        u"Mittelwert Druck/Zug"_s,
        u"P-Value Mittel"_s,
        u"P Korrektur"_s,
        u"Externe Temp."_s,
    };
    return t;
}

} // namespace

// Kurzform breaks out of the switch instead of returning, so it and any value outside the four
// enumerators reach the Kurzform list below; the trailing return keeps the function from ending
// without a value.
const QStringList &DefaultLinkTable(MsgTable table)
{
    switch (table) {
    case MsgTable::Lang: return lang();
    case MsgTable::Msgdlg: return msgdlg();
    case MsgTable::Holder1: return holder1();
    case MsgTable::Kurzform: break;
    }
    return kurzform();
}

QString DefaultLinkText(MsgTable table, int index)
{
    // QStringList::value returns an empty string for an index below 0 or past the end, so a wrong
    // index never reads out of range.
    return DefaultLinkTable(table).value(index);
}

QString LinkTexts::text(MsgTable table, int index) const
{
    // The base class ignores any language and always answers the German default; a program's
    // tables override this method to supply their own entries.
    return DefaultLinkText(table, index);
}

QString LinkTextOf(const LinkTexts *texts, MsgTable table, int index)
{
    // A null texts pointer is allowed and means the German defaults, which is how ZivSender and
    // TdaSendList run when no tables were handed in.
    return texts ? texts->text(table, index) : DefaultLinkText(table, index);
}

QString PortInUseText()
{
    return QStringLiteral("Die Schnittstelle wird gerade von einer anderen Übertragung benutzt.");
}

QString LostCharactersText(const QStringList &customerIds)
{
    // Example: ids "K1" and "K2" give the fixed sentence followed by "K1, K2"; an empty list
    // leaves nothing after the colon, so callers show it only when EntriesWithLostCharacters found
    // some.
    return QStringLiteral("Diese Kunden enthalten Zeichen, die das Gerät nicht darstellen kann; sie werden als "
                          "\"?\" gesendet: ")
           + customerIds.join(QStringLiteral(", "));
}

QString SkippedRecordsText(int count)
{
    // Example: count 3 gives "3 Messdatensätze mit ungültigen Werten wurden nicht übernommen."
    return QStringLiteral("%1 Messdatensätze mit ungültigen Werten wurden nicht übernommen.").arg(count);
}

QString OldReceiveDataQuestion(const QString &languageName)
{
    // Only the exact name GERMAN, or an empty one via LanguageOrGerman, gives the German question;
    // any other name, including a lower-case "german", gives the English one.
    return LanguageOrGerman(languageName) == QLatin1String("GERMAN")
               ? QStringLiteral("Es sind noch alte Daten im Empfang! Löschen?")
               : QStringLiteral("there still some old data in receivelist! clean?");
}

QString TdaComPortRangeText()
{
    return QStringLiteral("Comport must be 1..99");
}

QString TdaOpenFailedText(quint32 comPort)
{
    // The number is appended without a separator, so port 5 gives "...the interface COM5"; the
    // wording stays English whatever the language.
    return QStringLiteral("Error when opening the interface COM") + QString::number(comPort);
}

QString TdaSetupFailedText(quint32 comPort)
{
    return QStringLiteral("Error when initializing the interface COM") + QString::number(comPort);
}

QString TdaMemoryOverflowText(int record)
{
    return QStringLiteral("Memory overflow data record ") + QString::number(record);
}

QString LanguageOrGerman(const QString &languageName)
{
    // Only the empty name is replaced; a name made of blanks comes back unchanged.
    return languageName.isEmpty() ? QStringLiteral("GERMAN") : languageName;
}

QString TdaErrorText(int linkError)
{
    // The three error texts differ only in their prefix and all take the name from TdaErrorName,
    // so one error code reads the same in each.
    return QStringLiteral("TDA Error = ") + TdaErrorName(linkError);
}

QString TdaSelectionErrorText(int linkError)
{
    return QStringLiteral("tda error/ ") + TdaErrorName(linkError);
}

QString TdaReceiveErrorText(const QString &timeOfDay, int linkError)
{
    // Example: timeOfDay "14:02" gives "14:02 Error: " followed by the error's name; the time is
    // used exactly as the caller formatted it.
    return timeOfDay + QStringLiteral(" Error: ") + TdaErrorName(linkError);
}
