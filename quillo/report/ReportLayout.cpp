// Statements of page layout and output: each emits print commands or sets a run
// setting. Every statement reads all its arguments first and acts only when executed.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"
#include "quillo/print/PrintCommand.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QFileInfo>

#include <cmath>

void TFormFenwixReport::StNL(bool execute)
{
    // More line breaks than any page holds only add empty pages; a count of billions
    // (a typing slip) would fill the memory.
    constexpr int kMaxLineBreaks = 1000;
    int n = 1;
    if (m_script->CurChar != QLatin1Char(';'))
        n = qMin(ReadInt(), kMaxLineBreaks);
    ExpectSemicolon();
    if (Acts(execute))
        for (int i = 0; i < n; ++i)
            Emit(PrintCommand::Plain(PrintCommand::Op::NL));
}

void TFormFenwixReport::StLINE(bool execute)
{
    const QString dir = ReadIdent();
    const int n = ReadInt();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(dir == QLatin1String("H") ? PrintCommand::LineH(n) : PrintCommand::LineV(n));
}

void TFormFenwixReport::StTEXT(bool execute)
{
    const Cell cell = ReadCell();
    const QString text = ReadText();
    ExpectSemicolon();
    if (Acts(execute))
        EmitCell(cell, text);
}

void TFormFenwixReport::StFONT(bool execute)
{
    QString name = QStringLiteral("Arial");
    const QChar c = m_script->CurChar;
    // A font name is read only when the next character is not a digit from 1 to 9, so "FONT 12;"
    // keeps Arial.
    if (!(c.unicode() >= '1' && c.unicode() <= '9')) {
        ReadStringExpr();
        name = m_script->ExprText;
    }
    // The size is clamped to 4..72 before use: 100 becomes 72.
    const int size = Limit(ReadInt(), 4, 72);
    QString style;
    if (m_script->CurChar != QLatin1Char(';'))
        style = ReadIdent();
    ExpectSemicolon();
    if (Acts(execute)) {
        Emit(PrintCommand::Font(size, style, name));
        // Image1 receives the same name and size as the print command.
        Image1.SetFont(name, size);
    }
}

void TFormFenwixReport::StLINEWIDTH(bool execute)
{
    ReadNumber();
    const double n = m_script->Number;
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Pen(n));
}

void TFormFenwixReport::StXPOS(bool execute)
{
    char sign = 0;
    if (m_script->CurChar == QLatin1Char('+') || m_script->CurChar == QLatin1Char('-')) {
        ReadOperator();
        // sign stays 0 when no sign was written, so the command can tell "XPOS 5" from "XPOS +5".
        sign = m_script->OpToken == QLatin1String("-") ? '-' : '+';
    }
    const int n = ReadInt();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Move('X', sign, n));
}

void TFormFenwixReport::StYPOS(bool execute)
{
    char sign = 0;
    if (m_script->CurChar == QLatin1Char('+') || m_script->CurChar == QLatin1Char('-')) {
        ReadOperator();
        // Reads an optional sign in the same way as StXPOS.
        sign = m_script->OpToken == QLatin1String("-") ? '-' : '+';
    }
    const int n = ReadInt();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Move('Y', sign, n));
}

void TFormFenwixReport::StFRAME(bool execute)
{
    ReadNumber();
    const double n = m_script->Number;
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Borders(n != 0));
}

void TFormFenwixReport::StISODATE(bool execute)
{
    ReadNumber();
    const double n = m_script->Number;
    ExpectSemicolon();
    if (Acts(execute))
        IsoDates = n != 0;
}

void TFormFenwixReport::StTPOINT(bool execute)
{
    ReadNumber();
    const double n = m_script->Number;
    ExpectSemicolon();
    if (Acts(execute))
        ThousandsPoint = n != 0;
}

