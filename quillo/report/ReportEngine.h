#pragma once
// The report script engine. A script (".QVR", code page 1252) is read one character
// at a time and every statement is carried out as soon as it has been read: there is
// no parse tree. Record and text loops jump back with GotoScriptPos; blocks that do
// not run are still read in full, with execution switched off. What a scanner call
// read at a position is kept (ScanMemo), so a loop body is scanned once; values of
// string expressions are taken each time they run.
//
// Where the parts live:
//   ReportScanner.cpp   characters, blanks, comments, identifiers, numbers, operator
//                       tokens, string expressions and field terms, script errors
//   ReportEngine.cpp    engine state and the statement dispatch
//   ReportLayout.cpp    page layout and output statements (NL, TEXT, FONT, ...)
//   ReportRecords.cpp   datasets, record loops, field and text statements
//   ReportSums.cpp      sums, parameters, IF, QUERY, CALL, END
//   ReportRun.cpp       StartReport, RunReport, ExecuteReportFile and finishing
//   ReportDataModule    connection slots, datasets and field readers
//
//     TFormFenwixReport engine(output);
//     engine.StartReport(params, folder, "LISTE.QVR", aliasLines, 1, true);
#include "quillo/report/ReportDataModule.h"
#include "quillo/report/ReportMeasure.h"
#include "quillo/print/PrintCommand.h"

#include "platform/Errors.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ReportOutput;

// The lines of a script or text file: CR LF, CR or LF end a line; a final line break
// opens no further line.
QStringList ScriptTextLines(const QString &text);
struct TInputFields;

// Set by the editor's start command for one run; read by IF DEVELOP.
extern bool DevelopMode;

// An unexpected failure of a run (a text that cannot be read, a field ALLTEXT cannot
// find). The run's finishing has been done when it reaches the caller.
class EReportError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

struct LoopLevel
{
    int LoopLine = 0;
    int LoopCol = 0;
    int LoopSet = 0;
    int LoopLeft = 0;
};

class TFormFenwixReport;

// One term of a string expression as the scanner found it; its value is taken each
// time the expression runs.
struct ExprTerm
{
    enum Kind : quint8 { Literal, System, Field, FieldFormat, Param, DateParam };
    Kind kind = Literal;
    int n = 0;       // dataset, parameter
    QString text;    // literal, system variable or field name
    QString pattern; // FieldFormat
};

// What one scanner call read at a script position and where it ended: a loop body
// is scanned once, later passes take the memo. Only calls that ended without an
// error or the end of the script are kept.
struct ScanMemo
{
    enum Kind : quint8 { Ident, Number, Operator, Expr };
    Kind kind = Ident;
    int next = -1; // the next memo of the same position
    int endLine = 0;
    int endCol = 0;
    QChar endCur;
    QChar endUp;
    QString text; // identifier, operator token
    double number = 0;
    QList<ExprTerm> terms;
    // An identifier read where a statement starts: its statement, once looked up.
    bool handlerKnown = false;
    void (TFormFenwixReport::*handler)(bool) = nullptr;
};

// The scanner and the loops of one running script file.
struct ScriptState
{
    QStringList ScriptLines;
    // Memos by position: LineStart[line] + column indexes MemoHead (-1 = none).
    QList<int> LineStart;
    QList<int> MemoHead;
    std::vector<ScanMemo> Memos;
    int LineNo = 0;
    int ColNo = 0; // 1-based; 0 = before the first character
    QChar CurChar = QLatin1Char(' ');
    QChar UpChar = QLatin1Char(' ');
    QStringView LineText; // ScriptLines[LineNo]; the lines do not change while the file runs
    double Number = 0;
    QString OpToken;
    QString ExprText;
    // Open record loops, innermost last.
    QList<LoopLevel> LoopStack;
    // Text loop.
    int TextLineNo = 0;
    QString TextLine;
    int TextPos = 1; // 1-based
    int TextPassPos = 1; // TextPos when the current pass of the loop body began
    int TextBudget = 1000;
    int TextStartLine = 0;
    int TextStartCol = 0;
    double TextWidth = 0;
};

