/*
 * Implements the print seam twice. The Qt backend turns PrinterSettings into a configured QPrinter
 * with a QPainter-backed canvas. The recording backend keeps every job and the canvas operations
 * of each sheet for tests to inspect. Instance returns whichever backend Install last set and
 * falls back to one static Qt backend. A caller starts a job with StartJob, draws on Canvas, calls
 * NewSheet between sheets and calls End once at the end; both job types already hold an open first
 * sheet when StartJob returns.
 */
#include "quillo/print/window/PrintBackend.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The pointer is not owned; null means Instance returns the Qt backend.
PrintBackend *g_installed = nullptr;

// Matches the key case-insensitively against every QPageSize id. An empty or unknown key gives A4;
// for example, "a5" finds A5 and "Letterx" gives A4.
QPageSize PageSizeFromKey(const QString &key)
{
    if (!key.isEmpty()) {
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            const auto pid = QPageSize::PageSizeId(id);
            if (QPageSize::key(pid).compare(key, Qt::CaseInsensitive) == 0)
                return QPageSize(pid);
        }
    }
    return QPageSize(QPageSize::A4);
}

class QtPrintJob : public PrintJob
{
public:
    // Members are destroyed in reverse order of declaration. The canvas therefore goes before the
    // painter it draws with, and the painter goes before the printer it paints on.
    QPrinter Printer{QPrinter::HighResolution};
    QPainter Painter;
    std::unique_ptr<QPainterCanvas> CanvasImpl;

    double DotsPerInchX() const override { return Printer.logicalDpiX(); }
    PrintCanvas &Canvas() override { return *CanvasImpl; }
    Result<> NewSheet() override
    {
        if (Printer.newPage())
            return ResultOk;
        return ResultError(QStringLiteral("Neue Seite konnte nicht begonnen werden."));
    }
    Result<> End() override
    {
        // A painter that is not active has nothing left to send, so End succeeds.
        if (!Painter.isActive())
            return ResultOk;
        // Success needs both a clean end and a printer that has not fallen into the error state.
        if (Painter.end() && Printer.printerState() != QPrinter::Error)
            return ResultOk;
        return ResultError(QStringLiteral("Der Druckauftrag konnte nicht abgeschlossen werden."));
    }
};

class RecordingJob : public PrintJob
{
public:
    class Canvas_ : public RecordingCanvas
    {
    public:
        // RecordingPrintBackend::StartJob sets this hook to forward each drawn text to OnText.
        std::function<void(const QString &)> Hook;
        void DrawText(int x, int yTop, const QString &text, const QRect *clip) override
        {
            // The text is recorded first, so the operation is already in Ops when a test's handler
            // runs.
            RecordingCanvas::DrawText(x, yTop, text, clip);
            if (Hook)
                Hook(text);
        }
    };

    RecordingPrintBackend *Backend = nullptr;
    int Index = 0;
    Canvas_ CanvasImpl;

    // The job is looked up by index on each use, because appending more jobs to the list may move
    // its elements.
    RecordingPrintBackend::Job &Rec() { return Backend->Jobs[Index]; }
    void Flush()
    {
        // Moves what the canvas recorded onto the current last sheet and empties the canvas, so no
        // operation is counted twice.
        Rec().Sheets.last() += CanvasImpl.Ops;
        CanvasImpl.Ops.clear();
    }
    double DotsPerInchX() const override { return Backend->Jobs[Index].Dpi; }
    PrintCanvas &Canvas() override { return CanvasImpl; }
    Result<> NewSheet() override
    {
        Flush();
        Rec().Sheets.append(QStringList());
        return ResultOk;
    }
    Result<> End() override
    {
        Flush();
        Rec().Ended = true;
        return ResultOk;
    }
};

} // namespace

PrintBackend &PrintBackend::Instance()
{
    static QtPrintBackend qtBackend;
    return g_installed ? *g_installed : qtBackend;
}

PrintBackend *PrintBackend::Install(PrintBackend *backend)
{
    PrintBackend *previous = g_installed;
    g_installed = backend;
    return previous;
}

QStringList QtPrintBackend::PrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrintBackend::DefaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName();
}

