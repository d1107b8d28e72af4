// The generator in the tree still draws the committed pictures, and the
// comparison that says so passes a processor's rounding but no real change.
#include "picturecomparison.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace {

using picture_comparison::compareFiles;
using picture_comparison::compareImages;

// Guards the committed pictures from two sides. One test runs the generator into a temporary
// folder and compares the result with the source folder; the others test the comparison itself,
// with edited images, edited file bytes, files drawn elsewhere and folders with differing names.
// The comparison functions report differences as text, so an empty result means a match. The
// folders, the generator and its environment setting come from macros set by the build, and edits
// are made on copies in memory or in temporary folders, so the committed files stay as they are.
QString skinPicture(const char* name)
{
    return QDir(QStringLiteral(SKIN_PICTURE_SOURCE_DIR)).filePath(QLatin1String(name));
}

QString setupPicture(const char* name)
{
    return QDir(QStringLiteral(SETUP_PICTURE_DIR)).filePath(QLatin1String(name));
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file, so a caller
    // that edits the bytes has to check for that first.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SkinPictures, GeneratorRedrawsTheCommittedPictures)
{
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    QProcess generator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString setting = QStringLiteral(SKIN_GENERATOR_ENVIRONMENT);
    // Splits the setting at its first equals sign, so that the value may contain more of them:
    // A=b=c gives the name A and the value b=c.
    const qsizetype equals = setting.indexOf(u'=');
    environment.insert(setting.left(equals), setting.mid(equals + 1));
    generator.setProcessEnvironment(environment);
    generator.start(QStringLiteral(SKIN_PICTURE_GENERATOR), {output.path()});
    // Allows two minutes instead of the 30 seconds QProcess waits by default. The result is also
    // false when the program could not be started.
    ASSERT_TRUE(generator.waitForFinished(120000));
    // Checked before the exit code, which means nothing after a crash.
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    // Only bitmaps and PNG files are compared here.
    const QStringList problems = picture_comparison::compareFolders(
        output.path(), QStringLiteral(SKIN_PICTURE_SOURCE_DIR),
        {QStringLiteral("*.bmp"), QStringLiteral("*.png")});
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
}

// Changes to a committed picture, as a change of the drawing would make them.
struct PictureChange
{
    const char* what;
    const char* picture;
    std::function<void(QImage&)> change;
    // Whether the comparison has to accept the changed picture as the committed one.
    bool matches;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as PictureChange. Without it a failure would print the raw bytes of the object.
void PrintTo(const PictureChange& change, std::ostream* out)
{
    *out << change.what;
}

// Larger than any picture here; redder() cuts it down to the real number of pixels.
constexpr int kEveryPixel = std::numeric_limits<int>::max();

// Adds `step` to the red of the first `count` pixels (or takes it away where
// red is full).
std::function<void(QImage&)> redder(int count, int step)
{
    // Captures by value, because the returned function runs long after this call has ended.
    return [count, step](QImage& image) {
        for (int i = 0; i < std::min<qsizetype>(count, image.width() * image.height()); ++i) {
            // Counts row by row: in a picture 32 pixels wide, index 33 is the point (1, 1).
            const QPoint at(i % image.width(), i / image.width());
            const QRgb pixel = image.pixel(at);
            // Stepping down where red is full keeps each change exactly `step` levels: 255 with
            // step 1 becomes 254. Clamping would leave such pixels unchanged and make the counts
            // in the table wrong.
            const int red = qRed(pixel) + step <= 255 ? qRed(pixel) + step : qRed(pixel) - step;
            image.setPixel(at, qRgba(red, qGreen(pixel), qBlue(pixel), qAlpha(pixel)));
        }
    };
}

// Moves everything by (dx, dy); the first rows and columns stay as they were.
std::function<void(QImage&)> moved(int dx, int dy)
{
    return [dx, dy](QImage& image) {
        // Reads come from a copy, since the loop would otherwise pick up pixels it has already
        // moved.
        const QImage before = image.copy();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // With moved(1, 0), column 5 gets the old column 4, while columns 0 and 1 both get
                // the old column 0.
                image.setPixel(x, y, before.pixel(std::max(x - dx, 0), std::max(y - dy, 0)));
            }
        }
    };
}

