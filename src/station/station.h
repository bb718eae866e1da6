#pragma once
// A production station: one channel a port, each writing and verifying unit
// after unit on its own, every unit recorded before its result is shown.
// Serial numbers, when asked for, go to units in the order their
// controllers arrived; each is checked first. Qt Core: the command line and
// the window run it the same way.
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <map>
#include <memory>
#include <vector>

#include "records/pass_lookup.h"
#include "records/record.h"
#include "records/record_store.h"
#include "session/wording.h"
#include "station/channel.h"
#include "station/recorder.h"

namespace stepper {

struct StationSettings {
    QStringList ports;
    bool serials = false;  // every unit waits for its serial number
    // A rework station: a serial number that passed before is taken, and
    // its unit recorded as a rework of it.
    bool rework = false;
    int units = 0;         // stop once this many have passed or failed; 0: until stopped
    QString station;
    QString operatorName;  // none: the login name, as every record has it
    QString program;  // "stepper-cli 2.1.0"
};

// A serial number as it may be shown, whatever it holds: a character that
// is not printable as an escape (\x1b, \u{2028}), and no more than
// records::kMaxSerialLength characters of it, with how long it was.
QString shownSerial(const QString& serial);

// What is said when a unit's record could not be kept: which unit (port,
// serial number, when it ended), what its controller now holds, and why.
QString lostRecordText(const Channel::Unit& unit, const StationFile& file, const QString& error);

// Reads a project or backup file for a station: its projects, name and
// checksum. The error in the tool's language when it is none.
std::variant<StationFile, QString> loadStationFile(const QString& path);

class Station : public QObject {
    Q_OBJECT
public:
    // The store must be open for writing and outlive the station.
    // Its channels on controllers of its own, or as desks of a program's.
    Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
            const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
            Controllers& controllers, QObject* parent = nullptr);
    ~Station() override;

    void start();
    // Each unit on the line ends as a cancelled transfer and is recorded so;
    // finished() once every channel has stopped.
    void stop();
    // A serial number is refused when it is no serial number
    // (records::serialProblem), when it waits for a unit, is being checked
    // or is on a unit being written in this run, and, unless this is a
    // rework station, when it has passed before. Whether it has is asked of
    // a records file at once; of a line's server in a thread of its own
    // (serialChecking()), and the answer comes later: serialRefused(), or
    // the number goes on to its unit.
    //
    // The next serial number, for the unit that has waited longest; why it
    // was refused, when it was at once (the unit keeps waiting).
    QString addSerial(const QString& serial);
    // The serial number of the unit waiting on `channel`; why it was
    // refused, when it was at once, to be worded when shown.
    Wording giveSerial(Channel& channel, const QString& serial);
    // No more serial numbers will come: once those given are used, no new
    // unit is taken; the units on the line finish, and the station ends.
    void endSerials();

    const std::vector<std::unique_ptr<Channel>>& channels() const { return channels_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    int total() const { return passed_ + failed_; }
    // 0 when every unit passed; otherwise the highest status of those that
    // did not, cancelled ones included; ExitFewerUnits when fewer units than
    // asked for ended; ExitRecordLost when a unit's record could not be kept.
    int exitStatus() const;
    int lostRecords() const { return lost_; }

signals:
    // A unit has ended and its record is committed; `number` counts the
    // units recorded since the start, from 1.
    void unitRecorded(const stepper::Channel::Unit& unit, const stepper::records::Record& record, int number);
    // A unit ended but its record could not be kept: `message` as
    // lostRecordText() says it. Its channel has stopped, and the station
    // takes no new unit.
    void recordLost(const stepper::Channel::Unit& unit, const stepper::Wording& message);
    void finished(int exitStatus);
    // A serial number is being checked against the line's server.
    void serialChecking(const QString& serial);
    // A serial number refused once its check came back: the unit it was
    // given for (null: the next unit) keeps waiting.
    void serialRefused(stepper::Channel* channel, const stepper::Wording& reason);
    // The server could not say whether a serial number passed before: it
    // goes on to its unit as one that has not.
    void serialUnchecked(const QString& serial, const QString& why);

private:
    // On `shared`, or else on `own`.
    Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
            Controllers* shared, std::unique_ptr<Controllers> own, QObject* parent);
    void onChannelState(Channel* channel, Channel::State state);
    void giveSerials();
    void onStopped();
    // No new unit: the channels not writing stop, the others once their unit is recorded.
    void finishOnTheLine();
    // Why a serial number cannot be taken, whatever the records say.
    Wording refusedHere(const QString& serial) const;
    // Why a serial number that passed before (pass) cannot be taken; at a
    // rework station it can, and its unit is a rework.
    Wording refusedAsPassed(const QString& serial, std::optional<records::Record> pass);
    void onAnswered(const QString& serial, std::optional<records::Record> pass, const QString& error);

    StationSettings settings_;
    StationFile file_;
    records::RecordStore& store_;
    // Who records each unit, and what was written: the unit's serial number
    // is set as it ends.
    Recorder recorder_;
    std::unique_ptr<Controllers> ownControllers_;  // when not one of a program's
    std::vector<std::unique_ptr<Channel>> channels_;
    std::deque<Channel*> waitingForSerial_;
    std::deque<QString> serials_;
    std::map<const Channel*, QString> writing_;  // the serial number each channel writes now
    std::map<QString, records::Record> passedHere_;  // this run's passes, by serial number
    std::unique_ptr<records::PassLookup> lookup_;   // a line's server: passes asked in a thread
    std::deque<QString> checking_;                  // asked of the server, for the next units, in order
    std::map<Channel*, QString> checkingFor_;       // asked of the server, for the unit on that channel
    std::set<QString> reworks_;                     // serial numbers that passed before, at a rework station
    int passed_ = 0;
    int failed_ = 0;
    int started_ = 0;  // units admitted to be written
    int recorded_ = 0;
    int worst_ = ExitOk;
    int running_ = 0;
    int lost_ = 0;  // units whose records could not be kept
    bool stopping_ = false;
    bool finishing_ = false;  // no new unit: see finishOnTheLine()
    bool serialsEnded_ = false;
};

}  // namespace stepper
