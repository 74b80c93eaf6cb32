#pragma once
// One output of the print form: the store of print command lines, split into pages
// while they arrive, and the interpreter that draws a stored page.
//
// How a window uses it:
//   out.ResetOutput();  out.AddLine(line) for every line;  (producer side)
//   out.LastPage() + 1 is the page count; Caption(), Landscape(), Copies(), MailMode()
//   tell the window what the stream asked for; SetLandscape() follows the buttons.
//   To draw page k: set Printing (true: PrinterPixelsPerMm applies; false: the preview's
//   ScreenPixelsPerMm and Zoom apply), open a QPainter on the printer, image or widget,
//   wrap it in a QPainterCanvas and call RenderPage(k, canvas). The preview calls
//   ClearPreview first. Pages can be drawn in any order and any number of times: each
//   page starts from the state that drawing the pages before it leaves, and drawing
//   never changes what is stored.
//   E-mail text: SetMailTextMode(true), clear PlainTextPage(), RenderPage(k, canvas)
//   for k = 0..LastPage() (nothing is drawn), then read PlainTextPage(), MailSender(),
//   MailSubject(); SetMailTextMode(false).
//   Print files (PrintFile): written from HeaderLines(), Header2Lines(), FooterLines()
//   and PageLines(k); read back through AddLine. A long file is read on as far as it
//   is needed (SetPendingInput): the accessors of the store read the rest first, while
//   RenderPage and ReadMore read only as far as they need.
#include "quillo/print/Picture.h"
#include "quillo/print/PrintCanvas.h"
#include "quillo/print/PrintCommand.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Which program's print form: the table tool's differs in a few store and
// interpreter details (no e-mail and bar-code commands, blocks collect).
enum class PrintVariant { Quillo, Tabwick };

struct TFontRecord
{
    double LineHeight = PrintCommand::LineHeightOf(10);
    double ExtraSpacing = 0;
    bool BorderTop = false;
    bool BorderBottom = false;
    bool BorderLeft = false;
    bool BorderRight = false;
    QString FontCommand = PrintCommand::DefaultFont();
    quint32 CellColour = 0xFFFFFF; // 0x00BBGGRR
    QString TdCommand = PrintCommand::Borders(false);
};

// What drawing a page hands on to the next one.
struct TRenderState
{
    double MarginLeft = 10;
    double MarginTop = 10;
    double MarginBottom = 10;
    double SavedY = 0;
    TFontRecord Fonts[3]; // header, body, footer
    // canvas font and pen as the last ZE and LW left them
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    bool FontBold = false, FontItalic = false, FontUnderline = false;
    int PenWidth = -1; // 0.1 mm; -1: the canvas's initial one-pixel pen
    bool PenDotted = false;
    int BarType = 1;
    double BarHeight = 10;
    double BarModule = 0.4;
    int BarAngle = 0;
    QString MailTo, MailSender, MailSubject;
    int MailMode = 0;
};

class TPrintOutput;

// The input a print output still has to read. A copy of an output reads its source
// whole first (this base is copied before the members) and holds no input itself.
class TPrintOutputInput
{
public:
    class Input
    {
    public:
        virtual ~Input() = default;
        // Feeds the next line to output; false when nothing is left.
        virtual bool FeedLine(TPrintOutput &output) = 0;
    };

protected:
    TPrintOutputInput() = default;
    TPrintOutputInput(const TPrintOutputInput &other);
    TPrintOutputInput &operator=(const TPrintOutputInput &other);
    TPrintOutputInput(TPrintOutputInput &&) noexcept = default;
    TPrintOutputInput &operator=(TPrintOutputInput &&) noexcept = default;
    ~TPrintOutputInput() = default;

    std::unique_ptr<Input> m_input;
};

class TPrintOutput : private TPrintOutputInput
{
    friend class TPrintOutputInput;

public:
    using TPrintOutputInput::Input;

    explicit TPrintOutput(PrintVariant variant = PrintVariant::Quillo);

    PrintVariant Variant() const { return m_variant; }

    // ---- store
    void ResetOutput();
    void AddLine(const QString &line);
    void SetCopies(int n);
    int Copies() const { return m_copies; }

    // Whether AddLine would store the line in the current page (not a command the
    // store consumes, no block open).
    bool StoresInPage(const QString &line) const;
    // A "PG" line that breaks wherever it stands (no needed space above 0).
    static bool IsPlainPageBreak(const QString &line);

    // Lines that further input will feed through AddLine, one at a time.
    void SetPendingInput(std::unique_ptr<Input> input);
    bool InputPending() const { return m_input != nullptr; }
    // Reads up to `lines` further lines; whether input remains.
    bool ReadMore(int lines);
    // Reads on until page is known and complete, or the input ends.
    void ReadUpToPage(int page);
    // While one exists, the accessors answer from what has been read so far (a preview
    // shows the first page at once and reads on in the background). Late lines may
    // still change what was shown: blocks or a title at the end of a file written
    // elsewhere.
    class SoFar
    {
    public:
        explicit SoFar(const TPrintOutput &output) : m_output(output), m_was(output.m_soFar) { m_output.m_soFar = true; }
        ~SoFar() { m_output.m_soFar = m_was; }
        SoFar(const SoFar &) = delete;
        SoFar &operator=(const SoFar &) = delete;

    private:
        const TPrintOutput &m_output;
        bool m_was;
    };

    const QStringList &HeaderLines() const { ReadAll(); return m_headerLines; }
    const QStringList &Header2Lines() const { ReadAll(); return m_header2Lines; }
    const QStringList &FooterLines() const { ReadAll(); return m_footerLines; }
    // Empty for an index without stored lines.
    QStringList PageLines(int page) const;
    int PageLineCount(int page) const;
    QString PageLine(int page, int index) const;
    int LastPage() const { ReadAll(); return m_lastPage; }
    int StorePage() const { ReadAll(); return m_storePage; }

