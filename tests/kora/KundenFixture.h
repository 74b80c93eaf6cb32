/*
 * A test fixture that writes rows straight into the tables Kunden, MessInfo, Messdaten and
 * Brennstoff, and into the staging table MessInfoTMP, then reads any table back as lines of texts
 * joined by "|". Every helper opens its own TAdsTable through the inherited open, then appends,
 * sets fields by name and posts, so calls can come in any order and leave no table open. at turns
 * "dd.MM.yyyy hh:mm" texts into the DateValue number that the date-time fields take. Both the
 * tests and the staging helpers use it.
 */
#pragma once
// Customers, measurements and staged records in a copy of the delivered tables,
// and the rows read back as "field|field" texts.
#include "link/LinkTestSupport.h"

#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"

#include <QDateTime>

struct KundenFixture : DataFixture
{
    // The text must match the pattern exactly, for example "15.03.2023 14:30"; filter tests append
    // " 00:00" to plain dates to get midnight.
    static double at(const QString &text) // "dd.MM.yyyy hh:mm"
    {
        return DateValue::fromDateTime(QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy hh:mm")));
    }

    // Extra fields come as "Field=value" and are set as strings in the same appended record,
    // before the single Post.
    void customer(const QString &id, const QString &name, const QStringList &more = {})
    {
        TAdsTable t;
        open(t, QStringLiteral("Kunden"));
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(id);
        t.FieldByName(QStringLiteral("Name1"))->SetAsString(name);
        for (const QString &kv : more) { // "Field=value"
            // Splits at the first '=', so the value may contain '=' itself.
            const qsizetype eq = kv.indexOf(QLatin1Char('='));
            t.FieldByName(kv.left(eq))->SetAsString(kv.mid(eq + 1));
        }
        t.Post();
    }
    // Posts one MessInfo header, then one Messdaten row per value, linked by the same ID and
    // numbered MWNr from 1. For example, id 1 with {"a1","b1"} gives rows (1,1,a1) and (1,2,b1).
    // Typ is derived as "Typ <kind>".
    void header(const QString &customer, int id, int kind, const QString &zeit, const QStringList &values = {})
    {
        TAdsTable t;
        open(t, QStringLiteral("MessInfo"));
        t.Append();
        t.FieldByName(QStringLiteral("KundenNr"))->SetAsString(customer);
        t.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        t.FieldByName(QStringLiteral("TypNr"))->SetAsInteger(kind);
        t.FieldByName(QStringLiteral("Typ"))->SetAsString(QStringLiteral("Typ %1").arg(kind));
        t.FieldByName(QStringLiteral("Brennstoff"))->SetAsString(QStringLiteral("Alt-Stoff"));
        t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(at(zeit));
        t.Post();
        // The values go in only after the header has been posted, with a separate table object.
        TAdsTable v;
        open(v, QStringLiteral("Messdaten"));
        for (int i = 0; i < values.size(); ++i) {
            v.Append();
            v.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
            v.FieldByName(QStringLiteral("MWNr"))->SetAsInteger(i + 1);
            v.FieldByName(QStringLiteral("Wert"))->SetAsString(values.at(i));
            v.Post();
        }
    }
    // italian defaults to an empty string, so only the German name is needed.
    void fuel(int number, const QString &german, const QString &italian = QString())
    {
        TAdsTable t;
        open(t, QStringLiteral("Brennstoff"));
        t.Append();
        t.FieldByName(QStringLiteral("BrennstoffNr"))->SetAsInteger(number);
        t.FieldByName(QStringLiteral("German"))->SetAsString(german);
        t.FieldByName(QStringLiteral("Italian"))->SetAsString(italian);
        t.Post();
    }
    // A record as the TDA receive stages it.
    void stageTda(const QString &customer, const QString &line)
    {
        // The line is split on ';': field 0 is the kind and field 1 is the date as yymmddhhmm. For
        // example, "2;2303151430;5" gives kind 2, Zeit 15.03.2023 14:30 and fuel 5.
        const QStringList f = line.split(QLatin1Char(';'));
        const int kind = f.value(0).toInt();
        const QString d = f.value(1);
        TAdsTable t;
        open(t, QStringLiteral("MessInfoTMP"));
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(customer);
        t.FieldByName(QStringLiteral("Typ"))->SetAsInteger(kind);
        t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(
            at(d.mid(4, 2) + "." + d.mid(2, 2) + ".20" + d.left(2) + " " + d.mid(6, 2) + ":" + d.mid(8, 2)));
        // Only kinds 2, 3, 6 and 11 take a fuel number from field 2; other kinds leave
        // Brennstoffnr unset.
        if (kind == 2 || kind == 3 || kind == 6 || kind == 11)
            t.FieldByName(QStringLiteral("Brennstoffnr"))->SetAsInteger(f.value(2).toInt());
        // The whole raw line is stored with a leading carriage return.
        t.FieldByName(QStringLiteral("Messdaten"))->SetAsString(QStringLiteral("\r") + line);
        t.Post();
    }
    // A record as the ZIV receive stages it: Traum, Tgas, ... as given by field.
    void stageZiv(const QString &customer, int kind, const QString &zeit, int fuel, const QStringList &values = {})
    {
        TAdsTable t;
        open(t, QStringLiteral("MessInfoTMP"));
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(customer);
        t.FieldByName(QStringLiteral("Typ"))->SetAsInteger(kind);
        t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(at(zeit));
        t.FieldByName(QStringLiteral("Brennstoffnr"))->SetAsInteger(fuel);
        // OelDerivate is always set to false for ZIV records; the values then fill fields such as
        // Traum by name.
        t.FieldByName(QStringLiteral("OelDerivate"))->SetAsBoolean(false);
        for (const QString &kv : values) {
            const qsizetype eq = kv.indexOf(QLatin1Char('='));
            t.FieldByName(kv.left(eq))->SetAsString(kv.mid(eq + 1));
        }
        t.Post();
    }
    // Every record of a table as "field|field", in the order of the index fields.
    QStringList rows(const QString &table, const QString &indexFields, const QStringList &fields)
    {
        // Opening with the index fields makes First…Eof walk in index order. DisplayText gives
        // dates as shown texts, such as "01.03.2023", and an empty table gives an empty list.
        TAdsTable t;
        open(t, table, indexFields);
        QStringList out;
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList parts;
            for (const QString &f : fields)
                parts << t.FieldByName(f)->DisplayText();
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }
    // Returns "?" when the customer is missing, which keeps that case apart from a customer whose
    // LastDate is empty.
    QString lastDate(const QString &customer)
    {
        TAdsTable t;
        open(t, QStringLiteral("Kunden"), QStringLiteral("ID"));
        return t.FindKey({customer}) ? t.FieldByName(QStringLiteral("LastDate"))->DisplayText() : QStringLiteral("?");
    }
};
