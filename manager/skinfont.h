#pragma once
// The face of the windows' texts: Verdana, and where a machine lacks it
// Tahoma and then the system's own face, so that the texts keep a sans
// face instead of the serif one a missing family falls back to.
#include <QFont>
#include <QString>
#include <QStringList>

// The families in the order they are tried.
QStringList skinFontFamilies();

// The same families as one comma-separated list, for the face of a rich
// text and the font-family of a style sheet.
QString skinFontFaceList();

// A font of those families at that size and weight.
QFont skinFont(int pointSize, QFont::Weight weight = QFont::Normal);
