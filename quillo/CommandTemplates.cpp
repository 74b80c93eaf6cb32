/*
 * Holds the editor's statement templates and reads any list of lines in the "#section", "@entry",
 * body format. Builtin supplies the fixed list, and Sections, Entries and Body each rescan the
 * list they are given from its start and keep no state between calls. Sections and Entries match
 * marked lines by their cut name: Entries matches the section name exactly, while Body matches an
 * entry anywhere by comparing the folded whole line. Entries and Body stop at the next mark of the
 * kind that ends their part, so a body never runs into the next entry or section.
 */
#include "quillo/CommandTemplates.h"

#include "shared/Funcs.h"

namespace {

// Drops the one-character mark and keeps at most 100 characters after it, e.g. "#Bilder" gives
// "Bilder"; two names that differ only after the 100th character come out equal.
QString NameOf(const QString &line)
{
    return line.mid(1, 100);
}

// Only the first character counts, so an empty line or an indented one such as "  field 1 L 30
// Name; nl;" is never a mark and stays part of a body.
bool Marked(const QString &line, QChar mark)
{
    return line.startsWith(mark);
}

} // namespace

namespace CommandTemplates {

const QStringList &Builtin()
{
    // A function-local static is built once on the first call, so the returned reference stays
    // valid for the rest of the program.
    static const QStringList lines = {
        QStringLiteral("#Allgemein"),
        QStringLiteral("@Neuer Report"),
        QStringLiteral("New 'Titel';"),
        QStringLiteral("@Drucker"),
        QStringLiteral("Printer 'Name';"),
        QStringLiteral("@Kopf"),
        QStringLiteral("Header;"),
        QStringLiteral("EndHeader;"),
        QStringLiteral("@Kopf ab Seite 2"),
        QStringLiteral("Header2;"),
        QStringLiteral("EndHeader2;"),
        QStringLiteral("@Fuß"),
        QStringLiteral("Foot;"),
        QStringLiteral("EndFoot;"),
        QStringLiteral("@Rand"),
        QStringLiteral("Margin L 15; %L, R, T, B%"),
        QStringLiteral("@Seitenzahl"),
        QStringLiteral("PAGE;"),
        QStringLiteral("#Bilder"),
        QStringLiteral("@Bild"),
        QStringLiteral("Picture 50 30 'LOGO.BMP';"),
        QStringLiteral("#Tabellen"),
        QStringLiteral("@Tabelle"),
        QStringLiteral("Table 1 'Datenbank' 'Select * from table';"),
        QStringLiteral("@Verknüpfte Tabelle"),
        QStringLiteral("dTable 2 1 'Datenbank' 'Tabelle' 'Indexfelder' 'Masterfelder'; "),
        QStringLiteral("@Datenfeld allgemein"),
        QStringLiteral("Field 1 L 30 Name;"),
        QStringLiteral("@Datenfeld Zahl"),
        QStringLiteral("FloatField 1 R 30 Name 2 ' €';"),
        QStringLiteral("@Datenfeld formartierte Zahl"),
        QStringLiteral("FormatField 1 R 40 Name '#,###,###.## €;-#,###,###.##- €;-'"),
        QStringLiteral("@Datenfeld Zeit"),
        QStringLiteral("TimeField 1 L 30 Name;"),
        QStringLiteral("@Datenfeld Tag"),
        QStringLiteral("DayField 1 L 30 Name;"),
        QStringLiteral("@Datenfeld Datum"),
        QStringLiteral("DateField 1 L 30 Name;"),
        QStringLiteral("@Datenfeld Datum-Zeit"),
        QStringLiteral("DateField 1 L 30 Name;"),
        QStringLiteral("@Alle Datensätze"),
        QStringLiteral("AllRecords 1;"),
        QStringLiteral("  field 1 L 30 Name; nl;"),
        QStringLiteral("NextRecord;"),
        QStringLiteral("@Alle Textzeilen (Memo)"),
        QStringLiteral("AllText 1 Name;"),
        QStringLiteral("  TextField L 150; nl;"),
        QStringLiteral("NextText;"),
        QStringLiteral("#Text, Linien"),
        QStringLiteral("@Zeichensatz"),
        QStringLiteral("Font 'Arial' 10 ubi;"),
        QStringLiteral("@Text links"),
        QStringLiteral("Text L 100 'Text';"),
        QStringLiteral("@Linie Horizontal"),
        QStringLiteral("Line H 170;"),
        QStringLiteral("@Linie Vertikal"),
        QStringLiteral("Line V 0;"),
        QStringLiteral("@Linienbreite"),
        QStringLiteral("LineWidth 0,1;"),
        QStringLiteral("@X-Position"),
        QStringLiteral("xpos 50;"),
        QStringLiteral("@Y-Position"),
        QStringLiteral("ypos 100;"),
        QStringLiteral("#Bedinungen"),
        QStringLiteral("@Nur wenn Feld gefüllt"),
        QStringLiteral("if field 1 Name {"),
        QStringLiteral("};"),
        QStringLiteral("@Nur wenn Zahl-Feld <> 0"),
        QStringLiteral("if FloatField 1 Name {"),
        QStringLiteral("};"),
        QStringLiteral("#Systemvariablen"),
        QStringLiteral("@Datum"),
        QStringLiteral("$Date"),
        QStringLiteral("@Datum, Zeit"),
        QStringLiteral("$DateTime"),
        QStringLiteral("@Zeit"),
        QStringLiteral("$Time"),
        QStringLiteral("@Monatsbeginn"),
        QStringLiteral("$FirstOfMonth"),
        QStringLiteral("@Monatsende"),
        QStringLiteral("$LastOfMonth"),
        QStringLiteral("@Letzter Monatsbeginn"),
        QStringLiteral("$FirstOfLastMonth"),
        QStringLiteral("@Letztes Monatsende"),
        QStringLiteral("$LastOfLastMonth"),
        QStringLiteral("@Jahresbeginn"),
        QStringLiteral("$FirstOfYear"),
        QStringLiteral("@Jahresende"),
        QStringLiteral("$LastOfYear"),
        QStringLiteral("@Letzter Jahresbeginn"),
        QStringLiteral("$FirstOfLastYear"),
        QStringLiteral("@Letztes Jahresende"),
        QStringLiteral("$LastOfLastYear"),
        QStringLiteral("#Summen"),
        QStringLiteral("@Summe löschen"),
        QStringLiteral("ClearSum 12;"),
        QStringLiteral("@Feld aufaddieren"),
        QStringLiteral("AddField 12 1 Name;"),
        QStringLiteral("@Summe zeigen"),
        QStringLiteral("Sum 12 R 20 2 ' DM';"),
    };
    return lines;
}

QStringList Sections(const QStringList &lines)
{
    QStringList sections;
    // Every "#" line is taken in order, so a section name used twice appears twice.
    for (const QString &line : lines)
        if (Marked(line, QLatin1Char('#')))
            sections << NameOf(line);
    return sections;
}

QStringList Entries(const QStringList &lines, const QString &section)
{
    QStringList entries;
    qsizetype i = 0;
    // Looks for the first "#" line whose cut name equals `section` exactly, with no folding. When
    // there is none, `i` stops at the list size and the `++i` below moves past it, so the result
    // is empty.
    while (i < lines.size() && !(Marked(lines.at(i), QLatin1Char('#')) && NameOf(lines.at(i)) == section))
        ++i;
    // The `++i` steps over the section line itself. Collection ends at the next "#" line, and body
    // lines, which carry no "@", are skipped.
    for (++i; i < lines.size() && !Marked(lines.at(i), QLatin1Char('#')); ++i)
        if (Marked(lines.at(i), QLatin1Char('@')))
            entries << NameOf(lines.at(i));
    return entries;
}

std::optional<QStringList> Body(const QStringList &lines, const QString &entry)
{
    // Both the key and each line are passed through UmlautToAscii, so the match follows that
    // folding and not the exact text. The whole line is compared, not the cut name, so the
    // 100-character limit does not apply here.
    const QString key = QLatin1Char('@') + UmlautToAscii(entry);
    // The last line cannot open an entry with a body, so the search stops before it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!Marked(lines.at(i), QLatin1Char('@')) || UmlautToAscii(lines.at(i)) != key)
            continue;
        QStringList body;
        // Takes lines until the next "@" or "#" line or the end of the list, e.g. "@Kopf" gives
        // {"Header;", "EndHeader;"}. An entry followed directly by a mark gives an empty list,
        // which is not the same as nullopt, the answer for "not found".
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString &line = lines.at(j);
            if (Marked(line, QLatin1Char('@')) || Marked(line, QLatin1Char('#')))
                break;
            body << line;
        }
        // The first match wins whatever section it sits in, so an entry name used in two sections
        // always gives the earlier body.
        return body;
    }
    return std::nullopt;
}

} // namespace CommandTemplates
