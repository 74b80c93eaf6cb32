/*
 * Plays one page of stored print commands onto a canvas, into the e-mail plain-text page, or dry,
 * only to carry the render state forward. RunPage executes the header lines, the page's body lines
 * and the footer lines in that order. Each line goes through Execute, which moves a millimetre
 * position and hands text, lines, boxes, pictures and bar codes to drawing helpers that do nothing
 * without a canvas. The render state survives from page to page, so each page's start state is
 * built by dry passes over the earlier pages and cached in two chains: one for drawing, one for
 * the e-mail text.
 */
#include "quillo/print/PrintOutput.h"

#include "quillo/print/Barcode.h"
#include "shared/Funcs.h"

#include <algorithm>
#include <cmath>

using PrintCommand::Int;
using PrintCommand::LineHeightOf;
using PrintCommand::MailField;
using PrintCommand::MailFieldOf;
using PrintCommand::Op;
using PrintCommand::OpOf;
using PrintCommand::Real;
using PrintCommand::Text;
using PrintCommand::View;
namespace Col = PrintCommand::Col;

namespace {

// Device coordinates are clamped before they become integers.
constexpr double kMaxDevice = 1 << 22;

// Turns scaled values into device pixels: NaN becomes 0, and anything beyond ±2^22 is clamped
// first so the int conversion cannot overflow; nearbyint under the default rounding mode turns
// 12.5 into 12.
int Px(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::nearbyint(std::clamp(v, -kMaxDevice, kMaxDevice)));
}

// The value holds red in its low byte, then green, then blue: 0x0000FF gives pure red, 0xFF0000
// pure blue.
QColor WinColour(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The cell colour FillCellBackground skips and TextCell restores after each cell.
constexpr quint32 kWhite = 0xFFFFFF;

} // namespace

// The state of one pass over a page. st is the render state carried across pages and changed in
// place; the positions, plain-text row, marker size and content flag start fresh in every RunPage.
// CurrentPart (1 header, 2 body, 3 footer) picks the font record that q() returns.
struct TPrintOutput::PageRun
{
    TRenderState &st;
    PrintCanvas *canvas; // set only when drawing
    bool mail;           // e-mail text mode: nothing is drawn, fonts keep line heights
    bool dry;            // only following the state
    int page;
    bool printing;
    // Device pixels per millimetre; 1.0 for the dry passes, which draw nothing.
    double scale;
    double PageHeight = 297;
    double PosX = 0, PosY = 0;
    // Row of the e-mail text page, counted over the whole output by RowOf.
    int PlainRow = 0;
    int MarkerSize = 0;
    // Set by every text cell and every NewLine; NewLine moves down only while it is set.
    bool ContentDrawn = false;
    int CurrentPart = 2;

    bool Drawing() const { return canvas != nullptr; }
    bool Mail() const { return mail; }
    // Only a mail pass that is not dry writes the plain-text page; dry mail passes just follow the
    // state.
    bool Text() const { return mail && !dry; }
    TFontRecord &q() { return st.Fonts[CurrentPart - 1]; }

    // Preview pen drawing sits one pixel in, next to the page border.
    int LinePt(double mm) const { return Px(mm * scale) + (printing ? 0 : 1); }
    // Far edge of a cell background: in preview it lies one pixel beyond a line drawn at the same
    // millimetre.
    int BgHi(double mm) const { return Px(mm * scale) + (printing ? 0 : 2); }
    int TextPt(double mm) const { return Px(mm * scale); }
    // Clip edge that callers reduce by one, so the clip still covers the pixel the edge rounds to.
    int ClipHi(double mm) const { return Px(mm * scale) + 1; }
    // 70 rows per 297 mm, with each earlier page adding a full page height: y = 29.7 on page 0
    // gives row 7, and on page 1 of a portrait output row 77.
    int RowOf(double y) const { return Px(y * 70 / 297 + PageHeight * page * 70 / 297); }
};

// Both chains are dropped; the next EnsureStates starts each again from a default state.
void TPrintOutput::InvalidateStates()
{
    m_startStates[0].clear();
    m_startStates[1].clear();
}

void TPrintOutput::SetMailTextMode(bool on)
{
    m_mailTextMode = on && m_variant == PrintVariant::Quillo;
}

