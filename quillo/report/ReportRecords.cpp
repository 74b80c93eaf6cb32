// Statements of datasets, record loops, fields and text loops.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportFormat.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/Cp1252.h"
#include "platform/MessageService.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// True only for the ASCII digits '0' to '9'. Statements use it to tell whether an optional number
// follows their required arguments.
bool nextIsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Lines of a text at CR LF, CR or LF; a final line break opens no further line.
QStringList splitLines(const QString &text)
{
    // The alternatives are tried left to right, so CR LF matches as one break instead of two.
    // Example: "a\r\nb\n" splits into "a", "b" and "", and the trailing empty entry is dropped,
    // leaving two lines. An empty text splits into one empty string, which is dropped, so the
    // result is an empty list.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // Only one trailing empty entry goes: "a\n\n" splits into "a", "" and "", and the result keeps
    // "a" and one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What the open errors add to their fixed text: a table in use is a passing state,
// not a fault of the script, and the user would look for the fault in vain.
QString openFailureCause(const EPlatformError &e)
{
    // Errors that are not ADS errors, and ADS errors of any other kind, add nothing, so the
    // message shows only the script's own text.
    const auto *ads = dynamic_cast<const EAdsError *>(&e);
    if (!ads || (ads->kind() != EAdsError::InUse && ads->kind() != EAdsError::Interrupted
                 && ads->kind() != EAdsError::TooLarge))
        return QString();
    // The cause goes on its own line after a CR, the way the fixed texts separate their parts.
    return QStringLiteral("\r") + ads->message();
}

} // namespace

QStringList ScriptTextLines(const QString &text)
{
    // Splits the script file by the same rules that text fields and text files use.
    return splitLines(text);
}

void TFormFenwixReport::StopWithoutOutput(const QString &message)
{
    if (!message.isEmpty())
        ShowError(message);
    // The error flag makes Finish produce no output. The text is cleared so RunReport does not
    // show a message that was already shown here. An earlier script error keeps its flag and its
    // text.
    if (!ErrorFlag) {
        ErrorFlag = true;
        ErrorText.clear();
    }
    StopFlag = true;
    // With the flag set, the datasets are closed at once rather than at the end of the run.
    m_data.CloseDatasets();
}

// Closes slot n, then binds it. Numbers up to kQueries select a query; higher numbers select
// detail table n - kQueries, so kQueries + 2 binds detail table 2. On failure the run stops
// without output, and the result tells the caller whether to go on.
bool TFormFenwixReport::Rebind(int n, const QString &alias)
{
    m_data.Datasets(n)->Close();
    const QString translated = TranslateAlias(alias, RunAliases);
    const Result<> bound = n <= Tdatamodul::kQueries ? m_data.BindQuery(translated, n)
                                                     : m_data.BindDetailTable(translated, n - Tdatamodul::kQueries);
    if (!bound)
        StopWithoutOutput(bound.error());
    return bool(bound);
}

void TFormFenwixReport::StTABLE(bool execute)
{
    // An out-of-range slot number is clamped to the nearest valid slot rather than rejected.
    const int n = Limit(ReadInt(), 1, Tdatamodul::kQueries);
    const QString alias = ReadText();
    const QString sql = ReadText(true);
    // CurChar is checked before ReadOperator consumes the token. A string expression that stops at
    // anything but ';' lacks a "+", so that is the error reported. It is not reported when an
    // earlier error has already stopped the run.
    const bool semicolon = m_script->CurChar == QLatin1Char(';');
    ReadOperator();
    if (!semicolon && !StopFlag)
        RaiseScriptError(QStringLiteral("\"+\" erwartet"));
    // All arguments are read first, so the scanner gets past the statement even when the statement
    // does not act.
    if (!Acts(execute))
        return;
    if (!Rebind(n, alias))
        return;
    TAdsQuery *q = m_data.Query(n);
    try {
        q->SetSQL(sql);
        // A runaway statement (an endless recursion, a mistyped join) can be
        // stopped and cannot fill the disk.
        m_querySince.start();
        // QueryMustStop is handed to the query as its stop callback, and the timer starts just
        // before Open so the first call counts from there.
        q->SetLimits({[this] { return QueryMustStop(); }, QueryTempLimit});
        q->Open();
    } catch (const EPlatformError &e) {
        // The SQL text appears in the message so the user can see which statement failed.
        RaiseScriptError(QStringLiteral("Fehler beim Öffnen Tabelle ") + IntToStrWidth(n, 0) + QStringLiteral(" SQL :\r")
                         + sql + openFailureCause(e));
    }
}

