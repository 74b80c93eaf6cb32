/*
 * Passes the engine's lines and resets to a TPrintOutput store and keeps only the copy count when
 * the run finishes.
 */
#include "quillo/report/ReportOutput.h"

#include "quillo/print/PrintOutput.h"

void StoreOutput::ResetOutput()
{
    m_store.ResetOutput();
}

void StoreOutput::AddLine(const QString &line)
{
    m_store.AddLine(line);
}

void StoreOutput::FinishRun(int copies, int, const QString &, bool)
{
    m_store.SetCopies(copies);
}
