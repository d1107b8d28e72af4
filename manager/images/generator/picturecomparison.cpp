/*
 * Compares two folders of pictures in layers: names are paired first, then each pair of files,
 * then the pictures inside a file, then their pixels. Every layer returns text, with an empty
 * result meaning a match, and the layer above puts a file name or picture number in front of it.
 * Bytes are split into a header part, which has to be identical, and decoded images, where small
 * rounding differences are tolerated. A picture that cannot be decoded travels as a null image and
 * is turned into a message only at the pixel layer. No state is kept between calls.
 */
#include "picturecomparison.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace picture_comparison {
namespace {

// 14 bytes of file header and 40 of information header, so the pixels start at byte 54.
constexpr qsizetype kBmpHeaderBytes = 14 + 40;
constexpr qsizetype kInfoHeaderBytes = 40;
constexpr qsizetype kPngHeaderBytes = 8 + 25;  // the signature and the IHDR chunk
constexpr qsizetype kIconDirectoryBytes = 6;
constexpr qsizetype kIconEntryBytes = 16;

// A file that cannot be opened and an empty file both give an empty array; compareFiles relies on
// this to detect a missing committed file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A number that would reach past the end reads as 0 instead of touching memory outside the array.
// Callers need no check of their own: a cut-off header gives width 0, which dibImage rejects.
template <typename Number>
Number readLe(const QByteArray& bytes, qsizetype at)
{
    return at >= 0 && at + qsizetype(sizeof(Number)) <= bytes.size()
               ? qFromLittleEndian<Number>(bytes.constData() + at)
               : Number(0);
}

// A device-independent bitmap as the generator writes it: a 40-byte
// information header at `at`, then rows of 24 or 32 bits, bottom-up. An
// icon's header counts its mask rows too, and a 24-bit icon takes its
// transparency from that mask; a 32-bit one carries it in the pixels.
QImage dibImage(const QByteArray& bytes, qsizetype at, bool icon)
{
    const int width = readLe<qint32>(bytes, at + 4);
    // A 16-pixel-high icon stores 32, which is halved to 16. A negative height, which marks rows
    // stored top-down, is refused below.
    const int height = readLe<qint32>(bytes, at + 8) / (icon ? 2 : 1);
    const int bytesPerPixel = readLe<quint16>(bytes, at + 14) / 8;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
        (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return {};
    }
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) & ~3
    // gives 16.
    const qsizetype rowBytes = (qsizetype(width) * bytesPerPixel + 3) & ~qsizetype(3);
    // One bit per pixel, rounded up to whole 32-bit words: 48 pixels give 79 / 32 = 2 words, or 8
    // bytes.
    const qsizetype maskRowBytes = (qsizetype(width) + 31) / 32 * 4;
    const qsizetype pixelsAt = at + kInfoHeaderBytes;
    const qsizetype maskAt = pixelsAt + rowBytes * height;
    // The loop below reads through raw pointers, so all rows, and an icon's mask rows too, must be
    // known to be present first.
    if (bytes.size() < maskAt + (icon ? maskRowBytes * height : 0)) {
        return {};
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Flips the picture upright: y = 0 takes the last stored row, height - 1.
        const uchar* row = data + pixelsAt + rowBytes * (height - 1 - y);
        const uchar* maskRow = data + maskAt + maskRowBytes * (height - 1 - y);
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* pixel = row + bytesPerPixel * x;
            int alpha = bytesPerPixel == 4 ? pixel[3] : 255;
            // The leftmost pixel is the highest bit of its byte: x = 10 looks at byte 1 with 0x80
            // >> 2 = 0x20. A set bit means transparent.
            if (icon && bytesPerPixel == 3 && (maskRow[x / 8] & (0x80 >> (x % 8)))) {
                alpha = 0;
            }
            line[x] = qRgba(pixel[2], pixel[1], pixel[0], alpha);
        }
    }
    return image;
}

// Each picture of a file and the bytes before its pixels, which must match
// exactly: a bitmap's headers, a PNG's size and colour type, an icon's
// directory of sizes.
struct Pictures
{
    QByteArray header;
    QList<QImage> images;
};

// Anything other than "bmp" or "png" is read as an icon, so the caller must sort out other
// suffixes beforehand.
Pictures readPictures(const QString& suffix, const QByteArray& bytes)
{
    if (suffix == u"bmp") {
        return {bytes.left(kBmpHeaderBytes), {dibImage(bytes, 14, false)}};
    }
    if (suffix == u"png") {
        return {bytes.left(kPngHeaderBytes), {QImage::fromData(bytes, "PNG")}};
    }
    Pictures icon;
    const int count = readLe<quint16>(bytes, 4);
    // The directory length follows from the count: two pictures give 6 + 16 * 2 = 38 bytes.
    icon.header = bytes.left(kIconDirectoryBytes + kIconEntryBytes * count);
    for (int i = 0; i < count; ++i) {
        // Bytes 12 to 15 of an entry hold where its picture starts; for the second entry that is
        // read at 6 + 16 + 12 = 34.
        const qsizetype at = readLe<quint32>(bytes, kIconDirectoryBytes + kIconEntryBytes * i + 12);
        icon.images.append(dibImage(bytes, at, true));
    }
    return icon;
}