void TFormFenwixReport::StDTABLE(bool execute)
{
    const int n = Limit(ReadInt(), 1, Tdatamodul::kDetails);
    // A master of 0 means that the detail table has no master.
    const int master = Limit(ReadInt(), 0, Tdatamodul::kDatasets);
    const QString alias = ReadText();
    const QString table = ReadText();
    const QString indexFields = ReadText();
    const QString masterFields = ReadText();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    if (!Rebind(Tdatamodul::kQueries + n, alias))
        return;
    TAdsTable *t = m_data.DetailTable(n);
    try {
        // Any earlier master link is cleared before the name and index change. It is set again
        // only when master > 0.
        m_data.LinkDetail(n, 0, QString());
        t->SetReadOnly(true);
        t->SetTableName(table);
        t->SetIndexFieldNames(indexFields);
        if (master > 0)
            m_data.LinkDetail(n, master, masterFields);
        t->Open();
    } catch (const EPlatformError &e) {
        RaiseScriptError(QStringLiteral("Fehler beim Öffnen D-Tabelle ") + IntToStrWidth(n, 0) + openFailureCause(e));
    }
}

bool TFormFenwixReport::QueryMustStop()
{
    // At most once every 100 ms it calls WhileQueryRuns and then restarts the timer. The return
    // value is m_abort, which RunReport clears at the start of each run.
    if (WhileQueryRuns && m_querySince.elapsed() >= 100) {
        WhileQueryRuns();
        m_querySince.start();
    }
    return m_abort;
}

// The member pointer lets First, Next and Last share one error path. A missing dataset counts as
// success without a move. The result is false after a script error has been raised, and callers
// then stop.
bool TFormFenwixReport::MoveDataset(int n, void (TAdsDataSet::*move)())
{
    TAdsDataSet *ds = m_data.Datasets(n);
    try {
        if (ds)
            (ds->*move)();
        return true;
    } catch (const EPlatformError &e) {
        RaiseScriptError(e.message());
        return false;
    }
}

void TFormFenwixReport::StALLRECORDS(bool execute)
{
    const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
    // A limit of 0 means there is no limit. When a digit follows, the count is clamped to the
    // range 1 to 10000.
    int limit = 0;
    if (nextIsDigit(m_script->CurChar))
        limit = Limit(ReadInt(), 1, 10000);
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    TAdsDataSet *ds = m_data.Datasets(n);
    if (!ds || !ds->Active()) {
        RaiseScriptError(QStringLiteral("Tabelle ") + IntToStrWidth(n, 0) + QStringLiteral(" ist nicht geöffnet"));
        return;
    }
    // The loop level keeps the position just after this statement, so NEXTRECORD jumps back to the
    // first statement of the body. It also keeps the dataset and the remaining count.
    m_script->LoopStack.append({m_script->LineNo, m_script->ColNo, n, limit});
    MoveDataset(n, &TAdsDataSet::First);
    m_script->TextLineNo = 0;
}

void TFormFenwixReport::StNEXTRECORD(bool execute)
{
    ExpectSemicolon();
    ScriptState &s = *m_script;
    // A NEXTRECORD with no open loop does nothing.
    if (!Acts(execute) || s.LoopStack.isEmpty())
        return;
    LoopLevel &level = s.LoopStack.last();
    if (!MoveDataset(level.LoopSet, &TAdsDataSet::Next))
        return;
    bool atEnd = m_data.Datasets(level.LoopSet)->Eof();
    // A count of 0 never counts down. Example with a limit of 3: the count falls to 2 and then 1
    // while the body runs on records 2 and 3. On the third NEXTRECORD it reaches 0 and the loop
    // ends, so the body ran three times.
    if (level.LoopLeft > 0 && --level.LoopLeft == 0) {
        // The limit is reached: the dataset stands on its last record, at its end.
        if (!MoveDataset(level.LoopSet, &TAdsDataSet::Last))
            return;
        atEnd = true;
    }
    s.TextLineNo = 0;
    if (!atEnd)
        GotoScriptPos(level.LoopCol, level.LoopLine);
    else
        s.LoopStack.removeLast();
}

