/*
 * Measures text widths for the word wrap. SetFont maps a font name to a Liberation file and size
 * and drops any loaded state. The font file loads lazily on the next TextWidth call. Each
 * character's advance is cached in a hash until the font changes. With no file, or no GUI
 * application, each character is estimated at half the pixel size.
 */
#include "quillo/report/ReportMeasure.h"

#include "quillo/print/PrintCanvas.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QVector>

Q_LOGGING_CATEGORY(lcMeasure, "hs.report.measure")

ReportMeasure::ReportMeasure()
{
    SetFont(QStringLiteral("Arial"), 10);
}

QString ReportMeasure::FileFor(const QString &name)
{
    const QString family = QPainterCanvas::MapFontFamily(name);
    QString base = QStringLiteral("LiberationSans");
    // Every family other than Liberation Serif or Liberation Mono falls back to the sans file.
    if (family == QLatin1String("Liberation Serif"))
        base = QStringLiteral("LiberationSerif");
    else if (family == QLatin1String("Liberation Mono"))
        base = QStringLiteral("LiberationMono");
    // liberation2 is tried before liberation. An empty result makes Load use the width estimate.
    for (const char *dir : {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"}) {
        const QString file = QLatin1String(dir) + base + QStringLiteral("-Regular.ttf");
        if (QFileInfo::exists(file))
            return file;
    }
    return QString();
}

void ReportMeasure::SetFont(const QString &name, int pointSize)
{
    const QString file = FileFor(name);
    // The early return happens only after a load, so the same font set twice keeps its cached
    // advances.
    if (file == m_file && pointSize == m_size && m_loaded)
        return;
    m_file = file;
    m_size = pointSize;
    m_loaded = false;
    // Advances from the previous font or size must not be reused.
    m_advances.clear();
}

void ReportMeasure::Load()
{
    // Set first, so a failed load is not retried on every TextWidth call.
    m_loaded = true;
    m_font = QRawFont();
    // Fonts need the application's font database.
    if (m_file.isEmpty() || !QGuiApplication::instance()) {
        qCWarning(lcMeasure, "no measuring font for the word wrap; widths are estimated");
        return;
    }
    // Points are turned into pixels at 96 dpi: 10 pt gives 13.33 px.
    m_font = QRawFont(m_file, m_size * kDpi / 72.0, QFont::PreferNoHinting);
}

double ReportMeasure::TextWidth(const QString &text)
{
    if (!m_loaded)
        Load();
    double width = 0;
    for (const QChar c : text) {
        auto it = m_advances.constFind(c.unicode());
        if (it == m_advances.cend()) {
            // For 10 pt this estimate is 6.67 px per character.
            double adv = m_size * kDpi / 72.0 * 0.5; // estimate without a font
            if (m_font.isValid()) {
                const QVector<quint32> glyphs = m_font.glyphIndexesForString(QString(c));
                const QVector<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
                // A character with no glyph adds 0.
                adv = advances.isEmpty() ? 0 : advances.first().x();
            }
            it = m_advances.insert(c.unicode(), adv);
        }
        width += *it;
    }
    return width;
}
