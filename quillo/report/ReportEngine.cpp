// Engine state, the statement dispatch and the helpers the statements share.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/Paths.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

bool DevelopMode = false;

// output is held by reference and must outlive the engine.
TFormFenwixReport::TFormFenwixReport(ReportOutput &output, QObject *parent)
    : QObject(parent), m_output(output)
{
    setObjectName(QStringLiteral("FormFenwixReport"));
}

TFormFenwixReport::~TFormFenwixReport() = default;

const QHash<QString, TFormFenwixReport::Handler> &TFormFenwixReport::Statements()
{
    using R = TFormFenwixReport;
    // Built once on first use. Several keywords may share a handler, such as NL and NEWLINE. Every
    // key must start with A..Z, because FindStatement indexes its buckets by that letter.
    static const QHash<QString, Handler> table = {
        // page layout and output
        {QStringLiteral("NL"), &R::StNL},
        {QStringLiteral("NEWLINE"), &R::StNL},
        {QStringLiteral("LINE"), &R::StLINE},
        {QStringLiteral("TEXT"), &R::StTEXT},
        {QStringLiteral("FONT"), &R::StFONT},
        {QStringLiteral("LINEWIDTH"), &R::StLINEWIDTH},
        {QStringLiteral("XPOS"), &R::StXPOS},
        {QStringLiteral("YPOS"), &R::StYPOS},
        {QStringLiteral("FRAME"), &R::StFRAME},
        {QStringLiteral("ISODATE"), &R::StISODATE},
        {QStringLiteral("TPOINT"), &R::StTPOINT},
        {QStringLiteral("PICTUREPATH"), &R::StPICTUREPATH},
        {QStringLiteral("PICTURE"), &R::StPICTURE},
        {QStringLiteral("BARCODETYP"), &R::StBARCODETYP},
        {QStringLiteral("BARCODE"), &R::StBARCODE},
        {QStringLiteral("HEADER"), &R::StHEADER},
        {QStringLiteral("ENDHEADER"), &R::StENDHEADER},
        {QStringLiteral("HEADER2"), &R::StHEADER2},
        {QStringLiteral("ENDHEADER2"), &R::StENDHEADER2},
        {QStringLiteral("FOOT"), &R::StFOOT},
        {QStringLiteral("ENDFOOT"), &R::StENDFOOT},
        {QStringLiteral("NEWPAGE"), &R::StNEWPAGE},
        {QStringLiteral("PAGE"), &R::StPAGE},
        {QStringLiteral("MARGIN"), &R::StMARGIN},
        {QStringLiteral("ORIENTATION"), &R::StORIENTATION},
        {QStringLiteral("STOREPOS"), &R::StSTOREPOS},
        {QStringLiteral("RESTOREPOS"), &R::StRESTOREPOS},
        {QStringLiteral("NEW"), &R::StNEW},
        {QStringLiteral("COPY"), &R::StCOPY},
        {QStringLiteral("PRINTER"), &R::StPRINTER},
        {QStringLiteral("EMAILADDRESS"), &R::StEMAILADDRESS},
        {QStringLiteral("EMAILSENDER"), &R::StEMAILSENDER},
        {QStringLiteral("EMAILSUBJECT"), &R::StEMAILSUBJECT},
        {QStringLiteral("EMAILACTION"), &R::StEMAILACTION},
        // datasets, record loops and fields
        {QStringLiteral("TABLE"), &R::StTABLE},
        {QStringLiteral("DTABLE"), &R::StDTABLE},
        {QStringLiteral("ALLRECORDS"), &R::StALLRECORDS},
        {QStringLiteral("NEXTRECORD"), &R::StNEXTRECORD},
        {QStringLiteral("SKIPRECORD"), &R::StSKIPRECORD},
        {QStringLiteral("FIELD"), &R::StFIELD},
        {QStringLiteral("FLOATFIELD"), &R::StFLOATFIELD},
        {QStringLiteral("FORMATFIELD"), &R::StFORMATFIELD},
        {QStringLiteral("TIMEFIELD"), &R::StTIMEFIELD},
        {QStringLiteral("DAYFIELD"), &R::StDAYFIELD},
        {QStringLiteral("WEEKDAYFIELD"), &R::StWEEKDAYFIELD},
        {QStringLiteral("DATEFIELD"), &R::StDATEFIELD},
        {QStringLiteral("DATEFIELDSHORT"), &R::StDATEFIELDSHORT},
        {QStringLiteral("DATETIMEFIELD"), &R::StDATETIMEFIELD},
        {QStringLiteral("ALLTEXT"), &R::StALLTEXT},
        {QStringLiteral("NEXTTEXT"), &R::StNEXTTEXT},
        {QStringLiteral("TEXTFILE"), &R::StTEXTFILE},
        {QStringLiteral("TEXTFIELD"), &R::StTEXTFIELD},
        {QStringLiteral("RESETTEXT"), &R::StRESETTEXT},
        // sums, parameters, conditions, queries and control
        {QStringLiteral("CLEARALL"), &R::StCLEARALL},
        {QStringLiteral("CLEARSUM"), &R::StCLEARSUM},
        {QStringLiteral("ADDFIELD"), &R::StADDFIELD},
        {QStringLiteral("MULFIELD"), &R::StMULFIELD},
        {QStringLiteral("DIVFIELD"), &R::StDIVFIELD},
        {QStringLiteral("ADDSUM"), &R::StADDSUM},
        {QStringLiteral("MULSUM"), &R::StMULSUM},
        {QStringLiteral("DIVSUM"), &R::StDIVSUM},
        {QStringLiteral("ADDCONST"), &R::StADDCONST},
        {QStringLiteral("MULCONST"), &R::StMULCONST},
        {QStringLiteral("INC"), &R::StINC},
        {QStringLiteral("SUM"), &R::StSUM},
        {QStringLiteral("MUL"), &R::StMUL},
        {QStringLiteral("RELBASE"), &R::StRELBASE},
        {QStringLiteral("RELVAL"), &R::StRELVAL},
        {QStringLiteral("REL"), &R::StREL},
        {QStringLiteral("FIELDTOPARAMETER"), &R::StFIELDTOPARAMETER},
        {QStringLiteral("SUMTOPARAMETER"), &R::StSUMTOPARAMETER},
        {QStringLiteral("WEEKDAYFIELDTOPARAMETER"), &R::StWEEKDAYFIELDTOPARAMETER},
        {QStringLiteral("CONSTTOPARAMETER"), &R::StCONSTTOPARAMETER},
        {QStringLiteral("SETFIRSTOFMONTHPARAMETER"), &R::StSETFIRSTOFMONTHPARAMETER},
        {QStringLiteral("ADDMONTHTOPARAMETER"), &R::StADDMONTHTOPARAMETER},
        {QStringLiteral("IF"), &R::StIF},
        {QStringLiteral("QUERY"), &R::StQUERY},
        {QStringLiteral("CALL"), &R::StCALL},
        {QStringLiteral("END"), &R::StEND},
        {QStringLiteral("EXECUTE"), &R::StEXECUTE},
    };
    return table;
}

