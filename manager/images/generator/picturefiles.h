#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

// Writes the pictures in the formats the manager's skin fixes:
//  - BMP: 40-byte information header, 24 bits per pixel, no compression,
//    pixel data at byte 54, rows bottom-up;
//  - PNG: 8 bits per channel, either a palette or with an alpha channel.
// Every file carries the same resolution (72 dpi), so that one run gives
// the same bytes as the next.
class PictureFolder
{
public:
    explicit PictureFolder(const QString& path);

    void writeBmp(const QString& name, const QImage& picture);
    void writePalettePng(const QString& name, const QImage& picture);
    void writeAlphaPng(const QString& name, const QImage& picture);

    const QStringList& written() const { return names; }
    bool failed() const { return anyFailure; }

private:
    void report(const QString& name, bool ok);

    QDir folder;
    QStringList names;
    bool anyFailure = false;
};
