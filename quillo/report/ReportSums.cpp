// Statements of sums, parameters, conditions, queries and control (IF, QUERY, CALL).
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportFormat.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"
#include "shared/InputFields.h"

#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Clamps a sum number into 1..999 so every Sums access stays inside the array: 0 or a negative
// number addresses sum 1, and 1500 addresses sum 999.
int sumIndex(int s)
{
    return Limit(s, 1, 999);
}

// The divisor rule of DIVFIELD and DIVSUM.
double divided(double value, double divisor)
{
    // A divisor within ±0.000001 of zero yields 0 instead of a quotient, so divided(5, 0.0000005)
    // is 0 while divided(5, 0.5) is 10.
    return std::fabs(divisor) > 0.000001 ? value / divisor : 0;
}

} // namespace

void TFormFenwixReport::StCLEARALL(bool execute)
{
    // The statement end is read before the execute check, so a skipped statement still consumes
    // its text and the script stays in step.
    ExpectSemicolon();
    // Clears the whole array, index 0 included, which sumIndex never addresses.
    if (Acts(execute))
        std::fill(std::begin(Sums), std::end(Sums), 0.0);
}

void TFormFenwixReport::StCLEARSUM(bool execute)
{
    const int s = ReadInt();
    ExpectSemicolon();
    if (Acts(execute))
        Sums[sumIndex(s)] = 0;
}

// Parses the target sum, then the second operand (a dataset and field, another sum number, or a
// numeric constant), then the ";". It takes over the pending Multiplier and resets it to 1 even
// when the statement will not run, so a MUL affects only the next consuming statement.
TFormFenwixReport::SumArgs TFormFenwixReport::ReadSumArgs(Operand operand)
{
    SumArgs a;
    a.Sum = sumIndex(ReadInt());
    if (operand == Operand::Field) {
        a.Set = ReadInt(); // not clamped: a number outside 1..13 reads 0
        a.Field = ReadIdent();
    } else if (operand == Operand::Sum) {
        // Value holds the source sum's index as a double here; the SUM statements turn it back
        // into an index with int().
        a.Value = sumIndex(ReadInt());
    } else {
        ReadNumber();
        a.Value = m_script->Number;
    }
    ExpectSemicolon();
    a.Multiplier = Multiplier;
    Multiplier = 1;
    return a;
}

void TFormFenwixReport::StADDFIELD(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Field);
    // Example: Multiplier 2, field value 3.5 and sum 10 leave the sum at 17.
    if (Acts(execute))
        Sums[a.Sum] += FieldAsFloat(a.Set, a.Field) * a.Multiplier;
}

void TFormFenwixReport::StMULFIELD(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Field);
    // Sum times Multiplier times field: sum 4, Multiplier 1 and field 2.5 give 10.
    if (Acts(execute))
        Sums[a.Sum] = Sums[a.Sum] * a.Multiplier * FieldAsFloat(a.Set, a.Field);
}

void TFormFenwixReport::StDIVFIELD(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Field);
    // The Multiplier scales the divisor, not the sum: sum 12, field 3 and Multiplier 2 divide by
    // 6, giving 2. A field of 0 sets the sum to 0 through divided.
    if (Acts(execute))
        Sums[a.Sum] = divided(Sums[a.Sum], FieldAsFloat(a.Set, a.Field) * a.Multiplier);
}

void TFormFenwixReport::StADDSUM(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Sum);
    // Target and source may be the same sum: ADDSUM 3 3 with Multiplier 1 doubles sum 3.
    if (Acts(execute))
        Sums[a.Sum] += a.Multiplier * Sums[int(a.Value)];
}

void TFormFenwixReport::StMULSUM(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Sum);
    if (Acts(execute))
        Sums[a.Sum] = Sums[a.Sum] * a.Multiplier * Sums[int(a.Value)];
}

void TFormFenwixReport::StDIVSUM(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Sum);
    // A zero source sum, or a zero Multiplier, sets the target to 0.
    if (Acts(execute))
        Sums[a.Sum] = divided(Sums[a.Sum], a.Multiplier * Sums[int(a.Value)]);
}

void TFormFenwixReport::StADDCONST(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Const);
    // Sum 2 at 4 with constant 1.5 and Multiplier 2 becomes 7.
    if (Acts(execute))
        Sums[a.Sum] += a.Value * a.Multiplier;
}

