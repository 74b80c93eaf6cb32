// The scanner of the report language: characters, blanks and comments,
// identifiers, numbers, operator tokens, string expressions and script errors.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportFormat.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"

#include <cmath>

namespace {

QChar fold(QChar c)
{
    const char16_t u = c.unicode();
    // Folds only ASCII letters. Umlauts and every other character stay unchanged.
    return u >= 'a' && u <= 'z' ? QChar(char16_t(u - 32)) : c;
}

bool isUpperLetter(QChar c)
{
    return c.unicode() >= 'A' && c.unicode() <= 'Z';
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isUmlaut(QChar c)
{
    // Only the upper-case forms Ä, Ö and Ü count.
    return c == QChar(0xC4) || c == QChar(0xD6) || c == QChar(0xDC);
}

// Characters of a "$" name, a field name of a term.
bool isNameChar(QChar up)
{
    // Expects a character that has already been folded.
    return isDigit(up) || isUpperLetter(up) || up == QLatin1Char('_');
}

} // namespace

void TFormFenwixReport::NextChar()
{
    ScriptState &s = *m_script;
    if (StopFlag) {
        s.CurChar = s.UpChar = QLatin1Char(' ');
        return;
    }
    // ColNo is 1-based. Passing the end of a line moves to column 0 of the next line and reads a
    // blank, so each line break reads as one blank. Once StopFlag is set, every read yields a
    // blank.
    ++s.ColNo;
    if (s.ColNo > s.LineText.size()) {
        if (s.LineNo + 1 < s.ScriptLines.size()) {
            ++s.LineNo;
            s.LineText = s.ScriptLines[s.LineNo];
            s.ColNo = 0;
        } else {
            StopFlag = true; // the script is used up
        }
        s.CurChar = s.UpChar = QLatin1Char(' ');
        return;
    }
    s.CurChar = s.LineText.at(s.ColNo - 1);
    s.UpChar = fold(s.CurChar);
}

void TFormFenwixReport::SkipBlanks()
{
    ScriptState &s = *m_script;
    // The loop handles any run of blanks and %...% comments in turn, and a comment may span lines.
    for (;;) {
        while (!StopFlag && s.CurChar == QLatin1Char(' '))
            NextChar();
        if (StopFlag || s.CurChar != QLatin1Char('%'))
            return;
        NextChar();
        while (!StopFlag && s.CurChar != QLatin1Char('%'))
            NextChar();
        if (StopFlag) {
            // A comment still open at the end of the script is a script error.
            RaiseScriptError(QStringLiteral("\"%\" erwartet"));
            return;
        }
        NextChar();
    }
}

void TFormFenwixReport::GotoScriptPos(int col, int line)
{
    ScriptState &s = *m_script;
    // A line out of range is ignored. Column 0, or a column past the end of the line, reads as a
    // blank, as NextChar would have read it. The next NextChar reads column col + 1.
    if (line < 0 || line >= s.ScriptLines.size())
        return;
    if (line != s.LineNo)
        s.LineText = s.ScriptLines.at(line);
    s.LineNo = line;
    s.ColNo = col;
    s.CurChar = col >= 1 && col <= s.LineText.size() ? s.LineText.at(col - 1) : QLatin1Char(' ');
    s.UpChar = fold(s.CurChar);
}

// ---- memos

ScanMemo &TFormFenwixReport::AddMemo(int pos, ScanMemo::Kind kind)
{
    // Memos of one position form a singly linked list through indexes into Memos, newest first.
    // Each memo records the scan state just past its token, so a later read at the same position
    // jumps straight to the end of the token. Callers fill the returned memo at once, before
    // another memo is added.
    ScriptState &s = *m_script;
    ScanMemo &m = s.Memos.emplace_back();
    m.kind = kind;
    m.next = s.MemoHead.at(pos);
    s.MemoHead[pos] = int(s.Memos.size() - 1);
    m.endLine = s.LineNo;
    m.endCol = s.ColNo;
    m.endCur = s.CurChar;
    m.endUp = s.UpChar;
    return m;
}

QString TFormFenwixReport::ReadIdent()
{
    ScriptState &s = *m_script;
    if (StopFlag)
        return QString();
    const int pos = MemoPos();
    // When a loop jumps back, the same position is scanned again and the identifier is taken from
    // its memo.
    if (const ScanMemo *m = FindMemo(pos, ScanMemo::Ident)) {
        TakeMemoEnd(*m);
        return m->text;
    }
    const QChar first = s.UpChar;
    if (!(first == QLatin1Char('#') || isUpperLetter(first) || isUmlaut(first))) {
        RaiseScriptError(QStringLiteral("Bezeichner erwartet"));
        return QString();
    }
    // An identifier never spans lines: take its run of characters from the line at once.
    auto isIdentChar = [](QChar c) {
        c = fold(c);
        return c == QLatin1Char('.') || isDigit(c) || isUpperLetter(c) || c == QLatin1Char('_') || isUmlaut(c)
               || c == QChar(0xDF);
    };
    // ColNo is the 1-based column of the first character, which is index ColNo - 1.
    const int start = s.ColNo - 1; // 0-based index of the first character
    int end = start + 1;
    while (end < s.LineText.size() && isIdentChar(s.LineText.at(end)))
        ++end;
    // The identifier is cut to 128 characters, but the whole run of characters is consumed.
    QString id = s.LineText.mid(start, qMin(end - start, 128)).toString();
    for (QChar &c : id)
        c = fold(c);
    // Example: "ABC;" read from column 1 ends with end = 3. ColNo becomes 3, so NextChar reads
    // column 4, the ';'.
    s.ColNo = end; // the last character; NextChar reads the one after it
    NextChar();
    SkipBlanks();
    // A memo is stored only when the scan did not stop and the position is valid.
    if (!StopFlag && pos >= 0)
        AddMemo(pos, ScanMemo::Ident).text = id;
    return id;
}

void TFormFenwixReport::ReadNumber()
{
    ScriptState &s = *m_script;
    s.Number = 0;
    if (StopFlag)
        return;
    const int pos = MemoPos();
    if (const ScanMemo *m = FindMemo(pos, ScanMemo::Number)) {
        TakeMemoEnd(*m);
        s.Number = m->number;
        return;
    }
    // Both ',' and '.' act as the decimal separator. A '-' is taken only as the first character.
    auto isNumChar = [](QChar c) { return isDigit(c) || c == QLatin1Char(',') || c == QLatin1Char('.'); };
    if (!(s.CurChar == QLatin1Char('-') || isNumChar(s.CurChar))) {
        RaiseScriptError(QStringLiteral("Zahl erwartet"));
        return;
    }
    QString text;
    if (s.CurChar == QLatin1Char('-')) {
        text += s.CurChar;
        NextChar();
    }
    while (!StopFlag && isNumChar(s.CurChar)) {
        // At most 30 characters are kept; the rest are consumed but ignored.
        if (text.size() < 30)
            text += s.CurChar;
        NextChar();
    }
    // Sign, integer digits, and after the first separator the fraction digits; what
    // follows a second separator is ignored.
    double value = 0;
    double scale = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('-'))
            continue;
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (scale != 0)
                break;
            scale = 1;
            continue;
        }
        if (scale == 0) {
            value = value * 10 + (c.unicode() - '0');
        } else {
            scale /= 10;
            value += (c.unicode() - '0') * scale;
        }
    }
    // Example: "-12,5" gives 12.5 and then -12.5, while "1.2.3" gives 1.2.
    s.Number = text.startsWith(QLatin1Char('-')) ? -value : value;
    SkipBlanks();
    if (!StopFlag && pos >= 0)
        AddMemo(pos, ScanMemo::Number).number = s.Number;
}

