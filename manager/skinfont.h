#pragma once
// The faces of the windows' texts. Each font names further faces after its
// own, all of them sans faces, so that where its face is missing (Verdana
// on most machines without Microsoft's fonts, even the system's own face
// in a Wine prefix without Wine's fonts) the texts keep a sans face
// instead of whatever face the toolkit would fall back to.
#include <QFont>
#include <QString>
#include <QStringList>

// The faces that stand in for a missing one, in the order they are tried:
// those of Windows, those of Linux desktops (which Wine also offers), and
// last the system's general face.
QStringList sansFallbackFamilies();

// The font with the stand-in faces after its own (those it names already
// keep their place) and a sans-serif hint.
QFont withSansFallback(QFont font);

// The skin's face, Verdana, followed by the stand-ins.
QStringList skinFontFamilies();

// The same families as one comma-separated list, for the face of a rich
// text and the font-family of a style sheet.
QString skinFontFaceList();

// A font of the skin's face at that size and weight.
QFont skinFont(int pointSize, QFont::Weight weight = QFont::Normal);

// Gives the application's default font, which every text without a face of
// its own uses (the tray menu, the trees, the headers), the stand-ins too.
void useSansFallbackByDefault();
