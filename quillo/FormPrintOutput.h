#pragma once
// The report engine's output and QUERY answers in Quillo's windows: the print form
// shows or prints what a run produced, the input dialog asks QUERY's fields. The
// engine itself stays headless (its own output is the print store).
#include "quillo/report/ReportOutput.h"

class TFormPrint;
struct TInputFields;

// The print form: preview or direct print, Busy as the program's exit mode reads it.
class FormPrintOutput : public ReportOutput
{
public:
    explicit FormPrintOutput(TFormPrint &form) : m_form(form) {}
    void ResetOutput() override;
    void AddLine(const QString &line) override;
    void BeginRun() override;
    void FinishRun(int copies, int printerIndex, const QString &setupFile, bool preview) override;
    void EndWithoutOutput() override;
    QStringList PrinterNames() override;
    bool Printing() const override;

private:
    TFormPrint &m_form;
};

// QUERY in the input dialog (modal); true after OK, the fields then hold the answers.
bool ExecuteQueryDialog(TInputFields &fields);