void TFormFenwixReport::ReadOperator()
{
    ScriptState &s = *m_script;
    if (StopFlag) {
        s.OpToken.clear();
        return;
    }
    const int pos = MemoPos();
    if (const ScanMemo *m = FindMemo(pos, ScanMemo::Operator)) {
        TakeMemoEnd(*m);
        if (s.OpToken.constData() != m->text.constData()) // mostly the same ";" again
            s.OpToken = m->text;
        return;
    }
    s.OpToken.clear();
    const QChar first = s.UpChar;
    s.OpToken += first;
    NextChar();
    // Tokens starting with A, E, O, S or U run on through all the following letters, upper-cased,
    // and keep up to 20 of them.
    if (first == QLatin1Char('A') || first == QLatin1Char('E') || first == QLatin1Char('O')
        || first == QLatin1Char('S') || first == QLatin1Char('U')) {
        while (!StopFlag && isUpperLetter(s.UpChar)) {
            if (s.OpToken.size() < 20)
                s.OpToken += s.UpChar;
            NextChar();
        }
    } else if ((s.CurChar == QLatin1Char('=') || s.CurChar == QLatin1Char('>'))
               && !QStringLiteral("$()*+-/;{|}").contains(first)) {
        s.OpToken += s.CurChar;
        NextChar();
    }
    SkipBlanks();
    if (!StopFlag && pos >= 0)
        AddMemo(pos, ScanMemo::Operator).text = s.OpToken;
}

