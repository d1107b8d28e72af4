/*
 * Shows a controller's RAID sets as a table and a chart, previews the mode the user picks, and on
 * Apply hands the change to a worker thread. The views are drawn from m_records, a copy that
 * slotRefreshGUIData renews. Picking a RAID mode fills m_plannedSetup, which the chart and the
 * creation request then read. m_sent follows a request from Sent through Written to Rereading; a
 * reload closes it, and if none has come after two monitor cycles the controller is read again to
 * see whether its sets changed.
 */
#include "configurationpage.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cstring>

#include "chartrow.h"
#include "diskchart.h"
#include "pagedialogs.h"
#include "setupdialog.h"
#include "shapedbutton.h"
#include "skinfont.h"
#include "status_text_tables.h"

namespace {

const QColor kCellBackground(152, 202, 203);
const char kManagerName[] = "Ferrant Manager";
constexpr uint8_t kLogWarning = 1;
const char kLabelStyle[] =
    "border: 2px solid white;border-radius: 4px;padding: 2px;color: white;background-color: "
    "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #616161, stop: 0.5 #505050, stop: 0.6 #434343, stop:1 "
    "#656565);";
const char kHeaderStyle[] =
    "QHeaderView::section {background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #616161, stop: 0.5 "
    "#505050, stop: 0.6 #434343, stop:1 #656565);color: white;border: 1px solid #6c6c6c;font-family: "
    "%1;font-size: 8pt;}";
// The order matters, as the pictures are used by index: the mask at 0, then groups of normal,
// click and rollover face. A group that starts at n has its faces at n, n + 1 and n + 2.
// createPushButtons takes its widths from the groups at 16 and 19.
const char* const kPicturePaths[ConfigurationPage::kPictureCount] = {
    ":/Images/Raid_mask.bmp",        ":/Images/Raid0_normal.bmp",    ":/Images/Raid0_click.bmp",
    ":/Images/Raid0_rollover.bmp",   ":/Images/Raid1_normal.bmp",    ":/Images/Raid1_click.bmp",
    ":/Images/Raid1_rollover.bmp",   ":/Images/Backup_normal.bmp",   ":/Images/Backup_click.bmp",
    ":/Images/Backup_rollover.bmp",  ":/Images/JBOD_normal.bmp",     ":/Images/JBOD_click.bmp",
    ":/Images/JBOD_rollover.bmp",    ":/Images/NonRaid_normal.bmp",  ":/Images/NonRaid_click.bmp",
    ":/Images/NonRaid_rollover.bmp", ":/Images/button_normal.bmp",   ":/Images/button_click.bmp",
    ":/Images/button_rollover.bmp",  ":/Images/Lbutton_normal.bmp",  ":/Images/Lbutton_click.bmp",
    ":/Images/Lbutton_rollover.bmp"};
// First picture (normal face) of each mode button, by mode id - 1.
const int kModePictures[ConfigurationPage::kModeCount] = {1, 7, 10, 13};
// Index into RaidLevelNames for the tool tip of each mode button, by mode id - 1.
const int kModeNames[ConfigurationPage::kModeCount] = {0, 1, 2, 7};
// The chart's left edge at 180, the disk cell's width of 100 and the gap of 5 beside it.
constexpr int kChartAreaLeft = 285;
constexpr int kChartLeft = 180;

QString title()
{
    return QStringLiteral("%1 Configuration").arg(QLatin1String(kManagerName));
}

// requestCreation sends a RAID 10 with the Mirror level, so the member count has to tell the two
// apart here: a Mirror of 2 or 3 members keeps its name, one of 4 is named as RAID 10.
QString raidName(const RAID_PORT& raid)
{
    const int level = raid.level == corvan::kLevelMirror && raid.memberCount > 3 ? int{corvan::kLevelRaid10}
                                                                                 : int{raid.level};
    return StatusTextTables::raidLevelName(level);
}

// Compares all eight bytes and does not stop at a zero, so a shorter password matches only if the
// bytes behind it are the same as well.
bool samePassword(const char a[8], const char b[8])
{
    return std::memcmp(a, b, 8) == 0;
}

// Overwrites the typed passwords and sets the mode to None. The callers take the mode as the sign
// that a dialog was completed, so one left standing could make a later dialog that was given up
// look answered.
void clearPendingPassword()
{
    const char zero[8] = {};
    g_RaidAPI.setPendingPassword(PendingPassword::None, zero, zero, zero);
}

// A set as a configuration request changes it: without its state, the
// progress of a rebuild and which members are present.
RAID_PORT setShape(RAID_PORT raid)
{
    // The parameter is a copy, so the caller's list keeps these values. What is not cleared here,
    // such as the name, the password and the members' sizes and offsets, still counts as a change.
    raid.state = 0;
    raid.attribute = 0;
    raid.rebuildSlot = 0;
    raid.rebuildPosition = 0;
    for (corvan::RAID_MEMBER& member : raid.members) {
        member.present = 0;
        member.attribute = 0;
    }
    return raid;
}

// Sets are compared in listed order together with their slot numbers, so a set that reappears in
// another slot counts as changed. slotRecordsReread uses this to recognise a request that had no
// effect; a rebuild that merely moved on must not hide that, hence setShape.
bool sameRaidSets(const CONTROLLER_INFO& before, const CONTROLLER_INFO& after)
{
    RAID_LIST was = {};
    RAID_LIST now = {};
    const int count = g_RaidAPI.listRaids(before, &was);
    if (g_RaidAPI.listRaids(after, &now) != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const RAID_PORT a = setShape(was.raids[i]);
        const RAID_PORT b = setShape(now.raids[i]);
        if (was.raidSlots[i] != now.raidSlots[i] || std::memcmp(&a, &b, sizeof a) != 0)
            return false;
    }
    return true;
}

}  // namespace

