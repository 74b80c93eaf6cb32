/*
 * Brings the tables of a data folder to the layouts of a model folder. Run takes the work-folder
 * lock, settles what an interrupted earlier run left, then walks the model tables in sorted order:
 * a table missing from the data folder is copied in through the work folder, and one whose
 * definitions differ is rebuilt. A rebuild dumps the old table to DTX in a numbered BAK folder
 * beside a copy of it, loads the dump into a fresh model copy in the work folder, writes a
 * journal, and only then replaces the live table's content. File operations go through TFileOps,
 * which Files can replace.
 */
#include "tabwick/ops/StructureUpdate.h"

#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/TableFiles.h"

#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsLock.h"
#include "shared/Funcs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <optional>
#include <unistd.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcTabwickOps, "hs.tabwick.update")

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The table of a table file: the name without ".adt".
QString tableOfFile(const QString &file)
{
    // A name ending in ".adt" in any case loses its last four characters, so "KUNDEN.ADT" gives
    // "KUNDEN"; other names go to TableFiles::TableOfItem.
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
    // An empty folder name is refused here because QDir would take it as the current directory.
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList out;
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
            out << e;
    // Case-insensitive order with a case-sensitive tie-break, so names that differ only in case,
    // such as "a.adt" and "A.adt", still get a fixed order and the tables are visited the same way
    // each run.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

TFileOps &realFiles()
{
    // One shared instance stands for the real file system whenever no Files is set.
    static TFileOps ops;
    return ops;
}

} // namespace

