// The faces that the windows' texts ask for: each names sans faces after
// its own, for machines that lack it. What a machine then draws depends on
// its fonts; what the texts ask for does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "mainwindow.h"
#include "messagewindow.h"
#include "setupdialog.h"
#include "shell_test_support.h"
#include "skinfont.h"

namespace {

// One text's faces in order of preference; where is the widget's class name, with a suffix for the
// kind of text, and serves the failure messages.
struct FaceRequest {
    std::string where;
    QStringList families;
};

// The families of every text under root: the widgets' fonts, the cells of
// tables and trees, the faces of rich texts and the font-family of style
// sheets.
class FaceRequests
{
public:
    // Reads everything once, at construction, so the widgets must already be polished and filled.
    // findChildren leaves out root itself, hence the prepend.
    explicit FaceRequests(QWidget& root)
    {
        QList<QWidget*> widgets = root.findChildren<QWidget*>();
        widgets.prepend(&root);
        for (QWidget* widget : widgets) {
            const std::string name = widget->metaObject()->className();
            note(name, widget->font().families());
            noteRichText(name, widget);
            noteStyleSheet(name, widget->styleSheet());
            noteCells(name, widget);
        }
    }

    const std::vector<FaceRequest>& found() const { return requests; }

private:
    // An empty list means that the text names no face of its own, as with a rich text fragment
    // without a font tag; it then follows the widget's font, which is noted separately.
    void note(const std::string& where, const QStringList& families)
    {
        if (!families.isEmpty()) {
            requests.push_back({where, families});
        }
    }

    void noteRichText(const std::string& where, QWidget* widget)
    {
        auto* label = qobject_cast<QLabel*>(widget);
        // A plain label has no faces beyond its widget font, which the constructor has noted
        // already.
        if (!label || !Qt::mightBeRichText(label->text())) {
            return;
        }
        // Parsing the HTML as a document gives the faces that result from the markup, one entry
        // for each run of text in the same format.
        QTextDocument document;
        document.setHtml(label->text());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                note(where + " rich text", fragment.fragment().charFormat().fontFamilies().toStringList());
            }
        }
    }

    void noteStyleSheet(const std::string& where, const QString& styleSheet)
    {
        // Captures up to the next semicolon or closing brace. From font-family: "Verdana", Tahoma;
        // it takes "Verdana", Tahoma, which the loop below splits at the comma, trims and unquotes
        // into Verdana and Tahoma.
        static const QRegularExpression family(QStringLiteral("font-family:\\s*([^;}]*)"));
        for (auto match = family.globalMatch(styleSheet); match.hasNext();) {
            QStringList families;
            // next() also advances the outer loop, which therefore has no step of its own; it must
            // be called exactly once per round.
            for (const QString& name : match.next().captured(1).split(QLatin1Char(','))) {
                families << name.trimmed().remove(QLatin1Char('"'));
            }
            note(where + " style sheet", families);
        }
    }

    void noteCells(const std::string& where, QWidget* widget)
    {
        if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    // A cell that was never given an item yields null and has no font to note.
                    if (QTableWidgetItem* item = table->item(row, column)) {
                        note(where + " cell", item->font().families());
                    }
                }
            }
        }
        if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // The iterator also visits nested and collapsed items, and ends when it points to
            // null. An item without a font of its own reports the application's default font.
            for (QTreeWidgetItemIterator item(tree); *item; ++item) {
                for (int column = 0; column < tree->columnCount(); ++column) {
                    note(where + " item", (*item)->font(column).families());
                }
            }
        }
    }

    std::vector<FaceRequest> requests;
};

TEST(SkinFont, VerdanaThenTahomaThenOtherSansFacesAndTheSystemsOwn)
{
    const QFont font = skinFont(9, QFont::Bold);
    const QStringList families = font.families();
    // The at() calls below need two entries, so a shorter list ends the test here.
    ASSERT_GE(families.size(), 2);
    EXPECT_EQ(families.at(0), QStringLiteral("Verdana"));
    EXPECT_EQ(families.at(1), QStringLiteral("Tahoma"));
    EXPECT_TRUE(families.contains(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()));
    EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    // Style sheets and rich text need the faces as a string, fonts need them as a list; both must
    // name the same faces in the same order. The window test below relies on it.
    EXPECT_EQ(skinFontFaceList(), families.join(QStringLiteral(", ")));
}

