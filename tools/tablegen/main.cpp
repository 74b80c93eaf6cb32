// Builds the delivered tables from their text definitions (see data/tables/README.md):
//   tablegen --data <folder> --model <folder> <Table>.tdef...
// The model folder is written anew. The data folder is the user's: a table there is
// made (as a copy of its model) only when it is missing; an existing one is never
// replaced or emptied, whatever its layout. A layout that differs from the model is
// noted: the structure update brings it over and keeps the records.
#include "platform/Logging.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct TableText
{
    QString name;
    QList<TAdsFieldDef> fields;
    QList<TAdsIndexDef> indexes;
    QList<QStringList> rows;
};

[[noreturn]] void fail(const QString &message)
{
    qCCritical(lcTables, "tablegen: %s", qUtf8Printable(message));
    std::exit(1);
}

TableText parse(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(fileName));
    TableText t;
    t.name = QFileInfo(fileName).completeBaseName();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QHash<QString, FieldType> types = {
        {QStringLiteral("character"), FieldType::String}, {QStringLiteral("memo"), FieldType::Memo},
        {QStringLiteral("blob"), FieldType::Blob},         {QStringLiteral("date"), FieldType::Date},
        {QStringLiteral("datetime"), FieldType::DateTime}, {QStringLiteral("integer"), FieldType::Integer},
        {QStringLiteral("shortint"), FieldType::SmallInt}, {QStringLiteral("double"), FieldType::Float},
        {QStringLiteral("logical"), FieldType::Boolean},
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const QString where = QStringLiteral("%1:%2").arg(fileName).arg(n + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("row "))) {
            t.rows << line.mid(4).split(QLatin1Char('|'));
            continue;
        }
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.first() == QLatin1String("field") && (w.size() == 3 || w.size() == 4)) {
            TAdsFieldDef f;
            f.name = w[1];
            if (!types.contains(w[2]))
                fail(QStringLiteral("%1: unknown type %2").arg(where, w[2]));
            f.type = types.value(w[2]);
            bool ok = true;
            if (w.size() == 4)
                f.size = w[3].toInt(&ok);
            if (!ok || (f.type == FieldType::String) != (w.size() == 4))
                fail(QStringLiteral("%1: a character field, and only that, takes a size").arg(where));
            t.fields << f;
        } else if (w.first() == QLatin1String("index") && w.size() >= 3) {
            TAdsIndexDef ix;
            ix.name = w[1];
            ix.expression = w[2];
            for (int i = 3; i < w.size(); ++i) {
                if (w[i] == QLatin1String("unique"))
                    ix.options |= TAdsIndexDef::Unique;
                else if (w[i] == QLatin1String("descending"))
                    ix.options |= TAdsIndexDef::Descending;
                else
                    fail(QStringLiteral("%1: unknown index option %2").arg(where, w[i]));
            }
            t.indexes << ix;
        } else {
            fail(QStringLiteral("%1: cannot read '%2'").arg(where, line));
        }
    }
    for (const QStringList &row : std::as_const(t.rows))
        if (row.size() > t.fields.size())
            fail(QStringLiteral("%1: a row has more values than the table has fields").arg(fileName));
    return t;
}

void writeModel(const QString &folder, const TableText &t)
{
    TAdsConnection connection;
    connection.SetConnectPath(folder);
    connection.Connect();
    connection.CreateTable(t.name, t.fields, t.indexes);
    if (t.rows.isEmpty())
        return;
    TAdsTable table;
    table.SetConnection(&connection);
    table.SetTableName(t.name);
    table.SetExclusive(true);
    table.Open();
    table.BeginTransaction();
    for (const QStringList &row : t.rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            table.Fields(i)->SetAsString(row[i]);
        table.Post();
    }
    table.Commit(); // a failure rolls back when the table closes
}

// Why the data-folder table differs from the model; empty when it does not.
// Indexes the programs added themselves (the customer form's Tag1) do not count.
QString layoutDifference(const TAdsTable &table, const TableText &t)
{
    if (table.FieldDefs() != t.fields)
        return QStringLiteral("andere Felder");
    for (const TAdsIndexDef &ix : t.indexes)
        if (!table.IndexDefs().contains(ix))
            return QStringLiteral("Index %1 fehlt oder ist anders").arg(ix.name);
    return QString();
}

// Copies the model into the data folder when the data folder has no such table.
void installIfMissing(const QString &modelDir, const QString &dataDir, const TableText &t)
{
    TAdsConnection model, data;
    model.SetConnectPath(modelDir);
    data.SetConnectPath(dataDir);
    model.Connect();
    data.Connect();
    const QString target = data.TablePath(t.name);
    if (!QFileInfo::exists(target)) {
        const QString temp = target + QStringLiteral(".new");
        QFile::remove(temp);
        if (!QFile::copy(model.TablePath(t.name), temp))
            fail(QStringLiteral("%1 kann nicht angelegt werden").arg(temp));
        // link() never replaces a file that appeared meanwhile.
        const bool linked = ::link(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
        const int err = errno;
        QFile::remove(temp);
        if (linked) {
            qCInfo(lcTables, "tablegen: %s angelegt", qUtf8Printable(target));
            return;
        }
        if (err != EEXIST)
            fail(QStringLiteral("%1 kann nicht angelegt werden: %2").arg(target, QString::fromLocal8Bit(strerror(err))));
    }
    TAdsTable table;
    table.SetConnection(&data);
    table.SetTableName(t.name);
    table.SetReadOnly(true);
    try {
        table.Open();
    } catch (const EAdsError &e) {
        qCWarning(lcTables, "tablegen: %s bleibt unverändert: %s", qUtf8Printable(target), qUtf8Printable(e.message()));
        return;
    }
    const QString difference = layoutDifference(table, t);
    if (!difference.isEmpty())
        qCInfo(lcTables, "tablegen: %s bleibt unverändert (%s); die Strukturaktualisierung übernimmt den neuen Aufbau",
               qUtf8Printable(target), qUtf8Printable(difference));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString dataDir;
    QString modelDir;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data") && i + 1 < args.size())
            dataDir = args[++i];
        else if (args[i] == QLatin1String("--model") && i + 1 < args.size())
            modelDir = args[++i];
        else
            files << args[i];
    }
    if (dataDir.isEmpty() || modelDir.isEmpty() || files.isEmpty())
        fail(QStringLiteral("usage: tablegen --data <folder> --model <folder> <Table>.tdef..."));
    // Relative folders count from the working folder (a connection would take them
    // from the program folder).
    dataDir = QFileInfo(dataDir).absoluteFilePath();
    modelDir = QFileInfo(modelDir).absoluteFilePath();
    if (!QDir().mkpath(dataDir) || !QDir().mkpath(modelDir))
        fail(QStringLiteral("cannot create the output folders"));
    try {
        for (const QString &file : files) {
            const TableText t = parse(file);
            writeModel(modelDir, t);
            installIfMissing(modelDir, dataDir, t);
        }
    } catch (const EAdsError &e) {
        fail(e.message());
    }
    return 0;
}
