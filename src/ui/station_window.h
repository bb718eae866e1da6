#pragma once
// The production station's window: the file to write, the ports, who works
// at the station; one tile a channel showing what it does and what the
// operator is to do; the counts below. It runs a Station and observes it;
// every unit is recorded by the station before its tile shows it.
#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "link/wiring.h"
#include "session/controllers.h"
#include "session/wording.h"
#include "records/record_store.h"
#include "station/channel.h"
#include "station/station.h"
#include "station/unit_rate.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace stepper::ui {

class Prompts;

// One channel's tile: its port, its state in words and colour, why, the
// unit's progress, the field for its serial number, and the last unit.
class StationTile : public QFrame {
    Q_OBJECT
public:
    StationTile(Channel& channel, QWidget* parent = nullptr);

    Channel& channel() const { return channel_; }
    // What the tile says, large: 等待控制器, 写入中, 合格, 不合格, ...
    QString headline() const;
    // Why: a failed unit's or a lost port's reason.
    QString reason() const;
    QColor colour() const;
    // The operator is told to take the controller off.
    bool asksForTakeOff() const;
    QProgressBar* progressBar() const { return progress_; }
    QLineEdit* serialField() const { return serial_; }
    QString lastUnitText() const;
    // A serial number typed for this unit was refused: why, on the tile;
    // the field keeps the text, selected, for the next scan to replace.
    void showSerialRefused(const Wording& why);
    // The unit's record could not be kept: the tile says which and why,
    // in red, from now on.
    void showRecordLost(const Wording& message);

signals:
    // The serial number typed (or scanned) for this tile's unit.
    void serialEntered(stepper::ui::StationTile* tile, const QString& serial);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The tile's words in the language now installed.
    void retranslate();
    void showState(Channel::State state);
    void onUnitEnded(const Channel::Unit& unit);
    void showLastUnit();

    Channel& channel_;
    QLabel* port_;
    QLabel* headline_;
    QLabel* reason_;
    QProgressBar* progress_;
    QLineEdit* serial_;
    QLabel* takeOff_;
    QLabel* lastUnit_;
    std::optional<Channel::Unit> last_;
    Wording lost_;     // what showRecordLost() said
    Wording refused_;  // what showSerialRefused() said, while the unit waits
};

class StationWindow : public QWidget {
    Q_OBJECT
public:
    // With controllers of its own, on serial ports and the system clock
    // unless wired otherwise; or as one window of a program's controllers.
    explicit StationWindow(const Wiring& wiring = Wiring::system(), QWidget* parent = nullptr);
    explicit StationWindow(Controllers& controllers, QWidget* parent = nullptr);
    ~StationWindow() override;

    Prompts& prompts() { return *prompts_; }
    // Where the next start's units are recorded: a records file or a shared
    // store; the records setting unless set.
    QString recordsPath() const { return recordsPath_; }
    void setRecordsPath(const QString& path);
    // "记录待上传：n" while a shared store's records wait on this machine;
    // empty for a records file.
    QString pendingText() const;

    // The file to write, as if chosen in the dialog; false, and said, when
    // it cannot be read.
    bool chooseFile(const QString& path);
    void chooseFileWithDialog();
    QString fileName() const;
    // A port typed in: added to the list, checked.
    void addPort(const QString& text);
    QStringList chosenPorts() const;

    // Starts the station with what is chosen above; false, and said, when
    // something is missing or the records cannot be written.
    bool start();
    // Every unit on the line ends cancelled and is recorded so.
    void stop();
    bool running() const { return running_; }

    const std::vector<StationTile*>& tiles() const { return tiles_; }
    StationTile* tileFor(const QString& port) const;
    QString countsText() const;

    // The widgets above, for the tests and the screenshots.
    QLineEdit* portField() const { return portField_; }
    QPushButton* addPortButton() const { return addPort_; }
    QListWidget* portList() const { return ports_; }
    QLineEdit* stationField() const { return stationName_; }
    QLineEdit* operatorField() const { return operatorName_; }
    QCheckBox* serialsBox() const { return serials_; }
    QCheckBox* reworkBox() const { return rework_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window's words in the language now installed; what is chosen,
    // typed and counted stays.
    void retranslate();
    void showFile();
    // The machine's ports, and the /dev/serial/by-id/ name of each adapter.
    void offerSystemPorts();
    void buildTiles();
    void dropStation();
    void onUnitRecorded();
    void onFinished();
    void onChannelState(StationTile* tile, Channel::State state);
    void onSerialEntered(StationTile* tile, const QString& serial);
    void focusNextSerial();
    void showCounts();
    void showRunning();
    void showRecordsPlace();
    void watchShipping();
    void showPending(int waiting);
    // The window is at least as tall as its settings and counts need.
    void keepRoomForTexts();

    // On `shared`, or else on `own`.
    StationWindow(Controllers* shared, std::unique_ptr<Controllers> own, QWidget* parent);

    std::unique_ptr<Controllers> ownControllers_;  // when not one of a program's windows
    Controllers& controllers_;
    Wiring wiring_;
    Prompts* prompts_ = nullptr;
    QString recordsPath_;
    std::optional<StationFile> file_;

    QGroupBox* settingsBox_ = nullptr;
    QFormLayout* settingsForm_ = nullptr;
    QLabel* operatorLabel_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QListWidget* ports_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QPushButton* addPort_ = nullptr;
    QLineEdit* stationName_ = nullptr;
    QLineEdit* operatorName_ = nullptr;
    QCheckBox* serials_ = nullptr;
    QCheckBox* rework_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* recordsLabel_ = nullptr;
    QLabel* recordsTitle_ = nullptr;
    QPushButton* changeRecords_ = nullptr;
    QLabel* pending_ = nullptr;
    QWidget* tileArea_ = nullptr;
    QScrollArea* tileScroll_ = nullptr;
    QGridLayout* tileGrid_ = nullptr;
    QLabel* counts_ = nullptr;

    // The station last started, and the records it writes to; kept after it
    // finishes so that its tiles still show how it ended.
    std::unique_ptr<records::RecordStore> store_;
    std::unique_ptr<Station> station_;
    std::vector<StationTile*> tiles_;
    // Tiles waiting for their serial numbers, the longest waiting first.
    std::deque<StationTile*> waitingForSerial_;
    Wording shipFailure_;  // why the last round of uploads failed, while records wait
    UnitRate rate_;  // units per hour, once it means something
    bool running_ = false;
    bool closeWhenFinished_ = false;
};

}  // namespace stepper::ui
