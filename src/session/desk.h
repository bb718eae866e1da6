#pragma once
// The desk: everything a technician does with one controller, without any
// window. It owns the session and the current whole-project transfer, and
// decides whether a command or a transfer may start now (one thing on the
// line at a time, on an open port), with the reason in the tool's language
// when not. Windows, and a station with none, observe its signals and call
// its actions; they never call each other.
//
// What it says goes out as message(): a refusal, a port that would not open
// or went away, a command that did not succeed. How a transfer ended is its
// TransferResult; what to say about it is for whoever asked for it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "link/wiring.h"
#include "model/project.h"
#include "session/held.h"
#include "session/probe.h"
#include "session/session.h"
#include "session/traffic_log.h"
#include "session/transfer.h"
#include "session/wording.h"

namespace stepper {

class Controllers;

class Desk : public QObject {
    Q_OBJECT
public:
    explicit Desk(const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    ~Desk() override;

    // The session, for the tests.
    Session& session() { return *session_; }
    const Session& session() const { return *session_; }
    // The session's traffic, kept while no monitor is shown.
    TrafficLog& traffic() { return *traffic_; }
    // What the controller on the port holds, as far as the desk has seen.
    Held& held() { return *held_; }
    const Held& held() const { return *held_; }

    // ---- Whose desk it is ----------------------------------------------------
    // The name the user knows its user by ("主窗口"), said to another of the
    // program's desks that asks for its port.
    QString holder() const { return holder_; }
    void setHolder(const QString& holder) { holder_ = holder; }
    // The program's controllers this desk is one of; none for a desk on its own.
    Controllers* controllers() const { return controllers_; }

    // ---- State -------------------------------------------------------------
    enum class State {
        PortClosed,
        Idle,      // the port is open and nothing is on the line
        Command,   // one command of our own on the line, or its quiet time after it
        Transfer,  // a whole-project transfer runs
    };
    State state() const;
    bool isOpen() const { return session_->isOpen(); }
    QString location() const { return session_->location(); }
    // The command on the line, a transfer's included.
    std::optional<Command> pending() const { return session_->pending(); }
    bool transferRunning() const { return transfer_ && transfer_->running(); }

    // ---- The busy rule -----------------------------------------------------
    // Why a command or a transfer may not start now; empty when it may.
    QString refusal() const;
    static QString busyMessage();
    static QString portClosedMessage();
    // Why nothing of one's own may be sent while a transfer runs.
    static QString transferMessage();

    // ---- The port ----------------------------------------------------------
    // Opens the port in place of the one open; what was pending there is
    // abandoned. On failure the desk says why and the port is closed. A
    // device another desk of the program holds is refused, naming that
    // holder, and the port open stays open.
    bool open(const QString& location);
    // Opens the port, taking it from the desk of the program that holds it
    // when that desk is idle (that desk closes, and is told who has it);
    // while that desk is busy, says to wait and opens nothing.
    bool takeOver(const QString& location);
    void close();

    // ---- One command -------------------------------------------------------
    // Sends one frame under the busy rule; its end comes as commandEnded.
    // When nothing is sent, the desk says why and returns false.
    bool send(const CommandFrame& frame, int timeoutMs = Session::kReplyTimeoutMs);

    // ---- Whole projects ----------------------------------------------------
    // Each starts a transfer under the busy rule and returns at once (false,
    // with the reason said, when refused); transferFinished reports its end.
    enum class Job { None, Read, Write, Verify, Backup, Restore };
    bool read(int projectNumber);
    bool write(const Project& project, bool changedOnly = false, bool verify = true);
    bool verify(const Project& project);
    bool backup();
    bool restore(const std::vector<Project>& projects, bool verify = true);
    // Stops the transfer after the command on the line; nothing more is sent.
    void cancel();
    // The transfer running, or the last one.
    Job job() const { return job_; }
    const TransferResult& lastResult() const { return lastResult_; }

    // The project the controller is being set up for: the last one set with
    // a SetProject of our own, or written whole.
    std::optional<int> projectBeingSetUp() const { return projectBeingSetUp_; }

    // ---- Finding the controller --------------------------------------------
    // Asks every location at once (through the desk's wiring); false when a
    // search still runs. controllersFound reports each location's verdict.
    bool find(const QStringList& locations);
    bool finding() const { return probe_ && probe_->running(); }

signals:
    void stateChanged(stepper::Desk::State state);
    void portOpened(const QString& location);
    void portClosed();
    // Command `done` of `total` of the transfer running.
    void progress(int done, int total, int project, int segment, const QString& command);
    void transferFinished(const stepper::TransferResult& result);
    // A whole project a transfer read back (a read, not a verify or backup).
    void projectRead(const stepper::Project& project);
    // A command sent with send() ended; a transfer's commands are its own.
    void commandEnded(const stepper::CommandEnd& end);
    void projectBeingSetUpChanged(int project);
    void controllersFound(const std::vector<stepper::ProbeResult>& results);
    // A sentence for the user, worded in the tool's language when it is
    // shown, and again if it is shown after a switch of language.
    void message(const stepper::Wording& words);
    // Another desk of the program took the port over; it has been closed.
    void handedOver(const QString& location, const QString& taker);

private:
    friend class Controllers;
    Transfer& transfer();
    bool startJob(Job job);
    Wording refusalWords() const;
    void setProjectBeingSetUp(int project);
    void updateState();
    void onCommandEnded(const CommandEnd& end);
    void onPortLost(const QString& reason);
    void onFinished(const TransferResult& result);

    Wiring wiring_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<TrafficLog> traffic_;
    Held* held_ = nullptr;
    QString holder_;
    Controllers* controllers_ = nullptr;  // set and cleared by the controllers
    std::unique_ptr<Transfer> transfer_;  // built when first used
    Probe* probe_ = nullptr;              // built when first used
    Job job_ = Job::None;
    TransferResult lastResult_;
    std::optional<int> projectBeingSetUp_;
    State shown_ = State::PortClosed;  // the state last reported
};

}  // namespace stepper

Q_DECLARE_METATYPE(stepper::Desk::State)