std::function<void(QImage&)> recoloured(QRgb (*recolour)(QRgb))
{
    // Takes a plain function pointer, so a lambda passed here cannot capture anything.
    return [recolour](QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, recolour(image.pixel(x, y)));
            }
        }
    };
}

// The rows fix the tolerance from both sides: 32 pixels off by one level pass and 33 fail, and a
// difference of two levels fails even in a single pixel. The row with the large picture makes sure
// that a change of every pixel is refused however small the step.
const PictureChange kChanges[] = {
    {"one level in a few pixels", "Exit.png", redder(4, 1), true},
    {"one level in as many pixels as allowed", "Exit.png", redder(32, 1), true},
    {"one level in one pixel more", "Exit.png", redder(33, 1), false},
    {"one level in every pixel of a large picture", "RaidGUI.bmp", redder(kEveryPixel, 1), false},
    {"two levels in one pixel", "Exit.png", redder(1, 2), false},
    {"the shape moved one pixel to the right", "Exit.png", moved(1, 0), false},
    {"the shape moved one pixel down on an opaque picture", "Raid0_normal.bmp", moved(0, 1), false},
    {"another colour", "port0_error.png",
     recoloured([](QRgb pixel) { return qRgba(qGreen(pixel), qRed(pixel), qBlue(pixel), qAlpha(pixel)); }),
     false},
    {"a slightly darker colour", "tray_about.png",
     recoloured([](QRgb pixel) { return QColor::fromRgba(pixel).darker(104).rgba(); }), false},
    {"a part missing", "tray_about.png",
     [](QImage& image) {
         // Clears a block of 4 x 4, which is 16 pixels. That is fewer than the 32 allowed to
         // differ, so it has to be refused for the size of the change and not for the count.
         for (int y = 6; y < 10; ++y) {
             for (int x = 6; x < 10; ++x) {
                 image.setPixel(x, y, qRgba(0, 0, 0, 0));
             }
         }
     },
     false},
    {"another size", "Exit.png", [](QImage& image) { image = image.copy(0, 0, 31, 32); }, false},
};

class PictureChanges : public ::testing::TestWithParam<PictureChange>
{
};

TEST_P(PictureChanges, OnlyARoundingOfAFewPixelsMatches)
{
    const PictureChange& change = GetParam();
    // Brings all pictures to one format with 8-bit channels. In a palette image setPixel would
    // expect a colour index, and a premultiplied format could lose a one-level step in
    // semi-transparent pixels.
    const QImage committed = QImage(skinPicture(change.picture)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(committed.isNull()) << change.picture;
    QImage drawn = committed.copy();
    change.change(drawn);
    EXPECT_EQ(compareImages(drawn, committed).isEmpty(), change.matches)
        << qPrintable(compareImages(drawn, committed));
}

INSTANTIATE_TEST_SUITE_P(Changes, PictureChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so the
                             // texts in the table must use nothing but letters, digits and spaces,
                             // and stay distinct without the spaces.
                             std::erase(name, ' ');
                             return name;
                         });

// Pictures the generator drew on another processor, which rounded a few
// semi-transparent pixels the other way, are taken as the committed ones.
TEST(PictureComparison, PicturesDrawnOnAnotherMachineMatch)
{
    const QDir elsewhere(QStringLiteral(PICTURES_FROM_ANOTHER_MACHINE));
    const struct
    {
        const char* name;
        QString committed;
    } pictures[] = {
        {"Exit.png", skinPicture("Exit.png")},
        {"port0_error.png", skinPicture("port0_error.png")},
        {"port01_error.png", skinPicture("port01_error.png")},
        {"tray_about.png", skinPicture("tray_about.png")},
        {"setup.ico", setupPicture("setup.ico")},
    };
    for (const auto& picture : pictures) {
        const QString drawn = elsewhere.filePath(QLatin1String(picture.name));
        // The files must really differ; identical bytes would say nothing about the tolerance.
        EXPECT_NE(fileBytes(drawn), fileBytes(picture.committed)) << picture.name;
        EXPECT_EQ(compareFiles(drawn, picture.committed).toStdString(), "") << picture.name;
    }
}

