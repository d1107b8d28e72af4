// The chart cell: its initial look, the setters' limits and the mouse press.
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "diskchart.h"

namespace {

const QColor kBackground(152, 202, 203);

// Resizing comes before the grab because the image takes the widget's size: at 100 by 40 the pixel
// (0, 0) lies on the corner of the initial shape and (50, 20) in its middle.
QImage paintedCell(DiskChart& cell)
{
    cell.resize(100, 40);
    return cell.grab().toImage();
}

TEST(DiskChart, NewCellDrawsHatchedRectangleOnItsBackground)
{
    DiskChart cell(kBackground, nullptr);
    EXPECT_EQ(cell.shapeRect(), QRect(0, 0, 100, 40));
    EXPECT_EQ(cell.penColor(), QColor("darkslateblue"));
    EXPECT_EQ(cell.penWidth(), 3);
    EXPECT_EQ(cell.fillBrush().style(), Qt::Dense5Pattern);
    const QImage image = paintedCell(cell);
    EXPECT_EQ(image.pixelColor(0, 0).rgb() != kBackground.rgb(), true);  // outline on the corner
    // The kind 99 selects no figure, so even the middle of the cell must show the plain
    // background.
    cell.setShape(99, QRect(0, 0, 100, 40), false);
    EXPECT_EQ(paintedCell(cell).pixelColor(50, 20).rgb(), kBackground.rgb());  // no figure
}

TEST(DiskChart, PieSegmentsAreCutToThree)
{
    DiskChart cell(kBackground, nullptr);
    const int starts[5] = {0, 90, 180, 270, 300};
    const int spans[5] = {90, 90, 90, 30, 60};
    const QBrush brushes[5] = {Qt::red, Qt::green, Qt::blue, Qt::black, Qt::white};
    cell.setPieSegments(starts, spans, brushes, 5, false);
    EXPECT_EQ(cell.pieSegmentCount(), 3);
    // The leading entries are the ones kept. Index 2 holds 90, the third span offered; had the
    // last three been kept, it would hold 60.
    EXPECT_EQ(cell.pieSpan(2), 90);
    // A count of zero also has to drop the three segments stored by the call before.
    cell.setPieSegments(starts, spans, brushes, 0, false);
    EXPECT_EQ(cell.pieSegmentCount(), 0);
}

TEST(DiskChart, TextModesFollowTheLastTextSetter)
{
    DiskChart cell(kBackground, nullptr);
    cell.setPixmapText(QPixmap(8, 8), QStringLiteral("Disk0"), false);
    EXPECT_EQ(cell.textMode(), DiskChart::PictureAndText);
    cell.setText(QStringLiteral("Unused"), false);
    EXPECT_EQ(cell.textMode(), DiskChart::TextOnly);
}

TEST(DiskChart, PressEmitsIdOnlyWhenClickable)
{
    DiskChart cell(kBackground, nullptr);
    // A single press is enough to emit this signal, despite its name.
    QSignalSpy spy(&cell, &DiskChart::MouseDoubleClicked);
    QTest::mousePress(&cell, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    cell.setClickable(true, 7);
    EXPECT_EQ(cell.cursor().shape(), Qt::PointingHandCursor);
    // The right button counts as well; the press is not filtered by button.
    QTest::mousePress(&cell, Qt::RightButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
    cell.setClickable(false, 7);
    EXPECT_NE(cell.cursor().shape(), Qt::PointingHandCursor);

    cell.setCursor(Qt::CrossCursor);
    // The cell is already unclickable here, so this call has no hand cursor to take back and must
    // leave the cursor alone.
    cell.setClickable(false, 1);
    EXPECT_EQ(cell.cursor().shape(), Qt::CrossCursor);  // a cursor of someone else stays
}

}  // namespace
