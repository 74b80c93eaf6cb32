/*
 * Turns the shown records of a table into xlsx, RTF, HTML or tab-separated text files, or into
 * clipboard contents. Collect reads the data set once into a TExportSheet, and every format writer
 * then works only from that sheet, so all formats show the same titles, row numbers and display
 * texts. Execute asks for a type and a target through the installed chooser or the dialog. It then
 * copies to the clipboard, writes the chosen file, or writes a temporary file and opens it for
 * viewing. Files are saved as a whole, so a failed write does not leave a half-written target.
 */
#include "kora/ExportTable.h"

#include "kora/MInfo.h"
#include "kora/core/TableCopy.h"
#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <xlsxwriter.h>

namespace {

// Process-wide replacement for the dialogs, set by SetChooser; while it is empty, Execute asks the
// user through askUser.
TExportTable::Chooser g_chooser;

// Field types whose value goes into the sheet as a double, so that xlsx gets real numbers rather
// than display text.
bool isNumber(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word || t == FieldType::AutoInc
           || t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD;
}

bool isDate(FieldType t) { return t == FieldType::Date || t == FieldType::DateTime; }

// The titles of the sheet, with the row-number column when rows are numbered.
QStringList columnTitles(const TExportSheet &sheet) { return sheet.Titles; }

// Escapes markup characters and keeps line breaks as <br>, so multi-line memo text stays
// multi-line in HTML.
QString htmlEscape(const QString &text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")); }

// Addresses and e-mail addresses in a cell become links.
QString htmlCell(const QString &text, bool autoLink)
{
    if (!autoLink)
        return htmlEscape(text);
    static const QRegularExpression link(
        QStringLiteral("(https?://[^\\s<>\"]+|www\\.[^\\s<>\"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})"));
    // Rebuilds the text piece by piece: the escaped text between matches, then each match as a
    // link; `at` marks where the unconsumed rest begins.
    QString out;
    qsizetype at = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += htmlEscape(text.mid(at, m.capturedStart() - at));
        const QString target = m.captured();
        const QString href = target.contains(QLatin1Char('@')) && !target.contains(QLatin1String("://"))
                                 ? QStringLiteral("mailto:") + target
                                 : target.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + target : target;
        out += QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), htmlEscape(target));
        at = m.capturedEnd();
    }
    return out + htmlEscape(text.mid(at));
}

