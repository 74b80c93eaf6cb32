// Stores and paginates a 2,000-page stream, then draws every page onto an image,
// once through the interpreter and once as the same primitives in plain QPainter calls.
// Then the first page of a 5,000-page print file against that of a one-page file: each
// a fresh process that loads the file and draws its first page, as the preview does.
#include "quillo/print/PrintFile.h"
#include "quillo/print/PrintOutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Header and footer definitions come first, followed by rows cycling through eight patterns. Each
// line is also fed to a probe output, so paging can be checked as the stream grows. Rows are added
// until the probe's LastPage reaches pages - 1 and its StorePage has moved past LastPage. The
// returned list holds the same lines in the same order as the probe received them.
QStringList MakeStream(int pages)
{
    QStringList s;
    s << "TIBenchmark" << "H+" << "ZE014B  Arial" << "TL100Wartungsbericht" << "TR080Musterfirma" << "NL"
      << "LW005" << "LH190" << "NL" << "ZE010   Arial" << "H-"
      << "F+" << "LH190" << "NL" << "TL020Seite" << "PN" << "XX150" << "TL040Fusszeile" << "F-";
    TPrintOutput probe;
    int row = 0;
    for (const QString &l : s)
        probe.AddLine(l);
    while (probe.LastPage() < pages - 1 || probe.StorePage() == probe.LastPage()) {
        QStringList rows;
        switch (row % 8) {
        case 0: rows << "TDOULR" << "TC$00FFFF" << "TL040Kunde" << "TL060Heizungsbau Meier" << "TR030123,45" << "TD"; break;
        case 1: rows << "TL040Brenner" << "TM050Typ A 17" << "TR030 9.876,00"; break;
        case 2: rows << "LW003D" << "LH120" << "LW002"; break;
        case 3: rows << "RE030004" << "X+032" << "T+Abgasverlust 7,2 %" << "PN"; break;
        case 4: rows << "TL000Messwert" << "XX080" << "TR040 212 mg/kWh"; break;
        case 5: rows << "MP" << "XY01500050" << "LL01800090" << "RP" << "RA040004"; break;
        case 6: rows << "ZE012I  Times New Roman" << "TL120Bemerkung zur Anlage" << "ZE010   Arial"; break;
        default: rows << "TC255" << "TL030rot" << "LV000" << "TL050Zeile" << "EMSUBetreff"; break;
        }
        rows << "NL";
        // row runs on across page breaks, so row 9 uses pattern 1 again.
        ++row;
        for (const QString &l : rows) {
            probe.AddLine(l);
            s << l;
        }
        if (probe.LastPage() == pages - 1 && probe.StorePage() > probe.LastPage())
            break;
    }
    return s;
}

// One record per canvas call. a to d hold the integer arguments: coordinates, or the pen width in
// a for Pen. The other fields are filled only for the kinds that carry them.
struct Op
{
    enum Kind { Font, Pen, Text, Line, Rect, Fill };
    Op(Kind k, int a_ = 0, int b_ = 0, int c_ = 0, int d_ = 0)
        : kind(k), a(a_), b(b_), c(c_), d(d_)
    {
    }
    Kind kind;
    int a = 0, b = 0, c = 0, d = 0;
    QString text;
    QColor colour;
    CanvasFont font;
    bool dotted = false;
    bool clipped = false;
    QRect clip;
};

// Keeps the device primitives so they can be drawn again without the interpreter.
class CaptureCanvas : public PrintCanvas
{
public:
    std::vector<Op> ops;
    // A small image gives QFontMetrics a paint device, so text widths are measured at an image's
    // resolution without a painter.
    QImage scratch{8, 8, QImage::Format_RGB32};
    QFont font;