class TFormFenwixReport : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxNesting = 64; // IF blocks within a file, CALLs within a run

    explicit TFormFenwixReport(ReportOutput &output, QObject *parent = nullptr);
    ~TFormFenwixReport() override;

    // ---- the run
    // Runs the report `name` of the folder `path`. params is the caller's list (line
    // p-1 is parameter p); the run reads and writes it. When a run is already under
    // way (waiting in a dialog) or the output is being printed, the start is queued
    // with a copy of params and runs once the engine is free.
    // Throws EReportError after an unexpected failure (the output so far is finished).
    void StartReport(QStringList &params, const QString &path, const QString &name,
                     const QStringList &aliasLines, int copies, bool preview);
    void RunReport(const QString &name);
    void ExecuteReportFile(const QString &name);
    bool Running() const { return m_running; }
    int QueuedRuns() const { return int(m_queue.size()); }

    // The clock of the "$" terms and QUERY's today.
    std::function<QDateTime()> Clock;
    // Answers QUERY (Quillo shows its input dialog); true after OK. Unset: the
    // fields are taken as they stand, so a run without a window never waits.
    std::function<bool(TInputFields &)> ExecuteInputs;
    // Asked before every statement, also those of blocks that do not run; false ends
    // the run like a script error ("Report abgebrochen"). Unset: never asked. Lets a
    // caller bound a run (the fuzz tests give every script a step budget).
    std::function<bool()> ContinueRun;
    // Ends the current run at its next statement, or inside a running TABLE query,
    // like a script error ("Report abgebrochen"). Callable from any thread.
    void Abort() { m_abort = true; }
    // Called now and then (every 100 ms at most) from inside a running TABLE query,
    // on the run's thread: lets the window offer Abort and stay drawn.
    std::function<void()> WhileQueryRuns;
    // The temporary space one TABLE query may fill (bytes; 0: unbounded).
    qint64 QueryTempLimit = qint64(1) << 30;
    // The error box of a run (the run's messages go through MessageService).
    Tdatamodul &DataModule() { return m_data; }

    // ---- engine state
    double Sums[1000] = {}; // 1..999
    double Multiplier = 1;
    double RelBase = 0;
    double RelValue = 0;
    bool IsoDates = false;
    QStringList TextLines;
    bool StopFlag = false;
    bool ErrorFlag = false;
    QString ErrorText;
    QString ReportPath;
    QString PicturePath;
    int RunCopies = 0;
    bool RunPreview = false;
    QStringList *RunParams = nullptr;
    int RunPrinter = -1;
    QStringList RunAliases;
    double PixelsPerMm = ReportMeasure::kDpi / 25.4;
    ReportMeasure Image1;

    // ---- scanner and readers (on the current script file)
    ScriptState &Script() { return *m_script; }
    void NextChar();
    void SkipBlanks();
    void GotoScriptPos(int col, int line);
    QString ReadIdent();
    void ReadNumber();
    void ReadOperator();
    void ExpectSemicolon();
    // sql: literal parts turn '"' into "'", values of other terms get "'" doubled.
    void ReadStringExpr(bool sql = false);
    // A field term T<n>.<name>[.FORMAT('...')] into term; its value is not taken.
    void ReadFieldRef(ExprTerm &term);
    // ReadStringExpr, giving ExprText.
    QString ReadText(bool sql = false)
    {
        ReadStringExpr(sql);
        return m_script->ExprText;
    }
    void RaiseScriptError(const QString &message);
    void ExecuteStatement(bool execute);

    // Field readers of the script (time-account errors become script errors).
    QString FieldAsText(int n, const QString &name) const { return m_data.FieldAsText(n, name); }
    double FieldAsFloat(int n, const QString &name);
    double FieldAsDate(int n, const QString &name) const { return m_data.FieldAsDate(n, name); }
    bool FieldAsBool(int n, const QString &name) const { return m_data.FieldAsBool(n, name); }

    // The text a piece of the current text line that fits the width (mm) starting at
    // the 1-based position; moves the position past it and the blanks after it.
    QString WrapTextToWidth(const QString &text, int &position, double width);
    // A file named by a script: "\" counts as "/", and a name that does not exist as
    // written is found without regard to case.
    static QString ScriptFile(const QString &folder, const QString &name);