// Encodes text for an RTF body under \ansicpg1252: braces and backslashes are escaped, LF becomes
// \line and CR is dropped.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else if (Cp1252::canEncode(c)) {
            out += QByteArray("\\'") + Cp1252::encode(QString(c)).toHex();
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Keeps each value on one line of a tab-separated file, since CR, LF and TAB would otherwise break
// the rows and columns.
QString cleanTextCell(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// Format and target choice. Each radio button's id is the int value of its TExportType, so Type()
// maps the checked button straight back to the enum.
class TExportDialog : public QDialog
{
public:
    TExportDialog(const QList<TExportType> &types, TExportType preset)
    {
        setObjectName(QStringLiteral("ExportDialog"));
        setWindowTitle(QStringLiteral("Export"));
        auto *layout = new QVBoxLayout(this);
        auto *typeBox = new QGroupBox(QStringLiteral("Format"), this);
        auto *typeLayout = new QVBoxLayout(typeBox);
        for (TExportType t : types) {
            auto *rb = new QRadioButton(TExportTable::TypeCaption(t), typeBox);
            m_types.addButton(rb, int(t));
            typeLayout->addWidget(rb);
            // Only the preset type starts checked. If the preset is not among the allowed types,
            // no button is checked and checkedId() stays -1.
            rb->setChecked(t == preset);
        }
        layout->addWidget(typeBox);
        auto *targetBox = new QGroupBox(QStringLiteral("Ausgabe"), this);
        auto *targetLayout = new QVBoxLayout(targetBox);
        m_view = new QRadioButton(QStringLiteral("Anzeigen"), targetBox);
        m_file = new QRadioButton(QStringLiteral("In Datei speichern"), targetBox);
        // Saving to a file is the default target; choosing "Anzeigen" instead leads to a temporary
        // file that is opened.
        m_file->setChecked(true);
        targetLayout->addWidget(m_view);
        targetLayout->addWidget(m_file);
        layout->addWidget(targetBox);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // The clipboard needs no target, so the target box is disabled while it is chosen. The
        // lambda is called once directly so the box also matches the preset.
        auto follow = [this, targetBox] {
            targetBox->setEnabled(m_types.checkedId() != int(TExportType::xClipboard));
        };
        connect(&m_types, &QButtonGroup::idClicked, this, follow);
        follow();
    }
    TExportType Type() const { return TExportType(m_types.checkedId()); }
    bool ToFile() const { return m_file->isChecked(); }

private:
    QButtonGroup m_types;
    QRadioButton *m_view;
    QRadioButton *m_file;
};

// Returns nullopt on cancel. Otherwise it returns the type with an empty File for viewing and the
// clipboard, or the chosen path when saving.
std::optional<TExportTable::Choice> askUser(const TExportTable &table)
{
    TExportDialog dialog(table.AllowedTypes, table.ExportType);
    // A type below xHTML can only be the -1 of an empty button group, so accepting with no format
    // chosen is treated as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.Type() < TExportType::xHTML)
        return std::nullopt;
    TExportTable::Choice choice{dialog.Type(), QString()};
    if (choice.Type == TExportType::xClipboard || !dialog.ToFile())
        return choice;
    const QString ext = TExportTable::TypeExtension(choice.Type);
    choice.File = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Speichern"), QDir::homePath(),
                                               QStringLiteral("%1 (*.%2)").arg(TExportTable::TypeCaption(choice.Type), ext));
    if (choice.File.isEmpty())
        return std::nullopt;
    // Adds the format's extension only when the user typed none; "bericht" becomes "bericht.xlsx",
    // while "bericht.csv" is kept as it is.
    if (QFileInfo(choice.File).suffix().isEmpty())
        choice.File += QLatin1Char('.') + ext;
    return choice;
}

} // namespace

TExportTable::TExportTable(QObject *parent) : QObject(parent) {}

void TExportTable::SetChooser(Chooser chooser) { g_chooser = std::move(chooser); }

QString TExportTable::TypeCaption(TExportType type)
{
    switch (type) {
    case TExportType::xHTML: return QStringLiteral("HTML");
    case TExportType::xMicrosoft_Word: return QStringLiteral("Word (RTF)");
    case TExportType::xMicrosoft_Excel: return QStringLiteral("Excel");
    case TExportType::xText: return QStringLiteral("Text (Tabulator getrennt)");
    case TExportType::xRichText: return QStringLiteral("Rich Text (RTF)");
    case TExportType::xClipboard: return QStringLiteral("Zwischenablage");
    }
    // Reached only for values outside the enumerators; the caption is then empty.
    return QString();
}

QString TExportTable::TypeExtension(TExportType type)
{
    switch (type) {
    case TExportType::xHTML: return QStringLiteral("html");
    case TExportType::xMicrosoft_Word: return QStringLiteral("doc");
    case TExportType::xMicrosoft_Excel: return QStringLiteral("xlsx");
    case TExportType::xText: return QStringLiteral("txt");
    case TExportType::xRichText: return QStringLiteral("rtf");
    case TExportType::xClipboard: break;
    }
    // The clipboard, and values outside the enum, have no file extension.
    return QString();
}