void TFormFenwixReport::ExpectSemicolon()
{
    ReadOperator();
    if (StopFlag)
        return;
    const QString &t = m_script->OpToken;
    // A "}" also ends a statement.
    if (t != u";" && t != u"}")
        RaiseScriptError(QStringLiteral("\";\" erwartet"));
}

void TFormFenwixReport::RaiseScriptError(const QString &message)
{
    // Only the first error is recorded, as a 1-based line and column followed by the message, for
    // example "3:7 Zahl erwartet". Later calls only stop the scan.
    if (!ErrorFlag) {
        ErrorText = QString::number(m_script->LineNo + 1) + QLatin1Char(':') + QString::number(m_script->ColNo)
                    + QLatin1Char(' ') + message;
        ErrorFlag = true;
        m_data.CloseDatasets();
    }
    StopFlag = true;
    // Blanking the current character makes every following reader see a blank.
    m_script->CurChar = m_script->UpChar = QLatin1Char(' ');
}

// ---- string expressions

QDate TFormFenwixReport::Today() const
{
    // Clock can supply the time instead of the system clock.
    return (Clock ? Clock() : QDateTime::currentDateTime()).date();
}

QString TFormFenwixReport::SystemVariable(const QString &name, bool *ok) const
{
    *ok = true;
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    const QDate today = now.date();
    const RegionalFormats &rf = RegionalFormats::instance();
    auto date = [&rf](const QDate &d) { return rf.formatDate(DateValue::fromDate(d)); };
    const QDate firstOfMonth(today.year(), today.month(), 1);
    // Names are compared exactly. "$" names reach here upper-cased, because they are built from
    // UpChar.
    if (name == QLatin1String("DATE"))
        return date(today);
    if (name == QLatin1String("DATETIME"))
        return rf.formatDateTime(DateValue::fromDateTime(now));
    if (name == QLatin1String("TIME"))
        return rf.formatTime(DateValue::fromDateTime(now));
    if (name == QLatin1String("FIRSTOFMONTH"))
        return date(firstOfMonth);
    // The last day of a month is the first of the next month minus one day, which covers month
    // lengths and leap years.
    if (name == QLatin1String("LASTOFMONTH"))
        return date(firstOfMonth.addMonths(1).addDays(-1));
    if (name == QLatin1String("FIRSTOFLASTMONTH"))
        return date(firstOfMonth.addMonths(-1));
    if (name == QLatin1String("LASTOFLASTMONTH"))
        return date(firstOfMonth.addDays(-1));
    if (name == QLatin1String("FIRSTOFYEAR"))
        return date(QDate(today.year(), 1, 1));
    if (name == QLatin1String("LASTOFYEAR"))
        return date(QDate(today.year(), 12, 31));
    if (name == QLatin1String("FIRSTOFLASTYEAR"))
        return date(QDate(today.year() - 1, 1, 1));
    if (name == QLatin1String("LASTOFLASTYEAR"))
        return date(QDate(today.year() - 1, 12, 31));
    *ok = false;
    return QString();
}

bool TFormFenwixReport::HasParameter(int p) const
{
    // Parameter numbers are 1-based.
    return RunParams && p >= 1 && p <= RunParams->size();
}

QString TFormFenwixReport::Parameter(int p) const
{
    return HasParameter(p) ? RunParams->at(p - 1) : QString();
}

namespace {

QString quotedForSql(QString v)
{
    // Doubling single quotes keeps a value inside an SQL string literal: it's becomes it''s.
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return v;
}

} // namespace

QString TFormFenwixReport::DateParameterText(int p) const
{
    try {
        // The caller has already checked HasParameter. A date of 0 gives an empty text, and text
        // that cannot be parsed gives "?".
        const double d = ParseDateTime(RunParams->at(p - 1));
        return d == 0 ? QString() : IsoDates ? DateToIsoText(d) : ShortDateText(d);
    } catch (const EConvertError &) {
        return QStringLiteral("?");
    }
}