void TFormFenwixReport::StMULCONST(bool execute)
{
    const SumArgs a = ReadSumArgs(Operand::Const);
    if (Acts(execute))
        Sums[a.Sum] = Sums[a.Sum] * a.Multiplier * a.Value;
}

void TFormFenwixReport::StINC(bool execute)
{
    const int s = ReadInt();
    ExpectSemicolon();
    // INC resets Multiplier without using it, so a pending MUL never scales the increment.
    Multiplier = 1;
    if (Acts(execute))
        Sums[sumIndex(s)] += 1;
}

void TFormFenwixReport::StSUM(bool execute)
{
    const int s = ReadInt();
    const Cell cell = ReadCell();
    // Decimals are bounded to 0..20 here, and FloatToStrDec narrows them further to 0..18.
    const int decimals = Limit(ReadInt(), 0, 20);
    const QString suffix = ReadText();
    ExpectSemicolon();
    // The multiplier is captured and reset before the execute check, as in ReadSumArgs.
    const double m = Multiplier;
    Multiplier = 1;
    // Width 0 leaves the number unpadded and the suffix is appended after formatting. Multiplier 2
    // and sum 1.5 with 2 decimals print as 3.00 followed by the suffix.
    if (Acts(execute))
        EmitCell(cell, FloatToStrDec(m * Sums[sumIndex(s)], 0, decimals) + suffix);
}

void TFormFenwixReport::StMUL(bool execute)
{
    const QChar c = m_script->CurChar;
    // A leading minus sign or digit selects the literal form; otherwise a SUM or FIELD word names
    // the factor.
    if (c == QLatin1Char('-') || (c.unicode() >= '0' && c.unicode() <= '9')) {
        ReadNumber();
        const double v = m_script->Number;
        ExpectSemicolon();
        // Factors accumulate: MUL 2; followed by MUL 3; leaves Multiplier at 6 until a consuming
        // statement resets it to 1.
        if (Acts(execute))
            Multiplier *= v;
        return;
    }
    const QString kind = ReadIdent();
    if (kind == QLatin1String("SUM")) {
        const int s = ReadInt();
        ExpectSemicolon();
        if (Acts(execute))
            Multiplier *= Sums[sumIndex(s)];
    } else if (kind == QLatin1String("FIELD")) {
        // Dataset numbers are bounded to 1..Tdatamodul::kDatasets, the same in every statement
        // that reads a field.
        const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
        const QString f = ReadIdent();
        ExpectSemicolon();
        if (Acts(execute))
            Multiplier *= FieldAsFloat(n, f);
    }
    // Another word ends the statement here; the ";" after it is an empty statement.
}

// Reads one relation operand, SUM n or FIELD n name, and stores its value times the pending
// Multiplier into *target. A wrong word raises an error only if the script has not already
// stopped, and the ";" is read in every case.
void TFormFenwixReport::StRelOperand(bool execute, double *target)
{
    const QString kind = ReadIdent();
    int s = 1, n = 1;
    QString f;
    if (kind == QLatin1String("SUM")) {
        s = ReadInt();
    } else if (kind == QLatin1String("FIELD")) {
        n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
        f = ReadIdent();
    } else if (!StopFlag) {
        RaiseScriptError(QStringLiteral("SUM oder FIELD erwartet"));
    }
    ExpectSemicolon();
    const double m = Multiplier;
    Multiplier = 1;
    if (!Acts(execute))
        return;
    const double v = kind == QLatin1String("SUM") ? m * Sums[sumIndex(s)] : FieldAsFloat(n, f) * m;
    if (Acts(execute))
        *target = v;
}

void TFormFenwixReport::StREL(bool execute)
{
    const Cell cell = ReadCell();
    const int decimals = Limit(ReadInt(), 0, 20);
    const QString suffix = ReadText();
    ExpectSemicolon();
    const double m = Multiplier;
    Multiplier = 1;
    if (!Acts(execute))
        return;
    // The percentage of RelValue relative to RelBase: RelValue 25, RelBase 200 and Multiplier 1
    // give 12.5. A base of exactly 0 gives 0.
    const double r = RelBase == 0 ? 0 : m * RelValue / RelBase * 100;
    EmitCell(cell, FloatToStrDec(r, 0, decimals) + suffix);
}

// ---- parameters

void TFormFenwixReport::StFIELDTOPARAMETER(bool execute)
{
    // Parameter numbers are bounded to 1..999 in all parameter statements.
    const int p = Limit(ReadInt(), 1, 999);
    const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
    const QString f = ReadIdent();
    ExpectSemicolon();
    if (Acts(execute))
        SetParameter(p, FieldAsText(n, f));
}

