#pragma once
// Pictures of the print form: file names as report scripts write them, the one
// decoded picture the form keeps, and how a picture fits its box.
#include <QImage>
#include <QRectF>
#include <QString>

// The file that a picture name of a print command names. Names written on Windows
// work: "\" separates folders, every component matches without regard to case, and a
// drive ("C:\Bilder\LOGO.BMP") stands for the root folder or, when the file is not
// there, for the program folder. A relative name counts from the program folder.
QString ResolvePicturePath(const QString &name);

// Holds the last decoded picture: a name that resolves to the held file is not
// decoded again, from one page or output to the next.
class PictureCache
{
public:
    // The decoded picture, or nullptr when the file is missing or cannot be decoded
    // (BMP, JPEG, PNG, GIF, TIFF and whatever else Qt's image plug-ins read).
    const QImage *Load(const QString &name);
    // The resolved file held; empty when none is.
    const QString &CachedPicture() const { return m_cached; }
    // How many files were decoded so far.
    int Decodes() const { return m_decodes; }

private:
    QString m_cached;
    QImage m_image;
    int m_decodes = 0;
};

// Where a picture of the given pixel size goes in a w x h box (mm): it fills the box
// in one direction and is centred in the other, keeping its aspect. The result is
// the offset from the box's top-left corner and the drawn size, in mm.
QRectF FitPicture(double w, double h, QSize picture);
