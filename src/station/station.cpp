/*
 * Runs a set of channels that write the same file to unit after unit, and turns each ended unit
 * into a record, a count and an exit status. A serial number passes refusedHere() and then
 * refusedAsPassed(), at once or after a server's answer, before it goes to the unit that has
 * waited longest or to a named channel. The channels share the queues, maps and counters through
 * callbacks set in the constructor. Stops asked for inside those callbacks are queued, so they run
 * after the callback has returned, and finished() follows the last channel's stop.
 */
#include "station.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "model/project_file.h"
#include "session/transfer_text.h"

namespace stepper {

namespace {

// Who records a station's units and with which file.
RecordContext unitContext(const StationFile& file, const StationSettings& settings) {
    // Built once per station, so port and serial stay empty here; the recorder callback sets the
    // serial number before each record is made.
    RecordContext context;
    context.station = settings.station;
    context.operatorName = settings.operatorName.isEmpty() ? loginName() : settings.operatorName;
    context.program = settings.program;
    context.fileName = file.name;
    context.fileSha256 = file.sha256;
    context.backupContent = file.isBackup;
    for (const Project& p : file.projects) context.projects << p.number;
    return context;
}

// How a time is said to the operator: local time, to the second.
QString localTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The code points below this are shown as \xHH, the others as \u{HHHH}.
constexpr char32_t kShortEscapeEnd = 0x100;

}  // namespace

QString shownSerial(const QString& serial) {
    const QList<uint> characters = serial.toUcs4();
    QString shown;
    for (qsizetype i = 0; i < characters.size() && i < records::kMaxSerialLength; ++i) {
        const char32_t c = characters[i];
        if (QChar::isPrint(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c < kShortEscapeEnd)
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    if (characters.size() > records::kMaxSerialLength)
        shown += QCoreApplication::translate("Station", "…（共 %1 个字符）").arg(characters.size());
    return shown;
}

QString lostRecordText(const Channel::Unit& unit, const StationFile& file, const QString& error) {
    const QString ended = localTimeText(unit.endedAt);
    const QString which =
        unit.serial.isEmpty()
            ? QCoreApplication::translate("Station", "串口 %1 上 %2 结束的一台").arg(unit.port, ended)
            : QCoreApplication::translate("Station", "串口 %1 上 %2 结束的一台（序列号 %3）").arg(unit.port, ended, unit.serial);
    // A pass is tested first, because saveSent alone says only that the save went out, not that
    // the content was read back as written.
    QString holds;
    if (unit.passed())
        holds = QCoreApplication::translate("Station", "已写入并校验 %1").arg(file.name);
    else if (unit.result.saveSent)
        holds = QCoreApplication::translate("Station", "已写入并保存 %1，但未通过校验：%2").arg(file.name, resultSummary(unit.result));
    else
        holds = QCoreApplication::translate("Station", "未保存 %1：%2").arg(file.name, resultSummary(unit.result));
    return QCoreApplication::translate("Station", "%1的生产记录未能保存；该控制器%2。%3").arg(which, holds, error);
}

std::variant<StationFile, QString> loadStationFile(const QString& path) {
    const auto bytes = readFile(path);
    if (const auto* error = std::get_if<FileError>(&bytes)) return error->text();
    const QByteArray& data = std::get<QByteArray>(bytes);
    auto read = projectsFromJson(data);
    if (const auto* error = std::get_if<FileError>(&read))
        return QCoreApplication::translate("Station", "%1：%2").arg(path, error->text());
    FileProjects found = std::get<FileProjects>(std::move(read));
    StationFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    // The checksum is of the very bytes that were parsed, not of a second read, so it still
    // matches the projects if the file changes on disk meanwhile.
    file.sha256 = fileSha256(data);
    file.projects = std::move(found.projects);
    file.isBackup = found.isBackup;
    if (file.projects.empty())
        return QCoreApplication::translate("Station", "%1：%2").arg(path, QCoreApplication::translate("Station", "备份中没有工程"));
    return file;
}

Station::Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
                 const Wiring& wiring, QObject* parent)
    : Station(settings, file, store, nullptr, std::make_unique<Controllers>(wiring), parent) {}

Station::Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
                 Controllers& controllers, QObject* parent)
    : Station(settings, file, store, &controllers, nullptr, parent) {}

// Both public constructors end here with exactly one of shared and own set. Own controllers are
// declared before the channels in the class, so they are destroyed after the channels that use
// them.
Station::Station(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
                 Controllers* shared, std::unique_ptr<Controllers> own, QObject* parent)
    : QObject(parent),
      settings_(settings),
      file_(file),
      store_(store),
      recorder_(store, unitContext(file, settings)),
      ownControllers_(std::move(own)) {
    Controllers& controllers = shared ? *shared : *ownControllers_;
    for (const QString& port : settings_.ports) {
        const int number = static_cast<int>(channels_.size()) + 1;
        auto channel = std::make_unique<Channel>(port, file_, controllers, Wording([number] { return channelHolder(number); }));
        Channel* c = channel.get();
        c->setSerialsAsked(settings_.serials);
        // Admission counts a unit before it ends, so several channels together cannot take more
        // than asked for. With units at 3, a fourth request is refused while three are admitted;
        // if one is forgotten, started_ falls to 2 and another may enter.
        c->setAdmission([this] {
            if (stopping_ || finishing_ || (settings_.units > 0 && started_ >= settings_.units)) return false;
            ++started_;
            return true;
        });
        c->setRecorder([this, c](const Channel::Unit& unit) {
            // The number is released first, so a unit that failed can be given the same number
            // again.
            writing_.erase(c);
            // Needs both the setting and an earlier pass: at a rework station a number with no
            // pass behind it is still recorded as an ordinary station unit.
            const bool rework = settings_.rework && reworks_.count(unit.serial) > 0;
            recorder_.context().serial = unit.serial;
            const Kept kept = recorder_.keep(rework ? records::Action::Rework : records::Action::Station, unit.port,
                                             unit.result, unit.startedAt, unit.endedAt);
            const records::Record& record = kept.record;
            if (!kept) {
                // The controller holds what it holds, and no record says so:
                // the station ends with that said.
                ++lost_;
                worst_ = std::max(worst_, int(ExitRecordLost));
                const Wording message([unit, file = file_, error = kept.error] { return lostRecordText(unit, file, error); });
                emit recordLost(unit, message);
                QMetaObject::invokeMethod(this, &Station::finishOnTheLine, Qt::QueuedConnection);
                return message.text();
            }
            // A cancelled unit counts as neither passed nor failed, so it does not bring total()
            // nearer to the units asked for, but its exit status still counts below.
            if (!unit.cancelled()) (unit.passed() ? passed_ : failed_) += 1;
            if (!unit.passed()) worst_ = std::max(worst_, record.exitStatus);
            if (unit.passed() && !unit.serial.isEmpty()) passedHere_[unit.serial] = record;
            emit unitRecorded(unit, record, ++recorded_);
            // Checked after the unit is announced, so the last unit's signal comes before the
            // stop. In the other case the station is finishing and had left this channel running
            // to end its unit.
            if (settings_.units > 0 && total() >= settings_.units)
                QMetaObject::invokeMethod(this, &Station::stop, Qt::QueuedConnection);
            else if (finishing_)
                QMetaObject::invokeMethod(c, &Channel::stop, Qt::QueuedConnection);
            return QString();
        });
        // A unit forgotten before its serial number came leaves its place to the next.
        connect(c, &Channel::unitForgotten, this, [this] { --started_; });
        connect(c, &Channel::stateChanged, this, [this, c](Channel::State state) { onChannelState(c, state); });
        connect(c, &Channel::stopped, this, &Station::onStopped);
        channels_.push_back(std::move(channel));
    }
    if (settings_.serials && store_.shared()) {
        lookup_ = std::make_unique<records::PassLookup>(store_.place());
        connect(lookup_.get(), &records::PassLookup::answered, this, &Station::onAnswered);
    }
}

Station::~Station() = default;

void Station::start() {
    stopping_ = false;
    finishing_ = false;
    // Set before any channel starts, because onStopped() counts it down to find the last one.
    running_ = static_cast<int>(channels_.size());
    for (const auto& c : channels_) c->start();
    if (running_ == 0) emit finished(exitStatus());
}

int Station::exitStatus() const {
    int status = worst_;
    // With 5 asked for and 4 passed, worst_ is 0 and the result is 6; a lost record, 7, still
    // outranks it.
    if (settings_.units > 0 && total() < settings_.units) status = std::max(status, int(ExitFewerUnits));
    return status;
}

void Station::stop() {
    if (stopping_) return;
    stopping_ = true;
    for (const auto& c : channels_) c->stop();
}

void Station::onStopped() {
    if (--running_ > 0) return;
    emit finished(exitStatus());
}

// May be asked for many times, from giveSerials() as well as after a lost record; a call while the
// station is already ending does nothing. Channels still writing are left alone, and the recorder
// callback stops each once its unit is recorded.
void Station::finishOnTheLine() {
    if (stopping_ || finishing_) return;
    finishing_ = true;
    for (const auto& c : channels_)
        if (c->state() != Channel::State::Writing) c->stop();
}

void Station::onChannelState(Channel* channel, Channel::State state) {
    // A unit that could not be started has no serial number on the line.
    if (state != Channel::State::Writing) writing_.erase(channel);
    // A unit taken off while its number was checked: the answer is for no one.
    if (state != Channel::State::WaitingForSerial) checkingFor_.erase(channel);
    // Removed before it is added again, so a channel stands in the queue once at most, and one
    // that comes back waits behind the others.
    waitingForSerial_.erase(std::remove(waitingForSerial_.begin(), waitingForSerial_.end(), channel), waitingForSerial_.end());
    if (state == Channel::State::WaitingForSerial) waitingForSerial_.push_back(channel);
    // Once everyone has heard of this state: a serial given now starts the
    // unit, which is a state of its own.
    QMetaObject::invokeMethod(this, &Station::giveSerials, Qt::QueuedConnection);
}

// A null Wording means no objection. The records are not consulted here, so the callers still have
// to ask whether the number passed before.
Wording Station::refusedHere(const QString& serial) const {
    if (serial.isEmpty()) return Wording([serial] { return records::serialProblem(serial); });
    if (!records::serialProblem(serial).isEmpty())
        return Wording([serial] {
            return QCoreApplication::translate("Station", "序列号 %1 不可用：%2")
                .arg(shownSerial(serial), records::serialProblem(serial));
        });
    const auto checked = [&](const QString& s) { return s == serial; };
    const bool checking = std::any_of(checking_.begin(), checking_.end(), checked) ||
                          std::any_of(checkingFor_.begin(), checkingFor_.end(), [&](const auto& c) { return checked(c.second); });
    if (checking || std::any_of(serials_.begin(), serials_.end(), checked))
        return Wording([serial] { return QCoreApplication::translate("Station", "序列号 %1 已给出，正等待它的控制器").arg(serial); });
    for (const auto& [channel, writing] : writing_)
        if (writing == serial)
            return Wording([serial, port = channel->location()] {
                return QCoreApplication::translate("Station", "序列号 %1 正在 %2 上写入").arg(serial, port);
            });
    return {};
}

Wording Station::refusedAsPassed(const QString& serial, std::optional<records::Record> pass) {
    // This run's passes may not have reached the server yet.
    if (const auto here = passedHere_.find(serial); here != passedHere_.end()) pass = here->second;
    if (!pass) return {};
    if (settings_.rework) {
        // Noted here for the recorder callback, which picks the record's action when the unit
        // ends.
        reworks_.insert(serial);
        return {};
    }
    return Wording([serial, endedAt = pass->endedAt, station = pass->station] {
        return QCoreApplication::translate("Station", "序列号 %1 已于 %2 在工位 %3 合格")
            .arg(serial, localTimeText(endedAt), station);
    });
}

QString Station::addSerial(const QString& given) {
    const QString serial = given.trimmed();
    if (Wording refused = refusedHere(serial); !refused.isNull()) return refused.text();
    if (lookup_) {
        // Queued before the question is asked, so a second copy of the number is refused
        // meanwhile. The empty return says only that nothing was refused yet; onAnswered()
        // decides.
        checking_.push_back(serial);
        lookup_->ask(serial);
        emit serialChecking(serial);
        return {};
    }
    if (Wording refused = refusedAsPassed(serial, store_.lastPass(serial)); !refused.isNull()) return refused.text();
    serials_.push_back(serial);
    giveSerials();
    return {};
}

Wording Station::giveSerial(Channel& channel, const QString& given) {
    const QString serial = given.trimmed();
    // A channel that is not waiting, or whose number is still being checked, ignores the call: the
    // null Wording here does not mean the number was taken.
    if (channel.state() != Channel::State::WaitingForSerial || checkingFor_.count(&channel)) return {};
    if (Wording refused = refusedHere(serial); !refused.isNull()) return refused;
    if (lookup_) {
        checkingFor_[&channel] = serial;
        lookup_->ask(serial);
        emit serialChecking(serial);
        return {};
    }
    if (Wording refused = refusedAsPassed(serial, store_.lastPass(serial)); !refused.isNull()) return refused;
    writing_[&channel] = serial;
    channel.giveSerial(serial);
    return {};
}

// An error is announced but does not hold the number back; a pass from this run can still refuse
// it. The answer is matched to the front of checking_ first, which relies on answers coming in the
// order asked, then to a channel; one that matches neither is dropped.
void Station::onAnswered(const QString& serial, std::optional<records::Record> pass, const QString& error) {
    if (!error.isEmpty()) emit serialUnchecked(serial, error);
    const Wording refused = refusedAsPassed(serial, std::move(pass));
    if (!checking_.empty() && checking_.front() == serial) {
        checking_.pop_front();
        if (!refused.isNull()) emit serialRefused(nullptr, refused);
        else serials_.push_back(serial);
        // Called even after a refusal, since this may have been the last check that endSerials()
        // was waiting for.
        return giveSerials();
    }
    for (auto it = checkingFor_.begin(); it != checkingFor_.end(); ++it) {
        if (it->second != serial) continue;
        Channel* channel = it->first;
        checkingFor_.erase(it);
        // A unit taken off meanwhile is forgotten, and its number with it.
        if (channel->state() != Channel::State::WaitingForSerial) return;
        if (!refused.isNull()) return emit serialRefused(channel, refused);
        writing_[channel] = serial;
        return channel->giveSerial(serial);
    }
}

void Station::endSerials() {
    serialsEnded_ = true;
    // Numbers still queued or in check put the end off; giveSerials() ends the station once they
    // are used up.
    if (serials_.empty() && checking_.empty()) finishOnTheLine();
}

void Station::giveSerials() {
    // The longest-waiting unit gets the earliest number: with A then B waiting and numbers 1 and 2
    // queued, A gets 1 and B gets 2. Either queue may run out first, and the rest stays for the
    // next call.
    while (!waitingForSerial_.empty() && !serials_.empty()) {
        Channel* c = waitingForSerial_.front();
        waitingForSerial_.pop_front();
        const QString serial = serials_.front();
        serials_.pop_front();
        writing_[c] = serial;
        c->giveSerial(serial);
    }
    if (serialsEnded_ && serials_.empty() && checking_.empty()) finishOnTheLine();
}

}  // namespace stepper