// Start states come from dry passes, only as far as a page was asked for, so the
// first page costs the same however long the output is. The e-mail text follows its
// own chain because fonts do not change line heights there.
void TPrintOutput::EnsureStates(int page)
{
    // Chain 0 serves drawing passes, chain 1 the e-mail text mode.
    const int idx = m_mailTextMode ? 1 : 0;
    std::vector<TRenderState> &states = m_startStates[idx];
    if (states.empty())
        states.emplace_back();
    // states[i] is the start state of page i. Each loop plays the last cached page dry from its
    // start state and keeps the result as the next page's start. Asking for page 2 with only
    // states[0] cached runs pages 0 and 1.
    while (int(states.size()) <= page) {
        TRenderState st = states.back();
        // Chain 1 runs with the mail flag, so fonts are ignored as they are in the e-mail text.
        PageRun run{st, nullptr, idx == 1, true, int(states.size()) - 1, Printing, 1.0};
        RunPage(run);
        states.push_back(std::move(st));
    }
}

TRenderState TPrintOutput::PageStartState(int page)
{
    // Pages are read first so m_lastPage is known before clamping; a page past the end gets the
    // last page's start state.
    ReadUpToPage(page);
    page = std::clamp(page, 0, m_lastPage);
    EnsureStates(page);
    // Returns a copy, so a run that changes the state leaves the cache untouched.
    return m_startStates[m_mailTextMode ? 1 : 0][size_t(page)];
}

QString TPrintOutput::MailSender()
{
    // The drawing chain is used even in e-mail text mode; the mode is restored before returning.
    const bool mail = m_mailTextMode;
    m_mailTextMode = false;
    // Playing the last page dry from its start leaves the state as it is after the whole output,
    // so the last sender set by an EM command counts.
    TRenderState st = PageStartState(LastPage());
    PageRun run{st, nullptr, false, true, m_lastPage, Printing, 1.0};
    RunPage(run);
    m_mailTextMode = mail;
    return st.MailSender;
}

QString TPrintOutput::MailSubject()
{
    const bool mail = m_mailTextMode;
    m_mailTextMode = false;
    // As in MailSender, the subject is the one left after the whole output.
    TRenderState st = PageStartState(LastPage());
    PageRun run{st, nullptr, false, true, m_lastPage, Printing, 1.0};
    RunPage(run);
    m_mailTextMode = mail;
    return st.MailSubject;
}

void TPrintOutput::RenderPage(int page, PrintCanvas &canvas)
{
    TRenderState st = PageStartState(page);
    // PageStartState clamped only its own copy; the run needs the clamped index into m_pages.
    page = std::clamp(page, 0, m_lastPage);
    // Zoom is a percentage: 4 px/mm at zoom 150 gives 6 px/mm.
    const double scale = Printing ? PrinterPixelsPerMm : ScreenPixelsPerMm * Zoom / 100.0;
    // In e-mail text mode no canvas is passed, so the run writes the plain-text page instead of
    // drawing.
    PageRun run{st, m_mailTextMode ? nullptr : &canvas, m_mailTextMode, false, page, Printing, scale};
    // The start state may carry a font and pen from earlier pages, so the canvas takes them before
    // the first command.
    if (run.Drawing()) {
        ApplyCanvasFont(run);
        ApplyCanvasPen(run);
    }
    RunPage(run);
}

void TPrintOutput::ClearPreview(PrintCanvas &canvas, int width, int height)
{
    // A white page with a one-pixel black frame and a second, two-pixel line along the right and
    // bottom edges; the pen is left at one pixel.
    canvas.FillRect(0, 0, width, height, Qt::white);
    canvas.SetPen(1, false, Qt::black);
    canvas.DrawLine(0, 0, width - 1, 0);
    canvas.DrawLine(width - 1, 0, width - 1, height - 1);
    canvas.DrawLine(width - 1, height - 1, 0, height - 1);
    canvas.DrawLine(0, height - 1, 0, 0);
    canvas.SetPen(2, false, Qt::black);
    canvas.DrawLine(width - 2, 1, width - 2, height - 2);
    canvas.DrawLine(width - 2, height - 2, 0, height - 2);
    canvas.SetPen(1, false, Qt::black);
}

