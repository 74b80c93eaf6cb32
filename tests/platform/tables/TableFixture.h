/*
 * Creates a temporary folder and points a TAdsConnection at it, connecting in the constructor, so
 * every table made through the fixture lives in that folder and is removed with it.
 * createCustomers and createHeaders build Kunden and MessInfo with fixed layouts and indexes. Both
 * can fill rows right away, through open and addHeader. The order is: construct, then create a
 * table, then open it; column reads one field back over the whole table.
 */
#pragma once
// A temporary folder with a small customer-like table for the table tests.
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QTemporaryDir>

struct TableFixture
{
    // Declared before connection, so the folder exists when the constructor uses its path and is
    // destroyed only after the connection.
    QTemporaryDir dir;
    TAdsConnection connection;

    TableFixture()
    {
        connection.SetConnectPath(dir.path());
        connection.Connect();
    }

    // String fields carry their length as the third value; Date and Memo give 0 there.
    static QList<TAdsFieldDef> customerFields()
    {
        return {
            {QStringLiteral("ID"), FieldType::String, 10, 0},
            {QStringLiteral("Name1"), FieldType::String, 20, 0},
            {QStringLiteral("PLZ"), FieldType::String, 5, 0},
            {QStringLiteral("LastDate"), FieldType::Date, 0, 0},
            {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0},
        };
    }

    void createCustomers(const QStringList &ids = {})
    {
        // Gives the ID field a unique index also named ID.
        connection.CreateTable(QStringLiteral("Kunden"), customerFields(),
                               {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        // An empty list leaves Kunden created but without records.
        if (ids.isEmpty())
            return;
        TAdsTable t;
        open(t, QStringLiteral("Kunden"));
        // Each record is posted on its own, with Name1 derived from the ID: "A" gives "Name A".
        for (const QString &id : ids) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(id);
            t.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Name ") + id);
            t.Post();
        }
    }

    void createHeaders()
    {
        // KUNDENNR spans three fields separated by ';' and carries no flag (0); ID is unique.
        connection.CreateTable(QStringLiteral("MessInfo"),
                               {{QStringLiteral("KundenNr"), FieldType::String, 10, 0},
                                {QStringLiteral("ID"), FieldType::Integer, 0, 0},
                                {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0},
                                {QStringLiteral("TypNr"), FieldType::Integer, 0, 0}},
                               {{QStringLiteral("KUNDENNR"), QStringLiteral("KundenNr;Zeit;TypNr"), 0},
                                {QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
    }

    struct Header
    {
        QString customer;
        int id;
        double zeit;
    };
    // MessInfo with these measurement headers (kind 2).
    void createHeaders(const QList<Header> &headers)
    {
        createHeaders();
        TAdsTable t;
        open(t, QStringLiteral("MessInfo"));
        for (const Header &h : headers)
            addHeader(t, h.customer, h.id, h.zeit);
    }

    // Leaving exclusive at false opens the table shared; the connection is already connected by
    // the constructor.
    void open(TAdsTable &t, const QString &name, bool exclusive = false)
    {
        t.SetConnection(&connection);
        t.SetTableName(name);
        t.SetExclusive(exclusive);
        t.Open();
    }

    static void addHeader(TAdsTable &t, const QString &customer, int id, double zeit, int typ = 2)
    {
        t.Append();
        t.FieldByName(QStringLiteral("KundenNr"))->SetAsString(customer);
        t.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(zeit);
        t.FieldByName(QStringLiteral("TypNr"))->SetAsInteger(typ);
        t.Post();
    }

    // Starts at First and leaves the cursor at Eof; an empty table gives an empty list, in the
    // order of the dataset's current index.
    static QStringList column(TAdsDataSet &t, const QString &field)
    {
        QStringList out;
        t.First();
        while (!t.Eof()) {
            out << t.FieldByName(field)->AsString();
            t.Next();
        }
        return out;
    }
};
