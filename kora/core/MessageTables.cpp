#include "kora/core/MessageTables.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QPointer<TStrHolder> g_tables[4];

QString entry(int table, int n, QStringList (*defaults)())
{
    if (TStrHolder *t = g_tables[table])
        return t->At(n);
    static QStringList fallback[4];
    if (fallback[table].isEmpty())
        fallback[table] = defaults();
    return fallback[table].value(n);
}

} // namespace

TStrHolder::TStrHolder(const QString &name, const QStringList &defaults, QObject *parent)
    : QObject(parent), Strings(defaults)
{
    setObjectName(name);
}

QStringList MessageTables::LangDefaults()
{
    return {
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
}

QStringList MessageTables::MsgdlgDefaults()
{
    return {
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
}

QStringList MessageTables::OneDefaults()
{
    return {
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
}

QStringList MessageTables::KurzformDefaults()
{
    return {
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
}

TMessageTables MessageTables::Create(QObject *owner)
{
    TMessageTables t;
    t.Lang = new TStrHolder(u"StrHolderLang"_s, LangDefaults(), owner);
    t.Msgdlg = new TStrHolder(u"StrHolderMsgdlg"_s, MsgdlgDefaults(), owner);
    t.One = new TStrHolder(u"StrHolder1"_s, OneDefaults(), owner);
    t.Kurzform = new TStrHolder(u"StrHoldKurzform"_s, KurzformDefaults(), owner);
    g_tables[0] = t.Lang;
    g_tables[1] = t.Msgdlg;
    g_tables[2] = t.One;
    g_tables[3] = t.Kurzform;
    return t;
}

QString StrHolderLang(int n) { return entry(0, n, MessageTables::LangDefaults); }
QString StrHolderMsgdlg(int n) { return entry(1, n, MessageTables::MsgdlgDefaults); }
QString StrHolder1(int n) { return entry(2, n, MessageTables::OneDefaults); }
QString StrHoldKurzform(int n) { return entry(3, n, MessageTables::KurzformDefaults); }