ConfigurationPage::ConfigurationPage(QPixmap* background, unsigned char controller, QWidget* parent)
    : QWidget(parent), m_background(background), m_controller(controller)
{
    if (g_RaidAPI.hasControllers())
        m_controllerCount = g_RaidAPI.copyRecords(m_records);
    const QFont font = skinFont(9, QFont::Bold);
    m_titleLabel = new QLabel(
        tr("<h3><font face=\"%2\" color=blue>%1 Configuration</font></h3>").arg("Ferrant", skinFontFaceList()), this);
    m_titleLabel->setGeometry(35, 8, 300, 24);
    m_titleLabel->show();
    m_controllerCombo = new QComboBox(this);
    m_controllerCombo->setGeometry(10, 38, 150, 25);
    connect(m_controllerCombo, &QComboBox::currentIndexChanged, this, &ConfigurationPage::slotControllerChanged);
    m_controllerLabel = new QLabel(this);
    m_controllerLabel->setFont(font);
    m_controllerLabel->setAlignment(Qt::AlignCenter);
    m_controllerLabel->setStyleSheet(QString::fromLatin1(kLabelStyle));
    m_controllerLabel->setGeometry(10, 38, 150, 25);
    if (m_controllerCount >= 2)
        m_skipComboChange = false;
    showSelector();

    // Positions are computed from the background's size, with 609 by 391 in its place when there
    // is none; the other layout methods repeat this pair. For a height of 391, (H - 75) / 2 is
    // 158: the status box starts at 174 and is 182 high, so it ends at 356, level with the
    // Configure box (68 + 288).
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    const int W = size.width();
    const int H = size.height();
    auto* configure = new QGroupBox(tr("Configure"), this);
    configure->setAlignment(Qt::AlignHCenter);
    configure->setGeometry(10, 68, 150, H - 103);
    configure->show();
    createModeButtons();
    // -1 selects no mode. A mode would run its slot, and selectMode needs the table, the chart
    // cells and the push buttons, which are only created further down.
    updateModeButtons(m_controller, -1);

    auto* information = new QGroupBox(tr("Information"), this);
    information->setAlignment(Qt::AlignHCenter);
    information->setGeometry(175, 38, W - 201, (H - 75) / 2 - 25);
    information->show();
    createHelpLabels();
    showModeHelp(0);

    auto* status = new QGroupBox(tr("Status"), this);
    status->setAlignment(Qt::AlignHCenter);
    status->setGeometry(175, (H - 75) / 2 + 16, W - 201, (H - 75) / 2 + 24);
    status->show();
    createDiskCharts();
    createTable();
    // Called directly and not through returnToCurrentView, which also sets the push buttons, and
    // these do not exist yet.
    updateModeView(true, m_controller, -1, false);
    createPushButtons();
    connect(&m_worker, &ConfigureRaidThread::UpdateFinishForBasicConfigure, this,
            &ConfigurationPage::slotUpdateFinish);
    connect(&m_worker, &ConfigureRaidThread::RecordsReread, this, &ConfigurationPage::slotRecordsReread);
}

ConfigurationPage::~ConfigurationPage()
{
    // A QThread must not be destroyed while it runs; Qt ends the program then. Closing the page
    // during a write therefore blocks here until the worker has finished.
    m_worker.wait();
}

// --- Layout -------------------------------------------------------------------

void ConfigurationPage::initImagePaths()
{
    for (int i = 0; i < kPictureCount; ++i)
        m_picturePaths[i] = QString::fromLatin1(kPicturePaths[i]);
}

void ConfigurationPage::createModeButtons()
{
    initImagePaths();
    for (int i = 0; i < kPictureCount; ++i)
        m_pictures[i] = QPixmap(m_picturePaths[i]);
    const QSize modeSize = m_pictures[1].size();
    for (int id = 1; id <= kModeCount; ++id) {
        const int first = kModePictures[id - 1];
        auto* button = new ShapedButton(&m_pictures[first], &m_pictures[first + 1], &m_pictures[first + 2],
                                        &m_pictures[0], id, this);
        // Centred in the 150 wide group box and stacked one pixel apart: with pictures 60 high the
        // tops are at 82, 143, 204 and 265.
        button->setGeometry((150 - modeSize.width()) / 2 + 10, 81 + id + (id - 1) * modeSize.height(),
                            m_pictures[first].width(), m_pictures[first].height());
        button->show();
        button->setToolTip(tr("%1").arg(StatusTextTables::RaidLevelNames[kModeNames[id - 1]]));
        connect(button, &ShapedButton::buttonPressed, this, &ConfigurationPage::slotCheckButtonPressed);
        m_modeButtons[id - 1] = button;
    }
    // Each button has two connections. buttonPressed only records the mode in m_mode and releases
    // the button chosen before; clicked shows the mode's view and makes its plan.
    // slotConfigureRaid relies on both, as it reads m_mode and, for the RAID modes, the plan.
    connect(m_modeButtons[0], &QPushButton::clicked, this, &ConfigurationPage::slotSelectRaid0);
    connect(m_modeButtons[1], &QPushButton::clicked, this, &ConfigurationPage::slotSelectRaid1);
    connect(m_modeButtons[2], &QPushButton::clicked, this, &ConfigurationPage::slotSelectRaidJBOD);
    connect(m_modeButtons[3], &QPushButton::clicked, this, &ConfigurationPage::slotSelectNonRaid);
}

void ConfigurationPage::createHelpLabels()
{
    const int H = m_background ? m_background->height() : 391;
    const QSize modeSize = m_pictures[1].size();
    m_modePicture = new QLabel(this);
    m_modePicture->setGeometry(180, ((H - 75) / 2 - modeSize.height() - 25) / 2 + 38, modeSize.width(),
                               modeSize.height());
    m_modePicture->hide();
    m_helpLabel = new QLabel(this);
    m_helpLabel->setFont(skinFont(8));
    m_helpLabel->setWordWrap(true);
    m_helpLabel->hide();
}