QString TFormFenwixReport::FieldFormatText(int n, const QString &name, const QString &pattern)
{
    QString out;
    if (!FormatFloatPicture(pattern, FieldAsFloat(n, name) * Multiplier, &out))
        return QStringLiteral("?");
    Multiplier = 1;
    return out;
}

bool TFormFenwixReport::AppendTerm(QString &expr, const ExprTerm &t, bool sql)
{
    // In SQL mode only values are quoted. Literals are script text and are not quoted.
    auto value = [&expr, sql](const QString &v) { expr += sql ? quotedForSql(v) : v; };
    switch (t.kind) {
    case ExprTerm::Literal:
        if (sql) {
            QString lit = t.text;
            // In SQL mode, double quotes in a literal become single quotes. So 'NAME = "X"' yields
            // NAME = 'X'.
            lit.replace(QLatin1Char('"'), QLatin1Char('\''));
            expr += lit;
        } else {
            expr += t.text;
        }
        break;
    case ExprTerm::System: {
        bool ok = false;
        value(SystemVariable(t.text, &ok));
        // Only system variables can fail, and they return false for an unknown name.
        return ok;
    }
    case ExprTerm::Field:
        value(FieldAsText(t.n, t.text));
        break;
    case ExprTerm::FieldFormat:
        value(FieldFormatText(t.n, t.text, t.pattern));
        break;
    case ExprTerm::Param:
        value(HasParameter(t.n) ? RunParams->at(t.n - 1) : QStringLiteral("?"));
        break;
    case ExprTerm::DateParam:
        value(HasParameter(t.n) ? DateParameterText(t.n) : QStringLiteral("?"));
        break;
    }
    return true;
}

QString TFormFenwixReport::EvalTerms(const QList<ExprTerm> &terms, bool sql)
{
    QString expr;
    // Replaying a memo skips the parsing but reads every value again, such as the fields of the
    // current record and the parameters. The results are ignored because unknown system names
    // never reach a memo.
    for (const ExprTerm &t : terms)
        AppendTerm(expr, t, sql);
    return expr;
}

void TFormFenwixReport::ReadStringExpr(bool sql)
{
    ScriptState &s = *m_script;
    if (StopFlag) {
        s.ExprText.clear();
        return;
    }
    const int pos = MemoPos();
    if (const ScanMemo *m = FindMemo(pos, ScanMemo::Expr)) {
        TakeMemoEnd(*m);
        s.ExprText = EvalTerms(m->terms, sql);
        return;
    }
    // The first reading at this position: the terms are read and taken one by one,
    // so errors and values come in the order of the text, and the terms are kept.
    QList<ExprTerm> terms;
    QString expr;
    for (;;) {
        // A leading '+' is skipped, so every term after the first starts just after its '+'.
        if (s.CurChar == QLatin1Char('+')) {
            NextChar();
            SkipBlanks();
        }
        if (StopFlag)
            break;
        const QChar kind = s.UpChar;
        if (kind == QLatin1Char('\'')) {
            QString lit;
            // ColNo is the 1-based column of the opening quote, which is also the 0-based index of
            // the character after it. Column 0 reads as a blank and is never a quote here.
            const qsizetype close = s.ColNo >= 1 ? s.LineText.indexOf(QLatin1Char('\''), s.ColNo) : -1;
            if (close >= 0) {
                // Closed on the same line: take it at once.
                lit = s.LineText.mid(s.ColNo, close - s.ColNo).toString();
                // The position is set onto the closing quote, so the NextChar below steps past it,
                // as on the slow path.
                s.ColNo = int(close) + 1;
                s.CurChar = s.UpChar = QLatin1Char('\'');
            } else {
                // On the slow path the literal runs across lines, and each line break adds one
                // blank.
                NextChar();
                while (!StopFlag && s.CurChar != QLatin1Char('\'')) {
                    lit += s.CurChar;
                    NextChar();
                }
            }
            if (StopFlag) {
                // The literal is still open at the end of the script.
                RaiseScriptError(QStringLiteral("' erwartet"));
                break;
            }
            NextChar();
            terms.append({ExprTerm::Literal, 0, lit, QString()});
            AppendTerm(expr, terms.last(), sql);
        } else if (kind == QLatin1Char('$')) {
            NextChar();
            QString name;
            // The name ends at the first character that is not a digit, an upper-case letter or
            // '_'.
            while (!StopFlag && isNameChar(s.UpChar)) {
                name += s.UpChar;
                NextChar();
            }
            const ExprTerm term{ExprTerm::System, 0, name, QString()};
            if (!AppendTerm(expr, term, sql)) {
                RaiseScriptError(QStringLiteral("Systemvariable erwartet"));
                break;
            }
            // A system term is kept only after its name has proved valid.
            terms.append(term);
        } else if (kind == QLatin1Char('T')) {
            ExprTerm term;
            ReadFieldRef(term);
            if (ErrorFlag)
                break;
            const qsizetype at = expr.size();
            AppendTerm(expr, term, sql);
            if (ErrorFlag) {
                // A time-account index out of range: the value is not taken.
                expr.truncate(at);
                break;
            }
            terms.append(term);
        } else if (kind == QLatin1Char('P') || kind == QLatin1Char('D')) {
            NextChar();
            qint64 n = 0;
            bool digits = false;
            while (!StopFlag && isDigit(s.CurChar)) {
                // Growth stops above 99999999. The number is then clamped to 1 to 9999, and
                // without digits it is 1: "P" means P1, and "P99999" means P9999.
                if (n <= 99999999)
                    n = n * 10 + (s.CurChar.unicode() - '0');
                digits = true;
                NextChar();
            }
            const int p = int(Limit<qint64>(digits ? n : 1, 1, 9999));
            const bool date = kind == QLatin1Char('D');
            terms.append({date ? ExprTerm::DateParam : ExprTerm::Param, p, QString(), QString()});
            AppendTerm(expr, terms.last(), sql);
        } else {
            RaiseScriptError(QStringLiteral("String erwartet"));
            break;
        }
        SkipBlanks();
        // The expression ends at the first thing that is not a '+'.
        if (s.CurChar != QLatin1Char('+'))
            break;
    }
    s.ExprText = expr;
    // A memo is stored only when the scan did not stop, so an expression that failed is never
    // replayed.
    if (!StopFlag && pos >= 0)
        AddMemo(pos, ScanMemo::Expr).terms = terms;
}

