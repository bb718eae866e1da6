#pragma once
// A production station: one channel a port, each writing and verifying unit
// after unit on its own, every unit recorded before its result is shown.
// Serial numbers, when asked for, go to units in the order their
// controllers arrived. Qt Core: the command line and the window run it the
// same way.
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "records/record.h"
#include "records/record_store.h"
#include "station/channel.h"
#include "station/transfer_record.h"

namespace stepper {

struct StationSettings {
    QStringList ports;
    bool serials = false;  // every unit waits for its serial number
    int units = 0;         // stop once this many have passed or failed; 0: until stopped
    QString station;
    QString operatorName;
    QString program;  // "stepper-cli 2.1.0"
};

// A unit's record: who, where, what was written and what the controller
// held when it left.
records::Record unitRecord(const Channel::Unit& unit, const StationFile& file, const StationSettings& settings);

// Reads a project or backup file for a station: its projects, name and
// checksum. The error in the tool's language when it is none.
std::variant<StationFile, QString> loadStationFile(const QString& path);

class Station : public QObject {
    Q_OBJECT
public:
    // The store must be open for writing and outlive the station.
    Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
            const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    ~Station() override;

    void start();
    // Each unit on the line ends as a cancelled transfer and is recorded so;
    // finished() once every channel has stopped.
    void stop();
    // The next serial number, for the unit that has waited longest.
    void addSerial(const QString& serial);

    const std::vector<std::unique_ptr<Channel>>& channels() const { return channels_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    int total() const { return passed_ + failed_; }
    // 0 when every unit passed; otherwise the highest status of those that
    // did not, cancelled ones included.
    int exitStatus() const { return worst_; }

signals:
    // A unit has ended and its record is committed; `number` counts the
    // units recorded since the start, from 1.
    void unitRecorded(const stepper::Channel::Unit& unit, const stepper::records::Record& record, int number);
    void finished(int exitStatus);

private:
    void onChannelState(Channel* channel, Channel::State state);
    void giveSerials();
    void onStopped();

    StationSettings settings_;
    StationFile file_;
    records::RecordStore& store_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::deque<Channel*> waitingForSerial_;
    std::deque<QString> serials_;
    int passed_ = 0;
    int failed_ = 0;
    int started_ = 0;  // units admitted to be written
    int recorded_ = 0;
    int worst_ = ExitOk;
    int running_ = 0;
    bool stopping_ = false;
};

}  // namespace stepper