void TFormFenwixReport::StSUMTOPARAMETER(bool execute)
{
    const int p = Limit(ReadInt(), 1, 999);
    const int s = sumIndex(ReadInt());
    bool asDate = false;
    // The DATE word is optional. Without it the sum is written as a whole number. With it the
    // sum's value is formatted as a date by the regional formats.
    if (m_script->CurChar != QLatin1Char(';')) {
        const QString word = ReadIdent();
        asDate = word == QLatin1String("DATE");
        if (!asDate && !StopFlag)
            RaiseScriptError(QStringLiteral("Date erwartet"));
    }
    ExpectSemicolon();
    if (Acts(execute))
        SetParameter(p, asDate ? RegionalFormats::instance().formatDate(Sums[s]) : FloatToStrDec(Sums[s], 0, 0));
}

void TFormFenwixReport::StWEEKDAYFIELDTOPARAMETER(bool execute)
{
    const int p = Limit(ReadInt(), 1, 999);
    const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
    const QString f = ReadIdent();
    ExpectSemicolon();
    // The field is read as a date, and WeekdayMon of that date selects the entry of WeekdayNames.
    if (Acts(execute))
        SetParameter(p, WeekdayNames[WeekdayMon(FieldAsDate(n, f))]);
}

void TFormFenwixReport::StCONSTTOPARAMETER(bool execute)
{
    const int p = Limit(ReadInt(), 1, 999);
    // The text is stored as read, with no trimming or conversion.
    const QString value = ReadText();
    ExpectSemicolon();
    if (Acts(execute))
        SetParameter(p, value);
}

void TFormFenwixReport::StSETFIRSTOFMONTHPARAMETER(bool execute)
{
    const int p = Limit(ReadInt(), 1, 999);
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    try {
        // The parameter text is parsed as a date; text that does not parse throws EConvertError
        // and the parameter becomes "?". Day 17 of month 5 becomes day 1 of month 5 in the
        // regional date format.
        const QDate d = DateValue::toDate(ParseDateTime(Parameter(p)));
        SetParameter(p, RegionalFormats::instance().formatDate(DateValue::fromDate(QDate(d.year(), d.month(), 1))));
    } catch (const EConvertError &) {
        SetParameter(p, QStringLiteral("?"));
    }
}

void TFormFenwixReport::StADDMONTHTOPARAMETER(bool execute)
{
    const int p = Limit(ReadInt(), 1, 999);
    int k = 1;
    // Without a count the step is one month forward; an explicit count is bounded to ±200 months.
    if (m_script->CurChar != QLatin1Char(';'))
        k = Limit(ReadInt(), -200, 200);
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    try {
        const QDate d = DateValue::toDate(ParseDateTime(Parameter(p)));
        // Months counted from year 0: year Y, month 11 and k 3 give Y*12 + 10 + 3, which is year
        // Y+1, month 2. With k bounded to ±200, month0 stays non-negative for any year from 17 on,
        // so / and % split it into year and month.
        int month0 = d.year() * 12 + (d.month() - 1) + k;
        const int year = month0 / 12;
        const int month = month0 % 12 + 1;
        // A day the target month lacks becomes its last day.
        const int day = qMin(d.day(), QDate(year, month, 1).daysInMonth());
        SetParameter(p, RegionalFormats::instance().formatDate(DateValue::fromDate(QDate(year, month, day))));
    } catch (const EConvertError &) {
        SetParameter(p, QStringLiteral("?"));
    }
}

// ---- conditions