void TPrintOutput::RunPage(PageRun &run)
{
    TRenderState &st = run.st;
    // Landscape pages are 210 mm high, portrait pages 297 mm.
    run.PageHeight = m_landscape ? 210 : 297;
    run.PosX = st.MarginLeft;
    run.PosY = st.MarginTop;
    run.PlainRow = run.RowOf(run.PosY);
    run.MarkerSize = 0;
    run.ContentDrawn = false;
    // The body keeps the vertical position the header left, while the header restarts at the top
    // margin and the footer at the bottom margin measured up from the page height.
    for (int part = 1; part <= 3; ++part) {
        run.PosX = st.MarginLeft;
        run.CurrentPart = part;
        if (part == 2) {
            // One buffer for the page's lines; a command that keeps a line shares it,
            // and the next line then gets a buffer of its own.
            const StoredPage &page = m_pages[size_t(run.page)];
            QString line;
            for (size_t i = 0; i < page.Ends.size(); ++i) {
                page.LineInto(i, line);
                Execute(run, line);
            }
            continue;
        }
        const QStringList *lines;
        if (part == 1) {
            // Pages after the first use the second header when it has lines.
            lines = (run.page > 0 && !m_header2Lines.isEmpty()) ? &m_header2Lines : &m_headerLines;
            run.PosY = st.MarginTop;
            run.PlainRow = run.RowOf(run.PosY);
        } else {
            lines = &m_footerLines;
            run.PosY = run.PageHeight - st.MarginBottom;
            run.PlainRow = run.RowOf(run.PosY);
        }
        for (const QString &line : *lines)
            Execute(run, line);
    }
}

