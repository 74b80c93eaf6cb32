/*
 * Builds the test environment in its constructor, in a fixed order. A recording message service is
 * installed first, so messages raised during setup are caught. Then come the program folder, the
 * alias file and the tables. The tables are filled through TAdsConnection and TAdsTable with three
 * customers and three measurements. Report tests add their report files later through writeReport.
 */
#pragma once
// A program folder for report tests: Ads.INI with the aliases DATEN, D2, D3, D4 (all
// on one data folder) and WEG (a folder that does not exist), a data folder with the
// tables Kunden and Messungen made through the table layer, and a report folder.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

struct ReportFixture
{
    QTemporaryDir dir;
    QString dataDir;
    QString reportDir;
    RecordingMessageService messages;
    // The scope is declared after messages, so it is destroyed first and never outlives the
    // service it installed.
    std::unique_ptr<ScopedMessageService> scope;

    ReportFixture()
    {
        scope = std::make_unique<ScopedMessageService>(&messages);
        dataDir = dir.filePath(QStringLiteral("Daten"));
        reportDir = dir.filePath(QStringLiteral("report"));
        QDir().mkpath(dataDir);
        QDir().mkpath(reportDir);
        Paths::setProgramDir(dir.path());
        // The four aliases share one folder, so every alias reaches the same tables; only DATEN
        // gets an entry under the flags section.
        writeFile(dir.filePath(QStringLiteral("Ads.INI")),
                  QStringLiteral("[DataBases]\r\nDATEN=Daten;A\r\nD2=Daten;A\r\nD3=Daten;A\r\nD4=Daten;A\r\n"
                                 "WEG=gibtsnicht;A\r\n[DataBasesFlags]\r\nDATEN=L\r\n"));
        createTables();
    }

    // Writes CP1252 bytes and replaces any earlier content. If the file cannot be opened, nothing
    // is written and nothing is reported.
    static void writeFile(const QString &path, const QString &text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(Cp1252::encode(text));
    }

    // Names with folders, such as sub/x, get their folders made under the report folder first.
    void writeReport(const QString &name, const QString &text) const
    {
        QDir().mkpath(QFileInfo(reportDir + QLatin1Char('/') + name).absolutePath());
        writeFile(reportDir + QLatin1Char('/') + name, text);
    }

    // Gives the number SetAsDateTime takes; add treats 0 as no date.
    static double date(int y, int m, int d) { return DateValue::fromDate(QDate(y, m, d)); }

    // Raw bytes for the Bytes fields, taken from hex text.
    static QByteArray real48(const char *hex) { return QByteArray::fromHex(hex); }