void ConfigurationPage::showModeHelp(int entry)
{
    // ConfigHelpTexts holds the general text at 0 and the text of mode id n at n. The general text
    // has no picture beside it, so its label starts further left and is wider.
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    const int w1 = m_pictures[1].width();
    if (entry >= 1 && entry <= kModeCount) {
        m_modePicture->setPixmap(m_pictures[kModePictures[entry - 1]]);
        m_modePicture->show();
        m_helpLabel->setText(StatusTextTables::ConfigHelpTexts[entry]);
        m_helpLabel->setGeometry(w1 + 185, 43, size.width() - w1 - 213, (size.height() - 75) / 2 - 35);
    } else {
        m_modePicture->hide();
        m_helpLabel->setText(StatusTextTables::ConfigHelpTexts[0]);
        m_helpLabel->setGeometry(185, 43, size.width() - 221, (size.height() - 75) / 2 - 35);
    }
    m_helpLabel->show();
}

void ConfigurationPage::createDiskCharts()
{
    // Starting places only: the cells are hidden, and paintRowCells gives each one it uses a new
    // position. Index 0 is the disk cell, the others are the column numbers of ChartRow::layout,
    // in which 4 is the narrow gap between two sets.
    static const int lefts[kChartColumns] = {180, 285, 395, 505, 549};
    static const int widths[kChartColumns] = {100, 110, 110, 44, 30};
    const int H = m_background ? m_background->height() : 391;
    for (int r = 0; r < kChartRows; ++r)
        for (int c = 0; c < kChartColumns; ++c) {
            m_chartCells[r][c] = new DiskChart(kCellBackground, this);
            m_chartCells[r][c]->setGeometry(lefts[c], (H - 75) / 2 + 102 + 45 * r, widths[c], 40);
            m_chartCells[r][c]->hide();
        }
}

void ConfigurationPage::createTable()
{
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    m_configTable = new QTableWidget(0, 4, this);
    m_configTable->setHorizontalHeaderLabels({tr("No."), tr("Mode"), tr("Capacity"), tr("Disk No.")});
    m_configTable->verticalHeader()->hide();
    m_configTable->setColumnWidth(0, 40);
    setTableWidths(120, 118, 118);
    m_configTable->setStyleSheet(QStringLiteral("background-color: #98CACB"));
    m_configTable->horizontalHeader()->setStyleSheet(QString::fromLatin1(kHeaderStyle).arg(skinFontFaceList()));
    m_configTable->setGeometry(180, (size.height() - 75) / 2 + 34, size.width() - 211, 57);
    m_configTable->show();
}

void ConfigurationPage::createPushButtons()
{
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    const int wb = m_pictures[16].width();
    const int wl = m_pictures[19].width();
    const QFont font = skinFont(9, QFont::Bold);
    auto make = [&](const QString& text, const QString& tip, QRect where) {
        auto* button = new QPushButton(text, this);
        button->setFont(font);
        button->setToolTip(tip);
        button->setGeometry(where);
        button->show();
        return button;
    };
    m_passwordButton = make(QStringLiteral("&Password"), tr("Set the password for the current setup..."),
                            QRect(size.width() - wb - wl - 95, size.height() - 22, wl, 22));
    m_passwordButton->setEnabled(false);
    applyPasswordRule();
    m_applyButton = make(QStringLiteral("&Apply"), tr("Apply the specified configuration..."),
                         QRect(size.width() - wb - 85, size.height() - 22, wb, 22));
    m_applyButton->setEnabled(false);
    m_cancelButton = make(QStringLiteral("&Cancel"), tr("Cancel the specified configuration..."),
                          QRect(size.width() - 75, size.height() - 22, wb, 22));
    m_cancelButton->setEnabled(false);
    connect(m_passwordButton, &QPushButton::clicked, this, &ConfigurationPage::slotChangePassword);
    connect(m_applyButton, &QPushButton::clicked, this, &ConfigurationPage::slotConfigureRaid);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConfigurationPage::slotCancel);
}

void ConfigurationPage::showSelector()
{
    if (m_controllerCount >= 2) {
        m_controllerLabel->hide();
        m_comboMode = true;
        fillControllerCombo(m_controllerCount, m_controller);
        m_controllerCombo->show();
    } else {
        m_controllerCombo->hide();
        m_comboMode = false;
        m_controllerLabel->setText(m_controllerCount == 1 ? tr("Controller %1").arg(m_controller + 1)
                                                          : tr("No Controller"));
        m_controllerLabel->show();
    }
}

void ConfigurationPage::fillControllerCombo(int count, unsigned char current)
{
    if (m_controllerCombo->count() > 0)
        m_controllerCombo->clear();
    for (int i = 0; i < count; ++i) {
        m_controllerCombo->addItem(QIcon(QStringLiteral(":/Images/Controller.png")), tr("Controller %1").arg(i + 1), i);
        if (i == current)
            m_controllerCombo->setCurrentIndex(i);
    }
}

// --- Modes ----------------------------------------------------------------------

void ConfigurationPage::applyPasswordRule()
{
    // A password belongs to an existing set, so the button is enabled only while the controller
    // has one. listRaids is used here just for its count. The password button must exist before
    // this is called.
    m_passwordButton->setEnabled(g_RaidAPI.hasControllers() && g_RaidAPI.listRaids(currentInfo(), nullptr) > 0);
}

// Shows the existing sets and leaves nothing to apply or cancel. It touches neither m_mode nor the
// mode buttons; where a mode has to be dropped too, updateModeButtons runs first.
void ConfigurationPage::returnToCurrentView()
{
    updateModeView(true, m_controller, -1, false);
    m_applyButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_passwordButton->setEnabled(false);
    applyPasswordRule();
}

