#pragma once
// Where print jobs go. The print form talks only to this seam: the Qt backend prints
// on the printers CUPS offers or into a PDF file; tests install a recording backend.
#include "platform/Result.h"
#include "quillo/print/PrintCanvas.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The printer as the set-up leaves it for the next jobs. Empty or 0 fields keep the
// printer's own default.
struct PrinterSettings
{
    QString PrinterName;  // empty: the default printer
    QString OutputFile;   // not empty: a PDF file instead of a printer
    QString PaperSize;    // QPageSize key ("A4"); empty: A4, which the pages are laid out for
    int Resolution = 0;   // dots per inch
    int Duplex = 0;       // QPrinter::DuplexMode
    int ColorMode = -1;   // QPrinter::ColorMode; -1: the printer's default
    bool operator==(const PrinterSettings &) const = default;
};

// One print job: the sheets drawn on its canvas until End.
class PrintJob
{
public:
    virtual ~PrintJob() = default;
    virtual double DotsPerInchX() const = 0;
    virtual PrintCanvas &Canvas() = 0;
    virtual Result<> NewSheet() = 0;
    // Sends what was drawn; fails when the job could not be completed.
    virtual Result<> End() = 0;
};

using PrintJobResult = Result<std::unique_ptr<PrintJob>>;

class PrintBackend
{
public:
    virtual ~PrintBackend() = default;
    virtual QStringList PrinterNames() = 0;
    // Empty when there is no default printer.
    virtual QString DefaultPrinterName() = 0;
    // copyNumber counts the jobs of one print run from 1 (a PDF file gets one file per
    // copy). Fails with the reason when the job cannot start.
    virtual PrintJobResult StartJob(const PrinterSettings &settings, bool landscape, const QString &jobName,
                                    int copyNumber) = 0;

    // The installed backend, or the Qt one.
    static PrintBackend &Instance();
    // Installs a backend (not owned); nullptr restores the Qt one. Returns the previous.
    static PrintBackend *Install(PrintBackend *backend);
};

class QtPrintBackend : public PrintBackend
{
public:
    QStringList PrinterNames() override;
    QString DefaultPrinterName() override;
    PrintJobResult StartJob(const PrinterSettings &settings, bool landscape, const QString &jobName,
                            int copyNumber) override;
    // The file a PDF job writes: the chosen file for the first copy, "name_2.pdf" and so
    // on for the others, so copies do not overwrite each other.
    static QString PdfFileForCopy(const QString &file, int copyNumber);
};

// Keeps every job with the drawing operations of each sheet.
class RecordingPrintBackend : public PrintBackend
{
public:
    struct Job
    {
        PrinterSettings Settings;
        bool Landscape = false;
        QString Name;
        int CopyNumber = 0;
        double Dpi = 0;
        QList<QStringList> Sheets; // RecordingCanvas operations per sheet
        bool Ended = false;
    };

    QList<Job> Jobs;
    QStringList Printers{QStringLiteral("Testdrucker")};
    QString DefaultPrinter = QStringLiteral("Testdrucker");
    double Dpi = 300;
    QString FailStart; // not empty: StartJob fails with this error
    // Called after every text drawn, with the job's index and the text (tests press
    // buttons from here as a user would while the job prints).
    std::function<void(int job, const QString &text)> OnText;

    QStringList PrinterNames() override { return Printers; }
    QString DefaultPrinterName() override { return DefaultPrinter; }
    PrintJobResult StartJob(const PrinterSettings &settings, bool landscape, const QString &jobName,
                            int copyNumber) override;
    // The texts of one sheet in the order drawn.
    QStringList SheetTexts(int job, int sheet) const;
};

class ScopedPrintBackend
{
public:
    explicit ScopedPrintBackend(PrintBackend *backend) : m_previous(PrintBackend::Install(backend)) {}
    ~ScopedPrintBackend() { PrintBackend::Install(m_previous); }
    ScopedPrintBackend(const ScopedPrintBackend &) = delete;
    ScopedPrintBackend &operator=(const ScopedPrintBackend &) = delete;

private:
    PrintBackend *m_previous;
};
