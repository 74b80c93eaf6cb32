#include "platform/gui/ActionIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 32-pixel grid, in the palette's text colour so it suits light and dark.
QIcon drawn(const QString &name)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("edit-cut")) {
        // Scissors: two blades crossing, two rings.
        p.drawLine(QPointF(9, 3), QPointF(21, 21));
        p.drawLine(QPointF(23, 3), QPointF(11, 21));
        p.drawEllipse(QPointF(8.5, 25), 5, 5);
        p.drawEllipse(QPointF(23.5, 25), 5, 5);
    } else if (name == QLatin1String("edit-copy")) {
        // Two sheets, one over the other.
        p.drawRoundedRect(QRectF(4, 3, 16, 20), 2, 2);
        p.setBrush(QApplication::palette().color(QPalette::Base));
        p.drawRoundedRect(QRectF(12, 9, 16, 20), 2, 2);
    } else if (name == QLatin1String("edit-paste")) {
        // A clipboard with its clip and a sheet on it.
        p.drawRoundedRect(QRectF(5, 5, 22, 25), 2, 2);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(11, 2, 10, 6), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        for (int y : {14, 19, 24})
            p.drawLine(QPointF(10, y), QPointF(22, y));
    } else {
        return QIcon();
    }
    p.end();
    return QIcon(pm);
}

} // namespace

QIcon ActionIcon(const QString &themeName, QStyle::StandardPixmap styleFallback)
{
    // No theme (no desktop, the tests): nothing to look up; the fallback theme
    // (hicolor) holds application icons, not command icons.
    if (!QIcon::themeName().isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    QIcon fallback = drawn(themeName);
    if (fallback.isNull() && styleFallback != QStyle::SP_CustomBase)
        fallback = QApplication::style()->standardIcon(styleFallback);
    return fallback;
}