// The largest difference counts, not the sum: steps of 1, 0, 2 and 0 give 2. Alpha weighs the same
// as a colour.
int largestChannelStep(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

QString rgbaText(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(qRed(pixel))
        .arg(qGreen(pixel))
        .arg(qBlue(pixel))
        .arg(qAlpha(pixel));
}

}  // namespace

qsizetype differingPixelsAllowed(QSize size)
{
    // The floor of 32 applies below 3300 pixels: 144 x 20 is 2880, whose hundredth is 28, so 32
    // are allowed, while 400 x 300 allows 1200.
    return std::max<qsizetype>(32, qsizetype(size.width()) * size.height() / 100);
}

QString compareImages(const QImage& drawn, const QImage& committed)
{
    // Must come before the size test, since two null images have the same size and would pass as
    // equal.
    if (drawn.isNull() || committed.isNull()) {
        return QStringLiteral("cannot be read");
    }
    if (drawn.size() != committed.size()) {
        return QStringLiteral("is %1 x %2 pixels, the committed one %3 x %4")
            .arg(drawn.width())
            .arg(drawn.height())
            .arg(committed.width())
            .arg(committed.height());
    }
    // Brings palette and direct-colour pictures to one 32-bit layout, so that the lines can be
    // read as QRgb.
    const QImage fresh = drawn.convertToFormat(QImage::Format_ARGB32);
    const QImage kept = committed.convertToFormat(QImage::Format_ARGB32);
    qsizetype differing = 0;
    for (int y = 0; y < kept.height(); ++y) {
        const QRgb* freshLine = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        const QRgb* keptLine = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
        for (int x = 0; x < kept.width(); ++x) {
            if (largestChannelStep(freshLine[x], keptLine[x]) > kLevelsAllowed) {
                return QStringLiteral("pixel %1, %2 is %3, committed %4")
                    .arg(x)
                    .arg(y)
                    .arg(rgbaText(freshLine[x]), rgbaText(keptLine[x]));
            }
            // Adds 1 for an unequal pixel. Larger steps have already returned above, so this
            // counts only pixels that are one level off.
            differing += freshLine[x] != keptLine[x];
        }
    }
    if (differing > differingPixelsAllowed(kept.size())) {
        return QStringLiteral("%1 pixels differ by one level, more than the %2 allowed")
            .arg(differing)
            .arg(differingPixelsAllowed(kept.size()));
    }
    return {};
}

QString compareFiles(const QString& drawnPath, const QString& committedPath)
{
    const QByteArray drawnBytes = fileBytes(drawnPath);
    const QByteArray committedBytes = fileBytes(committedPath);
    // Tested before the equality check, or two unreadable files would count as a match.
    if (committedBytes.isEmpty()) {
        return QStringLiteral("cannot be read");
    }
    if (drawnBytes == committedBytes) {
        return {};
    }
    // The committed file's suffix decides how both files are decoded.
    const QString suffix = QFileInfo(committedPath).suffix().toLower();
    if (suffix != u"bmp" && suffix != u"png" && suffix != u"ico") {
        return QStringLiteral("differs byte for byte");
    }
    const Pictures drawn = readPictures(suffix, drawnBytes);
    const Pictures committed = readPictures(suffix, committedBytes);
    // An unreadable drawn file ends here, because its empty header cannot equal the committed one.
    // For icons, equal headers also mean equal picture counts.
    if (drawn.header != committed.header) {
        return QStringLiteral("its header differs");
    }
    for (qsizetype i = 0; i < committed.images.size(); ++i) {
        // value() yields a null image if the index is out of range, which compareImages reports as
        // unreadable.
        const QString difference = compareImages(drawn.images.value(i), committed.images.at(i));
        if (!difference.isEmpty()) {
            return committed.images.size() == 1
                       ? difference
                       : QStringLiteral("picture %1 %2").arg(i + 1).arg(difference);
        }
    }
    return {};
}

// Both lists are sorted by name, so the problems come out in a steady order: committed names
// first, then names that were only drawn.
QStringList compareFolders(const QString& drawnFolder, const QString& committedFolder,
                           const QStringList& nameFilters)
{
    const QStringList drawnNames = QDir(drawnFolder).entryList(nameFilters, QDir::Files, QDir::Name);
    const QStringList committedNames =
        QDir(committedFolder).entryList(nameFilters, QDir::Files, QDir::Name);
    QStringList problems;
    for (const QString& name : committedNames) {
        if (!drawnNames.contains(name)) {
            problems << name + QStringLiteral(" is committed but not drawn");
            continue;
        }
        const QString difference = compareFiles(QDir(drawnFolder).filePath(name),
                                                QDir(committedFolder).filePath(name));
        if (!difference.isEmpty()) {
            problems << name + u' ' + difference;
        }
    }
    // Names in both folders were compared above; this pass only looks for extra drawn ones.
    for (const QString& name : drawnNames) {
        if (!committedNames.contains(name)) {
            problems << name + QStringLiteral(" is drawn but not committed");
        }
    }
    return problems;
}

}  // namespace picture_comparison
