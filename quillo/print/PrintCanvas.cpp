/*
 * Two canvases behind the PrintCanvas interface. QPainterCanvas draws through an open QPainter. It
 * keeps a QFontMetrics for the painter's current font, so TextWidth and the baseline in DrawText
 * match the last SetFont. It also turns the exclusive right and bottom edges into Qt's inclusive
 * rectangles. RecordingCanvas appends one text line per call to Ops and measures text with fixed
 * widths. The base DrawImage and DrawBars do nothing, so a canvas that only measures can leave
 * them alone.
 */
#include "quillo/print/PrintCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

// The metrics start from the painter's current font, so TextWidth works before the first SetFont.
QPainterCanvas::QPainterCanvas(QPainter &painter)
    : m_painter(painter)
    , m_metrics(painter.font(), painter.device())
{
}

QString QPainterCanvas::MapFontFamily(const QString &name)
{
    // Names are compared trimmed and in lowercase. Any other name comes back exactly as given.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("arial") || n == QLatin1String("helvetica") || n == QLatin1String("ms sans serif"))
        return QStringLiteral("Liberation Sans");
    if (n == QLatin1String("times new roman") || n == QLatin1String("times"))
        return QStringLiteral("Liberation Serif");
    if (n == QLatin1String("courier new") || n == QLatin1String("courier"))
        return QStringLiteral("Liberation Mono");
    return name;
}

void QPainterCanvas::SetFont(const CanvasFont &font)
{
    QFont f(MapFontFamily(font.Name));
    // A size of zero or less becomes one pixel.
    f.setPixelSize(qMax(1, font.PixelSize));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    m_painter.setFont(f);
    // The metrics are rebuilt against the device so TextWidth and the ascent use the new font in
    // device pixels.
    m_metrics = QFontMetrics(f, m_painter.device());
}

void QPainterCanvas::SetPen(int width, bool dotted, const QColor &colour)
{
    QPen pen(colour);
    // A negative width becomes 0. Flat caps keep line ends at their endpoints, where square caps
    // would add half the pen width beyond them.
    pen.setWidth(qMax(0, width));
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
}

int QPainterCanvas::TextWidth(const QString &text)
{
    return m_metrics.horizontalAdvance(text);
}

void QPainterCanvas::DrawText(int x, int yTop, const QString &text, const QRect *clip)
{
    // An empty clip draws nothing. A clip is intersected with any clip already set, and
    // save/restore keeps it to this one text.
    if (clip) {
        if (clip->isEmpty())
            return;
        m_painter.save();
        m_painter.setClipRect(*clip, Qt::IntersectClip);
    }
    // The ascent moves the cell top down to the baseline that QPainter expects.
    m_painter.drawText(QPoint(x, yTop + m_metrics.ascent()), text);
    if (clip)
        m_painter.restore();
}

void QPainterCanvas::DrawLine(int x1, int y1, int x2, int y2)
{
    m_painter.drawLine(x1, y1, x2, y2);
}

void QPainterCanvas::DrawRectangle(int left, int top, int right, int bottom, const QColor &fill)
{
    // Empty or inverted rectangles draw nothing.
    if (right <= left || bottom <= top)
        return;
    const QBrush old = m_painter.brush();
    m_painter.setBrush(fill);
    // QPainter's outline covers right and bottom inclusive; GDI stops one pixel short.
    m_painter.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).adjusted(0, 0, -1, -1));
    m_painter.setBrush(old);
}

void QPainterCanvas::FillRect(int left, int top, int right, int bottom, const QColor &fill)
{
    if (right <= left || bottom <= top)
        return;
    // fillRect's rectangle is inclusive, so right - 1 fills exactly right - left pixels.
    m_painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), fill);
}

void PrintCanvas::DrawImage(int, int, int, int, const QImage &) {}

void PrintCanvas::DrawBars(int, int, int, const QVector<int> &, int) {}

void QPainterCanvas::DrawImage(int left, int top, int right, int bottom, const QImage &image)
{
    if (right <= left || bottom <= top || image.isNull())
        return;
    m_painter.save();
    // Smooth scaling only applies while the image is stretched; restore drops the hint again.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.drawImage(QRect(left, top, right - left, bottom - top), image);
    m_painter.restore();
}

