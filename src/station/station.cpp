#include "station.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "model/project_file.h"

namespace stepper {

records::Record unitRecord(const Channel::Unit& unit, const StationFile& file, const StationSettings& settings) {
    RecordContext context{settings.station, settings.operatorName, settings.program, unit.port,
                          unit.serial,      file.name,             file.sha256,      file.isBackup};
    records::Record record = transferRecord(records::Action::Station, context, unit.result, unit.startedAt, unit.endedAt);
    record.projects.clear();
    for (const Project& p : file.projects) record.projects << p.number;
    // A station always verifies: a unit passes only when it was shown to hold the file.
    if (record.outcome == records::Outcome::Pass && !unit.passed()) {
        record.outcome = records::Outcome::Fail;
        record.exitStatus = ExitNoReply;
    }
    return record;
}

std::variant<StationFile, QString> loadStationFile(const QString& path) {
    const auto bytes = readFile(path);
    if (const auto* error = std::get_if<FileError>(&bytes)) return error->text();
    const QByteArray& data = std::get<QByteArray>(bytes);
    auto read = projectsFromJson(data);
    if (const auto* error = std::get_if<FileError>(&read)) return path + QStringLiteral("：") + error->text();
    FileProjects found = std::get<FileProjects>(std::move(read));
    StationFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.sha256 = fileSha256(data);
    file.projects = std::move(found.projects);
    file.isBackup = found.isBackup;
    if (file.projects.empty()) return path + QStringLiteral("：") + QCoreApplication::translate("Station", "备份中没有工程");
    return file;
}

Station::Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
                 const Wiring& wiring, QObject* parent)
    : QObject(parent), settings_(settings), file_(file), store_(store) {
    for (const QString& port : settings_.ports) {
        auto channel = std::make_unique<Channel>(port, file_, wiring);
        Channel* c = channel.get();
        c->setSerialsAsked(settings_.serials);
        c->setAdmission([this] {
            if (stopping_ || (settings_.units > 0 && started_ >= settings_.units)) return false;
            ++started_;
            return true;
        });
        c->setRecorder([this](const Channel::Unit& unit) {
            const records::Record record = unitRecord(unit, file_, settings_);
            const records::Added added = store_.add(record);
            if (!added) return added.error;
            if (!unit.cancelled()) (unit.passed() ? passed_ : failed_) += 1;
            if (!unit.passed()) worst_ = std::max(worst_, record.exitStatus);
            emit unitRecorded(unit, record, ++recorded_);
            if (settings_.units > 0 && total() >= settings_.units)
                QMetaObject::invokeMethod(this, &Station::stop, Qt::QueuedConnection);
            return QString();
        });
        // A unit forgotten before its serial number came leaves its place to the next.
        connect(c, &Channel::unitForgotten, this, [this] { --started_; });
        connect(c, &Channel::stateChanged, this, [this, c](Channel::State state) { onChannelState(c, state); });
        connect(c, &Channel::stopped, this, &Station::onStopped);
        channels_.push_back(std::move(channel));
    }
}

Station::~Station() = default;

void Station::start() {
    stopping_ = false;
    running_ = static_cast<int>(channels_.size());
    for (const auto& c : channels_) c->start();
    if (running_ == 0) emit finished(worst_);
}

void Station::stop() {
    if (stopping_) return;
    stopping_ = true;
    for (const auto& c : channels_) c->stop();
}

void Station::onStopped() {
    if (--running_ > 0) return;
    emit finished(worst_);
}

void Station::onChannelState(Channel* channel, Channel::State state) {
    waitingForSerial_.erase(std::remove(waitingForSerial_.begin(), waitingForSerial_.end(), channel), waitingForSerial_.end());
    if (state == Channel::State::WaitingForSerial) waitingForSerial_.push_back(channel);
    // Once everyone has heard of this state: a serial given now starts the
    // unit, which is a state of its own.
    QMetaObject::invokeMethod(this, &Station::giveSerials, Qt::QueuedConnection);
}

void Station::addSerial(const QString& serial) {
    serials_.push_back(serial);
    giveSerials();
}

void Station::giveSerials() {
    while (!waitingForSerial_.empty() && !serials_.empty()) {
        Channel* c = waitingForSerial_.front();
        waitingForSerial_.pop_front();
        const QString serial = serials_.front();
        serials_.pop_front();
        c->giveSerial(serial);
    }
}

}  // namespace stepper