void TFormFenwixReport::ReadFieldRef(ExprTerm &term)
{
    ScriptState &s = *m_script;
    // Reads T<digit>.<name>, optionally followed by .FORMAT('pattern'). The dataset number is one
    // digit from 1 to 9, and "T2.PRICE.FORMAT('0.00')" gives a formatted field of set 2.
    NextChar(); // past "T"
    if (!(s.CurChar.unicode() >= '1' && s.CurChar.unicode() <= '9')) {
        RaiseScriptError(QStringLiteral("T1..T9 erwartet"));
        return;
    }
    const int n = s.CurChar.unicode() - '0';
    NextChar();
    if (s.CurChar != QLatin1Char('.')) {
        RaiseScriptError(QStringLiteral("\".\" erwartet"));
        return;
    }
    NextChar();
    QString name;
    while (!StopFlag && isNameChar(s.UpChar)) {
        name += s.UpChar;
        NextChar();
    }
    if (s.CurChar != QLatin1Char('.')) {
        term = {ExprTerm::Field, n, name, QString()};
        return;
    }
    NextChar();
    QString word;
    while (!StopFlag && isUpperLetter(s.UpChar)) {
        word += s.UpChar;
        NextChar();
    }
    // The word is built from upper-cased characters, so "Format" is accepted as well.
    if (word != QLatin1String("FORMAT")) {
        RaiseScriptError(QStringLiteral("\"Format\" erwartet"));
        return;
    }
    SkipBlanks();
    if (s.CurChar != QLatin1Char('(')) {
        RaiseScriptError(QStringLiteral("( erwartet"));
        return;
    }
    NextChar();
    SkipBlanks();
    if (s.CurChar != QLatin1Char('\'')) {
        RaiseScriptError(QStringLiteral("Format-String erwartet"));
        return;
    }
    NextChar();
    QString pattern;
    // The pattern is taken verbatim up to the next quote.
    while (!StopFlag && s.CurChar != QLatin1Char('\'')) {
        pattern += s.CurChar;
        NextChar();
    }
    if (StopFlag) {
        RaiseScriptError(QStringLiteral("' erwartet"));
        return;
    }
    NextChar();
    SkipBlanks();
    if (s.CurChar != QLatin1Char(')')) {
        RaiseScriptError(QStringLiteral(") erwartet"));
        return;
    }
    NextChar();
    term = {ExprTerm::FieldFormat, n, name, pattern};
}
