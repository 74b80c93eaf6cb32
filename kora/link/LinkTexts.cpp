#include "kora/link/LinkTexts.h"

#include "kora/link/Tda.h"

#include <array>

namespace {

const std::array<const char *, 22> kHolder1 = {
    "Schnittstelle öffnen    ", "Datei                   ", "nicht vorhanden         ",
    "Meßgerät vorbereiten    ", "Daten übertragen        ", "Fertig                  ",
    "Abbruch                 ", "Übertragungsfehler      ", "Schnittstelle öffnen  ",
    "Dateierstellungsfehler", "Warte auf Daten       ", "Datenempfang läuft    ",
    "Fertig                ", "Fertig                ", "Abbruch               ",
    "Übertragungsfehler    ", "Datensätze", "Kontrollieren Sie bitte Ihre Datenverbindung",
    "DÜ Störung ! Haben Sie im Konfigurationsmenü die richtige Geräteauswahl eingestellt?",
    "Es sind noch alte Daten im Empfang! Löschen?", "INFO Frage",
    "Es müssen zuerst die vorhandenen Kundendaten gelöscht werden!",
};

const std::array<const char *, 99> kKurzform = {
    "Zeit", "h", "Konzentration", "ppm", "Temp", "°C", "Zug", "hPa", "Vol", "Vol %",
    "Abgasverlust", "%", "Russzahl", "1", "2", "3", "Oelderivate", "Ja", "Nein", "Messtyp",
    "Brennstoffnr", "Traum", "Tgas", "Tkessel", "O2", "CO", "NO", "Zug", "Lambda", "CO2",
    "CONull", "QA", "RZ1", "RZ2", "RZ3", "Oel-Derivate", "O2-Ring", "CO-Raum", "Geräte-Typ", "Starts",
    "Fotostrom", "Flammensignal", "Spannung", "Flammenstab. Zeit", "Oel-Vorwärmer H.-Zeit", "Fehlercode",
    "Fehlercode Hist.1", "Fehlercode Hist.2", "Fehlercode Hist.3", "Starts Hist.1",
    "Starts Hist.2", "Starts Hist.3", "Feuchte", "Messzeit", "COBez.", "Ueberlauf", "mg", "OVW-Power",
    "Basisdaten", "Bimsch-Messung", "CO-Messung", "Dichtigkeitsprüfung", "Brennersteuerung",
    "Festbrennstoffmessung", "trocken", "mittel", "feucht", "µA", "sec", "Volt", "SO2", "NO2",
    "Letzter Fehler", "Vorletzter Fehler", "Fehler Gesamt", "Fehler Fremdlicht", "Fehler Sicherheitsz.",
    "Fehler FT/LW", "Starts/Rest", "Starts/Störung", "Modell", "Spannung", "Softwareversion",
    "Sicherheitszeit", "Hersteller", "Fehler Flamme", "Kein Fehler", "unbekannter Fehler",
    "sonstige Fehler", "Flowmessung", "Anz. Mess.", "Messw.", "m/sec", "QA Mittelwertmessung", "ETA",
    "Mittelwert Druck/Zug", "P-Value Mittel", "P Korrektur", "Externe Temp.",
};

template<size_t N>
QString entry(const std::array<const char *, N> &table, int index)
{
    if (index < 0 || size_t(index) >= N)
        return {};
    return QString::fromUtf8(table[size_t(index)]);
}

} // namespace

QString DefaultLinkText(MsgTable table, int index)
{
    switch (table) {
    case MsgTable::Holder1:
        return entry(kHolder1, index);
    case MsgTable::Kurzform:
        return entry(kKurzform, index);
    case MsgTable::Lang:
        switch (index) {
        case LinkText::ZwischenDatenLoeschen:
            return QStringLiteral("Sollen die hier zwischengespeicherten Daten gelöscht werden? ");
        case LinkText::DatenEmpfangen:
            return QStringLiteral("Daten Empfangen");
        case LinkText::KeineDaten:
            return QStringLiteral("Es wurden keine Daten ausgewählt");
        case LinkText::DatenSenden:
            return QStringLiteral("Daten senden");
        }
        return {};
    case MsgTable::Msgdlg:
        switch (index) {
        case LinkText::FehlerOeffnen:
            return QStringLiteral("Fehler beim Öffnen der Schnittstelle COM");
        case LinkText::FehlerInit:
            return QStringLiteral("Fehler beim Initialisieren der Schnittstelle COM");
        case LinkText::AlteDatenImEmpfang:
            return QStringLiteral("Es sind noch alte Daten im Empfang! Löschen?");
        case LinkText::Uebertragungsprobleme:
            return QStringLiteral("Übertragungsprobleme! Bitte gehen Sie am Gerät zurück in das Hauptmenü!");
        }
        return {};
    }
    return {};
}

QString LinkTexts::text(MsgTable table, int index) const
{
    return DefaultLinkText(table, index);
}

QString LinkTextOf(const LinkTexts *texts, MsgTable table, int index)
{
    return texts ? texts->text(table, index) : DefaultLinkText(table, index);
}

QString PortInUseText()
{
    return QStringLiteral("Die Schnittstelle wird gerade von einer anderen Übertragung benutzt.");
}

QString LostCharactersText(const QStringList &customerIds)
{
    return QStringLiteral("Diese Kunden enthalten Zeichen, die das Gerät nicht darstellen kann; sie werden als "
                          "\"?\" gesendet: ")
           + customerIds.join(QStringLiteral(", "));
}

QString SkippedRecordsText(int count)
{
    return QStringLiteral("%1 Messdatensätze mit ungültigen Werten wurden nicht übernommen.").arg(count);
}

QString OldReceiveDataQuestion(const QString &languageName)
{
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
    return languageName.isEmpty() ? QStringLiteral("GERMAN") : languageName;
}

QString TdaErrorText(int linkError)
{
    return QStringLiteral("TDA Error = ") + TdaErrorName(linkError);
}

QString TdaSelectionErrorText(int linkError)
{
    return QStringLiteral("tda error/ ") + TdaErrorName(linkError);
}

QString TdaReceiveErrorText(const QString &timeOfDay, int linkError)
{
    return timeOfDay + QStringLiteral(" Error: ") + TdaErrorName(linkError);
}
