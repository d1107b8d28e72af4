// The compiled-in pictures: names, sizes, file formats and masks.
#include "skinpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the pictures compiled into the program against one table of names, sizes and formats. The
// table feeds a test for each picture, which loads it through Qt and then reads the raw file
// header, and also a test that the resource folder holds these names and no others. The remaining
// tests look at pixels: masks, icons that must match or differ, and overlays that must blend into
// the main background. A picture that is added, removed or resized therefore needs its table entry
// changed as well.
enum class Format { Bmp, PalettePng, AlphaPng };

struct PictureSpec
{
    std::string name;
    int width;
    int height;
    Format format;
};

std::vector<PictureSpec> allPictures()
{
    // Holds 29 single pictures; the triples below add 13 * 3 = 39, which makes the 68 that the
    // collection test expects.
    std::vector<PictureSpec> pictures = {
        {"RaidGUI.bmp", 788, 527, Format::Bmp},
        {"RaidGUI_mask.bmp", 788, 527, Format::Bmp},
        {"subpage_bg.bmp", 609, 391, Format::Bmp},
        {"RaidAPTitle.bmp", 370, 45, Format::Bmp},
        {"Company.bmp", 200, 32, Format::Bmp},
        {"TabButton_mask.bmp", 101, 66, Format::Bmp},
        {"Raidlogo.png", 16, 16, Format::PalettePng},
        {"port_ready.png", 16, 16, Format::PalettePng},
        {"port01_error.png", 16, 16, Format::PalettePng},
        {"port0_error.png", 16, 16, Format::PalettePng},
        {"port1_error.png", 16, 16, Format::PalettePng},
        {"rebuild.png", 16, 16, Format::PalettePng},
        {"port_disable.png", 16, 16, Format::PalettePng},
        {"tray_about.png", 16, 16, Format::AlphaPng},
        {"tray_show.png", 16, 16, Format::AlphaPng},
        {"tray_close.png", 16, 16, Format::AlphaPng},
        {"Exit.png", 32, 32, Format::AlphaPng},
        {"message.bmp", 448, 299, Format::Bmp},
        {"message_mask.bmp", 448, 299, Format::Bmp},
        {"title_info.bmp", 195, 27, Format::Bmp},
        {"title_warning.bmp", 195, 27, Format::Bmp},
        {"title_error.bmp", 195, 27, Format::Bmp},
        {"title_about.bmp", 195, 27, Format::Bmp},
        {"Raid_mask.bmp", 96, 67, Format::Bmp},
        {"Controller.png", 32, 32, Format::AlphaPng},
        {"NormalRaid.png", 32, 32, Format::AlphaPng},
        {"AbnormalRaid.png", 32, 32, Format::AlphaPng},
        {"NormalDisk.png", 32, 32, Format::AlphaPng},
        {"splitter.bmp", 9, 334, Format::Bmp},
    };
    // Button triples share one size.
    const struct
    {
        const char* stem;
        int width;
        int height;
    } triples[] = {
        {"mini", 28, 37},    {"close", 29, 37},   {"about", 29, 37},   {"RaidST", 101, 66},
        {"Config", 101, 66}, {"Event", 101, 66},  {"button", 59, 20},  {"Lbutton", 144, 20},
        {"Raid0", 96, 67},   {"Raid1", 96, 67},   {"JBOD", 96, 67},    {"NonRaid", 96, 67},
        {"Backup", 96, 67},
    };
    // Each stem gives three names: mini becomes mini_normal.bmp, mini_click.bmp and
    // mini_rollover.bmp, all 28 x 37.
    for (const auto& triple : triples) {
        for (const char* face : {"_normal", "_click", "_rollover"}) {
            pictures.push_back({std::string(triple.stem) + face + ".bmp", triple.width,
                                triple.height, Format::Bmp});
        }
    }
    return pictures;
}

