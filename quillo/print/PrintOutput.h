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
//   and PageLines(k); read back through AddLine.
#include "quillo/print/Picture.h"
#include "quillo/print/PrintCanvas.h"
#include "quillo/print/PrintCommand.h"

#include <QString>
#include <QStringList>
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
    QString FontCommand = QStringLiteral("ZE010   Arial");
    quint32 CellColour = 0xFFFFFF; // 0x00BBGGRR
    QString TdCommand = QStringLiteral("TD");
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

class TPrintOutput
{
public:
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

    const QStringList &HeaderLines() const { return m_headerLines; }
    const QStringList &Header2Lines() const { return m_header2Lines; }
    const QStringList &FooterLines() const { return m_footerLines; }
    // Empty for an index without stored lines.
    const QStringList &PageLines(int page) const;
    int LastPage() const { return m_lastPage; }
    int StorePage() const { return m_storePage; }

    const QString &Title() const { return m_title; }
    const QString &Caption() const { return m_caption; }
    bool Landscape() const { return m_landscape; }
    // The orientation buttons: changes the page height drawing uses, not the pages.
    void SetLandscape(bool landscape);
    double PageHeight() const { return m_pageHeight; }
    double PageWidth() const { return m_pageWidth; }

    // Estimate and block state while storing.
    double PosY() const { return m_posY; }
    double SavedY() const { return m_savedY; }
    double BodyTop() const { return m_bodyTop; }
    double BodyTop2() const { return m_bodyTop2; }
    double MarginLeft() const { return m_marginLeft; }
    double MarginTop() const { return m_marginTop; }
    double MarginBottom() const { return m_marginBottom; }
    int CurrentPart() const { return m_currentPart; }
    bool InHeader() const { return m_inHeader; }
    bool InHeader2() const { return m_inHeader2; }
    bool InFooter() const { return m_inFooter; }
    const TFontRecord &FontRecord(int part) const { return m_fonts[part - 1]; } // 1..3

    // E-mail settings: MailTo and MailMode as stored; MailSender and MailSubject come
    // from interpreting every page (MailTo and MailMode there too, where they differ).
    const QString &MailTo() const { return m_mailTo; }
    int MailMode() const { return m_mailMode; }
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
    void NewPage();
    void StoreEstimate(PrintCommand::Op op, const QString &line);
    void InvalidateStates();
    void EnsureStates();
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

    std::vector<QStringList> m_pageLines;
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
    // start states per page for drawing [0] and for the e-mail text [1]
    std::vector<TRenderState> m_startStates[2];
    TRenderState m_endState[2];
    bool m_statesValid[2] = {false, false};
    PictureCache m_pictures;
};
