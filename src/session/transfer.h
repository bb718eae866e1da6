#pragma once
// Whole-project transfers over one session: writing a project (all of it, or
// only what differs from what the controller holds), reading it back,
// verifying it, backing up every project of a controller and restoring them.
//
// Each command waits for its own acknowledgment, recognised as it arrives;
// a command that may be sent twice (a set command, save, read) is sent again
// when its reply is lost, up to a bounded number of tries, with a time-out
// far below the window's. SaveProject goes out last, and only once every
// command before it was acknowledged. A write and a restore read back and
// compare what they wrote unless told not to: "done" then means the
// controller was shown to hold it. A cancel stops after the command on the
// line, or abandons it when its reply is slow; nothing more is sent,
// SaveProject included.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/project.h"
#include "session/session.h"
#include "session/wording.h"

namespace stepper {

struct TransferOptions {
    // The wait for one acknowledgment: an 11-byte frame and its 11-byte echo
    // take 23 ms at 9600 baud.
    int timeoutMs = 200;
    static constexpr int kMinTimeoutMs = 10;
    static constexpr int kMaxTimeoutMs = 60000;
    // Extra for a read-back, whose 256-byte reply alone takes 267 ms.
    static constexpr int kReadBackExtraMs = 300;
    // How often a command whose reply was lost is sent again.
    int retries = 3;
    static constexpr int kMaxRetries = 100;
    // After a cancel, how long the command on the line may still take
    // before it is abandoned and the port closed.
    static constexpr int kCancelGraceMs = 500;
};

// What became of one project of a write or a restore.
struct ProjectOutcome {
    enum class State {
        Untouched,  // nothing was sent for it
        Stopped,    // the transfer stopped inside it: partly written, not saved
        Saved,      // written and saved (or cleared), not read back
        Verified,   // read back and found as written
        Different,  // read back and found otherwise
        Same,       // the controller already held it: nothing sent
    };
    int project = 0;
    State state = State::Untouched;
};

struct TransferResult {
    enum class Status {
        Done,
        Refused,      // the project breaks its limits: nothing was sent
        Differences,  // verified: the controller holds something else
        Failed,       // a command ended without its reply
        PortLost,
        Cancelled,
    };
    Status status = Status::Done;
    int commandsSent = 0;  // frames written, each try counted
    int retries = 0;
    double seconds = 0;
    bool saveSent = false;      // a SaveProject was acknowledged
    bool unsavedWrites = false;  // set commands acknowledged with no SaveProject after them
    bool verified = false;       // what was written was read back and compared
    int mismatches = 0;          // echoes that carried other values than their frame
    bool abandoned = false;      // a command was given up on a cancel, its reply not awaited
    std::vector<Project> projects;  // read back (read, backup)
    std::vector<Project> verifiedAs;  // what a verify read back: what the controller holds
    std::vector<ProjectOutcome> written;  // write and restore: each project's fate
    std::vector<Difference> differences;
    // Where it stopped, when it did not succeed.
    std::optional<CommandEnd> failedCommand;
    int failedProject = 0;
    int failedSegment = 0;
    // What was asked ("写入工程 3"), worded when shown; resultSummary()
    // (transfer_text.h) words what happened.
    Wording what;
    // Why nothing was sent, in place of the summary: the value a refused
    // project breaks, or the port that could not be opened.
    Wording reason;
    // Every command acknowledged, nothing refused, failed or cancelled; not
    // whether what was written was read back: a write passes only as
    // hasPassed() (station/recorder.h) has it.
    bool ok() const { return status == Status::Done; }
};

class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(Session& session, TransferOptions options = {}, QObject* parent = nullptr);

    // Each starts a transfer and returns at once; finished() reports its end.
    // A project with problems() is refused at once, nothing sent.
    void write(const Project& project, bool changedOnly = false, bool verify = true);
    void verify(const Project& project);
    void read(int projectNumber);
    void backup();
    // Writes back exactly what a backup holds: values are checked against
    // what each field carries on the wire, not against the window's limits.
    void restore(const std::vector<Project>& projects, bool verify = true);
    // One command on its own (run, stop, a clear): never sent twice.
    void single(const CommandFrame& frame);
    // Stops after the command on the line; nothing more is sent. A reply
    // With `abandonSlowReply` (a signal on the command line), a reply that
    // has not come within kCancelGraceMs is abandoned and the port closed,
    // and a second cancel abandons it at once.
    void cancel(bool abandonSlowReply = false);
    bool running() const { return running_; }

signals:
    // Command `done` of `total` (the total may grow once a read shows what
    // differs), for project and segment (0: the project-wide commands);
    // `command` says what it sets or does, without values (frameSubject).
    void progress(int done, int total, int project, int segment, const QString& command);
    // A command whose reply was lost or wrong goes out again (try 2, 3, …).
    void retrying(const stepper::CommandEnd& end, int attempt);
    void finished(const stepper::TransferResult& result);

private:
    struct Step {
        CommandFrame frame{};
        int project = 0;
        int segment = 0;
        // For a read: what to do with the project read back.
        std::function<void(const Project&)> onRead;
    };

    void start(Wording what);
    // Ends the transfer before it starts when the project breaks its bounds.
    bool refused(const Project& project, Bounds bounds);
    void appendWrite(const Project& project, Bounds bounds);
    void appendRead(int project, std::function<void(const Project&)> onRead);
    void appendVerify(const Project& project, Bounds bounds);
    ProjectOutcome* outcomeOf(int project);
    void setState(int project, ProjectOutcome::State state);
    void abandonNow();
    void sendCurrent();
    void onEnded(const CommandEnd& end);
    void finish(TransferResult::Status status);

    Session& session_;
    TransferOptions options_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int tries_ = 0;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool verifying_ = false;  // the steps end in reading back what was written
    std::unique_ptr<Alarm> grace_;  // a cancel's wait for the command on the line
    std::int64_t startedMs_ = -1;
    TransferResult result_;
    QMetaObject::Connection connection_;
};

}  // namespace stepper

Q_DECLARE_METATYPE(stepper::TransferResult)