Result<> TFileOps::Move(const QString &from, const QString &to)
{
    // rename replaces an existing target in one step, but it fails across file systems, so both
    // paths have to be on one volume.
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
    // A file that is already gone (ENOENT) counts as removed, so removing an absent companion or
    // removing twice is not an error.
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
    // Equal paths are refused because opening the target with Truncate would empty the source
    // before it is read.
    if (source == target)
        return fail(CopySameName, QStringLiteral("Quelle und Ziel sind dieselbe Datei: %1").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(CopySourceNotOpened, QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(source, in.errorString()));
    // The source's modification time is taken before copying and set on the copy at the end, so
    // the copy keeps the source's date.
    const QDateTime modified = QFileInfo(source).lastModified();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(CopyTargetNotCreated, QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(target, out.errorString()));
    // Once the target exists, each later failure closes and deletes it, so no partial copy stays
    // under the target name.
    auto dropTarget = [&](int code, const QString &text) {
        out.close();
        QFile::remove(target);
        return fail(code, text);
    };
    // Reads blocks of 65520 bytes; a short read is written as it is, and a read of 0 ends the
    // loop.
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
    if (!out.flush())
        return dropTarget(CopyWriteIncomplete,
                          QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(target, out.errorString()));
    // flush only hands Qt's buffer to the system; fsync waits until the data is on the disk.
    if (::fsync(out.handle()) != 0) {
        // QFile knows nothing of the sync; its text would be "unknown error".
        const QString reason = systemText(errno);
        return dropTarget(CopyWriteIncomplete, QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(target, reason));
    }
    out.setFileTime(modified, QFileDevice::FileModificationTime);
    out.close();
    return CopyOk;
}

int BackupNumber(const QString &name)
{
    // Accepts "BAK" in any case followed by at least one character, all of them digits: "bak012"
    // gives 12, while "BAK" alone or "BAK1a" gives -1.
    if (name.size() <= 3 || name.left(3).compare(QLatin1String("BAK"), Qt::CaseInsensitive) != 0)
        return -1;
    const QString digits = name.mid(3);
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Values at or above INT_MAX give -1, as do digit runs too long for toLongLong, so the highest
    // number plus one stays within range.
    return ok && n < std::numeric_limits<int>::max() ? int(n) : -1;
}

Result<QString> CreateBackupFolder(const QString &dataFolder)
{
    // Starting at 0, with every other entry giving -1. Files count as well as folders. With BAK007
    // and bak12 present, the new folder gets number 13; with none, it gets 1.
    int highest = 0;
    const QStringList entries
        = QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        highest = std::max(highest, BackupNumber(e));
    const QString folder = Paths::withSlash(dataFolder) + QStringLiteral("BAK") + IntToStrZero(qint64(highest) + 1, 3);
    // mkdir fails on an existing folder, so a name taken in the meantime is an error rather than a
    // shared backup.
    if (!QDir().mkdir(folder))
        return ResultError(QStringLiteral("Verzeichnis %1 läßt dich nicht erstellen").arg(folder));
    return folder;
}

bool RemoveEmptyBackupFolder(const QString &folder)
{
    // rmdir refuses a folder that holds anything.
    return !folder.isEmpty() && QDir().rmdir(folder);
}

QStringList TableFilesIn(const QString &folder, const QString &table)
{
    // The main file is looked up without regard to case and always comes first in the list.
    // copyModel and CopyNewStructureTable take the first entry as the main file and derive the
    // companions' suffixes from it.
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
    // Fields are compared by position. A differing count gives 1. Otherwise each field may set 4
    // (type), 3 (size or decimals) or 2 (name), and the last differing field decides: a type
    // change at field 0 and a name change at field 3 give 2.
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
    // Indexes are compared only when all fields agree.
    if (code != 0)
        return code;
    if (dataIndexes.size() != modelIndexes.size())
        return 5;
    // Each data index is looked up in the model by its name compared through UpperUml. The last
    // differing index decides between 6 (missing in the model), 9 (fields), 8 (options) and 7
    // (expression); 0 means the layouts match.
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

TStructureUpdate::~TStructureUpdate() = default;

Result<> TStructureUpdate::Run()
{
    // runLocked may end early with an error, but the cleanup below runs in every case.
    const Result<> r = runLocked();
    // A run that rebuilt nothing, or failed before its first dump, leaves no folder.
    if (RemoveEmptyBackupFolder(BackupFolder))
        BackupFolder.clear();
    // Releasing the lock lets RecoverInterruptedUpdate and other programs use the work folder
    // again.
    m_workLock.reset();
    return r;
}

Result<> TStructureUpdate::runLocked()
{
    // Each run starts asking again, so an AnswerAll given in an earlier run does not carry over.
    UpdateAnswer = AnswerNone;
    // Recovery happens under the lock before any table is touched, so a leftover work folder is
    // settled before this run reuses it.
    const Result<QStringList> recovered = lockAndRecover();
    if (!recovered)
        return ResultError(recovered.error());
    Recovered << *recovered;
    const QStringList models = tableFilesOf(m_model);
    if (models.isEmpty()) {
        NoModels = true;
        return ResultOk;
    }
    for (const QString &model : models) {
        // The check comes before each table, so an abort takes effect between tables; Aborted also
        // ends the loop when a rebuild or the user's answer has set it.
        if (Aborted || m_progress.Aborted()) {
            Aborted = true;
            break;
        }
        // The data table is found by the model's name in any case, so "KUNDEN.ADT" beside the
        // model "Kunden.adt" is compared, not copied.
        const QString data = Paths::findNoCase(m_data, model);
        if (!QFileInfo(data).isFile()) {
            if (const Result<> r = CopyNewStructureTable(model); !r)
                return r;
            continue;
        }
        // A table that cannot be compared ends the whole run, as does a failed copy or rebuild.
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
        // Both tables are opened shared and close when their TOpenTable leaves scope, also when an
        // exception leaves the block.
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
    // The answer is asked once and then kept as follows: AnswerAll stays for the rest of the run;
    // AnswerSkip and any other answer are reset, so the next differing table asks again;
    // AnswerCancel stops the run.
    if (UpdateAnswer == AnswerNone) {
        // In AutoMode nobody is asked: AutoPause runs once, and every later table is rebuilt.
        if (AutoMode) {
            if (AutoPause)
                AutoPause();
            UpdateAnswer = AnswerAll;
        } else {
            // Without Ask, AnswerUpdate falls to the default branch, so each table is rebuilt.
            UpdateAnswer = Ask ? Ask(modelFile) : AnswerUpdate;
        }
    }
    switch (UpdateAnswer) {
    case AnswerCancel:
        // Cancel returns success, and the caller sees the stop through Aborted.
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

namespace {

// Because the work folder lies inside the data folder, the renames of CopyNewStructureTable stay
// within one file system, which rename needs.
constexpr const char *kWorkFolder = ".tabwick-neu";
constexpr const char *kJournal = "TAUSCH.TXT";
constexpr const char *kJournalMagic = "Tabwick-Strukturupdate";

// The journal of a table's replacement, written before the new content goes into
// the live file: the table, its backup folder and its model, so the next run can
// tell which layout the table has. Earlier builds moved the files instead and
// wrote whether the old file was linked or moved into the backup.
struct Journal
{
    enum Kind { Content, Linked, Moved };
    QString file;   // the table file in the data folder
    QString backup; // the backup folder
    Kind kind = Content;
    QString model;  // the model table file

    QByteArray text() const
    {
        // The words must keep the order of Kind. The text has five lines, each ended by a line
        // break: the magic word, the table file, the backup folder, the kind word and the model
        // path, all in UTF-8.
        static const char *const words[] = {"inhalt", "link", "move"};
        return QByteArray(kJournalMagic) + '\n' + file.toUtf8() + '\n' + backup.toUtf8() + '\n' + words[kind] + '\n'
             + model.toUtf8() + '\n';
    }
    static std::optional<Journal> parse(const QByteArray &bytes)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        // The table name must be non-empty and hold no "/". An unknown kind word also makes the
        // journal unreadable, which recovery treats like a missing journal.
        if (lines.size() < 4 || lines[0] != kJournalMagic || lines[1].isEmpty() || lines[1].contains('/'))
            return std::nullopt;
        Journal j;
        j.file = QString::fromUtf8(lines[1]);
        j.backup = QString::fromUtf8(lines[2]);
        if (lines[3] == "inhalt")
            j.kind = Content;
        else if (lines[3] == "link")
            j.kind = Linked;
        else if (lines[3] == "move")
            j.kind = Moved;
        else
            return std::nullopt;
        // A journal with only four lines gives an empty model path.
        j.model = QString::fromUtf8(lines.value(4));
        return j;
    }
};

Result<> writeJournal(const QString &path, const Journal &j)
{
    // The copy reaches the disk before it takes the name (the commit syncs it).
    if (Result<> saved = SaveWholeFile(path, j.text()); !saved)
        return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, saved.error()));
    return ResultOk;
}

QString suffixOf(const QString &companion, const QString &main)
{
    // The part of a companion's path that follows the main file's path. Companions are taken to
    // begin with the main path, and the main file itself gives an empty suffix.
    return companion.mid(main.size());
}

} // namespace

QString UpdateWorkFolder(const QString &dataFolder)
{
    return Paths::withSlash(dataFolder) + QLatin1String(kWorkFolder);
}

namespace {

// Held by the program whose update uses the work folder; a dead holder's lock is
// taken over. Recovery never touches the work folder of an update under way.
std::unique_ptr<QLockFile> lockWorkFolder(const QString &dataFolder)
{
    // The lock file lies beside the work folder, not inside it, so clearing and removing the
    // folder leaves the lock alone.
    auto lock = std::make_unique<QLockFile>(UpdateWorkFolder(dataFolder) + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait: a lock held by a live program gives null at once.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// Empties the work folder and removes it. The journal goes last, and stays when
// anything else could not be removed: until then the next run can tell what happened.
Result<> clearWorkFolder(const QString &work, TFileOps &files)
{
    // Only files are listed; the journal is skipped here and removed after all the others.
    const QStringList left = QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &f : left)
        if (f != QLatin1String(kJournal))
            if (const Result<> r = files.Remove(work + QLatin1Char('/') + f); !r)
                return r;
    const QString journal = work + QLatin1Char('/') + QLatin1String(kJournal);
    if (QFileInfo::exists(journal))
        if (const Result<> r = files.Remove(journal); !r)
            return r;
    // The result of rmdir is ignored: a folder that still holds something stays for the next run.
    QDir().rmdir(work);
    return ResultOk;
}

// A replacement through the engine leaves the live table whole, in its former
// layout or in the model's: which one, as the user is told.
QString replacementOutcome(const QString &dataFolder, const Journal &j)
{
    try {
        TOpenTable live;
        live.open(dataFolder, j.file, false);
        const QFileInfo model(j.model);
        TOpenTable newLayout;
        newLayout.open(model.absolutePath(), model.fileName(), false);
        // A live table that matches the model was replaced; any other result means the replacement
        // did not happen and the old layout is still there.
        if (CompareDefinitions(live.table.FieldDefs(), live.table.IndexDefs(), newLayout.table.FieldDefs(),
                               newLayout.table.IndexDefs())
            == 0)
            return QStringLiteral("Das unterbrochene Strukturupdate der Tabelle %1 war schon vollständig; die alte Tabelle liegt in %2.")
                .arg(j.file, j.backup);
        return QStringLiteral("Das unterbrochene Strukturupdate der Tabelle %1 wurde zurückgenommen; die Tabelle ist wie vorher.")
            .arg(j.file);
    } catch (const EPlatformError &) {
        return QStringLiteral("Ein unterbrochenes Strukturupdate der Tabelle %1 wurde aufgeräumt; die Tabelle ist vollständig, "
                              "im alten oder im neuen Aufbau (die alte Tabelle liegt in %2).")
            .arg(j.file, j.backup);
    }
}

// A swap of an earlier build, which moved the old file into the backup folder and
// the new one into its place: while the new file is still in the work folder, the
// old one stays (or comes back from the backup) with its companions.
QString recoverMovedFiles(const QString &dataFolder, const QString &work, const Journal &j, TFileOps &files,
                          QStringList &trouble)
{
    // live is the table's place, built is the new file in the work folder, and saved is the old
    // file in the backup folder.
    const QString live = Paths::withSlash(dataFolder) + j.file;
    const QString built = work + QLatin1Char('/') + j.file;
    const QString saved = Paths::withSlash(j.backup) + j.file;
    // With the new file gone from the work folder, the swap had finished, so nothing is moved
    // back.
    if (!QFileInfo::exists(built))
        return QStringLiteral("Das unterbrochene Strukturupdate der Tabelle %1 war schon vollständig; die alte Tabelle liegt in %2.")
            .arg(j.file, j.backup);
    // With no file in the table's place, the old one is moved back from the backup. Failures are
    // collected in trouble, which keeps the work folder for a later run.
    if (!QFileInfo::exists(live)) {
        if (const Result<> r = files.Move(saved, live); !r)
            trouble << r.error();
    } else if (j.kind == Journal::Linked) {
        // The second name in the backup is not needed.
        (void)files.Remove(saved);
    }
    // Each companion is looked for in the backup under the live table's suffix and moved back only
    // where the data folder lacks it.
    for (const QString &c : AdsFile::companionFiles(live)) {
        const QString from = saved + suffixOf(c, live);
        // A program that opened the table since made companions of its own.
        if (QFileInfo::exists(from) && !QFileInfo::exists(c))
            if (const Result<> r = files.Move(from, c); !r)
                trouble << r.error();
    }
    return QStringLiteral("Das unterbrochene Strukturupdate der Tabelle %1 wurde zurückgenommen; die Tabelle ist wie vorher.")
        .arg(j.file);
}

Result<QStringList> recoverUnlocked(const QString &dataFolder, TFileOps &files)
{
    const QString work = UpdateWorkFolder(dataFolder);
    // No work folder means no interrupted run, so the result is an empty list and no error.
    if (!QFileInfo(work).isDir())
        return QStringList();
    QStringList found;
    QStringList trouble;
    QFile jf(work + QLatin1Char('/') + QLatin1String(kJournal));
    std::optional<Journal> journal;
    // A journal that cannot be read or parsed is handled as no journal.
    if (jf.open(QIODevice::ReadOnly))
        journal = Journal::parse(jf.readAll());
    jf.close();
    // The journal's kind decides. Content journals are judged by the live table's layout, and
    // Linked or Moved ones are undone file by file. A work folder with files but no journal held
    // an unfinished new table, which clearing deletes.
    if (journal && journal->kind == Journal::Content)
        found << replacementOutcome(dataFolder, *journal);
    else if (journal)
        found << recoverMovedFiles(dataFolder, work, *journal, files, trouble);
    else if (QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size() > 0)
        found << QStringLiteral("Eine unvollständig aufgebaute neue Tabelle eines unterbrochenen Strukturupdates wurde gelöscht; die Tabellen sind wie vorher.");
    // On trouble the work folder and its journal stay, so a later run can try again.
    if (!trouble.isEmpty())
        return ResultError(QStringLiteral("Ein unterbrochenes Strukturupdate in %1 kann nicht aufgelöst werden:\n%2")
                               .arg(dataFolder, trouble.join(QLatin1Char('\n'))));
    // The folder is cleared only once the outcome is known; a failed removal leaves the journal in
    // place.
    if (const Result<> r = clearWorkFolder(work, files); !r)
        return ResultError(r.error());
    for (const QString &text : std::as_const(found))
        qCInfo(lcTabwickOps, "%s", qUtf8Printable(text));
    // The data folder is synced so the moves and removals are on disk. On failure, the found
    // messages and the sync error together form the error text.
    if (const Result<> r = SyncFolder(dataFolder); !r)
        return ResultError((found << r.error()).join(QLatin1Char('\n')));
    return found;
}

} // namespace

Result<QStringList> RecoverInterruptedUpdate(const QString &dataFolder, TFileOps *files)
{
    if (!QFileInfo(UpdateWorkFolder(dataFolder)).isDir())
        return QStringList();
    const std::unique_ptr<QLockFile> lock = lockWorkFolder(dataFolder);
    // A lock held elsewhere means an update is running: nothing is recovered and no error is
    // given.
    if (!lock)
        return QStringList(); // an update is under way
    // The lock is released when this function returns.
    return recoverUnlocked(dataFolder, files ? *files : realFiles());
}

Result<QStringList> TStructureUpdate::lockAndRecover()
{
    // The lock is kept in m_workLock for the whole run and released in Run.
    m_workLock = lockWorkFolder(m_data);
    if (!m_workLock) {
        // A lock that cannot be taken is first checked for a read-only folder, whose reason is the
        // clearer message.
        if (const QString readOnly = AdsTableLock::readOnlyReason(UpdateWorkFolder(m_data)); !readOnly.isEmpty())
            return ResultError(readOnly);
        return ResultError(QStringLiteral("In %1 läuft bereits ein Strukturupdate eines anderen Programms").arg(m_data));
    }
    return recoverUnlocked(m_data, files());
}

Result<> TStructureUpdate::makeBackupFolder()
{
    // One backup folder per run: the first rebuild creates it and later ones reuse it.
    if (!BackupFolder.isEmpty())
        return ResultOk;
    m_progress.ShowAction(QStringLiteral("Backupverzeichnis erstellen"));
    const Result<QString> backup = CreateBackupFolder(m_data);
    if (!backup) {
        // A failed backup folder marks the run aborted, so UpdateTableStructure does nothing for
        // later tables.
        Aborted = true;
        return ResultError(backup.error());
    }
    BackupFolder = *backup;
    return ResultOk;
}

Result<QString> TStructureUpdate::makeWorkFolder()
{
    const QString work = UpdateWorkFolder(m_data);
    // A work folder that is still present, for instance because dropWorkFolder could not empty it,
    // is recovered first, and its messages go to Notes.
    if (QFileInfo(work).isDir()) {
        const Result<QStringList> r = recoverUnlocked(m_data, files());
        if (!r)
            return ResultError(r.error());
        Notes << *r;
    }
    // mkpath also succeeds when the folder exists.
    if (!QDir().mkpath(work))
        return ResultError(QStringLiteral("Verzeichnis %1 läßt dich nicht erstellen").arg(work));
    return work;
}

void TStructureUpdate::dropWorkFolder()
{
    // What stays is left to the next run.
    (void)clearWorkFolder(UpdateWorkFolder(m_data), files());
}

QStringList TStructureUpdate::cutNotes(const QString &table, const QList<TAdsFieldDef> &oldFields,
                                       const QList<TAdsFieldDef> &newFields, TAdsTable &old)
{
    struct Cut
    {
        TAdsField *field;
        int size;
        int count = 0;
    };
    std::vector<Cut> cuts;
    for (const TAdsFieldDef &n : newFields) {
        // Only string fields of the new layout with a positive size can cut values, and only where
        // the old field of the same name, compared through UpperUml, is a longer string.
        if (n.type != FieldType::String || n.size <= 0)
            continue;
        for (const TAdsFieldDef &o : oldFields)
            if (UpperUml(o.name) == UpperUml(n.name) && o.type == FieldType::String && o.size > n.size)
                if (TAdsField *f = old.FindField(o.name))
                    cuts.push_back({f, n.size});
    }
    if (cuts.empty())
        return {};
    // Walks the whole old table, which the rebuild still holds open exclusively.
    old.First();
    while (!old.Eof()) {
        for (Cut &c : cuts) {
            const Result<QString> v = c.field->TryAsString();
            // The UTF-16 length is only a quick first test; code points decide. With size 4, "ab"
            // plus a character outside the BMP plus "c" is 5 UTF-16 units but 4 code points, so it
            // is not counted. Unreadable values are not counted either.
            if (v && v->size() > c.size && v->toUcs4().size() > c.size)
                ++c.count;
        }
        old.Next();
    }
    QStringList notes;
    for (const Cut &c : cuts)
        if (c.count > 0)
            notes << QStringLiteral("%1: %2 Werte im Feld %3 wurden auf %4 Zeichen gekürzt (vollständig in %5)")
                         .arg(table)
                         .arg(c.count)
                         .arg(c.field->FieldName())
                         .arg(c.size)
                         .arg(BackupFolder);
    return notes;
}

Result<> TStructureUpdate::rebuild(const QString &dataFile, const QString &modelFile)
{
    const QString table = tableOfFile(dataFile);
    const QString modelTable = tableOfFile(modelFile);
    const QString live = Paths::findNoCase(m_data, dataFile);
    const QStringList modelFiles = TableFilesIn(m_model, modelTable);
    // The table or the model may have gone since the comparison; then the rebuild fails before
    // anything is written.
    if (!QFileInfo(live).isFile() || modelFiles.isEmpty())
        return ResultError(QStringLiteral("Die Tabelle %1 ist nicht mehr vorhanden").arg(dataFile));
    const QString liveName = fileName(live);

    const Result<QString> workFolder = makeWorkFolder();
    if (!workFolder)
        return ResultError(workFolder.error());
    const QString work = *workFolder;
    // The new table is built in the work folder under the live file's spelling, with the copy of
    // the old table beside it as "<name>.alt".
    const QString built = work + QLatin1Char('/') + liveName;
    const QString copy = built + QStringLiteral(".alt");
    TOpenTable old;
    // Each failure closes the old table and empties the work folder. An empty why gives success,
    // which is used for aborts that the caller sees through Aborted.
    auto fail = [&](const QString &why) -> Result<> {
        old.table.Close();
        old.connection.Disconnect();
        dropWorkFolder();
        return why.isEmpty() ? Result<>(ResultOk) : Result<>(ResultError(why));
    };

    // From before the dump until the new content is in the live file, its write lock
    // is held: no program writes a record that the dump would miss. The table is
    // never moved: programs that have it open go on with it and see the new layout.
    QList<TAdsFieldDef> oldFields;
    try {
        old.open(m_data, table, true);
        old.table.HoldForReplace(built + QStringLiteral(".tausch"));
        oldFields = old.table.FieldDefs();
        m_progress.ShowAction(QStringLiteral("kopiere %1").arg(liveName));
        // The copy is taken under the held write lock, so it matches the dump that follows record
        // for record.
        old.table.CopyTo(copy);
    } catch (const EPlatformError &e) {
        return fail(e.message());
    }

    // The backup folder comes with the first dump that goes into it.
    if (const Result<> r = makeBackupFolder(); !r)
        return fail(r.error());
    // saved is the copy's final name: the live file's name in the backup folder, beside the
    // table's DTX file.
    const QString saved = Paths::withSlash(BackupFolder) + liveName;
    TDtxExportOptions dumpOptions;
    dumpOptions.Open = &old.table;
    // The dump is taken from the open table itself, which stays open for the replacement.
    const Result<TDtxExportResult> dump = ExportTableToDtx(BackupFolder, BackupFolder, table, m_progress, dumpOptions);
    if (!dump)
        return fail(dump.error());
    // An aborted dump wrote nothing and the live table is untouched; the run stops with success.
    if (dump->Aborted) {
        Aborted = true;
        return fail(QString());
    }
    QStringList notes = dump->Notes(table);
    // The copy of the old table joins its dump.
    if (const Result<> r = files().Move(copy, saved); !r)
        return fail(r.error());
    // The backup's entries, then the backup folder's and the work folder's own, before
    // the live table changes: until they last, the old table stays.
    for (const QString &folder : {BackupFolder, m_data})
        if (const Result<> r = SyncFolder(folder); !r)
            return fail(r.error());

    // A fresh copy of the model takes the live name in the work folder, and then the dump is
    // loaded into it. OwnDump leaves out the key and text checks that apply to other dumps.
    if (const Result<> r = copyModel(modelFiles, QStringLiteral("kopiere Update %1"), work, liveName); !r)
        return fail(r.error());
    TDtxImportOptions loadOptions(EmptyFirst);
    loadOptions.OwnDump = true;
    const Result<TDtxImportResult> load = ImportDtxIntoTable(BackupFolder, work, table, m_progress, loadOptions);
    if (!load)
        return fail(load.error());
    if (load->Aborted) {
        Aborted = true;
        return fail(QString());
    }
    // Skipped means the import found no such table in the work folder, so the model copy is not
    // where the load expects it.
    if (load->Skipped)
        return fail(QStringLiteral("Die Tabelle %1 wurde nicht angelegt").arg(built));
    notes << load->Notes(table);
    QList<TAdsFieldDef> newFields;
    try {
        // The new layout's fields are read from the built table, which is closed again before the
        // replacement.
        TOpenTable check;
        check.open(work, table, false);
        newFields = check.table.FieldDefs();
    } catch (const EPlatformError &e) {
        return fail(e.message());
    }
    // The old table, still open, is counted against the new field sizes.
    notes << cutNotes(table, oldFields, newFields, old.table);

    // The new content into the live file, as one transaction of it. From the journal
    // on, the next run can tell which layout an interrupted run left.
    const Journal journal{liveName, BackupFolder, Journal::Content, modelFiles.first()};
    // The journal and the sync of the work folder come before ReplaceContent, so the next run can
    // recognise an interruption from this point on.
    if (const Result<> r = writeJournal(work + QLatin1Char('/') + QLatin1String(kJournal), journal); !r)
        return fail(r.error());
    if (const Result<> r = SyncFolder(work); !r)
        return fail(r.error());
    m_progress.ShowAction(QStringLiteral("kopiere Update %1").arg(liveName));
    try {
        // On failure, dropWorkFolder removes the journal as well as the built table.
        old.table.ReplaceContent(built);
    } catch (const EPlatformError &e) {
        return fail(e.message());
    }
    // Notes and Rebuilt are set only after the replacement has succeeded.
    old.connection.Disconnect();
    dropWorkFolder();
    Notes << notes;
    Rebuilt << dataFile;
    return ResultOk;
}

Result<> TStructureUpdate::copyModel(const QStringList &modelFiles, const QString &action, const QString &folder,
                                     const QString &targetFile)
{
    const QString main = modelFiles.first();
    const QString target = Paths::withSlash(folder) + targetFile;
    // Logs left beside the new table's place belong to no table.
    for (const QString &c : AdsFile::companionFiles(target))
        if (QFileInfo::exists(c))
            if (const Result<> r = files().Remove(c); !r)
                return r;
    for (const QString &from : modelFiles) {
        m_progress.ShowAction(action.arg(fileName(from)));
        // Each model file is copied under the target name plus its own suffix: the main file keeps
        // the target name, and companions add what follows the main file's path.
        if (const Result<> r = files().Copy(from, target + suffixOf(from, main)); !r)
            return r;
    }
    return ResultOk;
}

Result<> TStructureUpdate::CopyNewStructureTable(const QString &modelFile)
{
    const QStringList modelFiles = TableFilesIn(m_model, tableOfFile(modelFile));
    // A model that has vanished since it was listed is passed over without error.
    if (modelFiles.isEmpty())
        return ResultOk;
    // Built in the work folder and renamed into place: no program sees half a copy.
    const Result<QString> work = makeWorkFolder();
    if (!work)
        return ResultError(work.error());
    // The new table takes the model's spelling of the file name.
    const QString name = fileName(modelFiles.first());
    if (const Result<> r = copyModel(modelFiles, QStringLiteral("kopiere %1"), *work, name); !r) {
        dropWorkFolder();
        return r;
    }
    const QString main = Paths::withSlash(*work) + name;
    const QString target = Paths::withSlash(m_data) + name;
    QStringList placed;
    for (const QString &from : modelFiles) {
        const QString suffix = suffixOf(from, modelFiles.first());
        // The companions first: the table file's name is what makes it a table.
        if (suffix.isEmpty())
            continue;
        // On a failed move, the companions already placed are removed again, so no companions
        // stand in the data folder without their table.
        if (const Result<> r = files().Move(main + suffix, target + suffix); !r) {
            for (const QString &p : std::as_const(placed))
                (void)files().Remove(p);
            dropWorkFolder();
            return r;
        }
        placed << target + suffix;
    }
    if (const Result<> r = files().Move(main, target); !r) {
        for (const QString &p : std::as_const(placed))
            (void)files().Remove(p);
        dropWorkFolder();
        return r;
    }
    // The sync result is checked only after the work folder is cleared and the table recorded in
    // Added, because the files are already in place.
    const Result<> synced = SyncFolder(m_data);
    dropWorkFolder();
    Added << modelFile;
    // The table is in place: said as done, but not yet safe from a power cut.
    if (!synced)
        return ResultError(QStringLiteral("Das Strukturupdate der Tabelle %1 wurde ausgeführt, aber nicht sicher auf den "
                                          "Datenträger geschrieben: %2")
                               .arg(name, synced.error()));
    return ResultOk;
}