void QPainterCanvas::DrawBars(int left, int top, int height, const QVector<int> &widths, int angle)
{
    if (height <= 0)
        return;
    m_painter.save();
    // Translating first makes (left, top) the pivot of the rotation. Multiples of 360 skip the
    // rotation.
    m_painter.translate(left, top);
    // Qt turns clockwise on the y-down page.
    if (angle % 360 != 0)
        m_painter.rotate(-angle);
    int x = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        // Even indexes are bars and odd ones are spaces; both advance x. The widths {2,1,3} fill x
        // 0–1 and 3–5.
        if (i % 2 == 0)
            m_painter.fillRect(QRect(x, 0, widths[i], height), Qt::black);
        x += widths[i];
    }
    m_painter.restore();
}

namespace {
QString Hex(const QColor &c)
{
    return c.name(QColor::HexRgb);
}
} // namespace

void RecordingCanvas::SetFont(const CanvasFont &font)
{
    // Kept for TextWidth.
    Font = font;
    QString style;
    if (font.Bold)
        style += QLatin1Char('B');
    if (font.Italic)
        style += QLatin1Char('I');
    if (font.Underline)
        style += QLatin1Char('U');
    // Style letters come in B, I, U order, or "-" when there are none; for example "font Arial 40
    // BI".
    Ops << QStringLiteral("font %1 %2 %3").arg(font.Name).arg(font.PixelSize).arg(style.isEmpty() ? QStringLiteral("-") : style);
}

void RecordingCanvas::SetPen(int width, bool dotted, const QColor &colour)
{
    // For example "pen 1 dot #ff0000".
    Ops << QStringLiteral("pen %1 %2 %3").arg(width).arg(dotted ? QStringLiteral("dot") : QStringLiteral("solid"), Hex(colour));
}

int RecordingCanvas::TextWidth(const QString &text)
{
    // A PixelSize of 20 gives 10 per character, so "abc" is 30. Sizes below 2 still give 1 per
    // character.
    return int(text.size()) * qMax(1, Font.PixelSize / 2);
}

void RecordingCanvas::DrawText(int x, int yTop, const QString &text, const QRect *clip)
{
    QString op = QStringLiteral("text %1 %2 '%3'").arg(x).arg(yTop).arg(text);
    if (clip)
        op += QStringLiteral(" clip %1 %2 %3 %4").arg(clip->left()).arg(clip->top()).arg(clip->right() + 1).arg(clip->bottom() + 1);
    Ops << op;
}

void RecordingCanvas::DrawLine(int x1, int y1, int x2, int y2)
{
    Ops << QStringLiteral("line %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
}

void RecordingCanvas::DrawRectangle(int left, int top, int right, int bottom, const QColor &fill)
{
    // Logged even when the rectangle is empty, where QPainterCanvas draws nothing.
    Ops << QStringLiteral("rect %1 %2 %3 %4 %5").arg(left).arg(top).arg(right).arg(bottom).arg(Hex(fill));
}

void RecordingCanvas::FillRect(int left, int top, int right, int bottom, const QColor &fill)
{
    Ops << QStringLiteral("fill %1 %2 %3 %4 %5").arg(left).arg(top).arg(right).arg(bottom).arg(Hex(fill));
}

void RecordingCanvas::DrawImage(int left, int top, int right, int bottom, const QImage &image)
{
    // Only the picture's size is recorded, not its pixels.
    Ops << QStringLiteral("image %1 %2 %3 %4 %5x%6").arg(left).arg(top).arg(right).arg(bottom).arg(image.width()).arg(image.height());
}

void RecordingCanvas::DrawBars(int left, int top, int height, const QVector<int> &widths, int angle)
{
    QStringList w;
    for (int v : widths)
        w << QString::number(v);
    // For example "bars 5 7 40 90 2,1,3".
    Ops << QStringLiteral("bars %1 %2 %3 %4 %5").arg(left).arg(top).arg(height).arg(angle).arg(w.join(QLatin1Char(',')));
}
