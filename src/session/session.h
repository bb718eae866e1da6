#pragma once
// The command session: the serial link, one command on the line at a time,
// its reply recognised as it arrives, the reply time-out, and the quiet time
// the controller needs after a clear. The busy rule lives here: a second
// command is refused until the first has ended and its quiet time is over.
// Qt Core only; the window and the command-line tool drive it the same way.
// The session is always in one state (idle, awaiting a reply, quiet after
// one), and one single-shot alarm is armed to that state's next deadline.
#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

#include "link/wiring.h"
#include "protocol/catalogue.h"
#include "protocol/reception.h"

namespace stepper {

// How one command ended.
enum class Outcome {
    Acknowledged,
    ReadBack,       // the read-back reply arrived whole; the block is captured
    NoReply,
    Unrecognised,   // something came back, but no reply to this command
    ShortReadBack,  // the read-back reply broke off
    WrongProject,   // a read-back came for another project
    Mismatch,       // an intact echo carrying other values than the frame sent
    PortLost,
};

struct CommandEnd {
    CommandFrame frame{};
    Command command = Command::RunProject;
    Outcome outcome = Outcome::NoReply;
    ParameterBlock block{};  // with ReadBack
    QByteArray received;     // what came back, for messages
    QByteArray reply;        // the reply recognised in it (with Mismatch: the echo that differs)
    bool ok() const { return outcome == Outcome::Acknowledged || outcome == Outcome::ReadBack; }
};

class Session : public QObject {
    Q_OBJECT
public:
    // The window's wait for a reply: far above any reply at 9600 baud (the
    // longest, the 256-byte read-back, takes 267 ms on the wire).
    static constexpr int kReplyTimeoutMs = 5000;

    // On a serial port and the system clock, unless wired otherwise.
    explicit Session(const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    ~Session() override;

    // Opens the port; anything pending on a port open before is abandoned.
    bool open(const QString& location, LinkError* error = nullptr, QString* detail = nullptr);
    void close();
    bool isOpen() const { return link_->isOpen(); }
    QString location() const { return link_->location(); }
    Clock& clock() const { return clock_; }

    enum class State {
        Idle,           // nothing on the line: a command may be sent
        AwaitingReply,  // a command is on the line, its reply not yet decided
        Quiet,          // the reply is decided; the controller still needs the line quiet
    };
    State state() const { return state_; }
    // A command waits for its reply, or the line is kept quiet after one.
    bool busy() const { return state_ != State::Idle; }
    // The command on the line, while there is one.
    std::optional<Command> pending() const;

    enum class Send { Sent, Busy, PortClosed, WriteFailed, NotACommand };
    // Writes the frame and waits for its reply up to `timeoutMs`; the end is
    // reported by commandEnded, after the command's quiet time. A frame that
    // carries no command of the catalogue is refused and nothing is written.
    Send send(const CommandFrame& frame, int timeoutMs = kReplyTimeoutMs);
    // Gives up the command on the line without waiting for its reply, and
    // closes the port: what the controller makes of it is not known.
    void abandon();

signals:
    void commandEnded(const stepper::CommandEnd& end);
    void stateChanged(stepper::Session::State state);
    // The open port failed; it has been closed. Delivered after the pending
    // command's end, outside the port's own signal.
    void portLost(const QString& reason);
    // The traffic, for a monitor or a trace.
    void frameSent(const stepper::CommandFrame& frame);
    void bytesReceived(const QByteArray& bytes);

private:
    void setState(State state);
    void onBytes(const QByteArray& bytes);
    void onAlarm();
    void onPortLost(const QString& reason);
    void decided(ReplyOutcome outcome);
    void finish();
    // Arms the one alarm to the state's next deadline: the reply's time-out
    // (or a short reply's quiet time) while awaiting it, the end of the
    // quiet time after it.
    void armAlarm();

    std::unique_ptr<Link> link_;
    Clock& clock_;
    std::unique_ptr<Alarm> alarm_;
    State state_ = State::Idle;
    ReplyWait wait_;
    Command onLine_ = Command::RunProject;  // the command on the line, while not idle
    std::int64_t quietUntilMs_ = 0;
    CommandEnd ended_;  // while quiet: decided, not yet reported
};

}  // namespace stepper

Q_DECLARE_METATYPE(stepper::CommandEnd)
Q_DECLARE_METATYPE(stepper::Session::State)
