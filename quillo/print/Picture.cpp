/*
 * Turns picture names from print commands into file paths, keeps one decoded picture, and works
 * out where a picture sits in its box. ResolvePicturePath feeds Load, which compares the resolved
 * path with the path it holds before it decodes anything. FitPicture only works with sizes.
 */
#include "quillo/print/Picture.h"

#include "platform/Paths.h"
#include "shared/Funcs.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

QString ResolvePicturePath(const QString &name)
{
    QString path = TrimBlanks(name);
    // Backslashes become slashes before the drive test, so "C:\x" and "C:/x" take the same route.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return QString();
    const QChar d = path[0];
    // Only an ASCII letter followed by a colon counts as a drive; "1:x" is handled as a relative
    // name.
    const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':')
                       && ((d >= QLatin1Char('A') && d <= QLatin1Char('Z')) || (d >= QLatin1Char('a') && d <= QLatin1Char('z')));
    QString resolved;
    if (drive) {
        // The part after the drive keeps its leading slash: "C:\Bilder\LOGO.BMP" gives
        // "/Bilder/LOGO.BMP".
        const QString rest = path.mid(2);
        resolved = Paths::resolveNoCase(QStringLiteral("/"), rest);
        if (!QFileInfo::exists(resolved))
            resolved = Paths::resolveNoCase(Paths::programDir(), rest);
    } else if (path.startsWith(QLatin1Char('/'))) {
        resolved = Paths::resolveNoCase(QStringLiteral("/"), path);
    } else {
        resolved = Paths::resolveNoCase(Paths::programDir(), path);
    }
    // Cleaning gives Load's cache comparison one spelling of each path.
    return QDir::cleanPath(resolved);
}

const QImage *PictureCache::Load(const QString &name)
{
    const QString file = ResolvePicturePath(name);
    if (file.isEmpty())
        return nullptr;
    // A hit returns the held image without touching the disk.
    if (file == m_cached)
        return &m_image;
    // The old image is dropped before any check, so a failed load leaves nothing held and the
    // previous name decodes again next time.
    m_cached.clear();
    m_image = QImage();
    const QFileInfo info(file);
    if (!info.isFile())
        return nullptr;
    // Counted before reading, so files that fail to decode are counted too.
    ++m_decodes;
    QImageReader reader(file);
    if (!reader.read(&m_image) || m_image.isNull()) {
        m_image = QImage();
        return nullptr;
    }
    m_cached = file;
    return &m_image;
}

QRectF FitPicture(double w, double h, QSize picture)
{
    // Aspect ratios are height over width, and a zero width counts as 1. For a 100x50 box (0.5)
    // and a 200x200 picture (1), the picture is taller, so dw is 50 and the result is (25, 0, 50,
    // 50). A 400x100 picture (0.25) gives dh 25 and the result (0, 12.5, 100, 25).
    const double rb = w > 0 ? h / w : 1;
    const double rp = picture.width() > 0 ? double(picture.height()) / picture.width() : 1;
    if (rp > rb) {
        const double dw = h / rp;
        return QRectF((w - dw) / 2, 0, dw, h);
    }
    const double dh = w * rp;
    return QRectF(0, (h - dh) / 2, w, dh);
}