    void createTables()
    {
        TAdsConnection c;
        c.SetConnectPath(dataDir);
        c.Connect();
        // Kunden gets a unique index named ID on its ID field.
        c.CreateTable(QStringLiteral("Kunden"),
                      {{QStringLiteral("ID"), FieldType::String, 10, 0},
                       {QStringLiteral("Name1"), FieldType::String, 40, 0},
                       {QStringLiteral("PLZ"), FieldType::String, 5, 0},
                       {QStringLiteral("Ort"), FieldType::String, 30, 0},
                       {QStringLiteral("Betrag"), FieldType::Float, 0, 2},
                       {QStringLiteral("Datum"), FieldType::Date, 0, 0},
                       {QStringLiteral("Notiz"), FieldType::Memo, 0, 0},
                       {QStringLiteral("Aktiv"), FieldType::Boolean, 0, 0},
                       {QStringLiteral("EMail"), FieldType::String, 30, 0},
                       {QStringLiteral("Konten1"), FieldType::Bytes, 240, 0},
                       {QStringLiteral("Konten2"), FieldType::Bytes, 240, 0}},
                      {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        // The KUNDE index sorts measurements by customer number, then by number.
        c.CreateTable(QStringLiteral("Messungen"),
                      {{QStringLiteral("KundenNr"), FieldType::String, 10, 0},
                       {QStringLiteral("Nr"), FieldType::Integer, 0, 0},
                       {QStringLiteral("Wert"), FieldType::Float, 0, 2}},
                      {{QStringLiteral("KUNDE"), QStringLiteral("KundenNr;Nr"), 0}});
        TAdsTable k;
        k.SetConnection(&c);
        k.SetTableName(QStringLiteral("Kunden"));
        k.Open();
        // Datum and the two account fields are written only when a value is given, so those fields
        // stay empty otherwise.
        auto add = [&k](const QString &id, const QString &name, const QString &plz, const QString &ort, double betrag,
                        double datum, const QString &notiz, bool aktiv, const QString &email,
                        const QByteArray &k1 = {}, const QByteArray &k2 = {}) {
            k.Append();
            k.FieldByName(QStringLiteral("ID"))->SetAsString(id);
            k.FieldByName(QStringLiteral("Name1"))->SetAsString(name);
            k.FieldByName(QStringLiteral("PLZ"))->SetAsString(plz);
            k.FieldByName(QStringLiteral("Ort"))->SetAsString(ort);
            k.FieldByName(QStringLiteral("Betrag"))->SetAsFloat(betrag);
            if (datum != 0)
                k.FieldByName(QStringLiteral("Datum"))->SetAsDateTime(datum);
            k.FieldByName(QStringLiteral("Notiz"))->SetAsString(notiz);
            k.FieldByName(QStringLiteral("Aktiv"))->SetAsBoolean(aktiv);
            k.FieldByName(QStringLiteral("EMail"))->SetAsString(email);
            if (!k1.isEmpty())
                k.FieldByName(QStringLiteral("Konten1"))->SetAsBytes(k1);
            if (!k2.isEmpty())
                k.FieldByName(QStringLiteral("Konten2"))->SetAsBytes(k2);
            k.Post();
        };
        // Account 1 = 1.0 and account 3 = 210 in Konten1 (account 2 stays 0), account 41 = 0.5.
        add(QStringLiteral("1"), QStringLiteral("Müller GmbH"), QStringLiteral("12345"), QStringLiteral("Köln"), 1234.5,
            date(2004, 3, 5), QStringLiteral("ab\r\ncd"), true, QStringLiteral("m@x.de"),
            real48("810000000000" "000000000000" "880000000052"), real48("800000000000"));
        // Customer 2 is inactive and has no date, note, address or accounts.
        add(QStringLiteral("2"), QStringLiteral("Schmidt"), QStringLiteral("54321"), QStringLiteral("Zürich"), 10, 0,
            QString(), false, QString());
        // Customer 3 shares a postal code with customer 1; its date is a leap day, and its note
        // has three lines each ending in CR LF.
        add(QStringLiteral("3"), QStringLiteral("Zander"), QStringLiteral("12345"), QStringLiteral("Berlin"), 0.5,
            date(2004, 2, 29), QStringLiteral("Zeile eins\r\nZeile zwei\r\nZeile drei\r\n"), true, QString());
        k.Close();
        TAdsTable m;
        m.SetConnection(&c);
        m.SetTableName(QStringLiteral("Messungen"));
        m.Open();
        auto meas = [&m](const QString &kunde, int nr, double wert) {
            m.Append();
            m.FieldByName(QStringLiteral("KundenNr"))->SetAsString(kunde);
            m.FieldByName(QStringLiteral("Nr"))->SetAsInteger(nr);
            m.FieldByName(QStringLiteral("Wert"))->SetAsFloat(wert);
            m.Post();
        };
        // Measurements are appended out of key order, so customer 1's number 2 comes before number
        // 1 in the file but after it in the KUNDE index.
        meas(QStringLiteral("1"), 2, 20);
        meas(QStringLiteral("3"), 1, 5);
        meas(QStringLiteral("1"), 1, 10);
    }
};