// Enables the mode buttons by what the controller has and tries to select selectMode, -1 for none.
// If the mode is not possible, m_mode stays NoMode, by which slotRefreshGUIData notices that the
// choice was lost. The mode slots work on m_controller and not on the argument, so callers set
// m_controller beforehand.
void ConfigurationPage::updateModeButtons(unsigned char controller, int selectMode)
{
    const CONTROLLER_INFO& info = m_records[controller % corvan::kMaxControllers].info;
    // Set before a mode slot can run below, because the plan that the slot makes depends on it.
    m_backupPossible = g_RaidAPI.isBackupPossible(info) ? 1 : 0;
    m_mode = NoMode;
    for (ShapedButton* button : m_modeButtons)
        button->setPressed(false);
    const int disks = g_RaidAPI.listDisks(info, nullptr);
    const int raids = g_RaidAPI.listRaids(info, nullptr);
    for (int id = StripeMode; id <= JbodMode; ++id)
        m_modeButtons[id - 1]->setEnabled(disks >= 2);
    if (disks >= 2 && selectMode >= StripeMode && selectMode <= JbodMode) {
        m_mode = selectMode;
        selectMode == StripeMode ? slotSelectRaid0() : selectMode == MirrorMode ? slotSelectRaid1() : slotSelectRaidJBOD();
        m_modeButtons[selectMode - 1]->setPressed(true);
    }
    m_modeButtons[NormalMode - 1]->setEnabled(raids > 0);
    if (raids > 0 && selectMode == NormalMode) {
        m_mode = NormalMode;
        slotSelectNonRaid();
        m_modeButtons[NormalMode - 1]->setPressed(true);
    }
}

void ConfigurationPage::releaseModeButton(int id)
{
    if (id >= 1 && id <= kModeCount)
        m_modeButtons[id - 1]->setPressed(false);
}

void ConfigurationPage::slotCheckButtonPressed(int id)
{
    if (id == m_mode)
        return;
    const int old = m_mode;
    m_mode = id;
    // From no mode there is no button to release; releaseModeButton ignores ids outside 1 to
    // kModeCount.
    releaseModeButton(old);
}

// Previews a mode without changing the controller. For nonRaid the table goes on listing the
// existing sets, which are the ones to be deleted, while the chart already shows the disks as one
// unused area. The password button stays off until the page returns to the current view.
void ConfigurationPage::selectMode(int planLevel, bool nonRaid)
{
    if (nonRaid)
        updateModeView(true, m_controller, -1, true);
    else
        updateModeView(false, m_controller, planLevel, false);
    m_applyButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    m_passwordButton->setEnabled(false);
}

void ConfigurationPage::slotSelectRaid0() { selectMode(corvan::kLevelStripe, false); }
void ConfigurationPage::slotSelectRaid1() { selectMode(corvan::kLevelMirror, false); }
void ConfigurationPage::slotSelectRaidJBOD() { selectMode(corvan::kLevelJbod, false); }
void ConfigurationPage::slotSelectNonRaid() { selectMode(-1, true); }

void ConfigurationPage::slotCancel()
{
    // The button has to be released while m_mode still names it: updateModeButtons resets m_mode
    // to NoMode.
    releaseModeButton(m_mode);
    updateModeButtons(m_controller, -1);
    returnToCurrentView();
}

void ConfigurationPage::updateModeView(bool showCurrent, unsigned char controller, int planLevel, bool nonRaid)
{
    if (g_RaidAPI.hasControllers()) {
        // A plan level from 0 to 2 belongs to the mode id one higher, so level 1 shows the help of
        // mode 2. Other levels leave the help text as it is.
        if (showCurrent)
            showModeHelp(nonRaid ? NormalMode : 0);
        else if (planLevel >= 0 && planLevel <= 2)
            showModeHelp(planLevel + 1);
        // The table comes first: for a preview it fills m_plannedSetup, from which drawStatusChart
        // takes the new volumes. In the other order the chart would show the plan made before.
        updateConfigTable(showCurrent, controller, planLevel, nonRaid);
        drawStatusChart(showCurrent, controller, planLevel, nonRaid);
        return;
    }
    const QSize size = m_background ? m_background->size() : QSize(609, 391);
    for (int row = m_configTable->rowCount() - 1; row >= 0; --row)
        m_configTable->removeRow(row);
    m_configTable->setColumnWidth(0, 40);
    setTableWidths(120, 118, 118);
    for (auto& row : m_chartCells)
        for (DiskChart* cell : row)
            cell->hide();
    m_modePicture->hide();
    m_helpLabel->setText(tr("No disk connected!"));
    m_helpLabel->setGeometry(185, 45, size.width() - 221, (size.height() - 75) / 2 - 15);
    m_helpLabel->show();
}

// --- Configuration table ---------------------------------------------------------

void ConfigurationPage::setTableWidths(int first, int second, int third)
{
    m_configTable->setColumnWidth(1, first);
    m_configTable->setColumnWidth(2, second);
    m_configTable->setColumnWidth(3, third);
}

void ConfigurationPage::addTableRow(const QStringList& texts, const QColor& color)
{
    const int row = m_configTable->rowCount();
    m_configTable->insertRow(row);
    m_configTable->setRowHeight(row, 29);
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(texts.value(c));
        // With this flag alone a cell can be neither selected nor edited; the table is for display
        // only.
        item->setFlags(Qt::ItemIsEnabled);
        if (!texts.value(c).isEmpty()) {
            item->setFont(skinFont(8));
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(QBrush(color));
        }
        m_configTable->setItem(row, c, item);
    }
}