// A font keeps its own face first, also one of the stand-ins, and names
// each face once.
TEST(SkinFont, StandInsFollowAFontsOwnFace)
{
    for (const char* own : {"Courier", "Segoe UI", "DejaVu Sans"}) {
        const QStringList families = withSansFallback(QFont(QString::fromLatin1(own))).families();
        EXPECT_EQ(families.first(), QString::fromLatin1(own));
        EXPECT_EQ(families.count(QString::fromLatin1(own)), 1) << own;
        for (const QString& standIn : sansFallbackFamilies()) {
            EXPECT_TRUE(families.contains(standIn)) << own << ": " << standIn.toStdString();
        }
    }
}

// The windows as the start-up leaves them.
class WindowFonts : public ModelOverEmulator
{
protected:
    void SetUp() override
    {
        ModelOverEmulator::SetUp();
        // Has to come before a test builds its windows, so that widgets and items without a font
        // of their own take the changed default. The setting holds for the whole process until
        // TearDown undoes it.
        useSansFallbackByDefault();
        install(mirrorSet());
        // A line for the event log page's table.
        QFile log(g_RaidAPI.eventLogPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // The file is closed, and so written out, when log goes out of scope at the end of SetUp,
        // before a window is built.
        log.write("Controller 1;2024/01/02 03:04:05;Info;Disk0 is plugged.\r\n");
    }
    void TearDown() override
    {
        QApplication::setFont(defaultFont);
        ModelOverEmulator::TearDown();
    }

    // Checks presence only, not order, because the default face that comes first differs between
    // machines.
    static bool namesEveryStandIn(const QStringList& families)
    {
        const QStringList standIns = sansFallbackFamilies();
        return std::all_of(standIns.begin(), standIns.end(),
                           [&](const QString& family) { return families.contains(family); });
    }

    // Initialized when the fixture is constructed, which is before SetUp changes the default, so
    // it holds the font to restore.
    const QFont defaultFont = QApplication::font();
};

// Verdana where the skin asks for it, the default face elsewhere (the tray
// menu, the trees, the headers); either with the stand-ins after it.
TEST_F(WindowFonts, EveryTextNamesTheStandInsAfterItsFace)
{
    // Declared before the windows, so it outlives them. Each one is deleted by its unique_ptr
    // first and thereby leaves its parent, so nothing is deleted twice.
    QWidget owner;
    const struct {
        const char* name;
        // A function rather than a finished widget, so that each window is built in its own round
        // and gone before the next.
        std::function<std::unique_ptr<QWidget>()> build;
    } windows[] = {
        {"main window with its pages",
         [] { return std::make_unique<OstrelRaidMgrDlg>(nullptr, OstrelRaidMgrDlg::Monitor::Hold); }},
        {"pop-up",
         [&] { return std::make_unique<MessageWindow>(QStringLiteral("<b>text</b>"), 1, &owner, false, true); }},
        {"password dialog", [&] { return std::make_unique<SetupDialog>(2, 1, false, &owner); }},
    };
    for (const auto& window : windows) {
        const std::unique_ptr<QWidget> built = window.build();
        // The windows are never shown, and without that Qt would not yet have applied style sheets
        // and final fonts to them and their children.
        built->ensurePolished();
        const FaceRequests requests(*built);
        int skinFaces = 0;
        for (const FaceRequest& request : requests.found()) {
            const std::string families = request.families.join(QStringLiteral(", ")).toStdString();
            if (request.families.contains(QStringLiteral("Verdana"))) {
                ++skinFaces;
                EXPECT_EQ(families, skinFontFaceList().toStdString()) << window.name << ": " << request.where;
            } else {
                EXPECT_TRUE(namesEveryStandIn(request.families)) << window.name << ": " << request.where << ": "
                                                                  << families;
            }
        }
        // Without this a window that had lost its skin font altogether would still pass, as its
        // texts would all take the other branch.
        EXPECT_GT(skinFaces, 0) << window.name;
    }
}

}  // namespace
