#include "picturefiles.h"

#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDotsPerMeter = 2835;  // 72 dpi
constexpr int kBmpHeaderBytes = 14 + 40;

void putLe16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void putLe32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

int unpremultipliedChannel(int channel, int alpha)
{
    return std::min(255, (channel * 255 + alpha / 2) / alpha);
}

// The picture with plain (not premultiplied) alpha. Qt divides by an
// approximate reciprocal whose last bits differ between processors, which
// moves exact halves; integer division rounds them up on every machine.
QImage withPlainAlpha(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) {
        return picture.convertToFormat(QImage::Format_ARGB32);
    }
    QImage plain(picture.size(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(plain.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int alpha = qAlpha(from[x]);
            to[x] = alpha == 0 ? 0
                               : qRgba(unpremultipliedChannel(qRed(from[x]), alpha),
                                       unpremultipliedChannel(qGreen(from[x]), alpha),
                                       unpremultipliedChannel(qBlue(from[x]), alpha), alpha);
        }
    }
    return plain;
}

// The pixel rows of a device-independent bitmap, bottom-up: 24 bits (blue,
// green, red) or 32 bits (blue, green, red, alpha), each row padded to 4 bytes.
QByteArray dibPixels(const QImage& picture, int bitsPerPixel)
{
    // A 24-bit row keeps the plain colours and drops the alpha.
    const QImage argb = withPlainAlpha(picture);
    const int bytesPerPixel = bitsPerPixel / 8;
    const int rowBytes = (argb.width() * bytesPerPixel + 3) & ~3;
    QByteArray pixels;
    pixels.reserve(rowBytes * argb.height());
    for (int y = argb.height() - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < argb.width(); ++x) {
            char* pixel = row.data() + bytesPerPixel * x;
            pixel[0] = char(qBlue(line[x]));
            pixel[1] = char(qGreen(line[x]));
            pixel[2] = char(qRed(line[x]));
            if (bytesPerPixel == 4) {
                pixel[3] = char(qAlpha(line[x]));
            }
        }
        pixels.append(row);
    }
    return pixels;
}

// The 40-byte information header; `heightFactor` 2 gives an icon's header,
// which counts the colour rows and the mask rows together.
void putInfoHeader(QByteArray& bytes, QSize size, int bitsPerPixel, quint32 pixelBytes, int heightFactor)
{
    putLe32(bytes, 40);
    putLe32(bytes, quint32(size.width()));
    putLe32(bytes, quint32(size.height() * heightFactor));  // positive: rows bottom-up
    putLe16(bytes, 1);                                      // planes
    putLe16(bytes, quint16(bitsPerPixel));
    putLe32(bytes, 0);  // no compression
    putLe32(bytes, pixelBytes);
    putLe32(bytes, heightFactor == 1 ? kDotsPerMeter : 0);
    putLe32(bytes, heightFactor == 1 ? kDotsPerMeter : 0);
    putLe32(bytes, 0);  // colours used
    putLe32(bytes, 0);  // important colours
}

QByteArray bmpBytes(const QImage& picture, int bitsPerPixel)
{
    const QByteArray pixels = dibPixels(picture, bitsPerPixel);
    QByteArray bytes;
    bytes.reserve(kBmpHeaderBytes + pixels.size());
    bytes.append("BM", 2);
    putLe32(bytes, quint32(kBmpHeaderBytes + pixels.size()));
    putLe32(bytes, 0);  // reserved
    putLe32(bytes, kBmpHeaderBytes);
    putInfoHeader(bytes, picture.size(), bitsPerPixel, quint32(pixels.size()), 1);
    bytes.append(pixels);
    return bytes;
}

// An icon's transparency mask: one bit per pixel, set where the picture is
// more than half transparent, rows bottom-up and padded to 4 bytes.
QByteArray iconMask(const QImage& picture)
{
    const QImage argb = withPlainAlpha(picture);
    const int rowBytes = ((argb.width() + 31) / 32) * 4;
    QByteArray mask;
    for (int y = argb.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) < 128) {
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        mask.append(row);
    }
    return mask;
}