// Reads every shown record of DataSet into a sheet. Without a DataSet, only the header and time
// stamp are filled in.
TExportSheet TExportTable::Collect() const
{
    TExportSheet sheet;
    sheet.Header = Header;
    sheet.ColHeaders = ShowColHeaders;
    if (TimeStamp)
        sheet.TimeStamp = RegionalFormats::instance().formatDateTime(DateValue::fromDateTime(QDateTime::currentDateTime()));
    if (!DataSet)
        return sheet;
    // Opens the data set when it is closed, because its field definitions and records are read
    // below.
    if (!DataSet->Active())
        DataSet->Open();
    // The row-number title goes first, so the titles and each row's cells line up column for
    // column.
    if (NumberRows)
        sheet.Titles << QStringLiteral("Nr.");
    const QList<TAdsFieldDef> defs = DataSet->FieldDefs();
    // Caller titles map to fields by position; an empty or missing entry falls back to the field
    // name.
    for (int i = 0; i < defs.size(); ++i)
        sheet.Titles << (i < Titles.size() && !Titles.at(i).isEmpty() ? Titles.at(i) : defs.at(i).name);

    TFormMInfo *progress = Progress;
    int total = 0;
    if (progress) {
        total = DataSet->RecordCount();
        progress->Start(QStringLiteral("Export"), false);
        // The maximum is at least 1, so an empty table still gives the progress window a valid
        // range.
        progress->SetMaximum(qMax(total, 1));
    }
    ForEachShownRecord(*DataSet, [&](const TAdsDataSet &record) {
        QList<TExportSheet::Cell> row;
        // The row number is the count of rows collected so far plus one, kept both as text and as
        // a numeric value, so xlsx writes it as a number.
        if (NumberRows)
            row.append({QString::number(sheet.Rows.size() + 1), double(sheet.Rows.size() + 1), FieldType::Integer});
        for (int i = 0; i < record.FieldCount(); ++i) {
            const TAdsField *f = record.Fields(i);
            TExportSheet::Cell cell;
            cell.Type = f->DataType();
            // Memo fields take their full string, other fields the text they display.
            cell.Text = f->DataType() == FieldType::Memo ? f->AsString() : f->DisplayText();
            // Null fields, and fields that are neither numbers nor dates, keep an invalid Value
            // and are exported by their text only.
            if (!f->IsNull() && (isNumber(cell.Type) || isDate(cell.Type)))
                cell.Value = isDate(cell.Type) ? f->AsDateTime() : f->AsFloat();
            row.append(cell);
        }
        sheet.Rows.append(row);
        // Updates the progress position only every 50 rows, to limit the number of redraws.
        if (progress && sheet.Rows.size() % 50 == 0)
            progress->SetPosition(int(sheet.Rows.size()));
    });
    if (progress)
        progress->close();
    return sheet;
}

