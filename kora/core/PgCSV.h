#pragma once
// Copies records between a table and a delimited text file under a field map, in
// both directions. CSVToDataset reads the file and appends one record per line;
// DatasetToCSV writes one line per record. The events of reading are the "Export"
// ones, those of writing the "Import" ones.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TAdsTable;

class TPgCSV : public QObject
{
    Q_OBJECT
public:
    // The first value means stop.
    enum TPgCSVErrorResponse { reStop, reContinue };
    using TNotifyEvent = std::function<void(TPgCSV *Sender)>;
    using TPgCSVMyEvent = std::function<void(TPgCSV *Sender, bool &StopIt)>;
    using TPgCSVProgressEvent = std::function<void(TPgCSV *Sender, int AProgress, bool &StopIt)>;
    using TPgCSVExportErrorEvent =
        std::function<void(TPgCSV *Sender, const QString &Mess, int RecNo, TPgCSVErrorResponse &Response)>;
    // Checks the record about to be posted while a file is read; throws to refuse it.
    using TPgCSVRecordEvent = std::function<void(TPgCSV *Sender, TAdsTable &Record)>;

    explicit TPgCSV(QObject *parent = nullptr);

    TAdsTable *Dataset = nullptr;
    QString CSVMap;
    QString CSVFile;
    QChar Seprator = QLatin1Char(',');
    QChar FieldIndicator = QLatin1Char('$');
    bool AutoOpen = true;
    QString IgnoreString = QStringLiteral("(ignore)");
    // Encloses a value that holds the separator, the delimiter or a line break (every
    // value with UseDelimiter); read back by either setting.
    QChar Delimiter = QLatin1Char('"');
    bool EmptyTable = false;
    bool UseDelimiter = true;
    bool SilentExport = false;
    // Order of day, month and year of dates while a file is read.
    QString DateFormat = QStringLiteral("MM/DD/YY");
    // Date fields that a file only carries along: a text that is no valid date
    // leaves them empty instead of refusing the line.
    QStringList LenientDates;
    bool TrimData = false;
    int DefaultInt = 0;
    int BufferSize = 1024;

    TNotifyEvent BeforeOpenTable, AfterOpenTable, BeforeCloseTable, AfterCloseTable;
    TNotifyEvent BeforeEmptyTable, AfterEmptyTable;
    TNotifyEvent BeforeImport, AfterImport;
    TPgCSVMyEvent BeforeExport;
    TNotifyEvent AfterExport;
    TPgCSVProgressEvent ExportProgress, ImportProgress;
    TNotifyEvent OnAddRecord;
    TPgCSVExportErrorEvent ExportError;
    TPgCSVRecordEvent BeforePostRecord;

    // Reads CSVFile into Dataset: parses it (ParseRecords with Seprator and
    // Delimiter) and appends its records as CSVToDataset(const Records &) does.
    // Throws EPlatformError: a file that cannot be read, and what that one throws.
    void CSVToDataset();
    // Writes Dataset to CSVFile (code page 1252, CR LF), replacing the file only when
    // every line was written. Throws EPlatformError on failure.
    void DatasetToCSV();
    int CountMapItems();
    // The record estimate of the last run: the file's bytes / 128 when reading, the
    // record count when writing with AutoOpen.
    int countrec() const { return m_countrec; }
    // Whether the last write had to put "?" for characters code page 1252 lacks.
    bool LostCharacters() const { return m_lost; }

    // The records of a file's text. A value that starts with `delimiter` is quoted:
    // it runs to the next single delimiter (a doubled one stands for one) and may
    // hold separators and line breaks. Any other value, one whose closing quote is
    // followed by more text, and one whose quote never closes, runs to the next
    // separator or line end; a quote that never closes in a text without a final
    // line end is an error (a quoted value cut off). When the text holds a CR LF
    // only CR LF ends a record, else LF does (old files keep the line feeds of their
    // notes unquoted). Empty lines give no record.
    struct Record
    {
        QStringList values;
        int line = 0; // 1-based line of the file it starts on
    };
    struct Records
    {
        QList<Record> records;
        bool complete = true; // the last record ends with a line end
        QString error;        // a quoted value cut off
        int errorLine = 0;
    };
    static Records ParseRecords(const QString &text, QChar separator, QChar delimiter);
    // Appends the records of a file read and parsed already to Dataset, one record
    // each (CSVFile names the file in messages). Throws EPlatformError: a quoted value
    // cut off (`error`), and (SilentExport off) the first record that fails, named by
    // file and line.
    void CSVToDataset(const Records &parsed);
    // A value as written: enclosed in `delimiter` (doubled inside) when `always` or
    // when it holds the separator, the delimiter or a line break.
    static QString QuoteValue(const QString &value, QChar separator, QChar delimiter, bool always);

    // The items of `text` between occurrences of `separator`.
    static QStringList SplitItems(const QString &text, const QString &separator);
    // A date (and time) text read with the order of day, month and year that a
    // date format such as "DD/MM/YYYY" gives. False when it is no valid date.
    static bool ParseDate(const QString &text, const QString &dateFormat, double *value);

private:
    QString mapItem(int i);
    void assignValue(TAdsTable &table, const QString &fieldName, const QString &value);
    void resetRun();
    // With AutoOpen: the table opened (and counted) or closed, with its events.
    void openDataset(bool count);
    void closeDataset();
    void fire(const TNotifyEvent &event);

    bool m_stop = false;
    int m_mapCount = -1;
    QStringList m_mapItems;
    int m_countrec = 0;
    bool m_lost = false;
};
