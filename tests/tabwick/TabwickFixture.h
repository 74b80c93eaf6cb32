#pragma once
// Temporary folders with tables for the tool's tests, and a progress that records.
#include "tabwick/ops/RunProgress.h"

#include "platform/Cp1252.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/mount.h>
#include <sys/statvfs.h>

// A field of every type the table layer knows (the DTX tests and the DTX fuzz target).
inline QList<TAdsFieldDef> everyType()
{
    return {
        {QStringLiteral("Name"), FieldType::String, 30, 0},     // 0
        {QStringLiteral("Klein"), FieldType::SmallInt, 0, 0},   // 1
        {QStringLiteral("Zahl"), FieldType::Integer, 0, 0},     // 2
        {QStringLiteral("Wort"), FieldType::Word, 0, 0},        // 3
        {QStringLiteral("Ja"), FieldType::Boolean, 0, 0},       // 4
        {QStringLiteral("Betrag"), FieldType::Float, 0, 0},     // 5
        {QStringLiteral("Geld"), FieldType::Currency, 0, 0},    // 6
        {QStringLiteral("Bcd"), FieldType::BCD, 0, 2},          // 7
        {QStringLiteral("Tag"), FieldType::Date, 0, 0},         // 8
        {QStringLiteral("Uhr"), FieldType::Time, 0, 0},         // 9
        {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0},    // 10
        {QStringLiteral("Roh"), FieldType::Bytes, 20, 0},       // 11
        {QStringLiteral("Var"), FieldType::VarBytes, 10, 0},    // 12
        {QStringLiteral("Lfd"), FieldType::AutoInc, 0, 0},      // 13
        {QStringLiteral("Daten"), FieldType::Blob, 0, 0},       // 14
        {QStringLiteral("Notiz"), FieldType::Memo, 0, 0},       // 15
        {QStringLiteral("Bild"), FieldType::Graphic, 0, 0},     // 16
    };
}

struct RecordingProgress : TRunProgress
{
    QStringList tables, actions, errors;
    int polls = 0;
    // Answers Aborted() with true from this poll on (0: never).
    int abortAtPoll = 0;
    std::function<void()> onPoll;

    void ShowTable(const QString &t) override { tables << t; }
    void ShowAction(const QString &t) override { actions << t; }
    void ShowError(const QString &t) override { errors << t; }
    bool Aborted() override
    {
        ++polls;
        if (onPoll)
            onPoll();
        return abortAtPoll > 0 && polls >= abortAtPoll;
    }
};

// Every record of an open table as the field values (Value()), from its first on.
inline QList<QVariantList> allRows(TAdsTable &t)
{
    QList<QVariantList> out;
    for (t.First(); !t.Eof(); t.Next()) {
        QVariantList r;
        for (int i = 0; i < t.FieldCount(); ++i)
            r << t.Fields(i)->Value();
        out << r;
    }
    return out;
}

struct TableFolder
{
    QTemporaryDir dir;
    TAdsConnection connection;

    TableFolder()
    {
        connection.SetConnectPath(dir.path());
        connection.Connect();
    }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    void create(const QString &table, const QList<TAdsFieldDef> &fields, const QList<TAdsIndexDef> &indexes = {})
    {
        connection.CreateTable(table, fields, indexes);
    }

    // Appends records: each a list of texts in field order set through SetAsString
    // (an invalid QVariant leaves the field empty, a QByteArray sets raw bytes).
    void append(const QString &table, const QList<QVariantList> &records)
    {
        TAdsTable t;
        open(t, table);
        for (const QVariantList &rec : records) {
            t.Append();
            for (int i = 0; i < rec.size(); ++i) {
                const QVariant &v = rec.at(i);
                if (!v.isValid())
                    continue;
                if (v.typeId() == QMetaType::QByteArray)
                    t.Fields(i)->SetRawBytes(v.toByteArray());
                else
                    t.Fields(i)->SetAsString(v.toString());
            }
            t.Post();
        }
    }

    void open(TAdsTable &t, const QString &name, bool exclusive = false)
    {
        t.SetConnection(&connection);
        t.SetTableName(name);
        t.SetExclusive(exclusive);
        t.Open();
    }

    // Every record as the field values (Value()), in natural order.
    QList<QVariantList> rows(const QString &table)
    {
        TAdsTable t;
        open(t, table);
        return allRows(t);
    }

    // The texts of one field in natural order.
    QStringList column(const QString &table, const QString &field)
    {
        TAdsTable t;
        open(t, table);
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(field)->AsString();
        return out;
    }

    int count(const QString &table)
    {
        TAdsTable t;
        open(t, table);
        return t.RecordCount();
    }
};

inline QByteArray readBytes(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A folder on a tmpfs of its own (4 MB by default), for full-disk tests. Mounting
// needs root; tests skip when `mounted` is false. Unmounted when it goes.
struct SmallDisk
{
    QTemporaryDir dir;
    bool mounted = false;

    explicit SmallDisk(const char *options = "size=4m")
    {
        mounted = dir.isValid() && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return dir.path(); }
    QString ballast() const { return dir.filePath(QStringLiteral("ballast")); }

    // Fills the disk with a file of its own until about `free` bytes are left.
    bool leaveFree(qint64 free)
    {
        struct statvfs st;
        if (::statvfs(QFile::encodeName(dir.path()).constData(), &st) != 0)
            return false;
        const qint64 available = qint64(st.f_bavail) * qint64(st.f_frsize);
        return available > free && writeBytes(ballast(), QByteArray(available - free, 'x'));
    }
};