Result<> TExportTable::WriteXlsx(const TExportSheet &sheet, const QString &file)
{
    auto failed = [&file](const QString &reason) {
        return ResultError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(file, reason));
    };
    // The library writes only to a file of its name: the workbook is made in the
    // temporary folder (removed with `temp`), then read back and saved over the
    // user's file as a whole, as every other format is.
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/Kora-Xlsx-XXXXXX.xlsx"));
    // Opening creates the unique temporary name that the workbook is then written under.
    if (!temp.open())
        return failed(temp.errorString());
    QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // Strings stand in the sheet itself, rows go out as they are written.
    options.constant_memory = LXW_TRUE;
    // The library keeps this pointer; `tmpdir` is declared before the workbook and lives until the
    // function returns.
    options.tmpdir = tmpdir.data();
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(temp.fileName()).constData(), &options);
    if (!book)
        return failed(QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9); // A4
    worksheet_set_footer(ws, "&C&\"Arial\"Page &P of &N");

    // Each call adds a new format to the workbook; the formats stay valid until workbook_close.
    auto font = [book](const char *name, bool bold, int size) {
        lxw_format *f = workbook_add_format(book);
        format_set_font_name(f, name);
        format_set_font_size(f, size);
        if (bold)
            format_set_bold(f);
        return f;
    };
    lxw_format *title = font("Arial", true, 12);
    lxw_format *stamp = font("Arial", false, 10);
    lxw_format *head = font("Arial", true, 10);
    lxw_format *body = font("Courier New", false, 10);
    lxw_format *date = font("Courier New", false, 10);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format *dateTime = font("Courier New", false, 10);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");
    lxw_format *wrap = font("Courier New", false, 10);
    format_set_text_wrap(wrap);

    const QStringList titles = columnTitles(sheet);
    // Column widths in characters, at least 6 and at least the title length plus 2.
    QList<int> widths(titles.size(), 6);
    for (int c = 0; c < titles.size(); ++c)
        widths[c] = qMax(widths[c], int(titles.at(c).size()) + 2);
    // Only the first line of a cell counts toward its width, and cells cap the width at 50. A
    // 70-character one-line cell therefore gives a width of 50.
    for (const auto &row : sheet.Rows)
        for (int c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = qMin(50, qMax(widths[c], int(row.at(c).Text.section(QLatin1Char('\n'), 0, 0).size()) + 2));
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c), nullptr);

    // Layout: header in row 0, the time stamp in row 1 when present, one blank row, the titles,
    // then the data. With a time stamp, the titles are in row 3 and the data starts in row 4.
    lxw_row_t r = 0;
    lxw_error err = worksheet_write_string(ws, r++, 0, sheet.Header.toUtf8().constData(), title);
    if (!sheet.TimeStamp.isEmpty())
        worksheet_write_string(ws, r++, 0, sheet.TimeStamp.toUtf8().constData(), stamp);
    ++r;
    if (sheet.ColHeaders) {
        for (int c = 0; c < titles.size(); ++c)
            worksheet_write_string(ws, r, lxw_col_t(c), titles.at(c).toUtf8().constData(), head);
        ++r;
    }
    for (const auto &row : sheet.Rows) {
        for (int c = 0; c < row.size(); ++c) {
            const TExportSheet::Cell &cell = row.at(c);
            // Dates and date-times get their own number formats. A value written without a format
            // would show as a bare serial number.
            if (cell.Value.isValid() && isDate(cell.Type)) {
                // Serial dates count from the same day.
                worksheet_write_number(ws, r, lxw_col_t(c), cell.Value.toDouble(),
                                       cell.Type == FieldType::Date ? date : dateTime);
            } else if (cell.Value.isValid()) {
                worksheet_write_number(ws, r, lxw_col_t(c), cell.Value.toDouble(), body);
            } else if (!cell.Text.isEmpty()) {
                worksheet_write_string(ws, r, lxw_col_t(c), cell.Text.toUtf8().constData(),
                                       cell.Text.contains(QLatin1Char('\n')) ? wrap : body);
            }
        }
        ++r;
    }
    const lxw_error closed = workbook_close(book);
    // The close error is reported before the header's write error, since the close finishes the
    // file.
    if (err != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        return failed(QString::fromUtf8(lxw_strerror(closed != LXW_NO_ERROR ? closed : err)));
    // Read through a handle of its own: the library wrote the file under its name.
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return failed(written.errorString());
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError)
        return failed(written.errorString());
    written.close();
    // Replaces the target only once the whole workbook exists, so a failure before this point
    // leaves the user's old file untouched.
    if (Result<> saved = SaveWholeFile(file, bytes); !saved)
        return failed(saved.error());
    return ResultOk;
}