QString resourcePath(const std::string& name)
{
    return QStringLiteral(":/Images/") + QString::fromStdString(name);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unopened file gives an empty array, which the size checks in the header functions then
    // report.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 le32(const QByteArray& bytes, int at)
{
    // Reads four bytes without a range check, so callers first make sure that the array is long
    // enough. The data need not be aligned.
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// BMP: 40-byte information header, 24 bits, no compression, pixels at 54,
// rows bottom-up (a positive height).
void expectBmpHeader(const QByteArray& bytes, int height)
{
    // Covers both headers and so each offset read below. A failure leaves only this function, not
    // the test that called it.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    // The height is read as a signed number, since a negative one would mean rows stored from the
    // top down.
    EXPECT_EQ(qint32(le32(bytes, 22)), height);
    EXPECT_EQ(le16(bytes, 28), 24u);
    EXPECT_EQ(le32(bytes, 30), 0u);
}

// PNG: the first chunk is IHDR; byte 24 holds the bit depth, 25 the colour type.
void expectPngHeader(const QByteArray& bytes, int colourType)
{
    // 33 bytes are the signature (8) and the whole first chunk: length (4), type (4), data (13)
    // and checksum (4).
    ASSERT_GE(bytes.size(), 33);
    // The length is given so that all 8 bytes are compared as they are.
    EXPECT_EQ(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
    EXPECT_EQ(int(quint8(bytes.at(24))), 8);
    // The detour through quint8 keeps a byte above 127 from turning negative where char is signed.
    EXPECT_EQ(int(quint8(bytes.at(25))), colourType);
}

class PictureTable : public ::testing::TestWithParam<PictureSpec>
{
};

TEST_P(PictureTable, LoadsAtItsSizeAndFormat)
{
    const PictureSpec& wanted = GetParam();
    const QImage picture(resourcePath(wanted.name));
    ASSERT_FALSE(picture.isNull()) << wanted.name;
    EXPECT_EQ(picture.size(), QSize(wanted.width, wanted.height)) << wanted.name;

    // Reads the file a second time as bytes, because a loaded QImage no longer shows how the
    // picture was stored.
    const QByteArray bytes = fileBytes(resourcePath(wanted.name));
    switch (wanted.format) {
    case Format::Bmp:
        expectBmpHeader(bytes, wanted.height);
        break;
    case Format::PalettePng:
        // Colour type 3 is a palette image; type 6 below is true colour with alpha.
        expectPngHeader(bytes, 3);
        break;
    case Format::AlphaPng:
        expectPngHeader(bytes, 6);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPictures, PictureTable, ::testing::ValuesIn(allPictures()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // A dot is not allowed in a test name, so Exit.png runs as Exit_png.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(SkinPictures, CollectionHoldsExactlyTheListedPictures)
{
    QStringList expected;
    for (const PictureSpec& wanted : allPictures()) {
        expected << QString::fromStdString(wanted.name);
    }
    expected.sort();
    QStringList found = QDir(QStringLiteral(":/Images")).entryList(QDir::Files);
    // Both lists are sorted, so that the comparison depends on the names and not on the order of
    // the table.
    found.sort();
    EXPECT_EQ(found, expected);
    // A fixed number beside the list: dropping a picture from both the table and the resources
    // would still fail here.
    EXPECT_EQ(found.size(), 68);
}

TEST(SkinPictures, RegisteredByStaticInitialisationAndAgainWithoutHarm)
{
    // Looked up before this test makes any registration call of its own, so the picture must be
    // there already.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Images/RaidGUI.bmp")));
    registerSkinPictures();
    // The second call in a row must leave the pictures readable.
    registerSkinPictures();
    EXPECT_FALSE(QImage(QStringLiteral(":/Images/RaidGUI.bmp")).isNull());
}

TEST(SkinPictures, MasksAreBlackInsideAndWhiteOutside)
{
    for (const std::string name : {"RaidGUI_mask.bmp", "TabButton_mask.bmp", "Raid_mask.bmp",
                                   "message_mask.bmp"}) {
        // This format has no transparency, so pixels read as opaque and compare equal to the
        // values of qRgb.
        const QImage mask = QImage(resourcePath(name)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(mask.isNull()) << name;
        // Gathered in one flag, so that a bad mask gives one failure instead of one for each
        // pixel.
        bool onlyBlackAndWhite = true;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                const QRgb pixel = mask.pixel(x, y);
                onlyBlackAndWhite &= pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
            }
        }
        EXPECT_TRUE(onlyBlackAndWhite) << name;
        const int right = mask.width() - 1, bottom = mask.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                                    QPoint(right, bottom)}) {
            EXPECT_EQ(mask.pixel(corner), qRgb(255, 255, 255)) << name;
        }
        // For the 788 x 527 mask the centre is (394, 263).
        EXPECT_EQ(mask.pixel(mask.width() / 2, mask.height() / 2), qRgb(0, 0, 0)) << name;
        // Only the corners are cut: the middle of every edge belongs to the shape.
        EXPECT_EQ(mask.pixel(mask.width() / 2, 0), qRgb(0, 0, 0)) << name;
        EXPECT_EQ(mask.pixel(0, mask.height() / 2), qRgb(0, 0, 0)) << name;
    }
}

TEST(SkinPictures, WindowIconIsTheReadyStateIcon)
{
    const QImage icon(QStringLiteral(":/Images/Raidlogo.png"));
    const QImage ready(QStringLiteral(":/Images/port_ready.png"));
    ASSERT_FALSE(icon.isNull());
    // Converted to one format, so that equal colours match even if the two palettes list them in a
    // different order. If the second picture were missing, it would be null and differ from the
    // loaded icon.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              ready.convertToFormat(QImage::Format_ARGB32));
}

TEST(SkinPictures, StateIconsDifferFromEachOther)
{
    const std::string states[] = {"port_ready.png", "port01_error.png", "port0_error.png",
                            "port1_error.png", "rebuild.png",     "port_disable.png"};
    // Starting b after a compares each pair once, 15 pairs for 6 icons. Two pictures that both
    // failed to load would be equal and so fail as well.
    for (int a = 0; a < 6; ++a) {
        for (int b = a + 1; b < 6; ++b) {
            EXPECT_NE(QImage(resourcePath(states[a])).convertToFormat(QImage::Format_ARGB32),
                      QImage(resourcePath(states[b])).convertToFormat(QImage::Format_ARGB32))
                << states[a] << " " << states[b];
        }
    }
}

// The title strip, company strip and title buttons sit on the main window's
// background at fixed places; their edges must show the background there.
TEST(SkinPictures, OverlaysMatchTheBackgroundBeneathThem)
{
    const QImage background = QImage(QStringLiteral(":/Images/RaidGUI.bmp"));
    const struct
    {
        std::string name;
        // The overlay's top-left corner in the background's coordinates.
        QPoint place;
    } overlays[] = {
        {"RaidAPTitle.bmp", {200, 0}},     {"Company.bmp", {0, 468}},
        {"mini_normal.bmp", {651, 0}},     {"close_normal.bmp", {682, 0}},
        {"about_normal.bmp", {716, 0}},    {"mini_rollover.bmp", {651, 0}},
        {"close_click.bmp", {682, 0}},     {"about_rollover.bmp", {716, 0}},
    };
    for (const auto& overlay : overlays) {
        const QImage picture(resourcePath(overlay.name));
        ASSERT_FALSE(picture.isNull()) << overlay.name;
        const QPoint corners[] = {{0, 0}, {picture.width() - 1, 0},
                                  {0, picture.height() - 1},
                                  {picture.width() - 1, picture.height() - 1}};
        for (const QPoint corner : corners) {
            // The bottom right corner of close_normal.bmp, 29 x 37 at (682, 0), is its pixel (28,
            // 36) and must equal the background at (710, 36). A button moved in the layout needs
            // its place in the table changed too.
            EXPECT_EQ(picture.pixel(corner), background.pixel(overlay.place + corner))
                << overlay.name << " at " << corner.x() << "," << corner.y();
        }
    }
}

}  // namespace