    const QString &Title() const { ReadAll(); return m_title; }
    const QString &Caption() const { ReadAll(); return m_caption; }
    bool Landscape() const { ReadAll(); return m_landscape; }
    // The orientation buttons: changes the page height drawing uses, not the pages.
    void SetLandscape(bool landscape);
    double PageHeight() const { return m_pageHeight; }
    double PageWidth() const { return m_pageWidth; }

    // Estimate and block state while storing.
    double PosY() const { ReadAll(); return m_posY; }
    double SavedY() const { ReadAll(); return m_savedY; }
    double BodyTop() const { ReadAll(); return m_bodyTop; }
    double BodyTop2() const { ReadAll(); return m_bodyTop2; }
    double MarginLeft() const { ReadAll(); return m_marginLeft; }
    double MarginTop() const { ReadAll(); return m_marginTop; }
    double MarginBottom() const { ReadAll(); return m_marginBottom; }
    int CurrentPart() const { ReadAll(); return m_currentPart; }
    bool InHeader() const { ReadAll(); return m_inHeader; }
    bool InHeader2() const { ReadAll(); return m_inHeader2; }
    bool InFooter() const { ReadAll(); return m_inFooter; }
    const TFontRecord &FontRecord(int part) const { ReadAll(); return m_fonts[part - 1]; } // 1..3

    // E-mail settings: MailTo and MailMode as stored; MailSender and MailSubject come
    // from interpreting every page (MailTo and MailMode there too, where they differ).
    const QString &MailTo() const { ReadAll(); return m_mailTo; }
    int MailMode() const { ReadAll(); return m_mailMode; }
    QString MailSender();
    QString MailSubject();

    // ---- interpreter
    bool Printing = false;
    double PrinterPixelsPerMm = 300 / 25.4;
    double ScreenPixelsPerMm = 96 / 25.4;
    int Zoom = 80;
    int ShownPage = 0;

    bool MailTextMode() const { return m_mailTextMode; }
    void SetMailTextMode(bool on);
    QStringList &PlainTextPage() { return m_plainTextPage; }

    // Draws page (clamped to 0..LastPage) on the canvas; in mail text mode writes
    // PlainTextPage instead and draws nothing.
    void RenderPage(int page, PrintCanvas &canvas);
    // The preview page: white, 1-pixel border, 2-pixel shadow right and below.
    void ClearPreview(PrintCanvas &canvas, int width, int height);

    // State a page starts from; page clamped to 0..LastPage.
    TRenderState PageStartState(int page);

    // The picture held for the picture command; kept across outputs.
    const PictureCache &Pictures() const { return m_pictures; }

private:
    struct PageRun;
    // One page's lines: their text end to end, and where each ends.
    struct StoredPage
    {
        QString Text;
        std::vector<quint32> Ends;
        void Append(const QString &line);
        QString Line(size_t i) const;
        // Copies the line into out, reusing its buffer where nothing else shares it.
        void LineInto(size_t i, QString &out) const;
    };
    // The store's content is given by its input: reading the rest changes no answer.
    void ReadAll() const;
    void NewPage();
    void StoreEstimate(PrintCommand::Op op, const QString &line);
    void InvalidateStates();
    void EnsureStates(int page);
    void RunPage(PageRun &run);
    void Execute(PageRun &run, const QString &line);

    void SelectFont(PageRun &run, const QString &name, int size, bool bold, bool italic, bool underline);
    void SelectPen(PageRun &run, int width, QChar style);
    void ApplyCanvasFont(PageRun &run);
    void ApplyCanvasPen(PageRun &run);
    void DrawLine(PageRun &run, double x1, double y1, double x2, double y2);
    void DrawFrame(PageRun &run, double x, double y, double w, double h);
    void DrawShadedBox(PageRun &run, double x, double y, double w, double h);
    void DrawMarker(PageRun &run);
    void FillCellBackground(PageRun &run, double w);
    void DrawCellBorders(PageRun &run, double w);
    void TextCell(PageRun &run, int mode, const QString &line, const QString &text, double w);
    void TextLeft(PageRun &run, const QString &line, double w);
    void TextRight(PageRun &run, const QString &line, double w);
    void TextCentered(PageRun &run, const QString &line, double w);
    void TextAppend(PageRun &run, const QString &line);
    void NewLine(PageRun &run);
    void PutPlainText(PageRun &run, int mode, const QString &text, double x, double w);
    void DrawPicture(PageRun &run, const QString &file, double x, double y, double w, double h);
    void DrawBarcode(PageRun &run, const QString &data);

    PrintVariant m_variant;

    std::vector<StoredPage> m_pages;
    bool m_feeding = false;
    mutable bool m_soFar = false;
    QStringList m_headerLines, m_header2Lines, m_footerLines;
    int m_storePage = 0;
    int m_lastPage = 0;
    int m_currentPart = 2;
    bool m_inHeader = false, m_inHeader2 = false, m_inFooter = false;
    double m_posY = 10, m_savedY = 0, m_bodyTop = 10, m_bodyTop2 = 10;
    double m_marginLeft = 10, m_marginTop = 10, m_marginBottom = 10;
    double m_pageHeight = 297, m_pageWidth = 210;
    bool m_landscape = false;
    QString m_title, m_caption;
    TFontRecord m_fonts[3];
    int m_copies = 1;
    QString m_mailTo;
    int m_mailMode = 0;

    bool m_mailTextMode = false;
    QStringList m_plainTextPage;
    // Start states of the first pages, as far as they were asked for, for drawing [0]
    // and for the e-mail text [1].
    std::vector<TRenderState> m_startStates[2];
    PictureCache m_pictures;
};
