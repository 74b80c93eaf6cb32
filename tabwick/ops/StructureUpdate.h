#pragma once
// The structure update: the tables of a data folder take the layout of the model
// tables of a structure folder. A table whose fields or indexes differ is rebuilt:
// a copy of it and its records dumped to DTX go into a new backup folder "BAKnnn"
// under the data folder, and the records are loaded into the model's layout by
// field name. Model tables that the data folder lacks are copied in.
//
// A table's files are its table file and the files the engine keeps beside it (log,
// its index, journal). Other files named like the table (a DTX dump, a text export)
// are not part of it and stay where they are.
//
// A table is replaced as a whole: the new one is built in a work folder beside the
// data (".tabwick-neu", model copied, records reloaded), and its content goes into
// the live file through the engine, as one transaction of that file. The live
// file's write lock is held from before the dump until then, so no program's write
// is lost, and its files are never moved: a program that has the table open sees
// the old table or the new one and goes on writing into it. A journal in the work
// folder names the table during the replacement, so the next run
// (RecoverInterruptedUpdate) says what an interrupted run left, and cleans up.
// A failure or an abort leaves the old table as it was.
#include "platform/Result.h"
#include "platform/tables/AdsTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLockFile;

class TAdsTable;
class TRunProgress;

// The file operations of the update; tests replace them to make one fail.
class TFileOps
{
public:
    virtual ~TFileOps() = default;
    // A rename within the file system; never falls back to copying.
    virtual Result<> Move(const QString &from, const QString &to);
    // CopyFileKeepDate.
    virtual Result<> Copy(const QString &from, const QString &to);
    virtual Result<> Remove(const QString &path);
};

// Results of CopyFileKeepDate.
enum CopyFileResult {
    CopyOk = 0,
    CopySourceNotOpened = 1,
    CopyTargetNotCreated = 2,
    CopyWriteIncomplete = 3,
    CopySameName = 4,
    CopyReadFailed = 5,
};

// Copies in blocks of 65520 bytes and gives the target the source's modification
// time. On failure `error` (when given) says why and a partial target is removed.
int CopyFileKeepDate(const QString &source, const QString &target, QString *error = nullptr);

// The number of a backup folder: every digit after "BAK" (any case) of a name made
// only of "BAK" and digits; -1 for any other name.
int BackupNumber(const QString &name);
// Creates data folder + "/BAK" + the next number (at least three digits) and returns
// it; the error "Verzeichnis ... läßt dich nicht erstellen" otherwise.
Result<QString> CreateBackupFolder(const QString &dataFolder);
// Removes a backup folder that nothing went into; one that holds anything stays.
// True when it was removed.
bool RemoveEmptyBackupFolder(const QString &folder);

// The table's files in `folder`: the table file `table` + ".adt" (any case) and the
// engine's files beside it that exist. Empty when there is no table file.
QStringList TableFilesIn(const QString &folder, const QString &table);

// The work folder of the update in `dataFolder`.
QString UpdateWorkFolder(const QString &dataFolder);
// Resolves what an interrupted structure update left in `dataFolder`: a table being
// built is dropped; a table whose replacement was under way is whole, in the former
// layout or the new one (the texts say which). A swap of an earlier build, which
// moved the files, is put back as before, or left as after when the new file took
// its place. The texts say what was found (empty when nothing); an error when it
// could not be resolved.
Result<QStringList> RecoverInterruptedUpdate(const QString &dataFolder, TFileOps *files = nullptr);

// Change code of a data table against its model (0: same layout):
// 1 field count, 2 field name, 3 field size, 4 field type (the last field that
// differs decides); only when the fields agree: 5 index count, 6 an index missing in
// the model, 7 expression, 8 options, 9 index fields (the last index decides).
int CompareDefinitions(const QList<TAdsFieldDef> &dataFields, const QList<TAdsIndexDef> &dataIndexes,
                       const QList<TAdsFieldDef> &modelFields, const QList<TAdsIndexDef> &modelIndexes);

// Answers of the per-table question (TUpdateDialog); None when it was closed otherwise.
enum UpdateAnswerCode { AnswerNone = 0, AnswerCancel = 1, AnswerSkip = 2, AnswerUpdate = 3, AnswerAll = 4 };

class TStructureUpdate
{
public:
    TStructureUpdate(const QString &dataFolder, const QString &modelFolder, TRunProgress &progress);
    ~TStructureUpdate();

    // The question for a table that needs rebuilding (AskStructureUpdate); asked
    // while UpdateAnswer is 0 and not in AutoMode.
    std::function<int(const QString &file)> Ask;
    // In AutoMode, before the first table is rebuilt without questions.
    std::function<void()> AutoPause;
    // A table was found changed.
    std::function<void()> Beep;
    bool AutoMode = false;
    bool EmptyFirst = true; // "Vor Laden leeren" for the reload
    TFileOps *Files = nullptr; // the real operations when unset

    // Compares every model table with the data table of its name and rebuilds it,
    // or copies a model the data folder lacks. The backup folder is made for the
    // first rebuild; a run that put nothing into it removes it again. The first
    // error ends the run (the table it concerned is as it was before, unless the
    // error says the table was changed but is not yet safe on the disk).
    Result<> Run();

    // Code of one data table against its model (both closed again).
    Result<int> CompareTable(const QString &dataFile, const QString &modelFile);
    // Asks (or not) and rebuilds the data table `dataFile` from `modelFile`.
    Result<> UpdateTableStructure(const QString &dataFile, const QString &modelFile);
    Result<> CopyNewStructureTable(const QString &modelFile);

    QString BackupFolder; // empty when the run made none, or removed it unused
    int UpdateAnswer = AnswerNone;
    // Ended by "Abbrechen", by the abort button or because the backup folder could
    // not be made.
    bool Aborted = false;
    bool NoModels = false;     // the structure folder holds no table
    QStringList Rebuilt;       // data tables rebuilt, as their files were named
    QStringList Added;         // model tables copied in
    QStringList Notes;         // records and values that were not carried over
    QStringList Recovered;     // what an interrupted earlier update left and how it was resolved

private:
    TFileOps &files();
    Result<> rebuild(const QString &dataFile, const QString &modelFile);
    // Copies a model table's files as `targetFile` (and its companions) into `folder`.
    Result<> copyModel(const QStringList &modelFiles, const QString &action, const QString &folder,
                       const QString &targetFile);
    Result<> runLocked();
    Result<QStringList> lockAndRecover();
    // Creates BackupFolder unless this run has one.
    Result<> makeBackupFolder();
    Result<QString> makeWorkFolder();
    void dropWorkFolder();
    // Values of character fields the new layout makes shorter, per field.
    QStringList cutNotes(const QString &table, const QList<TAdsFieldDef> &oldFields,
                         const QList<TAdsFieldDef> &newFields, TAdsTable &old);

    QString m_data;
    QString m_model;
    std::unique_ptr<QLockFile> m_workLock;
    TRunProgress &m_progress;
};