QByteArray iconImageBytes(const IconImage& image)
{
    QImage colours = withPlainAlpha(image.picture);
    if (image.bitsPerPixel == 24) {
        // Without an alpha channel the hidden pixels are black, as the mask expects.
        for (int y = 0; y < colours.height(); ++y) {
            for (int x = 0; x < colours.width(); ++x) {
                if (qAlpha(colours.pixel(x, y)) < 128) {
                    colours.setPixel(x, y, qRgb(0, 0, 0));
                }
            }
        }
    }
    const QByteArray pixels = dibPixels(colours, image.bitsPerPixel);
    const QByteArray mask = iconMask(image.picture);
    QByteArray bytes;
    putInfoHeader(bytes, colours.size(), image.bitsPerPixel, quint32(pixels.size() + mask.size()), 2);
    bytes.append(pixels);
    bytes.append(mask);
    return bytes;
}

QByteArray iconFileBytes(const QList<IconImage>& images)
{
    constexpr int kDirectoryBytes = 6;
    constexpr int kEntryBytes = 16;
    QByteArray directory;
    QByteArray data;
    putLe16(directory, 0);  // reserved
    putLe16(directory, 1);  // an icon
    putLe16(directory, quint16(images.size()));
    quint32 offset = quint32(kDirectoryBytes + kEntryBytes * images.size());
    for (const IconImage& image : images) {
        const QByteArray bytes = iconImageBytes(image);
        directory.append(char(image.picture.width() & 0xff));
        directory.append(char(image.picture.height() & 0xff));
        directory.append(char(0));  // no palette
        directory.append(char(0));  // reserved
        putLe16(directory, 1);      // planes
        putLe16(directory, quint16(image.bitsPerPixel));
        putLe32(directory, quint32(bytes.size()));
        putLe32(directory, offset);
        offset += quint32(bytes.size());
        data.append(bytes);
    }
    return directory + data;
}

// Builds a palette image holding every colour exactly; a 16 x 16 picture has
// at most 256 colours. All fully transparent pixels share one entry.
QImage exactPaletteImage(const QImage& picture)
{
    const QImage argb = withPlainAlpha(picture);
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(QList<QRgb>(256, 0));
    QList<QRgb> table;
    QHash<QRgb, int> indexOf;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            QRgb colour = argb.pixel(x, y);
            if (qAlpha(colour) == 0) {
                colour = 0;
            }
            auto found = indexOf.find(colour);
            if (found == indexOf.end()) {
                if (table.size() == 256) {
                    return {};
                }
                found = indexOf.insert(colour, int(table.size()));
                table.append(colour);
            }
            indexed.scanLine(y)[x] = uchar(found.value());
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

bool writePng(const QString& path, QImage picture)
{
    picture.setDotsPerMeterX(kDotsPerMeter);
    picture.setDotsPerMeterY(kDotsPerMeter);
    QImageWriter writer(path, "png");
    return writer.write(picture);
}

}  // namespace

PictureFolder::PictureFolder(const QString& path) : folder(path)
{
    folder.mkpath(QStringLiteral("."));
}

void PictureFolder::report(const QString& name, bool ok)
{
    names.append(name);
    if (!ok) {
        anyFailure = true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
    }
}

void PictureFolder::writeBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    report(name, file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

void PictureFolder::writeBmp(const QString& name, const QImage& picture)
{
    writeBytes(name, bmpBytes(picture, 24));
}

void PictureFolder::writeBmp32(const QString& name, const QImage& picture)
{
    writeBytes(name, bmpBytes(picture, 32));
}

void PictureFolder::writeIcon(const QString& name, const QList<IconImage>& images)
{
    writeBytes(name, iconFileBytes(images));
}

void PictureFolder::writePalettePng(const QString& name, const QImage& picture)
{
    const QImage indexed = exactPaletteImage(picture);
    report(name, !indexed.isNull() && writePng(folder.filePath(name), indexed));
}

void PictureFolder::writeAlphaPng(const QString& name, const QImage& picture)
{
    report(name, writePng(folder.filePath(name), withPlainAlpha(picture)));
}