// A change to the bytes of a committed file, beyond the pixels Qt shows.
struct ByteChange
{
    const char* what;
    QString committed;
    std::function<void(QByteArray&)> change;
};

// Where picture `index` of an icon file begins.
qsizetype iconPictureAt(const QByteArray& icon, int index)
{
    // An icon file starts with a 6-byte header followed by entries of 16 bytes, each holding its
    // picture's offset at byte 12. For index 2 the offset is read at 6 + 32 + 12 = 50.
    return qFromLittleEndian<quint32>(icon.constData() + 6 + 16 * index + 12);
}

TEST(PictureComparison, EveryPartOfABitmapOrIconCounts)
{
    // Each change touches a single byte, chosen so that a comparison of the loaded images alone
    // could miss it.
    const ByteChange changes[] = {
        {"the resolution in a bitmap's header", skinPicture("Company.bmp"),
         [](QByteArray& bytes) { bytes[38] = char(bytes[38] + 1); }},
        {"the alpha of a 32-bit bitmap", setupPicture("close_normal.bmp"),
         [](QByteArray& bytes) { bytes[54 + 3] = char(0x80); }},
        {"a pixel of the largest size of an icon", setupPicture("setup.ico"),
         [](QByteArray& bytes) {
             // The middle pixel of 48 x 48 at 32 bits.
             const qsizetype pixel = iconPictureAt(bytes, 0) + 40 + (47 - 24) * 48 * 4 + 24 * 4;
             // Rows are stored bottom-up, so row 24 of 48 is the 23rd after the first: 40 + 23 *
             // 192 + 96 = 4552 bytes into the picture. The exclusive or changes the byte whatever
             // its value.
             bytes[pixel] = char(quint8(bytes[pixel]) ^ 0x10);
         }},
        {"a mask bit of the 24-bit size of an icon", setupPicture("setup.ico"),
         [](QByteArray& bytes) {
             // The middle pixel of 16 x 16: rows of 48 colour bytes, then 4 mask bytes a row.
             const qsizetype mask = iconPictureAt(bytes, 2) + 40 + 16 * 48 + (15 - 8) * 4 + 1;
             // Row 8 is stored as row 7 from the bottom, at 40 + 768 + 28 + 1 = 837 bytes into the
             // picture. The top bit of a row's second byte is column 8.
             bytes[mask] = char(quint8(bytes[mask]) ^ 0x80);
         }},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ByteChange& change : changes) {
        QByteArray bytes = fileBytes(change.committed);
        ASSERT_FALSE(bytes.isEmpty()) << change.what;
        change.change(bytes);
        // Keeps the file name and with it the extension of the committed file.
        const QString drawn = folder.filePath(QFileInfo(change.committed).fileName());
        QFile file(drawn);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Writes out what is still buffered before the comparison opens the file.
        file.close();
        EXPECT_FALSE(compareFiles(drawn, change.committed).isEmpty()) << change.what;
    }
}

TEST(PictureComparison, NamesMissingOnEitherSideAreReported)
{
    QTemporaryDir drawn;
    QTemporaryDir committed;
    ASSERT_TRUE(drawn.isValid() && committed.isValid());
    for (const char* name : {"Exit.png", "tray_about.png"}) {
        ASSERT_TRUE(QFile::copy(skinPicture(name), committed.filePath(QLatin1String(name))));
    }
    ASSERT_TRUE(QFile::copy(skinPicture("Exit.png"), drawn.filePath(QStringLiteral("Exit.png"))));
    ASSERT_TRUE(QFile::copy(skinPicture("Exit.png"), drawn.filePath(QStringLiteral("Extra.png"))));
    // Exit.png is the same on both sides and yields no entry. The expected text also fixes the
    // order: names missing from the drawn folder come before the extra ones.
    EXPECT_EQ(picture_comparison::compareFolders(drawn.path(), committed.path()).join(u'|').toStdString(),
              "tray_about.png is committed but not drawn|Extra.png is drawn but not committed");
}

}  // namespace