void TFormFenwixReport::StSKIPRECORD(bool execute)
{
    ExpectSemicolon();
    ScriptState &s = *m_script;
    if (!Acts(execute) || s.LoopStack.isEmpty())
        return;
    // Moves the dataset of the innermost loop forward without jumping back and without using up
    // its count. At the end the dataset is moved back onto its last record rather than left past
    // it.
    const int n = s.LoopStack.last().LoopSet;
    if (!MoveDataset(n, &TAdsDataSet::Next))
        return;
    if (m_data.Datasets(n)->Eof())
        MoveDataset(n, &TAdsDataSet::Last);
    s.TextLineNo = 0;
}

void TFormFenwixReport::StFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (Acts(execute))
        EmitCell(f.Cell, FieldAsText(f.Set, f.Field));
}

void TFormFenwixReport::StFLOATFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    const int decimals = Limit(ReadInt(), 0, 20);
    const QString suffix = ReadText();
    ExpectSemicolon();
    // The Multiplier holds for a single field statement. It is taken and reset to 1 even when the
    // statement does not act. Example: 0.25 with a Multiplier of 100 becomes 25 before it is
    // formatted with the given decimals.
    const double m = Multiplier;
    Multiplier = 1;
    if (!Acts(execute))
        return;
    const double v = FieldAsFloat(f.Set, f.Field) * m;
    if (Acts(execute))
        EmitCell(f.Cell, FloatToStrDec(v, 0, decimals) + suffix);
}

void TFormFenwixReport::StFORMATFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    const QString pattern = ReadText();
    ExpectSemicolon();
    const double m = Multiplier;
    Multiplier = 1;
    if (!Acts(execute))
        return;
    const double v = FieldAsFloat(f.Set, f.Field) * m;
    QString text;
    if (!FormatFloatPicture(pattern, v, &text))
        text = QStringLiteral("?");
    if (Acts(execute))
        EmitCell(f.Cell, text);
}

void TFormFenwixReport::StTIMEFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (Acts(execute))
        EmitCell(f.Cell, TimeToHHMM(FieldAsDate(f.Set, f.Field)));
}

void TFormFenwixReport::StDAYFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    const double d = FieldAsDate(f.Set, f.Field);
    // A date value of 0 counts as no date and gives an empty cell.
    EmitCell(f.Cell, d == 0 ? QString() : WeekdayNames[WeekdayMon(d)] + QLatin1Char(' ') + ShortDateText(d));
}

void TFormFenwixReport::StWEEKDAYFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    const double d = FieldAsDate(f.Set, f.Field);
    EmitCell(f.Cell, d == 0 ? QString() : WeekdayNames[WeekdayMon(d)]);
}

void TFormFenwixReport::StDATEFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    QString pattern;
    // The pattern is optional and is read only when a quote follows the field. As a string
    // expression it can be built from several terms joined with "+".
    if (m_script->CurChar == QLatin1Char('\'')) {
        ReadStringExpr();
        pattern = m_script->ExprText;
    }
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    // Without a pattern the data module's own short-date text is used, without the zero check
    // below.
    if (pattern.isEmpty()) {
        EmitCell(f.Cell, m_data.FieldAsShortDate(f.Set, f.Field));
        return;
    }
    const double d = FieldAsDate(f.Set, f.Field);
    EmitCell(f.Cell, d == 0 ? QString() : FormatDateCustom(pattern, d));
}

void TFormFenwixReport::StDATEFIELDSHORT(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (Acts(execute))
        EmitCell(f.Cell, ShortDateText(FieldAsDate(f.Set, f.Field)).left(5));
}

void TFormFenwixReport::StDATETIMEFIELD(bool execute)
{
    const FieldCell f = ReadFieldCell();
    ExpectSemicolon();
    if (Acts(execute))
        EmitCell(f.Cell, DateTimeToText(FieldAsDate(f.Set, f.Field)));
}

// ---- text loops

