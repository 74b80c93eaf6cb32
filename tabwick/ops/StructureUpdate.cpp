#include "tabwick/ops/StructureUpdate.h"

#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/TableFiles.h"

#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsLock.h"
#include "shared/Funcs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The table of a table file: the name without ".adt".
QString tableOfFile(const QString &file)
{
    if (file.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        return file.left(file.size() - 4);
    return TableFiles::TableOfItem(file);
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The table files of a folder as they are spelt, sorted without regard to case.
QStringList tableFilesOf(const QString &folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList out;
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
            out << e;
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

TFileOps &realFiles()
{
    static TFileOps ops;
    return ops;
}

} // namespace

Result<> TFileOps::Move(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht nach %2 verschoben werden: %3").arg(from, to, systemText(errno)));
    return ResultOk;
}

Result<> TFileOps::Copy(const QString &from, const QString &to)
{
    QString error;
    if (CopyFileKeepDate(from, to, &error) != CopyOk)
        return ResultError(error);
    return ResultOk;
}

Result<> TFileOps::Remove(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht gelöscht werden: %2").arg(path, systemText(errno)));
    return ResultOk;
}

int CopyFileKeepDate(const QString &source, const QString &target, QString *error)
{
    auto fail = [&](int code, const QString &text) {
        if (error)
            *error = text;
        return code;
    };
    if (source == target)
        return fail(CopySameName, QStringLiteral("Quelle und Ziel sind dieselbe Datei: %1").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(CopySourceNotOpened, QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(source, in.errorString()));
    const QDateTime modified = QFileInfo(source).lastModified();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(CopyTargetNotCreated, QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(target, out.errorString()));
    auto dropTarget = [&](int code, const QString &text) {
        out.close();
        QFile::remove(target);
        return fail(code, text);
    };
    constexpr qint64 kBlock = 65520;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kBlock);
        if (n < 0)
            return dropTarget(CopyReadFailed, QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return dropTarget(CopyWriteIncomplete,
                              QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(target, out.errorString()));
    }
    // The copy becomes a live table: it must be on disk before anything relies on it.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return dropTarget(CopyWriteIncomplete,
                          QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(target, out.errorString()));
    out.setFileTime(modified, QFileDevice::FileModificationTime);
    out.close();
    return CopyOk;
}

int BackupNumber(const QString &name)
{
    if (name.size() <= 3 || name.left(3).compare(QLatin1String("BAK"), Qt::CaseInsensitive) != 0)
        return -1;
    const QString digits = name.mid(3);
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok && n < std::numeric_limits<int>::max() ? int(n) : -1;
}

Result<QString> CreateBackupFolder(const QString &dataFolder)
{
    int highest = 0;
    const QStringList entries
        = QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        highest = std::max(highest, BackupNumber(e));
    const QString folder = Paths::withSlash(dataFolder) + QStringLiteral("BAK") + IntToStrZero(qint64(highest) + 1, 3);
    if (!QDir().mkdir(folder))
        return ResultError(QStringLiteral("Verzeichnis %1 läßt dich nicht erstellen").arg(folder));
    return folder;
}

QStringList TableFilesIn(const QString &folder, const QString &table)
{
    const QString main = Paths::findNoCase(folder, table + QStringLiteral(".adt"));
    if (!QFileInfo(main).isFile())
        return {};
    QStringList out{main};
    for (const QString &c : AdsFile::companionFiles(main))
        if (QFileInfo::exists(c))
            out << c;
    return out;
}

int CompareDefinitions(const QList<TAdsFieldDef> &dataFields, const QList<TAdsIndexDef> &dataIndexes,
                       const QList<TAdsFieldDef> &modelFields, const QList<TAdsIndexDef> &modelIndexes)
{
    if (dataFields.size() != modelFields.size())
        return 1;
    int code = 0;
    for (qsizetype i = 0; i < dataFields.size(); ++i) {
        const TAdsFieldDef &d = dataFields[i];
        const TAdsFieldDef &m = modelFields[i];
        if (d.type != m.type)
            code = 4;
        else if (d.size != m.size || d.decimals != m.decimals)
            code = 3;
        else if (d.name != m.name)
            code = 2;
    }
    if (code != 0)
        return code;
    if (dataIndexes.size() != modelIndexes.size())
        return 5;
    for (const TAdsIndexDef &d : dataIndexes) {
        const auto m = std::find_if(modelIndexes.begin(), modelIndexes.end(),
                                    [&](const TAdsIndexDef &x) { return UpperUml(x.name) == UpperUml(d.name); });
        if (m == modelIndexes.end())
            code = 6;
        else if (m->fields() != d.fields())
            code = 9;
        else if (m->options != d.options)
            code = 8;
        else if (m->expression != d.expression)
            code = 7;
    }
    return code;
}

TStructureUpdate::TStructureUpdate(const QString &dataFolder, const QString &modelFolder, TRunProgress &progress)
    : m_data(dataFolder), m_model(modelFolder), m_progress(progress)
{
}

TFileOps &TStructureUpdate::files()
{
    return Files ? *Files : realFiles();
}

Result<> TStructureUpdate::Run()
{
    UpdateAnswer = AnswerNone;
    m_progress.ShowTable(QString());
    m_progress.ShowAction(QStringLiteral("Backupverzeichnis erstellen"));
    const Result<QString> backup = CreateBackupFolder(m_data);
    if (!backup) {
        Aborted = true;
        return ResultError(backup.error());
    }
    BackupFolder = *backup;
    const QStringList models = tableFilesOf(m_model);
    if (models.isEmpty()) {
        NoModels = true;
        return ResultOk;
    }
    for (const QString &model : models) {
        if (Aborted || m_progress.Aborted()) {
            Aborted = true;
            break;
        }
        const QString data = Paths::findNoCase(m_data, model);
        if (!QFileInfo(data).isFile()) {
            if (const Result<> r = CopyNewStructureTable(model); !r)
                return r;
            continue;
        }
        const Result<int> code = CompareTable(fileName(data), model);
        if (!code)
            return ResultError(code.error());
        if (*code == 0) {
            m_progress.ShowAction(QStringLiteral("OK"));
            continue;
        }
        m_progress.ShowAction(QStringLiteral("Strukturänderung %1").arg(*code));
        if (Beep)
            Beep();
        if (const Result<> r = UpdateTableStructure(fileName(data), model); !r)
            return r;
    }
    return ResultOk;
}

Result<int> TStructureUpdate::CompareTable(const QString &dataFile, const QString &modelFile)
{
    m_progress.ShowTable(dataFile);
    m_progress.ShowAction(QStringLiteral("Prüfen"));
    try {
        TOpenTable data;
        data.open(m_data, dataFile, false);
        TOpenTable model;
        model.open(m_model, modelFile, false);
        m_progress.ShowAction(QStringLiteral("Check fields"));
        return CompareDefinitions(data.table.FieldDefs(), data.table.IndexDefs(), model.table.FieldDefs(),
                                  model.table.IndexDefs());
    } catch (const EPlatformError &e) {
        return ResultError(QStringLiteral("%1: %2").arg(dataFile, e.message()));
    }
}

Result<> TStructureUpdate::UpdateTableStructure(const QString &dataFile, const QString &modelFile)
{
    if (Aborted)
        return ResultOk;
    if (UpdateAnswer == AnswerNone) {
        if (AutoMode) {
            if (AutoPause)
                AutoPause();
            UpdateAnswer = AnswerAll;
        } else {
            UpdateAnswer = Ask ? Ask(modelFile) : AnswerUpdate;
        }
    }
    switch (UpdateAnswer) {
    case AnswerCancel:
        Aborted = true;
        return ResultOk;
    case AnswerSkip:
        UpdateAnswer = AnswerNone;
        return ResultOk;
    case AnswerAll:
        break;
    default:
        UpdateAnswer = AnswerNone;
        break;
    }
    return rebuild(dataFile, modelFile);
}

Result<> TStructureUpdate::rebuild(const QString &dataFile, const QString &modelFile)
{
    const QString table = tableOfFile(dataFile);
    const QString modelTable = tableOfFile(modelFile);
    const QStringList oldFiles = TableFilesIn(m_data, table);
    const QStringList modelFiles = TableFilesIn(m_model, modelTable);
    if (oldFiles.isEmpty() || modelFiles.isEmpty())
        return ResultError(QStringLiteral("Die Tabelle %1 ist nicht mehr vorhanden").arg(dataFile));
    const QString newTable = Paths::withSlash(m_data) + fileName(modelFiles.first());

    struct Moved
    {
        QString from, to;
    };
    QList<Moved> moved;
    bool allMoved = false; // from then on the files at the table's place are new
    QStringList copied;
    // Puts the old table back: the new files go first (the engine's files beside the
    // new table included, so no log of the new table meets the old one), then the
    // old files return. An empty `why` is an abort, not an error.
    auto undo = [&](const QString &why) -> Result<> {
        QStringList newFiles;
        if (allMoved)
            for (const QString &c : AdsFile::companionFiles(newTable))
                if (QFileInfo::exists(c))
                    newFiles << c;
        for (const QString &c : std::as_const(copied))
            if (!newFiles.contains(c) && c != newTable)
                newFiles << c;
        if (copied.contains(newTable))
            newFiles << newTable;
        QStringList trouble;
        for (const QString &f : std::as_const(newFiles))
            if (const Result<> r = files().Remove(f); !r)
                trouble << r.error();
        // A log of the new table that stayed must not meet the old one.
        if (trouble.isEmpty()) {
            for (auto m = moved.crbegin(); m != moved.crend(); ++m)
                if (const Result<> r = files().Move(m->to, m->from); !r)
                    trouble << r.error();
        }
        if (trouble.isEmpty())
            return why.isEmpty() ? Result<>(ResultOk) : Result<>(ResultError(why));
        QString text = why.isEmpty() ? QString() : why + QLatin1Char('\n');
        text += QStringLiteral("Die alte Tabelle %1 konnte nicht zurückgestellt werden; sie liegt in %2.\n%3")
                    .arg(dataFile, BackupFolder, trouble.join(QLatin1Char('\n')));
        return ResultError(text);
    };

    {
        // No other program may write into the table while its files move.
        AdsTableLock lock;
        QString error;
        if (!lock.acquire(oldFiles.first(), true, &error))
            return ResultError(error);
        for (const QString &from : oldFiles) {
            const QString name = fileName(from);
            m_progress.ShowAction(QStringLiteral("kopiere %1").arg(name));
            const QString to = Paths::withSlash(BackupFolder) + name;
            Result<> r = ResultOk;
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
                r = files().Remove(to);
            if (r)
                r = files().Move(from, to);
            if (!r) {
                lock.release();
                return undo(r.error());
            }
            moved << Moved{from, to};
        }
        allMoved = true;
    }

    if (const Result<> r = copyModel(modelFiles, QStringLiteral("kopiere Update %1"), copied); !r)
        return undo(r.error());

    const Result<TDtxExportResult> dump = ExportTableToDtx(BackupFolder, BackupFolder, table, m_progress);
    if (!dump)
        return undo(dump.error());
    if (dump->Aborted) {
        Aborted = true;
        return undo(QString());
    }
    Notes << dump->Notes(table);
    const Result<TDtxImportResult> load
        = ImportDtxIntoTable(BackupFolder, m_data, modelTable, m_progress, TDtxImportOptions{EmptyFirst});
    if (!load)
        return undo(load.error());
    if (load->Aborted) {
        Aborted = true;
        return undo(QString());
    }
    if (load->Skipped)
        return undo(QStringLiteral("Die Tabelle %1 wurde nicht angelegt").arg(newTable));
    Notes << load->Notes(table);
    Rebuilt << dataFile;
    return ResultOk;
}

Result<> TStructureUpdate::copyModel(const QStringList &modelFiles, const QString &action, QStringList &copied)
{
    // Logs left beside the new table's place belong to no table.
    const QString newTable = Paths::withSlash(m_data) + fileName(modelFiles.first());
    for (const QString &c : AdsFile::companionFiles(newTable))
        if (QFileInfo::exists(c))
            if (const Result<> r = files().Remove(c); !r)
                return r;
    for (const QString &from : modelFiles) {
        const QString name = fileName(from);
        m_progress.ShowAction(action.arg(name));
        const QString to = Paths::withSlash(m_data) + name;
        if (const Result<> r = files().Copy(from, to); !r)
            return r;
        copied << to;
    }
    return ResultOk;
}

Result<> TStructureUpdate::CopyNewStructureTable(const QString &modelFile)
{
    const QStringList modelFiles = TableFilesIn(m_model, tableOfFile(modelFile));
    if (modelFiles.isEmpty())
        return ResultOk;
    QStringList copied;
    if (const Result<> r = copyModel(modelFiles, QStringLiteral("kopiere %1"), copied); !r) {
        QStringList text{r.error()};
        for (const QString &c : std::as_const(copied))
            if (const Result<> removed = files().Remove(c); !removed)
                text << removed.error();
        return ResultError(text.join(QLatin1Char('\n')));
    }
    Added << modelFile;
    return ResultOk;
}