void TFormFenwixReport::ExecuteStatement(bool execute)
{
    ScriptState &s = *m_script;
    // Checked before anything is read, so an abort also stops a block that does not run. The run
    // ends through the script-error path.
    if (m_abort || (ContinueRun && !ContinueRun())) {
        RaiseScriptError(QStringLiteral("Report abgebrochen"));
        return;
    }
    if (s.CurChar == QLatin1Char('}')) {
        ReadOperator(); // ends an IF block; a stray one at the outer level is skipped
        return;
    }
    while (!StopFlag && s.CurChar == QLatin1Char(';'))
        ReadOperator(); // empty statements
    if (StopFlag)
        return;
    if (s.CurChar == QLatin1Char('}')) {
        ReadOperator(); // ";" right before "}" ended an empty statement
        return;
    }
    // A word that names no statement does nothing; what follows is the next statement.
    const int pos = MemoPos();
    const QString keyword = ReadIdent();
    Handler h = nullptr;
    if (auto *memo = const_cast<ScanMemo *>(FindMemo(pos, ScanMemo::Ident))) {
        if (!memo->handlerKnown) {
            memo->handler = FindStatement(keyword);
            memo->handlerKnown = true;
        }
        h = memo->handler;
    } else {
        h = FindStatement(keyword);
    }
    if (h)
        (this->*h)(execute);
}

TFormFenwixReport::Handler TFormFenwixReport::FindStatement(const QString &keyword)
{
    // Keywords by first letter: a statement is looked up for every statement run, and a
    // few short compares cost less than hashing the word.
    using Bucket = QList<QPair<QString, Handler>>;
    // Built once from Statements(); bucket 0 holds the keywords that start with 'A'.
    static const QList<Bucket> buckets = [] {
        QList<Bucket> b(26);
        for (auto it = Statements().cbegin(); it != Statements().cend(); ++it)
            b[it.key().at(0).unicode() - 'A'].append({it.key(), it.value()});
        return b;
    }();
    if (keyword.isEmpty())
        return nullptr;
    // The compare is exact and case-sensitive. A keyword whose first character is outside A..Z
    // never matches.
    const char16_t c = keyword.at(0).unicode();
    if (c < 'A' || c > 'Z')
        return nullptr;
    for (const auto &entry : buckets[c - 'A'])
        if (entry.first == keyword)
            return entry.second;
    return nullptr;
}

// ---- shared helpers

