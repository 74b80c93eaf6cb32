#pragma once
// The measuring font of the word wrap: text widths in pixels at a fixed 96 dpi with
// the Liberation fonts (metric twins of Arial, Times New Roman and Courier New), so
// a text wraps the same on every machine whatever its screen or installed fonts.
#include <QHash>
#include <QRawFont>
#include <QString>

class ReportMeasure
{
public:
    static constexpr double kDpi = 96.0;

    ReportMeasure();
    // Name and size only; the style does not change the measure.
    void SetFont(const QString &name, int pointSize);
    QString FontFile() const { return m_file; }
    // Width of the text in pixels (the advances of its characters, no kerning).
    double TextWidth(const QString &text);

    // The Liberation file that stands in for a font name.
    static QString FileFor(const QString &name);

private:
    void Load();

    QString m_file;
    int m_size = 10;
    QRawFont m_font;
    bool m_loaded = false;
    QHash<char16_t, double> m_advances;
};
