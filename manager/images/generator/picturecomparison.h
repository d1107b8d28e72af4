#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Whether pictures the generator drew match the committed ones. Another
// processor may round a few edge pixels the other way, so two pictures
// match when no channel of any pixel is more than one level apart and no
// more pixels differ than differingPixelsAllowed(); everything in a file
// outside its pixels must be the same byte for byte.
namespace picture_comparison {

inline constexpr int kLevelsAllowed = 1;

// One pixel in a hundred, and never fewer than 32.
qsizetype differingPixelsAllowed(QSize size);

// Each returns nothing when the two match, or else what differs.
QString compareImages(const QImage& drawn, const QImage& committed);
// BMP, PNG and ICO files are compared as pictures, other files byte for byte.
QString compareFiles(const QString& drawnPath, const QString& committedPath);
// Every file of both folders (or those matching `nameFilters`): names that
// only one of them has, and files that do not match.
QStringList compareFolders(const QString& drawnFolder, const QString& committedFolder,
                           const QStringList& nameFilters = {});

}  // namespace picture_comparison