void TFormFenwixReport::SetTextLines(const QStringList &lines, int first)
{
    // The body of the text loop starts just after the current statement, and NEXTTEXT jumps back
    // there. A first line out of range leaves an empty current line. TextPos and TextPassPos are
    // 1-based and start equal, so a pass that prints nothing counts as no progress.
    ScriptState &s = *m_script;
    s.TextStartLine = s.LineNo;
    s.TextStartCol = s.ColNo;
    TextLines = lines;
    s.TextLineNo = first;
    s.TextLine = first >= 0 && first < TextLines.size() ? TextLines[first] : QString();
    s.TextPos = 1;
    s.TextPassPos = 1;
}

void TFormFenwixReport::StALLTEXT(bool execute)
{
    const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
    const QString field = ReadIdent();
    // The budget counts TEXTFIELD executions, not lines, and defaults to 1000. The optional first
    // line is given 1-based and stored 0-based, so "3" gives first = 2.
    int budget = 1000;
    int first = 0;
    if (nextIsDigit(m_script->CurChar)) {
        budget = Limit(ReadInt(), 1, 1000);
        if (nextIsDigit(m_script->CurChar))
            first = Limit(ReadInt(), 1, 1000) - 1;
    }
    ExpectSemicolon();
    // The budget is set even when the statement does not act.
    m_script->TextBudget = budget;
    if (!Acts(execute))
        return;
    QString text;
    try {
        text = m_data.FieldText(n, field);
    } catch (const EPlatformError &e) {
        // A field error becomes an EReportError here, unlike the other failures in this file,
        // which go through RaiseScriptError.
        throw EReportError(e.message());
    }
    SetTextLines(splitLines(text), first);
}

void TFormFenwixReport::StTEXTFILE(bool execute)
{
    const QString name = ReadText();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    const QString file = ScriptFile(ReportPath, name);
    if (!QFileInfo(file).isFile()) {
        RaiseScriptError(QStringLiteral("Datei ") + file + QStringLiteral(" nicht gefunden"));
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Datei ") + file + QStringLiteral(" kann nicht gelesen werden: ") + f.errorString());
    const int budget = m_script->TextBudget;
    SetTextLines(splitLines(Cp1252::decode(f.readAll())), 0);
    m_script->TextBudget = budget;
}

void TFormFenwixReport::StTEXTFIELD(bool execute)
{
    const Cell cell = ReadCell();
    // With alignment 'V' the wrap width is 210, whatever the cell's own width.
    m_script->TextWidth = cell.Align == QLatin1Char('V') ? 210 : cell.Width;
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    ScriptState &s = *m_script;
    // TextPos is handed to WrapTextToWidth. NEXTTEXT compares it with TextPassPos to see whether
    // this pass printed anything.
    const QString piece = WrapTextToWidth(s.TextLine, s.TextPos, s.TextWidth);
    // Every execution uses up one unit of budget, even one that yields an empty piece.
    --s.TextBudget;
    // An empty piece prints nothing in a 'V' cell and an empty cell for any other alignment.
    if (!piece.isEmpty())
        EmitCell(cell, piece);
    else if (cell.Align != QLatin1Char('V'))
        EmitCell(cell, QString());
}

void TFormFenwixReport::StNEXTTEXT(bool execute)
{
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    ScriptState &s = *m_script;
    // Characters of the line not printed yet: the body runs again for them, unless this
    // pass printed none of them (a body without TEXTFIELD would run for ever).
    if (s.TextPos <= s.TextLine.size() && s.TextPos != s.TextPassPos) {
        s.TextPassPos = s.TextPos;
        GotoScriptPos(s.TextStartCol, s.TextStartLine);
        return;
    }
    // The loop moves to the next line and jumps back while lines and budget remain. Otherwise
    // execution falls through past NEXTTEXT. Example: a budget of 2, one TEXTFIELD per pass and
    // three lines that each fit the width print two lines.
    ++s.TextLineNo;
    if (s.TextLineNo >= 0 && s.TextLineNo < TextLines.size() && s.TextBudget > 0) {
        s.TextLine = TextLines[s.TextLineNo];
        s.TextPos = s.TextPassPos = 1;
        GotoScriptPos(s.TextStartCol, s.TextStartLine);
    }
}

void TFormFenwixReport::StRESETTEXT(bool execute)
{
    ExpectSemicolon();
    if (Acts(execute))
        m_script->TextLineNo = 1;
}