void ConfigurationPage::updateConfigTable(bool showCurrent, unsigned char controller, int planLevel, bool)
{
    // Removed from the last row upwards, so that the numbers of the rows still to go do not shift.
    for (int row = m_configTable->rowCount() - 1; row >= 0; --row)
        m_configTable->removeRow(row);
    const CONTROLLER_INFO& info = m_records[controller % corvan::kMaxControllers].info;
    m_configTable->setColumnWidth(0, 40);
    if (!showCurrent) {
        // Emptied first so that nothing of an earlier plan is left over. A plan with a memberCount
        // of 0 matches no port in plannedEntry, and requestCreation sends nothing for it.
        m_plannedSetup = {};
        if (!g_RaidAPI.planRaid(info, planLevel, &m_plannedSetup, m_backupPossible))
            return;
        setTableWidths(120, 118, 118);
        QStringList ports;
        for (int k = 0; k < qMin<int>(m_plannedSetup.memberCount, 5); ++k)
            ports << tr("D%1").arg(m_plannedSetup.ports[k]);
        const int32_t capacity = m_plannedSetup.capacity;
        addTableRow({tr("%1.").arg(1), StatusTextTables::raidLevelName(m_plannedSetup.level),
                     ChartRow::capacity(static_cast<uint32_t>(capacity)), ports.join(", ")},
                    Qt::blue);
        return;
    }
    int rows = 0;
    for (const RAID_PORT& raid : info.raids) {
        // Sets of one member are left out, as membershipOf leaves them out of the chart, and do
        // not use up a number: rows counts only the lines that are shown.
        if (raid.existence != corvan::kSlotRaidSet || raid.memberCount == 1)
            continue;
        QStringList ports;
        for (int k = 0; k < qMin<int>(raid.memberCount, 5); ++k)
            if (raid.members[k].present == 1)
                ports << tr("D%1").arg(raid.members[k].port);
        addTableRow({tr("%1.").arg(++rows), raidName(raid), ChartRow::capacity(raid.size), ports.join(", ")},
                    Qt::black);
    }
    if (rows == 0)
        addTableRow({QString(), tr("No Setup!"), QString(), QString()}, Qt::black);
    // Two rows of 29 are 58 high and do not fit the table's height of 57, so a scroll bar takes
    // some of the width. The columns then add up to 40 + 338 = 378 instead of 396, in a table that
    // is 398 wide for the default background.
    if (rows >= 2)
        setTableWidths(113, 113, 112);
    else
        setTableWidths(120, 118, 118);
}

// --- Status chart -----------------------------------------------------------------

bool ConfigurationPage::plannedEntry(int port, int* entry) const
{
    // The entry found is valid for the plan's other arrays as well: ports, sizes and
    // membershipSlots share one index. If the port is not in the plan, *entry is left alone.
    for (int j = 0; j < qMin<int>(m_plannedSetup.memberCount, 5); ++j)
        if (m_plannedSetup.ports[j] == port) {
            *entry = j;
            return true;
        }
    return false;
}

// place decides how far down the row stands, port which widgets it uses. A single disk on port 1
// is thus painted with the widgets of row 1 but stands at the top; for a height of 391 that is
// 260, and the next place is 305.
void ConfigurationPage::drawChartRow(int place, int port, bool showCurrent, bool nonRaid)
{
    const CONTROLLER_INFO& info = currentInfo();
    const uint32_t cap = info.ports[port].capacity;
    const int H = m_background ? m_background->height() : 391;
    const int top = (H - 75) / 2 + 102 + ChartRow::kRowPitch * place;
    ChartRow::paintDiskCell(m_chartCells[port][0], port, cap, kChartLeft, top);
    QList<ChartRow::Cell> cells;
    int j = 0;
    if (showCurrent && !nonRaid && info.ports[port].state == corvan::kPortRaidMember) {
        cells = ChartRow::layout(cap, ChartRow::membershipOf(info, port, 0), ChartRow::membershipOf(info, port, 1),
                                 false);
    } else if (!showCurrent && plannedEntry(port, &j) && m_plannedSetup.membershipSlots[j] == 0) {
        // A planned volume is drawn from its own size: with a capacity of 1000 and a size of 600
        // it gets a cell 110 wide and the other 400 an unused cell of 184. Only a plan for
        // membership slot 0 is drawn like this; other disks appear as one unused area.
        const uint32_t size = static_cast<uint32_t>(m_plannedSetup.sizes[j]);
        cells << ChartRow::Cell{ChartRow::Cell::NewVolume, 1, 110, size, 0, j, false};
        if (cap - size != 0)
            cells << ChartRow::Cell{ChartRow::Cell::Unused, 2, 184, cap - size, 0, 0, false};
    } else {
        cells = ChartRow::layout(cap, {}, {}, false);
    }
    ChartRow::paintRowCells(m_chartCells[port], info, cells, kChartAreaLeft, top, false);
}

void ConfigurationPage::drawStatusChart(bool showCurrent, unsigned char, int, bool nonRaid)
{
    // paintRowCells shows the cells it needs and hides none, so cells of the previous view would
    // stay visible without this.
    for (auto& row : m_chartCells)
        for (DiskChart* cell : row)
            cell->hide();
    DISK_LIST disks;
    const int n = qMin(g_RaidAPI.listDisks(currentInfo(), &disks), 2);
    for (int i = 0; i < n; ++i)
        // The grid has rows for the two connectors only; a disk on another port is not drawn.
        if (disks.portNumbers[i] < kChartRows)
            drawChartRow(i, disks.portNumbers[i], showCurrent, nonRaid);
    // The first drawing happens inside the constructor and needs no repaint. Clearing the flag
    // here also makes slotControllerChanged begin to act on the combo box.
    if (m_constructing)
        m_constructing = false;
    else
        repaint();
}

// --- Reloading and selection -------------------------------------------------------

