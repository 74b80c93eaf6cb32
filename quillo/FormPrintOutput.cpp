#include "quillo/FormPrintOutput.h"

#include "quillo/EditorDialogs.h"
#include "quillo/print/window/PrintBackend.h"
#include "quillo/print/window/PrintForm.h"

void FormPrintOutput::ResetOutput()
{
    m_form.ResetOutput();
}

void FormPrintOutput::AddLine(const QString &line)
{
    m_form.AddLine(line);
}

void FormPrintOutput::BeginRun()
{
    m_form.Busy = true;
}

void FormPrintOutput::FinishRun(int copies, int printerIndex, const QString &setupFile, bool preview)
{
    m_form.SetCopies(copies);
    m_form.PrinterIndex = printerIndex;
    m_form.PrinterSetupFile = setupFile;
    ShowPreview = preview;
    m_form.FinishOutput();
    ShowPreview = true;
}

void FormPrintOutput::EndWithoutOutput()
{
    // Nothing new is shown: the form is busy only while it still shows an output,
    // so a program waiting for the end of the output does not wait forever.
    m_form.Busy = m_form.isVisible();
}

QStringList FormPrintOutput::PrinterNames()
{
    return PrintBackend::Instance().PrinterNames();
}

bool FormPrintOutput::Printing() const
{
    return m_form.Running();
}

bool ExecuteQueryDialog(TInputFields &fields)
{
    return QtEditorDialogs::Instance().ExecuteInputs(nullptr, fields);
}