// Builds an RTF document with one bordered table row per sheet row, on A4 landscape with Arial for
// the header and titles and Courier New for the cells.
QByteArray TExportTable::Rtf(const TExportSheet &sheet)
{
    const QStringList titles = columnTitles(sheet);
    const int columns = int(titles.size());
    // A4 landscape with 1 cm margins, shared by the columns after their contents.
    const int usable = 16838 - 2 * 567;
    QList<int> weight(columns, 4);
    for (int c = 0; c < columns; ++c)
        weight[c] = qMax(weight[c], int(titles.at(c).size()));
    for (const auto &row : sheet.Rows)
        for (int c = 0; c < row.size() && c < columns; ++c)
            weight[c] = qMin(40, qMax(weight[c], int(row.at(c).Text.size())));
    int sum = 0;
    for (int w : weight)
        sum += w;
    QByteArray rowDef = "\\trowd\\trgaph57\\trleft0";
    int edge = 0;
    for (int c = 0; c < columns; ++c) {
        // Right cell edges accumulate in proportion to the weights. With weights 10 and 30, the
        // first edge is 15704*10/40 = 3926 twips.
        edge += sum > 0 ? usable * weight.at(c) / sum : usable;
        // The last edge is set to the full usable width, so the rounding of the integer division
        // never leaves the table short.
        rowDef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
                  + QByteArray::number(c == columns - 1 ? usable : edge);
    }
    rowDef += '\n';

    // The code page 1252 declaration matches the \'hh escapes that rtfText writes.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}"
                     "{\\f1\\fswiss\\fcharset0 Arial;}}\n"
                     "\\paperw16838\\paperh11906\\landscape\\margl567\\margr567\\margt567\\margb567\n";
    out += "{\\pard\\f1\\fs24\\b " + rtfText(sheet.Header) + "\\par}\n";
    if (!sheet.TimeStamp.isEmpty())
        out += "{\\pard\\f1\\fs18 " + rtfText(sheet.TimeStamp) + "\\par}\n";
    out += "\\pard\\par\n";
    if (sheet.ColHeaders && columns > 0) {
        out += rowDef;
        for (const QString &t : titles)
            out += "\\pard\\intbl{\\f1\\fs16\\b " + rtfText(t) + "}\\cell\n";
        out += "\\row\n";
    }
    for (const auto &row : sheet.Rows) {
        // RTF tables need the row definition repeated before each row; it is built once above and
        // reused here.
        out += rowDef;
        for (const TExportSheet::Cell &cell : row)
            out += "\\pard\\intbl{\\f0\\fs16 " + rtfText(cell.Text) + "}\\cell\n";
        out += "\\row\n";
    }
    out += "\\pard\\par\n}\n";
    return out;
}

// The title element and the h1 both carry the escaped header, since %1 is filled in at both
// places.
QString TExportTable::Html(const TExportSheet &sheet, const TExportHtmlOptions &options)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
                                 "body, td { font-family: \"Courier New\", monospace; }\n"
                                 "h1, p.stamp, th { font-family: Arial, sans-serif; }\n"
                                 "th { font-weight: %2; text-align: left; }\n"
                                 "tr.odd { background-color: #E8E8E8; }\n"
                                 "</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                      .arg(htmlEscape(sheet.Header), options.ColHeadersBold ? QStringLiteral("bold") : QStringLiteral("normal"));
    if (!sheet.TimeStamp.isEmpty())
        out += QStringLiteral("<p class=\"stamp\">%1</p>\n").arg(htmlEscape(sheet.TimeStamp));
    out += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    if (sheet.ColHeaders) {
        out += QStringLiteral("<tr>");
        for (const QString &t : columnTitles(sheet))
            out += QStringLiteral("<th>%1</th>").arg(htmlEscape(t));
        out += QStringLiteral("</tr>\n");
    }
    for (qsizetype r = 0; r < sheet.Rows.size(); ++r) {
        // Counting from 0, the even indexes are the 1st, 3rd, 5th... rows, so the rows that are
        // odd to a reader get the grey background.
        out += options.OddRowColoring && r % 2 == 0 ? QStringLiteral("<tr class=\"odd\">") : QStringLiteral("<tr>");
        for (const TExportSheet::Cell &cell : sheet.Rows.at(r))
            out += QStringLiteral("<td>%1</td>").arg(htmlCell(cell.Text, options.AutoLink));
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out;
}

