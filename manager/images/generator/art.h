#pragma once

#include <QImage>

#include <functional>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

#include "painting.h"

class PictureFolder;
class QPainter;

// The picture families of the skin; each writes its pictures into the folder.
namespace art {

void writeMainWindowPictures(PictureFolder& folder);
void writePopupPictures(PictureFolder& folder);
void writeIconPictures(PictureFolder& folder);
void writeModeButtonPictures(PictureFolder& folder);
// The setup program's wizard pictures and icon (not part of the manager's skin).
void writeSetupPictures(PictureFolder& folder);

// Pieces shared between the families.
QImage mainWindowBackground();
QImage pageBackground();
// The frame of a skinned window: a dark edge and a bevel along the shape.
void drawWindowFrame(QPainter& painter, QSize size, int cornerRadius);
// The dark blue glass oval behind a title, with a steel rim `rim` wide.
void drawTitleOval(QPainter& painter, QSize canvas, const QRectF& oval, qreal rim);
// An area set into the metal: draws its engraved edge and returns its inside.
QPainterPath drawSunkenEdge(QPainter& painter, const QRectF& well);
void drawInnerShadow(QPainter& painter, QSize canvas, const QPainterPath& inside);
void drawCornerScrews(QPainter& painter, const QList<QPointF>& places, qreal radius);
// The product badge: two drive bars on a dark blue disc.
void drawEmblem(QPainter& painter, QPointF centre, qreal radius);

// Button faces: normal, click (also latched) and rollover.
enum class Face { Normal, Click, Rollover };
inline constexpr Face kFaces[3] = {Face::Normal, Face::Click, Face::Rollover};
// Writes STEM_normal.bmp, STEM_click.bmp and STEM_rollover.bmp.
void writeFaceTriple(PictureFolder& folder, const char* stem,
                     const std::function<QImage(Face)>& drawFace);
// The raised card of the tabs and mode buttons, and its caption.
painting::PanelLook cardLook(Face face);
void drawCardCaption(QPainter& painter, const QString& caption, int centreX, int top, Face face);

}  // namespace art
