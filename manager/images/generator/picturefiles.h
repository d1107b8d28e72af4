#pragma once

#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Writes the pictures in the formats the manager's skin fixes:
//  - BMP: 40-byte information header, 24 bits per pixel, no compression,
//    pixel data at byte 54, rows bottom-up;
//  - PNG: 8 bits per channel, either a palette or with an alpha channel.
//  - BMP of 32 bits per pixel: the same with a fourth byte, the alpha;
//  - ICO: several sizes, each an information header, its colour rows and a
//    transparency mask.
// Every file carries the same resolution (72 dpi), so that one run gives
// the same bytes as the next.
// One size of an icon file, with 24 or 32 bits per pixel.
struct IconImage
{
    QImage picture;
    int bitsPerPixel = 32;
};

class PictureFolder
{
public:
    explicit PictureFolder(const QString& path);

    void writeBmp(const QString& name, const QImage& picture);
    void writeBmp32(const QString& name, const QImage& picture);
    void writeIcon(const QString& name, const QList<IconImage>& images);
    void writePalettePng(const QString& name, const QImage& picture);
    void writeAlphaPng(const QString& name, const QImage& picture);

    const QStringList& written() const { return names; }
    bool failed() const { return anyFailure; }

private:
    void report(const QString& name, bool ok);
    void writeBytes(const QString& name, const QByteArray& bytes);

    QDir folder;
    QStringList names;
    bool anyFailure = false;
};