void TFormFenwixReport::ReadTest(bool numeric, bool *test, const std::function<QString()> &textValue,
                                 const std::function<double()> &numValue)
{
    ScriptState &s = *m_script;
    // Reads a value, then an optional "|" and an upper bound, each followed by an operator token;
    // a single value means equality and a pair means an inclusive range. The operator read last
    // stays in OpToken for StIF's "{" check.
    if (numeric) {
        ReadNumber();
        const double lo = s.Number;
        ReadOperator();
        double hi = 0;
        if (s.OpToken == u"|") {
            ReadNumber();
            hi = s.Number;
            ReadOperator();
        }
        // numValue is called only after both bounds are read. An upper bound of exactly 0 counts
        // as no range, so "5 | 0" tests v == 5.
        const double v = numValue();
        *test = hi == 0 ? v == lo : (lo <= v && v <= hi);
        return;
    }
    ReadStringExpr();
    // Bounds are converted like the compared values, so letters compare in upper case and umlauts
    // as AE, OE, UE and SS. A range compares by code unit, so "A" | "C" accepts "B" and also
    // "BZZ".
    const QString lo = UmlautToAscii(s.ExprText);
    ReadOperator();
    QString hi;
    if (s.OpToken == u"|") {
        ReadStringExpr();
        hi = UmlautToAscii(s.ExprText);
        ReadOperator();
    }
    // An empty upper bound means equality.
    const QString v = textValue();
    *test = hi.isEmpty() ? v == lo : (lo <= v && v <= hi);
}

// Evaluates the condition, then parses the braced block. Every statement in the block goes through
// ExecuteStatement, but it executes only when the condition holds and this IF itself executes. A
// skipped block therefore still consumes its text, and nested IFs are parsed the same way.
void TFormFenwixReport::StIF(bool execute)
{
    ScriptState &s = *m_script;
    // NOT flips the result the test must give.
    bool expected = true;
    QString kind = ReadIdent();
    if (kind == u"NOT") {
        expected = false;
        kind = ReadIdent();
    }
    bool test = false;
    // A "{" right after the operand selects the short form, which tests for non-blank text or a
    // non-zero number.
    const auto braceFollows = [&s] { return s.CurChar == QLatin1Char('{'); };
    if (kind == u"DEVELOP") {
        test = DevelopMode;
        ReadOperator();
    } else if (StopFlag) {
        // nothing more is read once the script stopped
    } else if (kind == u"PARAMETER") {
        // Parameter numbers are bounded to 1..9999 here, wider than the 999 of the parameter
        // statements.
        const int p = Limit(ReadInt(), 1, 9999);
        const QString value = UmlautToAscii(Parameter(p));
        if (braceFollows()) {
            ReadOperator();
            test = NotBlank(value);
        } else {
            ReadTest(false, &test, [&value] { return value; }, nullptr);
        }
    } else if (kind == u"SUM") {
        const double v = Sums[sumIndex(ReadInt())];
        if (braceFollows()) {
            ReadOperator();
            test = v != 0;
        } else {
            ReadTest(true, &test, nullptr, [v] { return v; });
        }
    } else {
        const int n = Limit(ReadInt(), 1, Tdatamodul::kDatasets);
        const QString f = ReadIdent();
        if (kind == u"FIELD") {
            const QString value = UmlautToAscii(FieldAsText(n, f));
            if (braceFollows()) {
                ReadOperator();
                test = NotBlank(value);
            } else if (s.CurChar == QLatin1Char('$')) {
                ReadOperator();
                ReadStringExpr();
                const QString x = UmlautToAscii(s.ExprText);
                ReadOperator();
                test = !x.isEmpty() && value.contains(x);
            } else {
                ReadTest(false, &test, [&value] { return value; }, nullptr);
            }
        } else if (kind == u"FLOATFIELD") {
            if (braceFollows()) {
                ReadOperator();
                test = FieldAsFloat(n, f) != 0;
            } else {
                // The field is read only when ReadTest asks for the value, after both bounds are
                // parsed.
                ReadTest(true, &test, nullptr, [this, n, &f] { return FieldAsFloat(n, f); });
            }
        } else if (kind == u"BOOLFIELD") {
            ReadOperator();
            test = FieldAsBool(n, f);
        } else if (kind == u"EMAILFIELD") {
            ReadOperator();
            // True when the field text contains any "@".
            test = FieldAsText(n, f).contains(QLatin1Char('@'));
        } else if (!StopFlag) {
            RaiseScriptError(QStringLiteral("\"DEVELOP, SUM, PARAMETER, FIELD, FLOATFIELD oder BOOLFIELD\" erwartet"));
        }
    }
    const bool cond = test == expected;
    // After every branch, OpToken must hold the "{" that was read last.
    if (!StopFlag && s.OpToken != u"{")
        RaiseScriptError(QStringLiteral("\"{\" erwartet"));
    if (!StopFlag && m_ifDepth >= kMaxNesting)
        RaiseScriptError(QStringLiteral("IF zu tief verschachtelt"));
    // The depth is raised even after an error and lowered after the loop, so the counter stays
    // balanced.
    ++m_ifDepth;
    // Runs until the "}" token or a stop; a stop inside the block ends the loop before the closing
    // brace.
    while (s.OpToken != u"}" && !StopFlag)
        ExecuteStatement(cond && execute);
    --m_ifDepth;
    ExpectSemicolon();
}