void TPrintOutput::Execute(PageRun &run, const QString &line)
{
    TRenderState &st = run.st;
    // Bar-code and e-mail commands act only in the Quillo variant.
    const bool quillo = m_variant == PrintVariant::Quillo;
    const Op op = OpOf(line);
    switch (op) {
    case Op::ZE: {
        // The kept leading columns of the command are stored with the part's font record.
        run.q().FontCommand = line.left(Col::Font::Kept);
        bool bold = false, italic = false, underline = false;
        for (QChar c : View(line, Col::Font::Style)) {
            const char16_t u = c.unicode();
            bold |= u == u'B' || u == u'b';
            italic |= u == u'I' || u == u'i';
            underline |= u == u'U' || u == u'u';
        }
        SelectFont(run, TrimBlanks(Text(line, Col::Font::Name)), Int(line, Col::Font::Size), bold, italic, underline);
        break;
    }
    case Op::XPlus: run.PosX += Real(line, Col::Move::Mm); break;
    case Op::XMinus: run.PosX -= Int(line, Col::Move::Mm); break;
    case Op::XX: run.PosX = st.MarginLeft + Real(line, Col::Move::Mm); break;
    case Op::YPlus: run.PosY += Real(line, Col::Move::Mm); break;
    case Op::YMinus: run.PosY -= Real(line, Col::Move::Mm); break;
    // PlainRow is recomputed from PosY only here, at XY, at MT and at part starts; NewLine steps
    // it by one.
    case Op::YY:
        run.PosY = st.MarginTop + Real(line, Col::Move::Mm);
        run.PlainRow = run.RowOf(run.PosY);
        break;
    // The saved position lives in the render state, so RP can return to it in a later part or
    // page.
    case Op::MP: st.SavedY = run.PosY; break;
    case Op::RP: run.PosY = st.SavedY; break;
    case Op::NL: NewLine(run); break;
    case Op::TL: TextLeft(run, line, Real(line, Col::Cell::Width)); break;
    case Op::TR: TextRight(run, line, Real(line, Col::Cell::Width)); break;
    case Op::TM: TextCentered(run, line, Real(line, Col::Cell::Width)); break;
    case Op::TPlus: TextAppend(run, line); break;
    // The page number counts from 1 and follows two blanks.
    case Op::PN: TextAppend(run, QStringLiteral("  ") + QString::number(run.page + 1)); break;
    case Op::LH: {
        const double len = Real(line, Col::Line::Length);
        DrawLine(run, run.PosX, run.PosY, run.PosX + len, run.PosY);
        // A horizontal line adds half a millimetre to the next NewLine's step.
        run.q().ExtraSpacing = 0.5;
        break;
    }
    case Op::LV: {
        double len = Real(line, Col::Line::Length);
        // A zero length draws one line height, extended by the pending extra spacing.
        if (len == 0)
            len = run.q().LineHeight;
        DrawLine(run, run.PosX, run.PosY, run.PosX, run.PosY + len + run.q().ExtraSpacing);
        break;
    }
    case Op::RA:
    case Op::RE: {
        double w, h;
        // A long enough RA command gives width and height in tenths of a millimetre in other
        // columns.
        if (op == Op::RA && line.size() > Col::Box::H.to) {
            w = Real(line, Col::Box::TenthsW) * 0.1;
            h = Real(line, Col::Box::TenthsH) * 0.1;
        } else {
            w = Real(line, Col::Box::W);
            h = Real(line, Col::Box::H);
        }
        // A zero height means one line height.
        if (h == 0)
            h = run.q().LineHeight;
        if (op == Op::RA)
            DrawFrame(run, run.PosX, run.PosY, w, h);
        else
            DrawShadedBox(run, run.PosX, run.PosY, w, h);
        break;
    }
    case Op::XY:
        // Coordinates are tenths of a millimetre from the margins, e.g. X 250 lies 25 mm right of
        // the left margin.
        run.PosX = st.MarginLeft + Real(line, Col::Point::X) * 0.1;
        run.PosY = st.MarginTop + Real(line, Col::Point::Y) * 0.1;
        run.PlainRow = run.RowOf(run.PosY);
        DrawMarker(run);
        break;
    case Op::LL: {
        const double x = st.MarginLeft + Real(line, Col::Point::X) * 0.1;
        const double y = st.MarginTop + Real(line, Col::Point::Y) * 0.1;
        // Draws from the current point and moves there, so LL commands chain into connected lines
        // with a marker at each corner.
        DrawLine(run, run.PosX, run.PosY, x, y);
        run.PosX = x;
        run.PosY = y;
        DrawMarker(run);
        break;
    }
    // Marker side in millimetres; 0 turns markers off.
    case Op::LP: run.MarkerSize = Int(line, Col::Marker::Size); break;
    case Op::LW: {
        const QStringView style = View(line, Col::Pen::Style);
        // A style starting with 'D' makes the pen dotted; an empty style gives a null QChar, which
        // does not.
        SelectPen(run, Int(line, Col::Pen::Width), style.isEmpty() ? QChar() : style[0]);
        break;
    }
    case Op::TD: {
        // The letters O, U, L and R pick the top, bottom, left and right borders of the current
        // part's cells, until the next TD.
        const QString letters = UmlautToAscii(Text(line, Col::Borders::Letters));
        TFontRecord &q = run.q();
        q.BorderTop = letters.contains(QLatin1Char('O'));
        q.BorderBottom = letters.contains(QLatin1Char('U'));
        q.BorderLeft = letters.contains(QLatin1Char('L'));
        q.BorderRight = letters.contains(QLatin1Char('R'));
        break;
    }
    case Op::TC: run.q().CellColour = quint32(ValInt(UmlautToAscii(Text(line, Col::Colour::Value)))); break;
    case Op::MT: {
        const double m = Real(line, Col::Margin::Mm);
        // The position keeps its distance from the margin: PosY 30 with top margin 20 becomes 35
        // when the margin is set to 25.
        run.PosY = run.PosY - st.MarginTop + m;
        st.MarginTop = m;
        run.PlainRow = run.RowOf(run.PosY);
        break;
    }
    case Op::ML: {
        const double m = Real(line, Col::Margin::Mm);
        run.PosX = run.PosX - st.MarginLeft + m;
        st.MarginLeft = m;
        break;
    }
    case Op::MB: st.MarginBottom = Real(line, Col::Margin::Mm); break;
    case Op::PC:
        DrawPicture(run, Text(line, Col::Picture::File), run.PosX, run.PosY, Real(line, Col::Picture::W) * 0.1,
                    Real(line, Col::Picture::H) * 0.1);
        break;
    case Op::BP:
        if (quillo) {
            // The type is limited to 1..4, as in Barcode::Type. The module is given in tenths of a
            // millimetre, and 0 means 0.4 mm.
            st.BarType = Limit(Int(line, Col::BarSettings::Type), 1, 4);
            st.BarHeight = Real(line, Col::BarSettings::Height);
            st.BarModule = Real(line, Col::BarSettings::Module) * 0.1;
            if (st.BarModule == 0)
                st.BarModule = 0.4;
            st.BarAngle = Int(line, Col::BarSettings::Angle);
        }
        break;
    case Op::BC:
        if (quillo)
            DrawBarcode(run, Text(line, Col::Barcode::Data));
        break;
    case Op::EM:
        if (quillo) {
            // Each field is kept in the render state; MailSender and MailSubject read the values
            // left after the last page.
            switch (MailFieldOf(line)) {
            case MailField::Address: st.MailTo = Text(line, Col::Mail::Text); break;
            case MailField::Sender: st.MailSender = Text(line, Col::Mail::Text); break;
            case MailField::Subject: st.MailSubject = Text(line, Col::Mail::Text); break;
            case MailField::Action: st.MailMode = Int(line, Col::Mail::Mode); break;
            case MailField::None: break;
            }
        }
        break;
    default:
        break;
    }
}