QString QtPrintBackend::PdfFileForCopy(const QString &file, int copyNumber)
{
    if (copyNumber <= 1)
        return file;
    const QFileInfo fi(file);
    // A bare name stays bare: "report.pdf" with copy 3 gives "report_3.pdf", while
    // "out/report.pdf" with copy 2 gives "out/report_2.pdf"; an explicit "./" is kept.
    const QString dir = fi.path() == QLatin1String(".") && !file.startsWith(QLatin1String("./"))
                            ? QString()
                            : fi.path() + QLatin1Char('/');
    // Only the last suffix is split off, so "a.b.pdf" gives "a.b_2.pdf"; a name without a suffix
    // gets none.
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    return dir + fi.completeBaseName() + QLatin1Char('_') + QString::number(copyNumber) + suffix;
}

PrintJobResult QtPrintBackend::StartJob(const PrinterSettings &settings, bool landscape, const QString &jobName,
                                        int copyNumber)
{
    auto job = std::make_unique<QtPrintJob>();
    QPrinter &p = job->Printer;
    // A non-empty output file overrides the printer name.
    if (!settings.OutputFile.isEmpty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(PdfFileForCopy(settings.OutputFile, copyNumber));
    } else {
        const QString name = settings.PrinterName.isEmpty() ? DefaultPrinterName() : settings.PrinterName;
        // The job fails when there is no name and no default printer; a named printer must also
        // appear in PrinterNames.
        if (name.isEmpty())
            return ResultError(QStringLiteral("Es ist kein Drucker eingerichtet."));
        if (!PrinterNames().contains(name))
            return ResultError(QStringLiteral("Drucker nicht gefunden: ") + name);
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setPrinterName(name);
    }
    // Positions are measured from the paper's corner, not from the printable area.
    p.setFullPage(true);
    p.setPageSize(PageSizeFromKey(settings.PaperSize));
    p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A resolution of zero and a negative colour mode leave the printer's own defaults; Duplex is
    // passed on as stored.
    if (settings.Resolution > 0)
        p.setResolution(settings.Resolution);
    p.setDuplex(QPrinter::DuplexMode(settings.Duplex));
    if (settings.ColorMode >= 0)
        p.setColorMode(QPrinter::ColorMode(settings.ColorMode));
    // Each copy is a separate job numbered by copyNumber, so the printer itself makes only one.
    p.setCopyCount(1);
    p.setDocName(jobName);
    if (!job->Painter.begin(&p)) {
        return ResultError(settings.OutputFile.isEmpty()
                               ? QStringLiteral("Der Druckauftrag konnte nicht gestartet werden.")
                               : QStringLiteral("Die Datei kann nicht geschrieben werden: ") + p.outputFileName());
    }
    // The canvas is created only once the painter is active; the job is returned holding its first
    // page.
    job->CanvasImpl = std::make_unique<QPainterCanvas>(job->Painter);
    return std::unique_ptr<PrintJob>(std::move(job));
}

PrintJobResult RecordingPrintBackend::StartJob(const PrinterSettings &settings, bool landscape,
                                               const QString &jobName, int copyNumber)
{
    if (!FailStart.isEmpty())
        return ResultError(FailStart);
    Job rec;
    rec.Settings = settings;
    rec.Landscape = landscape;
    rec.Name = jobName;
    rec.CopyNumber = copyNumber;
    rec.Dpi = Dpi;
    // Opens the first sheet here, matching the Qt job, whose begun painter already has a page.
    rec.Sheets.append(QStringList());
    Jobs.append(rec);
    auto job = std::make_unique<RecordingJob>();
    job->Backend = this;
    job->Index = int(Jobs.size()) - 1;
    const int index = job->Index;
    // The hook captures the job's index, not the job, and captures the backend itself, so the
    // backend must outlive the job.
    job->CanvasImpl.Hook = [this, index](const QString &text) {
        if (OnText)
            OnText(index, text);
    };
    return std::unique_ptr<PrintJob>(std::move(job));
}

QStringList RecordingPrintBackend::SheetTexts(int job, int sheet) const
{
    QStringList texts;
    // at() requires the job and sheet indices to be in range. Only "text " operations count, and
    // the text taken is whatever lies between the first and last single quote, so quotes inside
    // the text survive.
    for (const QString &op : Jobs.at(job).Sheets.at(sheet)) {
        if (!op.startsWith(QLatin1String("text ")))
            continue;
        const qsizetype a = op.indexOf(QLatin1Char('\''));
        const qsizetype b = op.lastIndexOf(QLatin1Char('\''));
        texts << op.mid(a + 1, b - a - 1);
    }
    return texts;
}