    void SetFont(const CanvasFont &f) override
    {
        Op op(Op::Font);
        op.font = f;
        ops.push_back(op);
        // Keeps a QFont built the same way Replay builds it, so TextWidth answers for the most
        // recently set font.
        font = QFont(QPainterCanvas::MapFontFamily(f.Name));
        font.setPixelSize(qMax(1, f.PixelSize));
        font.setBold(f.Bold);
        font.setItalic(f.Italic);
        font.setUnderline(f.Underline);
    }
    void SetPen(int width, bool dotted, const QColor &colour) override
    {
        Op op(Op::Pen, width);
        op.dotted = dotted;
        op.colour = colour;
        ops.push_back(op);
    }
    int TextWidth(const QString &text) override { return QFontMetrics(font, &scratch).horizontalAdvance(text); }
    void DrawText(int x, int yTop, const QString &text, const QRect *clip) override
    {
        Op op(Op::Text, x, yTop);
        op.text = text;
        if (clip) {
            op.clipped = true;
            op.clip = *clip;
        }
        ops.push_back(op);
    }
    void DrawLine(int x1, int y1, int x2, int y2) override { ops.push_back(Op(Op::Line, x1, y1, x2, y2)); }
    void DrawRectangle(int l, int t, int r, int b, const QColor &fill) override
    {
        Op op(Op::Rect, l, t, r, b);
        op.colour = fill;
        ops.push_back(op);
    }
    void FillRect(int l, int t, int r, int b, const QColor &fill) override
    {
        Op op(Op::Fill, l, t, r, b);
        op.colour = fill;
        ops.push_back(op);
    }
};

// Draws one page's recorded calls with plain QPainter calls. DrawText receives the top of the
// text, while QPainter::drawText with a point expects the baseline. ascent is therefore tracked,
// starting from the painter's default font and updated with every Font op.
void Replay(QPainter &p, const std::vector<Op> &ops)
{
    int ascent = QFontMetrics(p.font(), p.device()).ascent();
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::Font: {
            QFont f(QPainterCanvas::MapFontFamily(op.font.Name));
            f.setPixelSize(qMax(1, op.font.PixelSize));
            f.setBold(op.font.Bold);
            f.setItalic(op.font.Italic);
            f.setUnderline(op.font.Underline);
            p.setFont(f);
            ascent = QFontMetrics(f, p.device()).ascent();
            break;
        }
        case Op::Pen: {
            QPen pen(op.colour);
            pen.setWidth(op.a);
            pen.setStyle(op.dotted ? Qt::DotLine : Qt::SolidLine);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            break;
        }
        case Op::Text:
            if (op.clipped) {
                p.save();
                // save and restore limit the clip to this one text.
                p.setClipRect(op.clip, Qt::IntersectClip);
            }
            p.drawText(QPoint(op.a, op.b + ascent), op.text);
            if (op.clipped)
                p.restore();
            break;
        case Op::Line: p.drawLine(op.a, op.b, op.c, op.d); break;
        case Op::Rect:
            p.setBrush(op.colour);
            // The width and height are the right and bottom minus the left and top, less one. For
            // example, l = 10 and r = 20 give a width of 9.
            p.drawRect(QRect(op.a, op.b, op.c - op.a - 1, op.d - op.b - 1));
            // Resets the brush so later shapes drawn with the painter are not filled.
            p.setBrush(Qt::NoBrush);
            break;
        // A QRect made from two points includes both corners, so c - 1 and d - 1 cover columns a
        // to c - 1. For example, (0, 0, 10, 10) fills 10 by 10 pixels.
        case Op::Fill: p.fillRect(QRect(QPoint(op.a, op.b), QPoint(op.c - 1, op.d - 1)), op.colour); break;
        }
    }
}

// Returns VmHWM, the peak resident size in kB, from Linux's /proc. It returns 0 when the file
// cannot be opened or the line is absent. mid(6) skips "VmHWM:", and the first token after
// trimming is the number.
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Child: load the file, draw its first page (or, whole, its last) into an image, say
// how long and how much.
int FirstPage(const QString &file, bool whole = false)
{
    // The timer starts before Load, so the reported time covers loading plus drawing one page.
    QElapsedTimer t;
    t.start();
    TPrintOutput out;
    if (!PrintFile::Load(out, file))
        return 1;
    out.Printing = false;
    out.Zoom = 80;
    // Pixels per mm at this zoom. The image is an A4 page of 210 by 297 mm plus 6 pixels.
    const double s = out.ScreenPixelsPerMm * out.Zoom / 100;
    QImage img(qRound(210 * s) + 6, qRound(297 * s) + 6, QImage::Format_RGB32);
    QPainter painter(&img);
    QPainterCanvas canvas(painter);
    out.ClearPreview(canvas, img.width(), img.height());
    out.RenderPage(whole ? out.LastPage() : 0, canvas);
    // Writes exactly two space-separated fields, milliseconds and peak kB; RunChild parses exactly
    // this.
    std::printf("%.2f %ld\n", t.nsecsElapsed() / 1e6, PeakKb());
    return 0;
}