private:
    using Handler = void (TFormFenwixReport::*)(bool);
    static const QHash<QString, Handler> &Statements();
    static Handler FindStatement(const QString &keyword);

    bool Acts(bool execute) const { return execute && !StopFlag; }
    // Scanner memos (ReportScanner.cpp): the position index of the current position
    // (-1 where none is kept), the memo of a kind there, a new one ending here, and
    // taking a memo's end position.
    int MemoPos() const;
    const ScanMemo *FindMemo(int pos, ScanMemo::Kind kind) const;
    ScanMemo &AddMemo(int pos, ScanMemo::Kind kind);
    void TakeMemoEnd(const ScanMemo &memo);
    // The value of one term onto expr; false for an unknown system variable.
    bool AppendTerm(QString &expr, const ExprTerm &t, bool sql);
    QString EvalTerms(const QList<ExprTerm> &terms, bool sql);
    QString DateParameterText(int p) const;
    QString FieldFormatText(int n, const QString &name, const QString &pattern);
    int ReadInt();                      // a number, nearest integer
    QString Parameter(int p) const;     // "" when missing
    bool HasParameter(int p) const;
    void SetParameter(int p, const QString &value);
    QString SystemVariable(const QString &name, bool *ok) const;
    QDate Today() const;
    void Emit(const QString &line);

    // text cells
    struct Cell
    {
        QChar Align = QLatin1Char('V');
        int Width = 0;
    };
    Cell ReadCell();
    void EmitCell(const Cell &cell, const QString &text);
    // dataset, alignment, width, field name of the field statements
    struct FieldCell
    {
        int Set = 1;
        TFormFenwixReport::Cell Cell;
        QString Field;
    };
    FieldCell ReadFieldCell();
    void ReadTest(bool numeric, bool *test, const std::function<QString()> &textValue,
                  const std::function<double()> &numValue);

    // statements (ReportLayout.cpp)
    void StNL(bool);
    void StLINE(bool);
    void StTEXT(bool);
    void StFONT(bool);
    void StLINEWIDTH(bool);
    void StXPOS(bool);
    void StYPOS(bool);
    void StFRAME(bool);
    void StISODATE(bool);
    void StTPOINT(bool);
    void StPICTUREPATH(bool);
    void StPICTURE(bool);
    void StBARCODETYP(bool);
    void StBARCODE(bool);
    void StSimple(bool execute, PrintCommand::Op op);
    void StHEADER(bool e) { StSimple(e, PrintCommand::Op::HBegin); }
    void StENDHEADER(bool e) { StSimple(e, PrintCommand::Op::HEnd); }
    void StHEADER2(bool e) { StSimple(e, PrintCommand::Op::SBegin); }
    void StENDHEADER2(bool e) { StSimple(e, PrintCommand::Op::SEnd); }
    void StFOOT(bool e) { StSimple(e, PrintCommand::Op::FBegin); }
    void StENDFOOT(bool e) { StSimple(e, PrintCommand::Op::FEnd); }
    void StPAGE(bool e) { StSimple(e, PrintCommand::Op::PN); }
    void StSTOREPOS(bool e) { StSimple(e, PrintCommand::Op::MP); }
    void StRESTOREPOS(bool e) { StSimple(e, PrintCommand::Op::RP); }
    void StNEWPAGE(bool);
    void StMARGIN(bool);
    void StORIENTATION(bool);
    void StNEW(bool);
    void StCOPY(bool);
    void StPRINTER(bool);
    void StEmail(bool execute, PrintCommand::MailField field);
    void StEMAILADDRESS(bool e) { StEmail(e, PrintCommand::MailField::Address); }
    void StEMAILSENDER(bool e) { StEmail(e, PrintCommand::MailField::Sender); }
    void StEMAILSUBJECT(bool e) { StEmail(e, PrintCommand::MailField::Subject); }
    void StEMAILACTION(bool);
    int SelectPrinterByName(const QString &name);

    // statements (ReportRecords.cpp)
    void StTABLE(bool);
    void StDTABLE(bool);
    void StALLRECORDS(bool);
    void StNEXTRECORD(bool);
    void StSKIPRECORD(bool);
    void StFIELD(bool);
    void StFLOATFIELD(bool);
    void StFORMATFIELD(bool);
    void StTIMEFIELD(bool);
    void StDAYFIELD(bool);
    void StWEEKDAYFIELD(bool);
    void StDATEFIELD(bool);
    void StDATEFIELDSHORT(bool);
    void StDATETIMEFIELD(bool);
    void StALLTEXT(bool);
    void StNEXTTEXT(bool);
    void StTEXTFILE(bool);
    void StTEXTFIELD(bool);
    void StRESETTEXT(bool);
    void SetTextLines(const QStringList &lines, int first);
    // Moves dataset n; a failure of the table becomes a script error.
    bool MoveDataset(int n, void (TAdsDataSet::*move)());
    // Closes dataset n (1..13) and binds it to the slot of the (translated) alias;
    // false when that failed and the run stopped.
    bool Rebind(int n, const QString &alias);
    // Ends the run without output after the box with the message (none when empty).
    void StopWithoutOutput(const QString &message);

    // statements (ReportSums.cpp)
    // The operands of a sum statement, read with its end; the multiplier is taken.
    struct SumArgs
    {
        int Sum = 1;    // clamped to 1..999
        int Set = 0;    // dataset of a field operand, as read
        QString Field;
        double Value = 0; // constant, or the sum operand's index
        double Multiplier = 1;
    };
    enum class Operand { Field, Sum, Const };
    SumArgs ReadSumArgs(Operand operand);
    void StCLEARALL(bool);
    void StCLEARSUM(bool);
    void StADDFIELD(bool);
    void StMULFIELD(bool);
    void StDIVFIELD(bool);
    void StADDSUM(bool);
    void StMULSUM(bool);
    void StDIVSUM(bool);
    void StADDCONST(bool);
    void StMULCONST(bool);
    void StINC(bool);
    void StSUM(bool);
    void StMUL(bool);
    void StRelOperand(bool execute, double *target);
    void StRELBASE(bool e) { StRelOperand(e, &RelBase); }
    void StRELVAL(bool e) { StRelOperand(e, &RelValue); }
    void StREL(bool);
    void StFIELDTOPARAMETER(bool);
    void StSUMTOPARAMETER(bool);
    void StWEEKDAYFIELDTOPARAMETER(bool);
    void StCONSTTOPARAMETER(bool);
    void StSETFIRSTOFMONTHPARAMETER(bool);
    void StADDMONTHTOPARAMETER(bool);
    void StIF(bool);
    void StQUERY(bool);
    void StCALL(bool);
    void StEND(bool);
    void StEXECUTE(bool);

    // the run (ReportRun.cpp)
    struct QueuedRun
    {
        QStringList Params;
        QString Path, Name;
        QStringList AliasLines;
        int Copies = 0;
        bool Preview = false;
    };
    void StartNow(QStringList &params, const QString &path, const QString &name,
                  const QStringList &aliasLines, int copies, bool preview);
    void RunQueued();
    void ScheduleQueue(int delayMs);
    void Finish(const QString &name, bool savedThousands);

    ReportOutput &m_output;
    Tdatamodul m_data;
    ScriptState *m_script = nullptr;
    bool m_running = false;
    int m_callDepth = 0;
    int m_ifDepth = 0;
    QStringList m_slotLines; // alias lines whose slots the next RunReport opens
    QList<QueuedRun> m_queue;
    bool m_queueScheduled = false;
    std::atomic<bool> m_abort{false};
    QElapsedTimer m_querySince; // since WhileQueryRuns was last called
    bool QueryMustStop();
};

// ---- scanner memos: asked by every scanner call, so inline

inline int TFormFenwixReport::MemoPos() const
{
    const ScriptState &s = *m_script;
    if (s.LineNo < 0 || s.LineNo >= s.LineStart.size() || s.ColNo < 0 || s.ColNo > s.LineText.size() + 1)
        return -1;
    return s.LineStart.at(s.LineNo) + s.ColNo;
}

inline const ScanMemo *TFormFenwixReport::FindMemo(int pos, ScanMemo::Kind kind) const
{
    if (pos < 0)
        return nullptr;
    const ScriptState &s = *m_script;
    for (int i = s.MemoHead.at(pos); i >= 0; i = s.Memos[size_t(i)].next)
        if (s.Memos[size_t(i)].kind == kind)
            return &s.Memos[size_t(i)];
    return nullptr;
}

inline void TFormFenwixReport::TakeMemoEnd(const ScanMemo &memo)
{
    ScriptState &s = *m_script;
    if (memo.endLine != s.LineNo) {
        s.LineNo = memo.endLine;
        s.LineText = s.ScriptLines.at(memo.endLine);
    }
    s.ColNo = memo.endCol;
    s.CurChar = memo.endCur;
    s.UpChar = memo.endUp;
}
