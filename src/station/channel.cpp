#include "channel.h"

#include <QCoreApplication>

#include "model/commands.h"
#include "session/transfer_text.h"

namespace stepper {

Channel::Channel(const QString& location, const StationFile& file, const Wiring& wiring, QObject* parent)
    : Channel(location, file, nullptr, std::make_unique<Controllers>(wiring),
              Wording([] { return channelHolder(1); }), parent) {}

Channel::Channel(const QString& location, const StationFile& file, Controllers& controllers, const Wording& holder,
                 QObject* parent)
    : Channel(location, file, &controllers, nullptr, holder, parent) {}

Channel::Channel(const QString& location, const StationFile& file, Controllers* shared,
                 std::unique_ptr<Controllers> own, const Wording& holder, QObject* parent)
    : QObject(parent),
      location_(location),
      holder_(holder),
      file_(file),
      ownControllers_(std::move(own)),
      desk_((shared ? *shared : *ownControllers_).newDesk(holder.text())),
      tick_((shared ? *shared : *ownControllers_).wiring().clock->alarm([this] { onTick(); })) {
    qRegisterMetaType<stepper::Channel::State>();
    qRegisterMetaType<stepper::Channel::Unit>();
    desk_->traffic().setCapacity(kTrafficLines);
    connect(desk_.get(), &Desk::commandEnded, this, &Channel::onCommandEnded);
    connect(desk_.get(), &Desk::transferFinished, this, &Channel::onTransferFinished);
    connect(desk_.get(), &Desk::portClosed, this, &Channel::onPortClosed);
    connect(desk_.get(), &Desk::progress, this, [this](int done, int total) { emit progress(done, total); });
    connect(desk_.get(), &Desk::message, this, [this](const Wording& words) { lastWords_ = words; });
}

Channel::~Channel() = default;

void Channel::setState(State state, const Wording& detail) {
    state_ = state;
    detail_ = detail;
    emit stateChanged(state, detail.text());
}

void Channel::rewordHolder() { desk_->setHolder(holder_.text()); }

void Channel::start() {
    stopping_ = false;
    openPort();
}

void Channel::openPort() {
    if (!desk_->open(location_)) {
        setState(State::PortLost, lastWords_);
        tick_->start(kReopenEveryMs);
        return;
    }
    silentAsks_ = 0;
    held_.reset();
    setState(State::WaitingForController);
    tick_->start(0);
}

void Channel::onTick() {
    switch (state_) {
    case State::PortLost: return openPort();
    case State::WaitingForController:
    case State::WaitingForSerial:
    case State::TakeOff:
        ask();
        tick_->start(kAskEveryMs);
        return;
    case State::Writing:
    case State::Stopped: return;
    }
}

void Channel::ask() {
    if (desk_->state() != Desk::State::Idle) return;  // the last ask is still on the line
    if (const auto frame = buildFrame(Command::ReadProject, {file_.projects.front().number}))
        desk_->send(*frame, kAskTimeoutMs);
}

void Channel::onCommandEnded(const CommandEnd& end) {
    if (end.command != Command::ReadProject) return;
    switch (state_) {
    case State::Writing:
        if (startPending_) startTransfer();
        return;
    case State::WaitingForController:
        if (end.outcome == Outcome::ReadBack) arrived(projectFromBlock(file_.projects.front().number, end.block));
        return;
    case State::WaitingForSerial:
    case State::TakeOff: break;
    case State::PortLost:
    case State::Stopped: return;
    }
    // A unit is on the line: is it still there, and still the same one?
    if (end.outcome != Outcome::ReadBack) {
        silentAsks_ = end.outcome == Outcome::NoReply ? silentAsks_ + 1 : 0;
        if (silentAsks_ >= kSilentAsksForGone) leftTheLine();
        return;
    }
    silentAsks_ = 0;
    const Project found = projectFromBlock(file_.projects.front().number, end.block);
    if (!held_) {
        // A unit that failed before it was read back: its first answer
        // tells what it holds.
        held_ = found;
        heldBounds_ = Bounds::Wire;
        return;
    }
    if (isTheUnitOnTheLine(found)) return;
    // Another controller, put on between two asks: a unit of its own, and
    // the last unit's result is no longer shown for it.
    if (state_ == State::WaitingForSerial) emit unitForgotten();
    arrived(found);
}

bool Channel::isTheUnitOnTheLine(const Project& found) const {
    return held_ && differences(*held_, found, heldBounds_).empty();
}

void Channel::arrived(const Project& found) {
    silentAsks_ = 0;
    held_ = found;
    heldBounds_ = Bounds::Wire;
    if (admission_ && !admission_()) return setState(State::WaitingForController);
    if (serialsAsked_) return setState(State::WaitingForSerial);
    beginUnit();
}

void Channel::leftTheLine() {
    if (state_ == State::WaitingForSerial) emit unitForgotten();
    // The next controller put on is another one: nothing is known of it.
    desk_->held().forget();
    silentAsks_ = 0;
    held_.reset();
    setState(State::WaitingForController);
}

void Channel::giveSerial(const QString& serial) {
    if (state_ != State::WaitingForSerial) return;
    unit_.serial = serial;
    beginUnit();
}

void Channel::beginUnit() {
    const QString serial = unit_.serial;
    unit_ = Unit{};
    unit_.serial = serial;
    unit_.port = location_;
    unit_.startedAt = QDateTime::currentDateTimeUtc();
    setState(State::Writing);
    // A serial number may come while an ask is on the line: the write
    // follows that ask.
    if (desk_->state() == Desk::State::Command) {
        startPending_ = true;
        return;
    }
    startTransfer();
}

void Channel::startTransfer() {
    startPending_ = false;
    // A station never skips the read-back.
    const bool started = file_.isBackup ? desk_->restore(file_.projects, true) : desk_->write(file_.projects.front(), false, true);
    if (started) return;
    // Refused: the port went away under the ask, or the desk is busy. Nothing
    // was sent; the channel goes on as it would without a unit.
    held_.reset();
    if (!desk_->isOpen()) {
        setState(State::PortLost, lastWords_);
        tick_->start(kReopenEveryMs);
        return;
    }
    setState(State::WaitingForController);
    tick_->start(kAskEveryMs);
}

void Channel::onTransferFinished(const TransferResult& result) {
    if (state_ != State::Writing) return;
    unit_.result = result;
    unit_.endedAt = QDateTime::currentDateTimeUtc();
    const Unit unit = unit_;
    unit_.serial.clear();
    if (recorder_) {
        if (const QString error = recorder_(unit); !error.isEmpty()) {
            // No unit is taken that could not be recorded.
            stopping_ = true;
            tick_->stop();
            desk_->close();
            setState(State::Stopped, Wording::fixed(error));
            emit stopped();
            return;
        }
    }
    lastPassed_ = unit.passed();
    // What the unit now holds, to tell it from the next controller put on.
    held_.reset();
    if (lastPassed_) {
        held_ = file_.projects.front();
        heldBounds_ = file_.isBackup ? Bounds::Wire : Bounds::Limits;
    } else if (!result.verifiedAs.empty()) {
        held_ = result.verifiedAs.front();
        heldBounds_ = Bounds::Wire;
    }
    const Wording said([passed = lastPassed_, result] {
        return passed ? QCoreApplication::translate("Channel", "合格")
                      : QCoreApplication::translate("Channel", "不合格：%1").arg(resultSummary(result));
    });
    emit unitEnded(unit);
    if (stopping_) return finishStop();
    if (result.status == TransferResult::Status::PortLost) {
        setState(State::PortLost, said);
        tick_->start(kReopenEveryMs);
        return;
    }
    silentAsks_ = 0;
    setState(State::TakeOff, said);
    tick_->start(kAskEveryMs);
}

void Channel::onPortClosed() {
    if (stopping_ || state_ == State::Writing || state_ == State::Stopped) return;
    if (state_ != State::PortLost) setState(State::PortLost, lastWords_);
    tick_->start(kReopenEveryMs);
}

void Channel::stop() {
    if (state_ == State::Stopped) return;
    stopping_ = true;
    // Recorded as cancelled, then stopped; a unit whose write had not yet
    // begun sent nothing and is no unit.
    if (state_ == State::Writing && !startPending_) return desk_->cancel();
    startPending_ = false;
    finishStop();
}

void Channel::finishStop() {
    tick_->stop();
    desk_->close();
    // Passes the current detail on, so the last unit's result stays readable after the stop.
    setState(State::Stopped, detail_);
    emit stopped();
}

QString channelHolder(int number) { return QCoreApplication::translate("Channel", "工位 通道 %1").arg(number); }

QString channelStateText(Channel::State state) {
    switch (state) {
    case Channel::State::PortLost: return QCoreApplication::translate("Channel", "串口不可用");
    case Channel::State::WaitingForController: return QCoreApplication::translate("Channel", "等待控制器");
    case Channel::State::WaitingForSerial: return QCoreApplication::translate("Channel", "序列号");
    case Channel::State::Writing: return QCoreApplication::translate("Channel", "写入中");
    case Channel::State::TakeOff: return QCoreApplication::translate("Channel", "请取下控制器");
    case Channel::State::Stopped: return QCoreApplication::translate("Channel", "已停止");
    }
    return {};
}

}  // namespace stepper
