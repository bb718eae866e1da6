/*
 * Carries one command at a time over the link, moving from idle to awaiting a reply, to quiet, and
 * back to idle. send() writes the frame and starts the wait; arriving bytes and the alarm both
 * drive that wait until it decides. The result is then held in ended_ and reported once the quiet
 * deadline has passed. Closing the port cuts either busy state short and still reports its
 * command. commandEnded goes out after the state has returned to idle.
 */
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
    // Both leave the switch for the final return. With no default case, a compiler can warn when a
    // new ReplyOutcome is left unmapped.
    case ReplyOutcome::Waiting: break;
    }
    return Outcome::NoReply;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// clock_ is declared before alarm_ in the class, so it is already bound when the alarm is made
// from it; keep that order.
Session::Session(const Wiring& wiring, QObject* parent)
    : QObject(parent), link_(wiring.makeLink()), clock_(*wiring.clock), alarm_(clock_.alarm([this] { onAlarm(); })) {
    qRegisterMetaType<stepper::CommandEnd>();
    qRegisterMetaType<stepper::Session::State>();
    connect(link_.get(), &Link::bytesArrived, this, &Session::onBytes);
    connect(link_.get(), &Link::portLost, this, &Session::onPortLost);
}

Session::~Session() = default;

bool Session::open(const QString& location, LinkError* error, QString* detail) {
    close();
    return link_->open(location, error, detail);
}

void Session::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void Session::close() {
    // Both are copied before setState(), whose receivers may call back into the session and change
    // the members.
    const State was = state_;
    CommandEnd end = ended_;
    if (was == State::AwaitingReply) {
        // No reply was decided, so ended_ does not describe this command. The frame is read before
        // the wait is abandoned; bytes received so far are not passed on.
        end = CommandEnd{};
        end.frame = wait_.frame();
        end.command = onLine_;
        end.outcome = Outcome::PortLost;
    }
    wait_.abandon();
    alarm_->stop();
    link_->close();
    setState(State::Idle);
    // Quiet: its reply came; only the quiet time is cut short.
    if (was != State::Idle) emit commandEnded(end);
}

std::optional<Command> Session::pending() const {
    if (state_ == State::Idle) return std::nullopt;
    return onLine_;
}

Session::Send Session::send(const CommandFrame& frame, int timeoutMs) {
    const std::optional<Command> command = commandOf(frame);
    if (!command) return Send::NotACommand;
    if (busy()) return Send::Busy;
    if (!link_->isOpen()) return Send::PortClosed;
    if (!link_->writeFrame(frame)) return Send::WriteFailed;
    const std::int64_t now = clock_.nowMs();
    // The quiet time counts from the sending, not from the reply: with a waitMs of 500 and a reply
    // decided after 40 ms, 460 ms remain.
    quietUntilMs_ = now + commandInfo(*command).waitMs;
    onLine_ = *command;
    wait_.start(frame, now, timeoutMs);
    setState(State::AwaitingReply);
    armAlarm();
    emit frameSent(frame);
    return Send::Sent;
}

void Session::abandon() {
    if (!isOpen()) return;
    close();
}

void Session::onBytes(const QByteArray& bytes) {
    // Emitted before the bytes are fed, so a listener still sees the state they arrived in;
    // TrafficLog sorts reply bytes from stray ones by it.
    emit bytesReceived(bytes);
    if (state_ != State::AwaitingReply) return;  // nothing asked for: dropped
    const ReplyOutcome r = wait_.feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size()), clock_.nowMs());
    if (r != ReplyOutcome::Waiting)
        decided(r);
    else
        armAlarm();
}

void Session::armAlarm() {
    const std::int64_t now = clock_.nowMs();
    switch (state_) {
    case State::AwaitingReply:
        // A negative time leaves the alarm as it was.
        if (const std::int64_t ms = wait_.msUntilDecision(now); ms >= 0) alarm_->start(ms);
        return;
    case State::Quiet: alarm_->start(quietUntilMs_ - now); return;
    case State::Idle: alarm_->stop(); return;
    }
}

void Session::onAlarm() {
    const std::int64_t now = clock_.nowMs();
    switch (state_) {
    case State::AwaitingReply:
        if (const ReplyOutcome r = wait_.tick(now); r != ReplyOutcome::Waiting) return decided(r);
        return armAlarm();  // woken a little early: wait for the rest
    case State::Quiet:
        if (now >= quietUntilMs_) return finish();
        return armAlarm();
    case State::Idle: return;  // a stale expiry
    }
}

void Session::decided(ReplyOutcome r) {
    ended_ = CommandEnd{};
    ended_.frame = wait_.frame();
    ended_.command = onLine_;
    ended_.outcome = toOutcome(r);
    if (r == ReplyOutcome::ReadBack) ended_.block = wait_.block();
    ended_.received = bytesOf(wait_.received());
    ended_.reply = bytesOf(wait_.reply());
    // Abandoned only now, after the frame, block and bytes have been copied out of the wait.
    wait_.abandon();
    setState(State::Quiet);
    if (clock_.nowMs() < quietUntilMs_)
        armAlarm();  // the controller is still busy: keep the line quiet
    else
        finish();
}

void Session::finish() {
    alarm_->stop();
    // A receiver may send the next command at once, and its end would overwrite ended_ while this
    // one is still being delivered.
    const CommandEnd end = ended_;
    setState(State::Idle);
    emit commandEnded(end);
}

// The queued call is dropped if the session is destroyed first, because this is its context
// object.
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
