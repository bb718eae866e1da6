#include "session.h"

namespace stepper {

namespace {

Outcome toOutcome(ReplyOutcome r) {
    switch (r) {
    case ReplyOutcome::Acknowledged: return Outcome::Acknowledged;
    case ReplyOutcome::ReadBack: return Outcome::ReadBack;
    case ReplyOutcome::Unrecognised: return Outcome::Unrecognised;
    case ReplyOutcome::ShortReadBack: return Outcome::ShortReadBack;
    case ReplyOutcome::WrongProject: return Outcome::WrongProject;
    case ReplyOutcome::Mismatch: return Outcome::Mismatch;
    case ReplyOutcome::NoReply:
    case ReplyOutcome::Waiting: break;
    }
    return Outcome::NoReply;
}

}  // namespace

Session::Session(QObject* parent) : QObject(parent) {
    qRegisterMetaType<stepper::CommandEnd>();
    clock_.start();
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &Session::onDeadline);
    connect(&quiet_, &QTimer::timeout, this, &Session::finishWhenQuiet);
    connect(&link_, &SerialLink::bytesArrived, this, &Session::onBytes);
    connect(&link_, &SerialLink::portLost, this, &Session::onPortLost);
}

bool Session::open(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) {
    close();
    return link_.openPort(location, error, errorText);
}

void Session::close() {
    const bool wasWaiting = wait_.waiting();
    const CommandFrame frame = wait_.frame();
    const Command command = onLine_;
    const std::optional<CommandEnd> decidedEnd = ended_;
    wait_.abandon();
    ended_.reset();
    deadline_.stop();
    quiet_.stop();
    link_.close();
    if (decidedEnd) emit commandEnded(*decidedEnd);  // its reply came; only the quiet time is cut short
    if (wasWaiting) {
        CommandEnd end;
        end.frame = frame;
        end.command = command;
        end.outcome = Outcome::PortLost;
        emit commandEnded(end);
    }
}

std::optional<Command> Session::pending() const {
    if (wait_.waiting()) return onLine_;
    if (ended_) return ended_->command;
    return std::nullopt;
}

Session::Send Session::send(const CommandFrame& frame, int timeoutMs) {
    const std::optional<Command> command = commandOf(frame);
    if (!command) return Send::NotACommand;
    if (busy()) return Send::Busy;
    if (!link_.isOpen()) return Send::PortClosed;
    if (!link_.writeFrame(frame)) return Send::WriteFailed;
    const std::int64_t now = clock_.elapsed();
    quietUntilMs_ = now + commandInfo(*command).waitMs;
    onLine_ = *command;
    wait_.start(frame, now, timeoutMs);
    armDeadline();
    emit frameSent(frame);
    return Send::Sent;
}

void Session::abandon() {
    if (!isOpen()) return;
    close();
}

void Session::onBytes(const QByteArray& bytes) {
    emit bytesReceived(bytes);
    if (!wait_.waiting()) return;  // nothing asked for: dropped
    const ReplyOutcome r = wait_.feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size()), clock_.elapsed());
    if (r != ReplyOutcome::Waiting)
        decided(r);
    else
        armDeadline();
}

void Session::armDeadline() {
    const std::int64_t ms = wait_.msUntilDecision(clock_.elapsed());
    if (ms >= 0) deadline_.start(static_cast<int>(ms));
}

void Session::onDeadline() {
    if (!wait_.waiting()) return;  // a stale expiry: the reply came first
    const ReplyOutcome r = wait_.tick(clock_.elapsed());
    if (r != ReplyOutcome::Waiting)
        decided(r);
    else
        armDeadline();  // woken a little early: wait for the rest
}

void Session::decided(ReplyOutcome r) {
    deadline_.stop();
    CommandEnd end;
    end.frame = wait_.frame();
    end.command = onLine_;
    end.outcome = toOutcome(r);
    if (r == ReplyOutcome::ReadBack) end.block = wait_.block();
    end.received = QByteArray(reinterpret_cast<const char*>(wait_.received().data()),
                              static_cast<qsizetype>(wait_.received().size()));
    end.reply = QByteArray(reinterpret_cast<const char*>(wait_.reply().data()),
                           static_cast<qsizetype>(wait_.reply().size()));
    ended_ = end;
    const std::int64_t left = quietUntilMs_ - clock_.elapsed();
    if (left > 0)
        quiet_.start(static_cast<int>(left));  // the controller is still busy: keep the line quiet
    else
        finishWhenQuiet();
}

void Session::finishWhenQuiet() {
    if (!ended_) return;
    const CommandEnd end = *ended_;
    ended_.reset();
    emit commandEnded(end);
}

void Session::onPortLost(const QString& reason) {
    // Reported from the event loop, not from inside the port's error signal.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            close();
            emit portLost(reason);
        },
        Qt::QueuedConnection);
}

}  // namespace stepper