// ---- queries and control

void TFormFenwixReport::StQUERY(bool execute)
{
    ScriptState &s = *m_script;
    // Builds the dialog data: a caption, a header, then up to four rows, each made of a label, a P
    // parameter and an optional DATE word, with each row prefilled from its parameter.
    TInputFields fields;
    fields.ResetFields();
    // Maps dialog rows to parameter numbers, indexed 1..4 like the rows; rows that are never read
    // keep parameter 1.
    int paramOf[5] = {1, 1, 1, 1, 1};
    ReadStringExpr();
    fields.CaptionText = s.ExprText;
    ReadStringExpr();
    fields.HeaderText = s.ExprText;
    // ResetFields starts with one row; counting from 0 here lets the loop add rows as they are
    // read.
    fields.InputCount = 0;
    while (s.CurChar != QLatin1Char(';') && fields.InputCount < 4 && !StopFlag) {
        const int i = ++fields.InputCount;
        ReadStringExpr();
        fields.InputLabel[i] = s.ExprText;
        const QString id = ReadIdent();
        if (!id.startsWith(QLatin1Char('P'))) {
            if (!StopFlag)
                RaiseScriptError(QStringLiteral("P1..P999 erwartet"));
            break;
        }
        // Up to four characters after "P" name the parameter: "P12" is 12, and "PX" reads 0 and
        // becomes 1.
        const int p = Limit(ValInt(id.mid(1, 4)), 1, 999);
        paramOf[i] = p;
        fields.InputValue[i] = Parameter(p);
        // A word other than DATE is read and ignored.
        if (s.CurChar != QLatin1Char('\'') && s.CurChar != QLatin1Char(';')) {
            if (ReadIdent() == QLatin1String("DATE")) {
                fields.InputIsDate[i] = true;
                // A date row starts at today unless the parameter holds text that parses; a parsed
                // date is floored to whole days.
                fields.InputDate[i] = DateValue::fromDate(Today());
                if (HasParameter(p) && NotBlank(Parameter(p))) {
                    try {
                        fields.InputDate[i] = std::floor(ParseDateTime(Parameter(p)));
                    } catch (const EConvertError &) {
                        fields.InputDate[i] = 0; // an impossible date: the field starts empty
                    }
                }
            }
        }
    }
    // QUERY reads no statement end: the ";" after it is an empty statement.
    if (!Acts(execute))
        return;
    // Without a dialog callback the inputs count as confirmed, and the prefilled values are
    // written back unchanged. A cancelled dialog stops the script with no output.
    const bool ok = ExecuteInputs ? ExecuteInputs(fields) : true;
    if (ok) {
        for (int i = 1; i <= fields.InputCount && i <= 4; ++i)
            SetParameter(paramOf[i], fields.InputValue[i]);
    } else {
        StopWithoutOutput(QString());
    }
    QCoreApplication::processEvents();
}

void TFormFenwixReport::StCALL(bool execute)
{
    const QString file = ReadText();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    // m_callDepth counts nested CALLs; beyond kMaxNesting the call is refused.
    if (m_callDepth >= kMaxNesting) {
        RaiseScriptError(QStringLiteral("CALL zu tief verschachtelt"));
        return;
    }
    ++m_callDepth;
    // An exception from the called file lowers the depth before it propagates, so m_callDepth
    // stays in step with the nesting.
    try {
        ExecuteReportFile(file);
    } catch (...) {
        --m_callDepth;
        throw;
    }
    --m_callDepth;
    // An END of the called file ends only that file; an error there ends the caller too.
    StopFlag = ErrorFlag;
}

// Setting StopFlag ends the current file; StCALL clears it on return unless ErrorFlag is set.
void TFormFenwixReport::StEND(bool execute)
{
    ExpectSemicolon();
    if (Acts(execute))
        StopFlag = true;
}

// Reads and discards an optional word and number; it never acts, whatever execute says.
void TFormFenwixReport::StEXECUTE(bool)
{
    if (m_script->CurChar != QLatin1Char(';')) {
        ReadIdent();
        if (m_script->CurChar != QLatin1Char(';'))
            ReadNumber();
    }
    ExpectSemicolon();
}
