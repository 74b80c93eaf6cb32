#pragma once
// The surface the page interpreter draws on, in device pixels. Rectangles follow the
// old GDI rule: right and bottom are exclusive.
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;

struct CanvasFont
{
    QString Name;      // as the ZE line names it ("Arial"); canvases map it to an installed family
    int PixelSize = 0; // em height in device pixels
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool operator==(const CanvasFont &) const = default;
};

class PrintCanvas
{
public:
    virtual ~PrintCanvas() = default;
    virtual void SetFont(const CanvasFont &font) = 0;
    // width in device pixels (0 draws one pixel wide)
    virtual void SetPen(int width, bool dotted, const QColor &colour) = 0;
    virtual int TextWidth(const QString &text) = 0;
    // (x, yTop) is the top-left corner of the character cell, not the baseline.
    // clip, when given, holds left/top inclusive and right/bottom exclusive.
    virtual void DrawText(int x, int yTop, const QString &text, const QRect *clip) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
    // Filled with fill and outlined with the pen.
    virtual void DrawRectangle(int left, int top, int right, int bottom, const QColor &fill) = 0;
    // Filled without outline.
    virtual void FillRect(int left, int top, int right, int bottom, const QColor &fill) = 0;
    // The picture stretched into the rectangle. Canvases that only measure may ignore it.
    virtual void DrawImage(int left, int top, int right, int bottom, const QImage &image);
    // Black bars of a bar code: widths alternate bar and space from (left, top) to the
    // right, each bar height pixels high; the whole is turned about (left, top) by
    // angle degrees anticlockwise. Canvases that only measure may ignore it.
    virtual void DrawBars(int left, int top, int height, const QVector<int> &widths, int angle);
};

// Printer, preview widget, QImage or PDF: whatever the painter is open on.
class QPainterCanvas : public PrintCanvas
{
public:
    explicit QPainterCanvas(QPainter &painter);
    // Arial, Times New Roman and Courier New resolve to their metric twins.
    static QString MapFontFamily(const QString &name);

    void SetFont(const CanvasFont &font) override;
    void SetPen(int width, bool dotted, const QColor &colour) override;
    int TextWidth(const QString &text) override;
    void DrawText(int x, int yTop, const QString &text, const QRect *clip) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void DrawRectangle(int left, int top, int right, int bottom, const QColor &fill) override;
    void FillRect(int left, int top, int right, int bottom, const QColor &fill) override;
    void DrawImage(int left, int top, int right, int bottom, const QImage &image) override;
    void DrawBars(int left, int top, int height, const QVector<int> &widths, int angle) override;

private:
    QPainter &m_painter;
    QFontMetrics m_metrics;
};

// Writes every call as one line of Ops, for tests. Text is measured with fixed
// metrics: every character is half the pixel size wide (rounded down, at least 1),
// so expectations can be worked out by hand.
class RecordingCanvas : public PrintCanvas
{
public:
    QStringList Ops;
    CanvasFont Font;

    void SetFont(const CanvasFont &font) override;
    void SetPen(int width, bool dotted, const QColor &colour) override;
    int TextWidth(const QString &text) override;
    void DrawText(int x, int yTop, const QString &text, const QRect *clip) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void DrawRectangle(int left, int top, int right, int bottom, const QColor &fill) override;
    void FillRect(int left, int top, int right, int bottom, const QColor &fill) override;
    // "image L T R B WxH" with the picture's own size.
    void DrawImage(int left, int top, int right, int bottom, const QImage &image) override;
    // "bars L T H angle w1,w2,..."
    void DrawBars(int left, int top, int height, const QVector<int> &widths, int angle) override;
};