void TPrintOutput::SelectFont(PageRun &run, const QString &name, int size, bool bold, bool italic, bool underline)
{
    // In the e-mail text fonts change nothing, so line heights stay as they were.
    if (run.Mail())
        return;
    TRenderState &st = run.st;
    st.FontName = name;
    st.FontSize = size;
    st.FontBold = bold;
    st.FontItalic = italic;
    st.FontUnderline = underline;
    // Only the current part's record takes the new line height.
    run.q().LineHeight = LineHeightOf(size);
    if (run.Drawing())
        ApplyCanvasFont(run);
}

void TPrintOutput::ApplyCanvasFont(PageRun &run)
{
    const TRenderState &st = run.st;
    double pixels;
    // Point size to pixels is pt × px/mm × 25.4 / 72. The preview first rounds the zoomed point
    // size: 9 pt at 150 % is 13.5, which becomes 14. At 4 px/mm that gives 14 × 101.6 / 72 ≈ 19.8,
    // so 20 px.
    if (run.printing) {
        pixels = st.FontSize * (PrinterPixelsPerMm * 25.4) / 72;
    } else {
        const double size = std::nearbyint(double(st.FontSize) * Zoom / 100);
        pixels = size * (ScreenPixelsPerMm * 25.4) / 72;
    }
    run.canvas->SetFont(CanvasFont{st.FontName, Px(pixels), st.FontBold, st.FontItalic, st.FontUnderline});
}

void TPrintOutput::SelectPen(PageRun &run, int width, QChar style)
{
    if (run.Mail())
        return;
    // The width is in tenths of a millimetre; only the style 'D' makes the pen dotted.
    run.st.PenWidth = width;
    run.st.PenDotted = style == QLatin1Char('D');
    if (run.Drawing())
        ApplyCanvasPen(run);
}

void TPrintOutput::ApplyCanvasPen(PageRun &run)
{
    // A negative width gives a one-pixel pen; otherwise width 3 at 10 px/mm gives 3 px.
    const int width = run.st.PenWidth < 0 ? 1 : Px(run.st.PenWidth * 0.1 * run.scale);
    run.canvas->SetPen(width, run.st.PenDotted, Qt::black);
}

void TPrintOutput::DrawLine(PageRun &run, double x1, double y1, double x2, double y2)
{
    // Dry and e-mail passes draw nothing; the callers still keep the position.
    if (!run.Drawing())
        return;
    run.canvas->DrawLine(run.LinePt(x1), run.LinePt(y1), run.LinePt(x2), run.LinePt(y2));
}

void TPrintOutput::DrawFrame(PageRun &run, double x, double y, double w, double h)
{
    DrawLine(run, x, y, x + w, y);
    DrawLine(run, x + w, y, x + w, y + h);
    DrawLine(run, x, y + h, x + w, y + h);
    DrawLine(run, x, y, x, y + h);
}

void TPrintOutput::DrawShadedBox(PageRun &run, double x, double y, double w, double h)
{
    if (!run.Drawing())
        return;
    // Filled light grey between the corners, placed like lines.
    run.canvas->DrawRectangle(run.LinePt(x), run.LinePt(y), run.LinePt(x + w), run.LinePt(y + h),
                              QColor(0xC0, 0xC0, 0xC0));
}

void TPrintOutput::DrawMarker(PageRun &run)
{
    // A square of MarkerSize mm around the current point: size 4 runs from 2 mm left and above it
    // to 2 mm right and below.
    if (run.MarkerSize <= 0)
        return;
    const double h = run.MarkerSize / 2.0;
    const double x = run.PosX, y = run.PosY;
    DrawLine(run, x - h, y - h, x + h, y - h);
    DrawLine(run, x + h, y - h, x + h, y + h);
    DrawLine(run, x + h, y + h, x - h, y + h);
    DrawLine(run, x - h, y + h, x - h, y - h);
}

