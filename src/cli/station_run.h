#pragma once
// stepper-cli station: a production station on the ports named, run until
// Ctrl-C or until the units asked for have ended. One line a unit on
// standard output as it ends (a JSON object with --json); serial numbers,
// when asked for, one a line on standard input, until its end.
#include <QObject>
#include <map>
#include <memory>

#include "records/record_store.h"
#include "station/station.h"

class QSocketNotifier;

namespace stepper::cli {

class StationRun : public QObject {
    Q_OBJECT
public:
    StationRun(const StationSettings& settings, const StationFile& file, records::RecordStore& store, bool json,
               QObject* parent = nullptr);
    ~StationRun() override;

    // Runs the station in this event loop; its exit status once it has stopped.
    int exec();

private:
    void onUnit(const Channel::Unit& unit, const records::Record& record, int number);
    void onChannelState(const Channel& channel, Channel::State state, const QString& detail);
    void readSerials();
    // One line of standard input, without its line break.
    void takeSerial(const QByteArray& line);

    Station station_;
    bool json_;
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;  // a serial number's line not yet whole
    std::map<QString, QString> said_;  // the last line said of each port
    QString shipError_;  // the last reason the records could not be shipped
};

}  // namespace stepper::cli
