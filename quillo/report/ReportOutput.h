#pragma once
// Where a report run's print commands go. The engine only calls AddLine and, for
// the NEW statement, ResetOutput; when the run ends it hands the output on with
// FinishRun, or gives it up with EndWithoutOutput.
#include <QString>
#include <QStringList>

class TPrintOutput;

class ReportOutput
{
public:
    virtual ~ReportOutput() = default;
    virtual void ResetOutput() = 0;
    virtual void AddLine(const QString &line) = 0;

    // A run starts: the output is being produced.
    virtual void BeginRun() {}
    // The run ended normally: copies (at least 1), printer index (-1 default), the
    // printer set-up file ("" none) and preview or direct print.
    virtual void FinishRun(int copies, int printerIndex, const QString &setupFile, bool preview) = 0;
    // The run ended by a script error or a cancelled query: nothing is finished.
    virtual void EndWithoutOutput() {}
    // Installed printers in the platform's order (PRINTER picks one by name).
    virtual QStringList PrinterNames() { return {}; }
    // While true a new run waits (the output is being printed).
    virtual bool Printing() const { return false; }
};

// The store alone (no window): the engine's own output, for tools and benchmarks.
// Quillo's window adapter is FormPrintOutput (quillo/FormPrintOutput.h).
class StoreOutput : public ReportOutput
{
public:
    explicit StoreOutput(TPrintOutput &store) : m_store(store) {}
    void ResetOutput() override;
    void AddLine(const QString &line) override;
    void FinishRun(int copies, int printerIndex, const QString &setupFile, bool preview) override;

private:
    TPrintOutput &m_store;
};

// Keeps every line and what the finish asked for: the runner tool and tests.
class RecordingReportOutput : public ReportOutput
{
public:
    QStringList Lines;
    int Resets = 0;
    int Finished = 0;
    int Copies = 0;
    int PrinterIndex = -1;
    QString SetupFile;
    bool Preview = false;
    bool Busy = false;
    QStringList Printers;
    // Called for every line as it arrives (the runner writes it out at once).
    void (*LineSink)(const QString &) = nullptr;

    void ResetOutput() override { ++Resets; }
    void AddLine(const QString &line) override
    {
        Lines << line;
        if (LineSink)
            LineSink(line);
    }
    void BeginRun() override { Busy = true; }
    void FinishRun(int copies, int printerIndex, const QString &setupFile, bool preview) override
    {
        ++Finished;
        Copies = copies;
        PrinterIndex = printerIndex;
        SetupFile = setupFile;
        Preview = preview;
        Busy = preview; // the preview keeps it until it is closed
    }
    void EndWithoutOutput() override { Busy = false; }
    QStringList PrinterNames() override { return Printers; }
};
