// ConfigurationPage: creates and removes the RAID sets of one controller.
// Four mode buttons (Stripe, Mirror, JBOD, Normal) with a preview of the
// planned set in a table and a status chart, the password change, and the
// request that "&Apply" hands to the page's configure thread.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ostrel_raid_api.h"
#include "worker_threads.h"

class DiskChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class ShapedButton;

class ConfigurationPage : public QWidget {
    Q_OBJECT
public:
    enum Mode { NoMode = 0, StripeMode = 1, MirrorMode = 2, JbodMode = 3, NormalMode = 4 };
    static constexpr int kPictureCount = 22;
    static constexpr int kChartRows = 2;
    static constexpr int kChartColumns = 5;
    static constexpr int kModeCount = 4;

    ConfigurationPage(QPixmap* background, unsigned char controller, QWidget* parent = nullptr);
    ~ConfigurationPage() override;

    void updateConfigTable(bool showCurrent, unsigned char controller, int planLevel, bool nonRaid);
    void updateModeView(bool showCurrent, unsigned char controller, int planLevel, bool nonRaid);
    void updateModeButtons(unsigned char controller, int selectMode);
    void drawStatusChart(bool showCurrent, unsigned char controller, int planLevel, bool nonRaid);
    void disableConfigButtons();

    // The page's state and parts, for the main window and the tests.
    int mode() const { return m_mode; }
    unsigned char controller() const { return m_controller; }
    const RAID_SETUP& plannedSetup() const { return m_plannedSetup; }
    ConfigureRaidThread& worker() { return m_worker; }
    QTableWidget* configTable() const { return m_configTable; }
    QComboBox* controllerCombo() const { return m_controllerCombo; }
    QLabel* controllerLabel() const { return m_controllerLabel; }
    QLabel* helpLabel() const { return m_helpLabel; }
    ShapedButton* modeButton(int id) const { return m_modeButtons[id - 1]; }
    QPushButton* applyButton() const { return m_applyButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* passwordButton() const { return m_passwordButton; }
    DiskChart* chartCell(int row, int column) const { return m_chartCells[row][column]; }

Q_SIGNALS:
    void ControllerChanged(QByteArray key);
    // The page wrote a line into the event log.
    void EventLogged();

public Q_SLOTS:
    void slotSelectRaid0();
    void slotSelectRaid1();
    void slotSelectRaidJBOD();
    void slotSelectNonRaid();
    void slotCheckButtonPressed(int id);
    void slotChangePassword();
    void slotCancel();
    void slotConfigureRaid();
    void slotRefreshGUIData(bool fallback);
    void slotUpdateSelectedInfo(QByteArray key);
    void slotUpdateFinish(bool ok, int operation);
    void slotControllerChanged(int index);
    // A monitor cycle has ended: after two without a reload since a request
    // was written, the page reads the controller back itself.
    void slotMonitorCycleEnded();
    void slotRecordsReread(bool ok);

private:
    void initImagePaths();
    void fillControllerCombo(int count, unsigned char current);
    void createModeButtons();
    void createHelpLabels();
    void showModeHelp(int entry);
    void createDiskCharts();
    void createTable();
    void createPushButtons();
    void showSelector();
    void applyPasswordRule();
    void returnToCurrentView();
    void selectMode(int planLevel, bool nonRaid);
    void releaseModeButton(int id);
    void addTableRow(const QStringList& texts, const QColor& color);
    void setTableWidths(int first, int second, int third);
    bool plannedEntry(int port, int* entry) const;
    void drawChartRow(int place, int port, bool showCurrent, bool nonRaid);

    // Steps of a configuration request.
    bool refuseWhenBusy();
    bool checkExistingPasswords(const RAID_LIST& raids, int count);
    int confirmTextIndex() const;
    void requestDeletion(const RAID_LIST& raids, int count);
    void requestCreation(const RAID_LIST& raids, int count);
    bool takeMembers(const RAID_PORT& raid, RAID_SETUP& out) const;
    void sendRequest(const RAID_SETUP* list1, int count1, const RAID_SETUP* list2, int count2, int operation);
    void reportFailure(uint8_t controller, const QString& text);
    void runPasswordDialog(class SetupDialog& dialog);
    const CONTROLLER_INFO& currentInfo() const { return m_records[m_controller].info; }

    QPixmap m_pictures[kPictureCount];
    QString m_picturePaths[kPictureCount];
    uint8_t m_backupPossible = 0;
    QPixmap* m_background = nullptr;
    QLabel* m_titleLabel = nullptr;
    QTableWidget* m_configTable = nullptr;
    QComboBox* m_controllerCombo = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_passwordButton = nullptr;
    QLabel* m_controllerLabel = nullptr;
    QLabel* m_modePicture = nullptr;
    QLabel* m_helpLabel = nullptr;
    ShapedButton* m_modeButtons[kModeCount] = {};
    int m_mode = NoMode;
    int m_controllerCount = 0;
    CONTROLLER_RECORD m_records[corvan::kMaxControllers] = {};
    RAID_SETUP m_plannedSetup = {};
    unsigned char m_controller = 0;
    DiskChart* m_chartCells[kChartRows][kChartColumns] = {};
    ConfigureRaidThread m_worker;
    bool m_constructing = true;
    bool m_comboMode = false;
    bool m_skipComboChange = false;

    // A sent request until the next reload: how far it went, the monitor
    // cycles ended since it was written, its controller and that
    // controller's records before it.
    struct SentRequest {
        enum Stage { Closed, Sent, Written, Rereading } stage = Closed;
        int cyclesSinceWrite = 0;
        uint8_t controller = 0;
        CONTROLLER_INFO before = {};
    };
    SentRequest m_sent;
};