// Titles go through the same cleaning as cells, so a header line cannot break the column layout
// either.
QString TExportTable::Text(const TExportSheet &sheet)
{
    QString out;
    auto line = [&out](const QStringList &cells) { out += cells.join(QLatin1Char('\t')) + QLatin1String("\r\n"); };
    if (sheet.ColHeaders) {
        QStringList titles;
        for (const QString &t : columnTitles(sheet))
            titles << cleanTextCell(t);
        line(titles);
    }
    for (const auto &row : sheet.Rows) {
        QStringList cells;
        for (const TExportSheet::Cell &cell : row)
            cells << cleanTextCell(cell.Text);
        line(cells);
    }
    return out;
}

// Collects the sheet anew on each call, so the file reflects the data set as it stands now.
Result<> TExportTable::WriteFile(TExportType type, const QString &file) const
{
    const TExportSheet sheet = Collect();
    // xlsx goes through the library's own temporary file and does not come back through the byte
    // buffer below.
    if (type == TExportType::xMicrosoft_Excel)
        return WriteXlsx(sheet, file);
    QByteArray bytes;
    bool lost = false;
    switch (type) {
    case TExportType::xHTML: bytes = Html(sheet, HtmlOptions).toUtf8(); break;
    case TExportType::xMicrosoft_Word:
    case TExportType::xRichText: bytes = Rtf(sheet); break;
    // Text files are encoded in code page 1252; `lost` reports characters it cannot hold.
    case TExportType::xText: bytes = Cp1252::encode(Text(sheet), &lost); break;
    // The clipboard, and any other type without a file format, ends here with an error.
    default: return ResultError(QStringLiteral("Dieses Format wird nicht in eine Datei geschrieben."));
    }
    if (Result<> saved = SaveWholeFile(file, bytes); !saved)
        return ResultError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(file, saved.error()));
    // The file is already saved at this point, yet the caller receives an error so that the
    // replaced characters are reported.
    if (lost)
        return ResultError(QStringLiteral("Die Datei %1 wurde geschrieben; Zeichen, die die Codepage 1252 nicht kennt, "
                                          "stehen darin als \"?\".")
                               .arg(file));
    return ResultOk;
}

void TExportTable::CopyToClipboard() const
{
    const TExportSheet sheet = Collect();
    // The clipboard takes ownership of the mime data; it offers the same sheet as plain text and
    // as HTML.
    auto *data = new QMimeData;
    data->setText(Text(sheet));
    data->setHtml(Html(sheet, HtmlOptions));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TExportTable::Execute()
{
    // An installed chooser answers in place of the dialogs; an empty answer ends the run with no
    // message.
    const std::optional<Choice> choice = g_chooser ? g_chooser(*this) : askUser(*this);
    if (!choice)
        return;
    if (choice->Type == TExportType::xClipboard) {
        CopyToClipboard();
        if (ShowClipboardMsg)
            ShowInfo(QStringLiteral("Die Daten wurden in die Zwischenablage kopiert."));
        return;
    }
    QString file = choice->File;
    // An empty File means the user wants to view the export: it goes to a temporary file that is
    // opened afterwards.
    const bool view = file.isEmpty();
    if (view) {
        QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/Kora-Export-XXXXXX.") + TypeExtension(choice->Type));
        // The temporary file has to outlive this block and stay on disk for the viewer, so it is
        // not removed when `temp` is destroyed.
        temp.setAutoRemove(false);
        if (!temp.open()) {
            ShowError(QStringLiteral("Die Exportdatei kann nicht angelegt werden."));
            return;
        }
        file = temp.fileName();
    }
    const Result<> written = WriteFile(choice->Type, file);
    if (!written) {
        ShowError(written.error());
        // Each failure is shown. Opening for viewing goes ahead only if the file exists, as it
        // does after the code-page notice.
        if (!QFileInfo::exists(file))
            return;
    }
    if (view)
        OpenDocument(file);
}