void ConfigurationPage::slotRefreshGUIData(bool)
{
    // A reload ends the wait for the request that was sent: slotMonitorCycleEnded stops counting,
    // and slotRecordsReread drops an answer that arrives afterwards.
    m_sent.stage = SentRequest::Closed;
    m_controllerCount = g_RaidAPI.copyRecords(m_records);
    // A configuration has been under way, so the chosen mode is dropped instead of being previewed
    // again. Clearing the mark also lets refuseWhenBusy accept the next request.
    if (g_RaidAPI.isConfiguring()) {
        g_RaidAPI.setConfiguring(0);
        m_mode = NoMode;
    }
    // A mode the user had chosen survives the reload if it is still possible, and its slot plans
    // again from the new records. If Mirror was chosen and one of two disks has gone,
    // updateModeButtons leaves NoMode, the comparison fails and the page returns to the current
    // view.
    const int previous = m_mode;
    const bool modeChosen = previous >= StripeMode && previous <= NormalMode;
    updateModeButtons(m_controller, modeChosen ? previous : -1);
    if (!modeChosen || m_mode != previous)
        returnToCurrentView();
    if (m_controllerCount >= 2 && m_controller < m_controllerCount)
        m_skipComboChange = true;
    showSelector();
}

// Follows a selection made elsewhere. Byte 1 of the key is the controller counted from 0, as in
// the key that slotControllerChanged sends, so 1 selects "Controller 2". Short keys, the
// controller already shown and numbers beyond the tables are ignored. ControllerChanged is not
// emitted, so the selection does not go back to its sender.
void ConfigurationPage::slotUpdateSelectedInfo(QByteArray key)
{
    if (key.size() < 2)
        return;
    const auto c = static_cast<unsigned char>(key.at(1));
    if (c == m_controller || c >= corvan::kMaxControllers)
        return;
    m_controller = c;
    updateModeButtons(c, -1);
    updateModeView(true, c, -1, false);
    if (m_comboMode) {
        m_controllerLabel->hide();
        // Setting the index makes the combo box emit its signal; the flag keeps
        // slotControllerChanged from treating that as a choice by the user.
        m_skipComboChange = true;
        m_controllerCombo->setCurrentIndex(c);
        m_controllerCombo->show();
    } else {
        m_controllerCombo->hide();
        m_controllerLabel->setText(tr("Controller %1").arg(c + 1));
        m_controllerLabel->show();
    }
    m_applyButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_passwordButton->setEnabled(false);
    applyPasswordRule();
}

void ConfigurationPage::slotControllerChanged(int index)
{
    if (m_constructing)
        return;
    if (m_skipComboChange) {
        m_skipComboChange = false;
        return;
    }
    // The controller comes from the item's data. An index outside the list counts as controller 0,
    // and qBound keeps the number within m_records.
    const int data = index >= 0 && index < m_controllerCombo->count() ? m_controllerCombo->itemData(index).toInt() : 0;
    const auto c = static_cast<unsigned char>(qBound(0, data, corvan::kMaxControllers - 1));
    if (c == m_controller)
        return;
    m_controller = c;
    updateModeButtons(c, -1);
    returnToCurrentView();
    // The length is given explicitly because controller 0 puts a zero byte at position 1, where a
    // plain C string would end.
    const char key[6] = {char(kSelectController), char(c), char(kNone), char(kNone), char(kNone), char(kNone)};
    Q_EMIT ControllerChanged(QByteArray(key, 6));
}

// --- Requests -------------------------------------------------------------------------

void ConfigurationPage::disableConfigButtons()
{
    // Sending a request switches everything off, and nothing here switches it on again. The reload
    // does: updateModeButtons enables the modes that are possible, and applyPasswordRule the
    // password button.
    for (ShapedButton* button : m_modeButtons)
        button->setEnabled(false);
    m_applyButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_passwordButton->setEnabled(false);
}

void ConfigurationPage::sendRequest(const RAID_SETUP* list1, int count1, const RAID_SETUP* list2, int count2,
                                    int operation)
{
    // Recorded before the worker starts, so that slotUpdateFinish finds the stage at Sent. The
    // controller is noted because the user may select another one meanwhile, and its present state
    // because slotRecordsReread later compares it with what was read back.
    m_sent = {SentRequest::Sent, 0, m_controller, currentInfo()};
    m_worker.setParams(m_controller, list1, count1, list2, count2, operation);
    m_worker.start(QThread::InheritPriority);
    disableConfigButtons();
}

// A failed write may have changed part of the configuration, and no
// controller report may come: the worker has read the controller back, so
// reload now and tell the user.
void ConfigurationPage::slotUpdateFinish(bool ok, int)
{
    if (ok) {
        // If a controller report has already reloaded the page, the stage is Closed and must stay
        // so; setting Written would start a wait for a report that has already come.
        if (m_sent.stage == SentRequest::Sent)
            m_sent.stage = SentRequest::Written;
        return;
    }
    const uint8_t controller = m_sent.controller;
    slotRefreshGUIData(false);
    reportFailure(controller, QStringLiteral("The configuration could not be completed."));
}

// The controller answers the configuration write with nothing, so a
// request it does not carry out would leave the page waiting for a report.
void ConfigurationPage::slotMonitorCycleEnded()
{
    // Cycles are counted only while the stage is Written, as the tests run from left to right. The
    // first cycle to end may have begun before the write, so it is not enough; the second starts
    // the reread. If the worker is still running then, a later cycle tries again.
    if (m_sent.stage != SentRequest::Written || ++m_sent.cyclesSinceWrite < 2 || m_worker.isRunning())
        return;
    m_sent.stage = SentRequest::Rereading;
    m_worker.setReread(m_sent.controller);
    m_worker.start(QThread::InheritPriority);
}

void ConfigurationPage::slotRecordsReread(bool ok)
{
    if (m_sent.stage != SentRequest::Rereading)
        return;  // a controller report has reloaded the page meanwhile
    // Copied before the reload, which closes m_sent. The reload also brings the records just read
    // into m_records, so the comparison has to come after it. The user is told only if the reread
    // worked and the sets are unchanged.
    const SentRequest sent = m_sent;
    slotRefreshGUIData(false);
    if (ok && sameRaidSets(sent.before, m_records[sent.controller].info))
        reportFailure(sent.controller, QStringLiteral("The controller did not carry out the configuration."));
}

