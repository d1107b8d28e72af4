#include "picturefiles.h"

#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QtEndian>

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

QByteArray bmpBytes(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = (rgb.width() * 3 + 3) & ~3;
    const quint32 pixelBytes = quint32(rowBytes) * quint32(rgb.height());

    QByteArray bytes;
    bytes.reserve(int(kBmpHeaderBytes + pixelBytes));
    bytes.append("BM", 2);
    putLe32(bytes, kBmpHeaderBytes + pixelBytes);
    putLe32(bytes, 0);  // reserved
    putLe32(bytes, kBmpHeaderBytes);
    putLe32(bytes, 40);
    putLe32(bytes, quint32(rgb.width()));
    putLe32(bytes, quint32(rgb.height()));  // positive: rows bottom-up
    putLe16(bytes, 1);                     // planes
    putLe16(bytes, 24);                    // bits per pixel
    putLe32(bytes, 0);                     // no compression
    putLe32(bytes, pixelBytes);
    putLe32(bytes, kDotsPerMeter);
    putLe32(bytes, kDotsPerMeter);
    putLe32(bytes, 0);  // colours used
    putLe32(bytes, 0);  // important colours

    for (int y = rgb.height() - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < rgb.width(); ++x) {
            row[3 * x] = char(qBlue(line[x]));
            row[3 * x + 1] = char(qGreen(line[x]));
            row[3 * x + 2] = char(qRed(line[x]));
        }
        bytes.append(row);
    }
    return bytes;
}

// Builds a palette image holding every colour exactly; a 16 x 16 picture has
// at most 256 colours. All fully transparent pixels share one entry.
QImage exactPaletteImage(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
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

void PictureFolder::writeBmp(const QString& name, const QImage& picture)
{
    QFile file(folder.filePath(name));
    const QByteArray bytes = bmpBytes(picture);
    report(name, file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

void PictureFolder::writePalettePng(const QString& name, const QImage& picture)
{
    const QImage indexed = exactPaletteImage(picture);
    report(name, !indexed.isNull() && writePng(folder.filePath(name), indexed));
}

void PictureFolder::writeAlphaPng(const QString& name, const QImage& picture)
{
    report(name, writePng(folder.filePath(name), picture.convertToFormat(QImage::Format_ARGB32)));
}
