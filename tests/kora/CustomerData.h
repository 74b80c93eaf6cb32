/*
 * setUp must succeed before anything else is used. It copies the folder, connects to its Daten
 * folder, opens the three tables with their orders and only then links messInfo to stamm and mess
 * to messInfo on ID. The add helpers open a table object of their own for each call, append and
 * post one record, and destroy it again. rows and column read back through a fresh table in the
 * index order they are given. All tables share the one connection.
 */
#pragma once
// A data folder with the delivered tables, the customer form's three tables over it
// (customers, their measurement headers, the headers' values, linked as the form
// links them) and helpers that add records.
#include "KoraFixture.h"

#include "platform/DateValue.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QtTest>

#include <memory>

struct CustomerData
{
    KoraFolder folder;
    // Declared before the tables, so it is built before them and destroyed after them.
    TAdsConnection connection;
    TAdsTable stamm;
    TAdsTable messInfo;
    TAdsTable mess;

    // Copies the delivered program folder and opens the form's tables on its data folder.
    bool setUp()
    {
        if (!folder.setUp())
            return false;
        connection.SetConnectPath(folder.programDir() + QStringLiteral("/Daten"));
        connection.Connect();
        stamm.SetConnection(&connection);
        stamm.SetTableName(QStringLiteral("Kunden"));
        stamm.SetIndexFieldNames(QStringLiteral("ID"));
        messInfo.SetConnection(&connection);
        messInfo.SetTableName(QStringLiteral("MessInfo"));
        // messInfo is ordered by the index named KUNDENNR, while stamm and mess are ordered by
        // field names (mess by ID, then MWNr).
        messInfo.SetIndexName(QStringLiteral("KUNDENNR"));
        mess.SetConnection(&connection);
        mess.SetTableName(QStringLiteral("Messdaten"));
        mess.SetIndexFieldNames(QStringLiteral("ID;MWNr"));
        stamm.Open();
        messInfo.Open();
        mess.Open();
        // The master links are set only after all three tables are open.
        messInfo.SetMasterSource(&stamm, QStringLiteral("ID"));
        mess.SetMasterSource(&messInfo, QStringLiteral("ID"));
        return true;
    }
    // The same folder that setUp connects to.
    QString dataDir() const { return folder.programDir() + QStringLiteral("/Daten"); }

    // A table of the data folder of its own (for filling and reading back).
    std::unique_ptr<TAdsTable> table(const QString &name, const QString &indexFields = QString())
    {
        // The caller owns the returned table. It uses this fixture's connection, so it should not
        // outlive the fixture.
        auto t = std::make_unique<TAdsTable>();
        t->SetConnection(&connection);
        t->SetTableName(name);
        // An empty indexFields sets no index on the table.
        if (!indexFields.isEmpty())
            t->SetIndexFieldNames(indexFields);
        t->Open();
        return t;
    }

    // Fields by name; values of dates as QDate or QDateTime.
    void add(const QString &tableName, const QVariantMap &fields)
    {
        auto t = table(tableName);
        t->Append();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // Each key must name a field of the table, because the field returned is used without
            // a check.
            TAdsField *f = t->FieldByName(it.key());
            const QVariant &v = it.value();
            // QDate and QDateTime values go through DateValue before they are set. Every other
            // type is passed to SetValue as it is.
            if (v.typeId() == QMetaType::QDate)
                f->SetAsDateTime(DateValue::fromDate(v.toDate()));
            else if (v.typeId() == QMetaType::QDateTime)
                f->SetAsDateTime(DateValue::fromDateTime(v.toDateTime()));
            else
                f->SetValue(v);
        }
        // Post writes the record, and the table object is destroyed when the method returns.
        t->Post();
    }
    void addCustomer(const QString &id, const QString &name1, const QVariantMap &more = {})
    {
        QVariantMap f = more;
        // ID and Name1 replace any entries of the same name in more.
        f.insert(QStringLiteral("ID"), id);
        f.insert(QStringLiteral("Name1"), name1);
        add(QStringLiteral("Kunden"), f);
    }
    void addHeader(const QString &customer, int id, const QDateTime &time, int typNr = 2,
                   const QString &fuel = QStringLiteral("Heizöl EL"))
    {
        // Typ is always Abgasmessung. The header's ID is the value that mess records carry in
        // their own ID field.
        add(QStringLiteral("MessInfo"), {{QStringLiteral("KundenNr"), customer},
                                         {QStringLiteral("ID"), id},
                                         {QStringLiteral("Brennstoff"), fuel},
                                         {QStringLiteral("Zeit"), time},
                                         {QStringLiteral("Typ"), QStringLiteral("Abgasmessung")},
                                         {QStringLiteral("TypNr"), typNr}});
    }
    void addValue(int id, int number, const QString &value, const QString &unit = QStringLiteral("%"),
                  const QString &name = QString())
    {
        // A value without a name gets KurzBez W followed by its number. For example, addValue(3,
        // 7, "1,5") stores KurzBez W7, unit % and ID 3.
        add(QStringLiteral("Messdaten"), {{QStringLiteral("ID"), id},
                                          {QStringLiteral("MWNr"), number},
                                          {QStringLiteral("Wert"), value},
                                          {QStringLiteral("Einheit"), unit},
                                          {QStringLiteral("KurzBez"), name.isEmpty() ? QStringLiteral("W%1").arg(number) : name}});
    }

    // Every record of a table as "field=value" texts joined by "|", in index order.
    QStringList rows(const QString &tableName, const QString &indexFields, const QStringList &skip = {})
    {
        QStringList out;
        auto t = table(tableName, indexFields);
        for (t->First(); !t->Eof(); t->Next()) {
            QStringList cells;
            // Fields named in skip are left out. For example, a record with ID K1 and Name1 Anna
            // gives "ID=K1|Name1=Anna" if no other fields remain.
            for (int i = 0; i < t->FieldCount(); ++i)
                if (!skip.contains(t->Fields(i)->FieldName()))
                    cells << t->Fields(i)->FieldName() + QLatin1Char('=') + t->Fields(i)->AsString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // One field of every record, in index order.
    QStringList column(const QString &tableName, const QString &indexFields, const QString &field)
    {
        QStringList out;
        auto t = table(tableName, indexFields);
        // Each record's field is read as text, so two reads of the same table can be compared as
        // plain string lists.
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(field)->AsString();
        return out;
    }
};
