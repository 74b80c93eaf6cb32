#pragma once
// The export pack: a table's shown records as spreadsheet (xlsx), word-processor
// and rich text (RTF), HTML, tab-separated text or clipboard contents (text and
// HTML). Its dialog offers the allowed types and viewing or saving to a file.
#include "platform/Result.h"
#include "platform/tables/AdsTypes.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TAdsTable;
class TFormMInfo;

enum class TExportType { xHTML, xMicrosoft_Word, xMicrosoft_Excel, xText, xRichText, xClipboard };

// What an export writes: the header line, the time stamp, the column titles and the
// cells. A cell's text is its display text; numbers and dates also keep their value.
struct TExportSheet
{
    struct Cell
    {
        QString Text;
        QVariant Value; // double for numbers and dates, invalid otherwise
        FieldType Type = FieldType::String;
    };
    QString Header;
    QString TimeStamp;
    bool ColHeaders = true;
    QStringList Titles;
    QList<QList<Cell>> Rows;
};

struct TExportHtmlOptions
{
    bool ColHeadersBold = true;
    bool AutoLink = true;
    bool OddRowColoring = true;
};

class TExportTable : public QObject
{
    Q_OBJECT
public:
    explicit TExportTable(QObject *parent = nullptr);

    TAdsTable *DataSet = nullptr;
    QList<TExportType> AllowedTypes;
    TExportType ExportType = TExportType::xMicrosoft_Excel;
    // Column titles in field order; missing ones are the field names.
    QStringList Titles;
    bool NumberRows = true;
    bool ShowColHeaders = true;
    bool ShowClipboardMsg = true;
    // The progress window of the export; nullptr: none.
    TFormMInfo *Progress = nullptr;
    bool TimeStamp = true;
    TExportHtmlOptions HtmlOptions;
    QString Header = QStringLiteral("VOQ Korabase");

    // The dialog's answer: a type, and a file or, when empty, a view of a temporary file.
    struct Choice
    {
        TExportType Type;
        QString File;
    };
    // Replaces the dialogs (tests, unattended runs); an empty result cancels.
    using Chooser = std::function<std::optional<Choice>(const TExportTable &)>;
    static void SetChooser(Chooser chooser);

    // The shown records of DataSet as the exports write them.
    TExportSheet Collect() const;
    // Writes a file of the type (not the clipboard); the old file stays on failure.
    Result<> WriteFile(TExportType type, const QString &file) const;
    void CopyToClipboard() const;
    // The pack's run: the dialog, then the export; failures are shown.
    void Execute();

    static QString TypeCaption(TExportType type);
    static QString TypeExtension(TExportType type);

    // The formats, from a collected sheet.
    static Result<> WriteXlsx(const TExportSheet &sheet, const QString &file);
    static QByteArray Rtf(const TExportSheet &sheet);
    static QString Html(const TExportSheet &sheet, const TExportHtmlOptions &options);
    // Tab-separated lines (CR LF); tabs and line breaks inside values become blanks.
    static QString Text(const TExportSheet &sheet);
};