void TFormFenwixReport::StPICTUREPATH(bool execute)
{
    const QString path = ReadText();
    ExpectSemicolon();
    if (Acts(execute))
        PicturePath = path.isEmpty() ? ReportPath : QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void TFormFenwixReport::StPICTURE(bool execute)
{
    ReadNumber();
    // Sizes are the number times ten, rounded to an integer: 3.2 gives 32.
    const int w = int(std::nearbyint(m_script->Number * 10));
    ReadNumber();
    const int h = int(std::nearbyint(m_script->Number * 10));
    const QString file = ReadText();
    QString frame;
    if (m_script->CurChar != QLatin1Char(';'))
        frame = ReadIdent();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    Emit(PrintCommand::Picture(w, h, ScriptFile(PicturePath, file)));
    // Only the exact identifier FRAME adds the box, which has the picture's size. Any other
    // identifier is read and ignored.
    if (frame == QLatin1String("FRAME"))
        Emit(PrintCommand::FrameBox(w, h));
}

void TFormFenwixReport::StBARCODETYP(bool execute)
{
    const int t = ReadInt();
    const int h = ReadInt();
    const int m = ReadInt();
    const int a = ReadInt();
    ExpectSemicolon();
    // The four integers are passed on in the order they were read.
    if (Acts(execute))
        Emit(PrintCommand::BarSettings(t, h, m, a));
}

void TFormFenwixReport::StBARCODE(bool execute)
{
    const QString data = ReadText();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Barcode(data));
}

// Shared by the statements that take no argument. The op picks the command.
void TFormFenwixReport::StSimple(bool execute, PrintCommand::Op op)
{
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Plain(op));
}

void TFormFenwixReport::StNEWPAGE(bool execute)
{
    int n = 0;
    if (m_script->CurChar != QLatin1Char(';'))
        n = ReadInt();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::PageBreak(n));
}

void TFormFenwixReport::StMARGIN(bool execute)
{
    const QString side = ReadIdent();
    // The margin is clamped to 0..300 before the side is checked.
    const int n = Limit(ReadInt(), 0, 300);
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    // The side is checked only when the statement is executed, so a statement that is not executed
    // never raises this error.
    if (side != QLatin1String("L") && side != QLatin1String("R") && side != QLatin1String("T")
        && side != QLatin1String("B")) {
        RaiseScriptError(QStringLiteral("L, R, T oder B erwartet"));
        return;
    }
    Emit(PrintCommand::Margin(side, n));
}

void TFormFenwixReport::StORIENTATION(bool execute)
{
    const QString o = ReadIdent();
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::Orientation(o));
}

void TFormFenwixReport::StNEW(bool execute)
{
    const QString title = ReadText();
    ExpectSemicolon();
    if (!Acts(execute))
        return;
    // The reset comes before the title, so the title becomes the first line of the fresh output.
    m_output.ResetOutput();
    Emit(PrintCommand::Title(title));
    // Sums, Multiplier and the Rel values start again for the new output.
    std::fill(std::begin(Sums), std::end(Sums), 0.0);
    Multiplier = 1;
    RelBase = 0;
    RelValue = 0;
}

void TFormFenwixReport::StCOPY(bool execute)
{
    // Clamped to 1..999, which keeps the "at least 1" that FinishRun expects.
    const int n = Limit(ReadInt(), 1, 999);
    ExpectSemicolon();
    if (Acts(execute))
        RunCopies = n;
}

int TFormFenwixReport::SelectPrinterByName(const QString &name)
{
    const QString key = UmlautToAscii(name);
    const QStringList printers = m_output.PrinterNames();
    for (int i = 0; i < printers.size(); ++i)
        if (UmlautToAscii(printers[i].left(name.size())) == key)
            return i;
    // -1 is the value FinishRun reads as the default printer.
    return -1;
}

void TFormFenwixReport::StPRINTER(bool execute)
{
    const QString name = ReadText();
    ExpectSemicolon();
    if (Acts(execute))
        RunPrinter = SelectPrinterByName(name);
}

void TFormFenwixReport::StEmail(bool execute, PrintCommand::MailField field)
{
    const QString text = ReadText();
    ExpectSemicolon();
    // field selects which mail part the text fills.
    if (Acts(execute))
        Emit(PrintCommand::Mail(field, text));
}

void TFormFenwixReport::StEMAILACTION(bool execute)
{
    ReadNumber();
    const double n = m_script->Number;
    ExpectSemicolon();
    if (Acts(execute))
        Emit(PrintCommand::MailAction(n));
}