// The controller is an argument because the page may be showing another one by the time the
// failure is known.
void ConfigurationPage::reportFailure(uint8_t controller, const QString& text)
{
    // Named as the page names the controller.
    const QString source = QStringLiteral("Controller %1").arg(controller + 1);
    g_RaidAPI.logEvent({QDateTime::currentDateTime(), kLogWarning, text, source});
    Q_EMIT EventLogged();
    PageDialogs::warning(this, title(), text);
}

// Opens the dialog at the parent's position, but not at negative coordinates. What was typed does
// not come back from here: the caller reads g_RaidAPI.pendingPassword and tells by its mode
// whether the dialog was completed.
void ConfigurationPage::runPasswordDialog(SetupDialog& dialog)
{
    QWidget* anchor = parentWidget() ? parentWidget() : this;
    dialog.move(qMax(0, anchor->pos().x()), qMax(0, anchor->pos().y()));
    PageDialogs::runModal(dialog);
}

// True means that the request is refused and the user has been told why, so the caller just
// returns.
bool ConfigurationPage::refuseWhenBusy()
{
    if (g_RaidAPI.isConfiguring() || m_worker.isRunning()) {
        PageDialogs::warning(this, title(),
                             QStringLiteral("The previous %1 Configuration has not finished yet.\nPlease do it again "
                                            "when the previous %2 Configuration has finished.")
                                 .arg(QLatin1String(kManagerName), QLatin1String(kManagerName)));
        return true;
    }
    if (m_mode < StripeMode || m_mode > NormalMode) {
        PageDialogs::warning(this, title(), QStringLiteral("No button is selected. Fail to apply the configuration!"));
        return true;
    }
    return false;
}

// True means that the change may go on. Nothing is asked if there is no set or no set has a
// password; a first byte of 0 stands for none. If only one of two sets has a password, the dialog
// still covers both, and both entries have to match.
bool ConfigurationPage::checkExistingPasswords(const RAID_LIST& raids, int count)
{
    bool anyPassword = false;
    for (int i = 0; i < count; ++i)
        anyPassword = anyPassword || raids.raids[i].password[0] != 0;
    if (count < 1 || !anyPassword)
        return true;
    {
        SetupDialog dialog(SetupDialog::ExistingPasswords, count, false, this);
        runPasswordDialog(dialog);
    }
    PendingPassword typed;
    g_RaidAPI.pendingPassword(&typed.mode, typed.a, typed.b, typed.c);
    if (typed.mode != PendingPassword::ExistingPasswords) {
        PageDialogs::warning(this, title(), QStringLiteral("Fail to get the password!"));
        return false;
    }
    const bool wrong = !samePassword(typed.a, raids.raids[0].password) ||
                       (count >= 2 && !samePassword(typed.b, raids.raids[1].password));
    if (wrong)
        PageDialogs::warning(this, title(), QStringLiteral("The password is wrong. Please enter the correct password."));
    // Done for a right and a wrong entry alike, so that the typed passwords do not remain pending.
    clearPendingPassword();
    return !wrong;
}

int ConfigurationPage::confirmTextIndex() const
{
    switch (m_mode) {
    case NormalMode: return 4;
    // Mirror has two texts because requestCreation sets keepData exactly when m_backupPossible is
    // 1.
    case MirrorMode: return m_backupPossible == 1 ? 2 : 5;
    case StripeMode: return 1;
    default: return 3;
    }
}

// Expects an emptied out. Members that are absent or whose disk is not marked as a RAID member are
// skipped and the rest close up: if member 0 is missing and member 1 is on port 1, out has one
// entry, ports[0] = 1. When nothing is taken out stays empty, so the caller can use the same
// record for the next set.
bool ConfigurationPage::takeMembers(const RAID_PORT& raid, RAID_SETUP& out) const
{
    for (int j = 0; j < qMin<int>(raid.memberCount, 5); ++j) {
        const corvan::RAID_MEMBER& m = raid.members[j];
        // The port is checked against the table before it is used as an index, so the order of
        // these tests matters.
        if (m.present == 0 || m.port >= corvan::kPortCount ||
            currentInfo().ports[m.port].state != corvan::kPortRaidMember || out.memberCount >= 5)
            continue;
        const int at = out.memberCount++;
        out.ports[at] = m.port;
        out.membershipSlots[at] = m.membershipSlot;
        out.sizes[at] = static_cast<int32_t>(m.size);
        out.offsets[at] = static_cast<int32_t>(m.offset);
    }
    if (out.memberCount == 0)
        return false;
    out.level = raid.level;
    out.capacity = static_cast<int32_t>(raid.size);
    return true;
}

void ConfigurationPage::requestDeletion(const RAID_LIST& raids, int count)
{
    RAID_SETUP list1[5] = {};
    int records = 0;
    for (int i = 0; i < count; ++i)
        if (takeMembers(raids.raids[i], list1[records])) {
            // keepData is set only for a Mirror marked as backup; any other set is deleted without
            // it.
            list1[records].keepData = raids.raids[i].level == corvan::kLevelMirror && raids.raids[i].backup == 1;
            ++records;
        }
    if (records == 0) {
        PageDialogs::warning(this, title(), QStringLiteral("Detect no RAID!"));
        return;
    }
    sendRequest(list1, records, nullptr, 0, ConfigureRaidThread::Delete);
}