void TPrintOutput::FillCellBackground(PageRun &run, double w)
{
    if (!run.Drawing())
        return;
    const TFontRecord &q = run.q();
    // White cells get no fill; only the low three bytes of the colour are compared.
    if ((q.CellColour & 0xFFFFFF) == kWhite)
        return;
    // The fill spans the cell width and the line height plus extra spacing.
    run.canvas->DrawRectangle(run.LinePt(run.PosX), run.LinePt(run.PosY), run.BgHi(run.PosX + w),
                              run.BgHi(run.PosY + q.LineHeight + q.ExtraSpacing), WinColour(q.CellColour));
}

void TPrintOutput::DrawCellBorders(PageRun &run, double w)
{
    if (!run.Drawing())
        return;
    const TFontRecord &q = run.q();
    // Borders use the same height as the background, the line height plus extra spacing.
    const double x = run.PosX, y = run.PosY, h = q.LineHeight + q.ExtraSpacing;
    if (q.BorderTop)
        DrawLine(run, x, y, x + w, y);
    if (q.BorderBottom)
        DrawLine(run, x, y + h, x + w, y + h);
    if (q.BorderLeft)
        DrawLine(run, x, y, x, y + h);
    if (q.BorderRight)
        DrawLine(run, x + w, y, x + w, y + h);
}

// mode: 0 T+, 1 TL, 2 TM, 3 TR
void TPrintOutput::TextCell(PageRun &run, int mode, const QString &line, const QString &text, double w)
{
    TFontRecord &q = run.q();
    // A top border adds half a millimetre of spacing, which lowers the text of this cell and
    // lengthens the next NewLine.
    if (q.BorderTop)
        q.ExtraSpacing = 0.5;
    // Plain text advances 2.1 mm per character of the whole command line for T+, and by the cell
    // width otherwise.
    if (run.Text()) {
        PutPlainText(run, mode, text, run.PosX, w);
        run.PosX += mode == 0 ? 2.1 * double(line.size()) : w;
    } else if (run.Drawing()) {
        PrintCanvas &c = *run.canvas;
        // a TL cell of given width is the common case and needs no measuring
        const int t = (mode == 1 && w != 0) ? 0 : c.TextWidth(text);
        const double tmm = t / run.scale;
        double cw = w;
        // T+ and a TL without width get a cell as wide as the text, rounded to whole millimetres.
        if (mode == 0 || (mode == 1 && w == 0))
            cw = std::nearbyint(tmm);
        FillCellBackground(run, cw);
        // Text sits 0.5 mm plus the extra spacing below the line's top.
        const double top = run.PosY + 0.5 + q.ExtraSpacing;
        const int ty = run.TextPt(top);
        int tx;
        switch (mode) {
        // Right-aligned text ends 1 mm inside the cell's right edge; TL and T+ start 1 mm inside
        // its left edge.
        case 3: tx = run.TextPt(run.PosX) + Px((w - 1) * run.scale) - t; break;
        case 2: tx = run.TextPt(run.PosX) + (Px(w * run.scale) - t) / 2; break;
        default: tx = run.TextPt(run.PosX + 1); break;
        }
        // T+ is drawn without clipping; the other modes are clipped to the cell and one line
        // height.
        if (mode == 0) {
            c.DrawText(tx, ty, text, nullptr);
        } else {
            int right = run.ClipHi(run.PosX + cw);
            // A cell as wide as its text (whole mm) would cut off the text's end.
            if (mode == 1 && w == 0)
                right = std::max(right, tx + t + 1);
            const QRect clip(QPoint(run.TextPt(run.PosX), ty), QPoint(right - 1, run.ClipHi(top + q.LineHeight) - 1));
            c.DrawText(tx, ty, text, &clip);
        }
        DrawCellBorders(run, cw);
        // T+ moves on by the measured, unrounded text width, the other modes by the cell width.
        run.PosX += mode == 0 ? tmm : cw;
    }
    // A dry drawing pass takes neither branch above but still marks content and resets the colour,
    // so its render state matches a drawn pass. A colour set by TC lasts for one cell only.
    run.ContentDrawn = true;
    q.CellColour = kWhite;
}

void TPrintOutput::TextLeft(PageRun &run, const QString &line, double w)
{
    TextCell(run, 1, line, Text(line, Col::Cell::Text), w);
}

