#pragma once
// DTX, the text dump of one table, and its reload.
//
// The file is code page 1252 with CR LF line ends:
//   "* <table> : exportiert <dd.mm.yyyy hh:mm:ss>"   header
//   "F<field name>"                                   one per field, in field order
//   "><value>;<value>;..."                            one per record
//   "M <n>" / "!<line>"... / "END M"                  a memo field, after its record
//   "B <n>" / "#<up to 16 bytes as %3d>"... / "END B" a bytes field, after its record
// Values are the German texts of the fields ("[MEMO]" and "[Bytes]" for the fields
// carried in blocks); ";" in a value is written as the byte 0xB8 and read back as
// ";". The reader maps fields by name, so a dump loads into a table of another
// layout: fields the target lacks are dropped, fields the dump lacks stay empty.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

class TAdsTable;
class TRunProgress;

struct TDtxExportOptions
{
    // Data reduction: only records whose field ReduceDateField holds a date before
    // ReduceCutoff are written, and the written records are deleted from the table
    // once the file is safely in place.
    bool Reduce = false;
    QString ReduceDateField;
    double ReduceCutoff = 0;
    // The time of the header line (days since 30.12.1899); the current time when unset.
    std::function<double()> Clock;
    // A table the caller holds open: dumped as it is and left open.
    TAdsTable *Open = nullptr;
};

struct TDtxExportResult
{
    QString File;          // the DTX file written
    int Records = 0;       // records written
    int Deleted = 0;       // records deleted (data reduction)
    int FailedRecords = 0; // records that could not be read and are not in the file
    int JoinedValues = 0;  // text values whose line breaks were written as blanks
    int LostValues = 0;    // values with characters code page 1252 cannot hold ("?")
    bool Aborted = false;  // stopped on request: nothing was written or deleted
    bool MissingDateField = false; // data reduction: the table lacks the date field
    QString LastError;     // the message of the last failed record

    // Read completely and every record written.
    bool Complete() const { return !Aborted && FailedRecords == 0; }
    // German notes for the user on what did not go through unchanged.
    QStringList Notes(const QString &table) const;
};

struct TDtxImportOptions
{
    // Callers that set only "Vor Laden leeren" write {emptyFirst}.
    TDtxImportOptions(bool emptyFirst = true) : EmptyFirst(emptyFirst) {}

    bool EmptyFirst; // "Vor Laden leeren"
    // Asks the user a German yes/no question (a dump of another table by its header
    // or by most of its fields, a file that looks like UTF-8 rather than code page
    // 1252). Unset, or answered No, the file is refused. Ask with No as the default:
    // Enter must not load it.
    std::function<bool(const QString &question)> Confirm;
    // The dump was just written by this program from the table's former layout (the
    // structure update): its fields need not name the new key, and text it carries
    // is taken as it is, so it is not checked.
    bool OwnDump = false;
};

struct TDtxImportResult
{
    bool Skipped = false;  // the target folder holds no such table: nothing done
    int RecordLines = 0;   // ">" lines read
    int Stored = 0;        // records stored
    int ValueErrors = 0;   // values that could not be stored (the record was kept)
    int RecordErrors = 0;  // records that could not be stored
    bool Aborted = false;  // stopped on request; records stored so far stay
    QString FirstError;
    QString LastError;

    QStringList Notes(const QString &table) const;
};

// Writes `table` of `sourceFolder` to "<table>.dtx" in `targetFolder` (an existing
// file of that name in any case is replaced, else the table file's own spelling is
// used). The file is written beside its place and takes it only when the table was
// read to its end, so a failed or aborted run leaves the previous dump as it was.
// An error (table not opened, file not written) is the result's error.
Result<TDtxExportResult> ExportTableToDtx(const QString &sourceFolder, const QString &targetFolder,
                                          const QString &table, TRunProgress &progress,
                                          const TDtxExportOptions &options = {});

// Loads "<table>.dtx" of `dtxFolder` into the table of that name in `targetFolder`,
// opened exclusively. The file is checked before anything changes (a header line,
// a field line naming a field of the table and every field of its key, complete
// record lines, every memo or bytes block closed by its end line, a final CR LF); a
// file that fails is refused, and one whose header names another table or most of
// whose fields the table lacks is asked about. Emptying and loading
// are one transaction: an abort keeps what was loaded, any failure beyond a single
// value or record (full disk, a write error, a read error of the file) leaves the
// table as it was. Errors of single values and records are counted and shown
// through `progress` and the load goes on; a missing or refused file or a table
// that cannot be opened exclusively is the result's error.
Result<TDtxImportResult> ImportDtxIntoTable(const QString &dtxFolder, const QString &targetFolder,
                                            const QString &table, TRunProgress &progress,
                                            const TDtxImportOptions &options = {});