int TFormFenwixReport::ReadInt()
{
    ReadNumber();
    // Rounded to the nearest integer, with ties going to even under the default rounding mode (2.5
    // gives 2). The result is clamped to the int range, so a huge number cannot overflow the
    // conversion.
    const double n = std::nearbyint(m_script->Number);
    if (n >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (n <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(n);
}

void TFormFenwixReport::SetParameter(int p, const QString &value)
{
    // Parameter p is list entry p-1, and the list is padded with empty strings. Example: p = 3 on
    // a one-entry list appends two entries and sets the third. Without a list, or with p < 1,
    // nothing happens.
    if (!RunParams || p < 1)
        return;
    while (RunParams->size() < p)
        RunParams->append(QString());
    (*RunParams)[p - 1] = value;
}

void TFormFenwixReport::Emit(const QString &line)
{
    m_output.AddLine(line);
}

TFormFenwixReport::Cell TFormFenwixReport::ReadCell()
{
    Cell c;
    const QString a = ReadIdent();
    // Only one-letter words count; a longer word gives a null letter and fails the check.
    const QChar letter = a.size() == 1 ? a.at(0) : QChar();
    if (letter == QLatin1Char('L') || letter == QLatin1Char('M') || letter == QLatin1Char('R')
        || letter == QLatin1Char('V'))
        c.Align = letter;
    else if (!StopFlag)
        RaiseScriptError(QStringLiteral("L,M,R oder V erwartet"));
    // V takes no width. After an invalid letter the cell keeps the default 'V' alignment, yet a
    // width is still read.
    if (letter != QLatin1Char('V'))
        c.Width = ReadInt();
    return c;
}

void TFormFenwixReport::EmitCell(const Cell &cell, const QString &text)
{
    Emit(PrintCommand::Cell(cell.Align, cell.Width, text));
}

TFormFenwixReport::FieldCell TFormFenwixReport::ReadFieldCell()
{
    FieldCell f;
    // Operands are read in this order: dataset number (clamped to 1..13), cell, field name.
    f.Set = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
    f.Cell = ReadCell();
    f.Field = ReadIdent();
    return f;
}

double TFormFenwixReport::FieldAsFloat(int n, const QString &name)
{
    bool bad = false;
    // An account number outside 1..80 becomes a script error; the 0 from the module is still
    // returned.
    const double v = m_data.FieldAsFloat(n, name, &bad);
    if (bad)
        RaiseScriptError(QStringLiteral("Zeitkontoindex muss zwischen 1 und 80 liegen"));
    return v;
}

QString TFormFenwixReport::ScriptFile(const QString &folder, const QString &name)
{
    QString n = name;
    // Backslashes become slashes before joining. An existing path, or an empty one, is returned as
    // built. Otherwise the name is looked up without regard to case: from the root for a path that
    // begins with '/', without a folder when none is given, else under the folder.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = JoinPath(folder, n);
    if (QFileInfo::exists(path) || path.isEmpty())
        return path;
    if (path.startsWith(QLatin1Char('/')))
        return Paths::resolveNoCase(QStringLiteral("/"), path.mid(1));
    if (folder.isEmpty())
        return Paths::resolveNoCase(QString(), n);
    return Paths::resolveNoCase(folder, n);
}

namespace {

bool isWordChar(QChar c)
{
    // Word characters are ASCII digits and letters, '+', ',', '-', '.', the German umlauts in both
    // cases and the sharp s. Anything else, including a blank, separates words.
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
        return true;
    return u == '+' || u == ',' || u == '-' || u == '.' || u == 0xC4 || u == 0xD6 || u == 0xDC || u == 0xDF
           || u == 0xE4 || u == 0xF6 || u == 0xFC;
}

} // namespace

QString TFormFenwixReport::WrapTextToWidth(const QString &text, int &position, double width)
{
    // 1-based positions as the text state keeps them.
    const int len = int(text.size());
    // A position before the text is moved to 1. Past the end, the position is set to len + 1 and
    // an empty piece is returned.
    if (position < 1)
        position = 1;
    if (position > len) {
        position = len + 1;
        return QString();
    }
    // The limit is the width less 3 mm, in pixels; each candidate piece is measured against it.
    const double limit = (width - 3) * PixelsPerMm;
    int end = position;
    bool first = true;
    // Each pass extends the candidate past the next separators and the next word, and i ends one
    // past that word. The first word is always taken, even when it alone is too wide, so each call
    // advances the position.
    for (;;) {
        int i = end;
        while (i <= len && !isWordChar(text[i - 1]))
            ++i;
        while (i <= len && isWordChar(text[i - 1]))
            ++i;
        if (first)
            end = i;
        // Example with "ab cd" from position 1: the first pass measures "ab " and keeps end = 3.
        // If "ab cd" reaches the limit, the piece is "ab " and position becomes 4. If it fits, the
        // piece is the whole text and position becomes 7.
        if (Image1.TextWidth(text.mid(position - 1, i - position + 1)) >= limit)
            break;
        end = i;
        first = false;
        if (i >= len)
            break;
    }
    const QString piece = text.mid(position - 1, end - position + 1);
    // The next piece starts after this one (its separator is printed once), past blanks.
    position = end + 1;
    while (position <= len && text[position - 1] == QLatin1Char(' '))
        ++position;
    return piece;
}