struct Child
{
    double wallMs = 0; // process start to end
    double loadMs = 0; // load and first page inside the process
    long peakKb = 0;
};

// Starts this same executable in child mode and times it from start to exit. It returns false on a
// 120 s timeout, a nonzero exit code or output that is not two fields. c->wallMs is already set
// when the parse fails.
bool RunChild(const QString &self, const QString &file, Child *c, bool whole = false)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(self, {whole ? QStringLiteral("--last-page") : QStringLiteral("--first-page"), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    c->wallMs = t.nsecsElapsed() / 1e6;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 2)
        return false;
    c->loadMs = f[0].toDouble();
    c->peakKb = f[1].toLong();
    return true;
}

// Both files come from MakeStream. The function succeeds only if both saves work and the outputs
// hold exactly 5000 and 1 pages, since LastPage counts from 0.
bool WriteFiles(const QString &longFile, const QString &shortFile)
{
    TPrintOutput big;
    for (const QString &l : MakeStream(5000))
        big.AddLine(l);
    TPrintOutput small;
    for (const QString &l : MakeStream(1))
        small.AddLine(l);
    return PrintFile::Save(big, longFile) && PrintFile::Save(small, shortFile) && big.LastPage() == 4999
           && small.LastPage() == 0;
}

// Takes its argument by value, so sorting leaves the caller's data alone. It returns the element
// at size / 2; with 9 values that is the fifth. main always passes 9 or 3 values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is created, so fonts and images work without a display. Each
    // child runs this same code and sets it again.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The child modes are checked first, so a child never runs the benchmark itself.
    if (argc == 3 && qstrcmp(argv[1], "--first-page") == 0)
        return FirstPage(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--last-page") == 0)
        return FirstPage(QString::fromLocal8Bit(argv[2]), true);
    // --files <dir>: only write the two print files, for profiling the child
    if (argc == 3 && qstrcmp(argv[1], "--files") == 0)
        return WriteFiles(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/lang.pmt"),
                          QString::fromLocal8Bit(argv[2]) + QStringLiteral("/kurz.pmt"))
                   ? 0
                   : 1;
    const int pages = 2000;
    const QStringList stream = MakeStream(pages);

    TPrintOutput out;
    QElapsedTimer t;
    t.start();
    out.ResetOutput();
    for (const QString &l : stream)
        out.AddLine(l);
    const double storeMs = t.nsecsElapsed() / 1e6;
    std::printf("store: %lld lines, %d pages in %.1f ms (%.0f lines/s)\n", (long long)stream.size(),
                out.LastPage() + 1, storeMs, stream.size() / (storeMs / 1000));

    double worst = 0;
    for (int zoom : {80, 120}) {
        out.Printing = false;
        // Fixes 96 dpi, so image sizes do not depend on the machine's screen.
        out.ScreenPixelsPerMm = 96 / 25.4;
        out.Zoom = zoom;
        const double s = out.ScreenPixelsPerMm * zoom / 100;
        // At zoom 80, s is about 3.024 pixels per mm, giving 641 by 904 pixels; at zoom 120, s is
        // about 4.535, giving 958 by 1353.
        const QSize size(qRound(210 * s) + 6, qRound(297 * s) + 6);
        QImage img(size, QImage::Format_RGB32);

        // Captures every page once per zoom, outside the timing. Each page gets its own
        // CaptureCanvas, so each vector holds one page's calls.
        std::vector<std::vector<Op>> captured(size_t(out.LastPage()) + 1);
        for (int k = 0; k <= out.LastPage(); ++k) {
            CaptureCanvas cap;
            out.ClearPreview(cap, size.width(), size.height());
            out.RenderPage(k, cap);
            captured[size_t(k)] = std::move(cap.ops);
        }
        // Ours and the plain calls in turn, best of three each, so the drift of a
        // shared machine lands on both sides.
        double renderMs = 1e300, plainMs = 1e300;
        for (int run = 0; run < 3; ++run) {
            out.SetLandscape(true); // drops the page states: the dry pass counts in the render time
            out.SetLandscape(false);
            t.restart();
            for (int k = 0; k <= out.LastPage(); ++k) {
                // A new painter for each page in both loops, so its setup cost falls on both sides
                // alike.
                QPainter painter(&img);
                QPainterCanvas canvas(painter);
                out.ClearPreview(canvas, size.width(), size.height());
                out.RenderPage(k, canvas);
            }
            // qMin over the three runs keeps the best time.
            renderMs = qMin(renderMs, t.nsecsElapsed() / 1e6);
            t.restart();
            for (const auto &ops : captured) {
                QPainter painter(&img);
                Replay(painter, ops);
            }
            plainMs = qMin(plainMs, t.nsecsElapsed() / 1e6);
        }
        // Above 1 means the interpreter is slower than replaying its own primitives.
        const double ratio = renderMs / plainMs;
        worst = qMax(worst, ratio);
        std::printf("render preview %d %%: %d pages in %.1f ms (%.1f pages/s); plain QPainter %.1f ms; ratio %.2f\n",
                    zoom, out.LastPage() + 1, renderMs, (out.LastPage() + 1) / (renderMs / 1000), plainMs, ratio);
    }

    // First page of a long print file against a one-page file, alternating A B A B so
    // drift of a shared machine lands on both sides.
    QTemporaryDir tmp;
    const QString longFile = tmp.filePath(QStringLiteral("lang.pmt"));
    const QString shortFile = tmp.filePath(QStringLiteral("kurz.pmt"));
    if (!WriteFiles(longFile, shortFile)) {
        std::fprintf(stderr, "cannot write the print files\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> longWall, shortWall, longIn, shortIn;
    long longPeak = 0, shortPeak = 0;
    Child c;
    // The results of these two warm-up runs are overwritten and not used.
    RunChild(self, longFile, &c); // warm the file cache
    RunChild(self, shortFile, &c);
    for (int round = 0; round < 9; ++round) {
        for (const bool isLong : {true, false}) {
            if (!RunChild(self, isLong ? longFile : shortFile, &c)) {
                std::fprintf(stderr, "the first-page child failed\n");
                return 1;
            }
            (isLong ? longWall : shortWall).push_back(c.wallMs);
            (isLong ? longIn : shortIn).push_back(c.loadMs);
            long &peak = isLong ? longPeak : shortPeak;
            // Keeps the highest peak of each file over all rounds.
            peak = std::max(peak, c.peakKb);
        }
    }
    // The ratio of the median whole-process times, long file over one-page file.
    const double firstRatio = Median(longWall) / Median(shortWall);
    worst = qMax(worst, firstRatio);
    std::printf("first page, 5000-page file (%lld KB): process %.1f ms (load and page %.1f ms), peak %ld KB\n",
                (long long)(QFileInfo(longFile).size() / 1024), Median(longWall), Median(longIn), longPeak);
    std::printf("first page, one-page file: process %.1f ms (load and page %.1f ms), peak %ld KB; ratio %.2f\n",
                Median(shortWall), Median(shortIn), shortPeak, firstRatio);
    // For the record, not in the ratio: the whole long file read and its last page drawn.
    std::vector<double> wholeIn;
    long wholePeak = 0;
    for (int run = 0; run < 3; ++run) {
        if (!RunChild(self, longFile, &c, true)) {
            std::fprintf(stderr, "the last-page child failed\n");
            return 1;
        }
        wholeIn.push_back(c.loadMs);
        wholePeak = std::max(wholePeak, c.peakKb);
    }
    std::printf("last page, 5000-page file read whole: %.1f ms, peak %ld KB (%.1f KB a page above the one-page file)\n",
                Median(wholeIn), wholePeak, double(wholePeak - shortPeak) / 5000);
    std::printf("worst ratio: %.2f\n", worst);
    return 0;
}