void TPrintOutput::TextRight(PageRun &run, const QString &line, double w)
{
    TextCell(run, 3, line, Text(line, Col::Cell::Text), w);
}

void TPrintOutput::TextCentered(PageRun &run, const QString &line, double w)
{
    TextCell(run, 2, line, Text(line, Col::Cell::Text), w);
}

void TPrintOutput::TextAppend(PageRun &run, const QString &line)
{
    TextCell(run, 0, line, Text(line, Col::Append::Text), 0);
}

void TPrintOutput::NewLine(PageRun &run)
{
    TFontRecord &q = run.q();
    // The first NL of a page, before any cell, does not move down; after that every NL advances by
    // the line height plus extra spacing, even over an empty line.
    if (run.ContentDrawn) {
        run.PosY += q.LineHeight + q.ExtraSpacing;
        run.PlainRow += 1;
    }
    run.PosX = run.st.MarginLeft;
    run.ContentDrawn = true;
    // Extra spacing from lines and top borders applies to one step only.
    q.ExtraSpacing = 0;
}

void TPrintOutput::PutPlainText(PageRun &run, int mode, const QString &text, double x, double w)
{
    // The text page has 100 columns across 210 mm: x = 42 mm gives column 20, index 19. Positions
    // beyond 700 rows or 100 columns are dropped.
    const int col = Px(x * 100 / 210);
    const int row = run.PlainRow;
    if (row < 0 || col < 0 || row > 700 || col > 100)
        return;
    // Empty rows are added until the target row exists.
    while (m_plainTextPage.size() <= row)
        m_plainTextPage << QString();
    QString &r = m_plainTextPage[row];
    // col counts from 1 like every column of a line (0 still lands in the first one)
    const int first = std::max(col, 1) - 1;
    int start = first;
    if (mode != 0) {
        const int cells = Px(w * 100 / 210);
        // A cell with a width first puts an empty text over its whole span, then the text is
        // placed inside it.
        if (cells > 0)
            r = PutAt(QString(), r, first, cells);
        const int len = int(text.size());
        // With 10 cells and 4 characters, TR starts 6 cells in and TM 3; text longer than the cell
        // starts at the cell's first column.
        if (mode == 3)
            start = first + std::max(0, cells - len);
        else if (mode == 2)
            start = first + std::max(0, (cells - len) / 2);
    }
    if (!text.isEmpty())
        r = PutAt(text, r, start, 0);
}

void TPrintOutput::DrawPicture(PageRun &run, const QString &file, double x, double y, double w, double h)
{
    // Nothing is drawn in the e-mail text, and following the state draws nothing either.
    if (!run.Drawing())
        return;
    // A box without width or height has no room: stretching into it would distort.
    if (!(w > 0) || !(h > 0))
        return;
    // When Load gives no image, nothing is drawn.
    const QImage *image = m_pictures.Load(file);
    if (!image)
        return;
    // The fitted rectangle is relative to the box's top-left corner.
    const QRectF fit = FitPicture(w, h, image->size());
    const int left = run.TextPt(x + fit.x());
    const int top = run.TextPt(y + fit.y());
    run.canvas->DrawImage(left, top, left + Px(fit.width() * run.scale), top + Px(fit.height() * run.scale), *image);
}

void TPrintOutput::DrawBarcode(PageRun &run, const QString &data)
{
    if (!run.Drawing())
        return;
    const QVector<int> modules = Barcode::Modules(run.st.BarType, data);
    // A zero or negative height draws nothing, and so does data the type cannot encode.
    const int height = Px(run.st.BarHeight * run.scale);
    if (modules.isEmpty() || height <= 0)
        return;
    // A module narrower than a pixel (small preview zoom) still shows its bars.
    const int module = std::max(1, Px(run.st.BarModule * run.scale));
    QVector<int> widths;
    widths.reserve(modules.size());
    // A 0.4 mm module at 10 px/mm is 4 px, so a wide Code 39 element is 8 px.
    for (int m : modules)
        widths << m * module;
    // The bars start where a TL cell's text would: 1 mm in, and 0.5 mm plus the extra spacing
    // down.
    run.canvas->DrawBars(run.TextPt(run.PosX + 1), run.TextPt(run.PosY + 0.5 + run.q().ExtraSpacing), height, widths,
                         run.st.BarAngle);
}