void ConfigurationPage::requestCreation(const RAID_LIST& raids, int count)
{
    if (m_plannedSetup.memberCount == 0)
        return;
    RAID_SETUP list1[1] = {m_plannedSetup};
    RAID_SETUP& created = list1[0];
    // Changed before keepSource is worked out, so a planned RAID 10 counts as a Mirror there too.
    if (created.level == corvan::kLevelRaid10)
        created.level = corvan::kLevelMirror;
    // The new set takes over the password of the first existing one; without a set, the plan's own
    // bytes stay.
    if (count >= 1)
        std::memcpy(created.password, raids.raids[0].password, 8);
    const bool keepSource = created.level == corvan::kLevelMirror && m_backupPossible == 1;
    if (keepSource) {
        created.keepData = 1;
        created.remainingSectors = currentInfo().ports[created.ports[0] % corvan::kPortCount].remainingSectors;
    }
    RAID_SETUP list2[5] = {};
    int records = 0;
    for (int i = 0; i < count; ++i) {
        const RAID_PORT& raid = raids.raids[i];
        const bool backupMirror = raid.level == corvan::kLevelMirror && raid.backup == 1;
        if (keepSource == backupMirror)
            continue;  // a kept source takes every other set along; otherwise only the backup Mirrors go
        if (takeMembers(raid, list2[records])) {
            // With a kept source, a Stripe set in the list goes with keepData 0. Without one, a
            // backup Mirror goes with keepData 1.
            list2[records].keepData = keepSource ? 0 : 1;
            ++records;
        }
    }
    sendRequest(list1, 1, records > 0 ? list2 : nullptr, records, ConfigureRaidThread::Create);
}

// Each check can end the request, and nothing reaches the worker before the last one. The system
// disk is tested ahead of the password and the confirmation, so the user is not asked about a
// change that would be refused anyway.
void ConfigurationPage::slotConfigureRaid()
{
    if (refuseWhenBusy())
        return;
    RAID_LIST raids = {};
    const int count = g_RaidAPI.listRaids(currentInfo(), &raids);
    uint8_t ports[5] = {};
    int portCount = 0;
    if (m_mode == NormalMode) {
        // A disk can belong to two sets but is listed once: two sets on ports 0 and 1 give 0, 1
        // and not 0, 1, 0, 1.
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < qMin<int>(raids.raids[i].memberCount, 5); ++j) {
                const corvan::RAID_MEMBER& m = raids.raids[i].members[j];
                if (m.present != 0 && portCount < 5 && std::find(ports, ports + portCount, m.port) == ports + portCount)
                    ports[portCount++] = m.port;
            }
    } else {
        portCount = qMin<int>(m_plannedSetup.memberCount, 5);
        std::copy(m_plannedSetup.ports, m_plannedSetup.ports + portCount, ports);
    }
    if (g_RaidAPI.involvesSystemDisk(m_controller, portCount, ports)) {
        PageDialogs::warning(
            this, title(),
            QStringLiteral("Mode change might damage the operating system when the operating system is already "
                           "installed on one of the SATA_E1 & SATA_E2 hard disks.\nFor your system safety, the Velmor "
                           "user interface cannot allow you to do mode change. Please do the mode change in BIOS "
                           "setup environment if necessary."));
        return;
    }
    if (!checkExistingPasswords(raids, count))
        return;
    if (!PageDialogs::confirm(this, title(), StatusTextTables::ConfirmTexts[confirmTextIndex()]))
        return;
    if (m_mode == NormalMode)
        requestDeletion(raids, count);
    else
        requestCreation(raids, count);
}

void ConfigurationPage::slotChangePassword()
{
    RAID_LIST raids = {};
    const int count = g_RaidAPI.listRaids(currentInfo(), &raids);
    if (count == 0) {
        PageDialogs::warning(this, title(), QStringLiteral("No Setup! Fail to change the password!"));
        return;
    }
    const RAID_PORT& first = raids.raids[0];
    // The position in the list is not the slot: if the first set is in slot 2, it is
    // raids.raids[0] here, but the calls and m_records below need 2.
    const uint8_t slot = raids.raidSlots[0];
    {
        SetupDialog dialog(SetupDialog::PasswordChange, qMin(count, 2), first.password[0] == 0, this);
        runPasswordDialog(dialog);
    }
    PendingPassword typed;
    g_RaidAPI.pendingPassword(&typed.mode, typed.a, typed.b, typed.c);
    if (typed.mode != PendingPassword::PasswordChange) {
        PageDialogs::warning(this, title(), QStringLiteral("Fail to change the password!"));
        return;
    }
    QString refusal;
    // a is the old password, b the new one and c its repetition. The old one is checked first, so
    // a wrong entry there is reported whatever the others hold. Once b and c are known to be
    // equal, either could be sent below.
    if (!samePassword(typed.a, first.password))
        refusal = QStringLiteral("The old password is wrong. Please enter the correct password.");
    else if (!samePassword(typed.b, typed.c))
        refusal = QStringLiteral("The new password is different from the confirm password.");
    else if (samePassword(typed.a, typed.b))
        refusal = QStringLiteral("The new password is same with the old password. Nothing is done!");
    if (!refusal.isEmpty()) {
        PageDialogs::warning(this, title(), refusal);
        clearPendingPassword();
        return;
    }
    if (!g_RaidAPI.setRaidPassword(m_controller, slot, typed.c)) {
        PageDialogs::warning(this, title(), QStringLiteral("Fail to change the password for the current setup!"));
        clearPendingPassword();
        return;
    }
    PageDialogs::information(this, title(), QStringLiteral("Change the password for the current setup successfully!"));
    // The set is read again because the next check compares with the password in m_records. Only
    // this set's record is taken over from the fresh copy; the other records on the page wait for
    // the next reload.
    g_RaidAPI.rereadRaid(m_controller, slot);
    CONTROLLER_RECORD records[corvan::kMaxControllers];
    g_RaidAPI.copyRecords(records);
    m_records[m_controller].info.raids[slot] = records[m_controller].info.raids[slot];
    clearPendingPassword();
}
