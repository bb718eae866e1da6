#pragma once
// Whole-project transfers over one session: writing a project (all of it, or
// only what differs from what the controller holds), reading it back,
// verifying it, backing up every project of a controller and restoring them.
//
// Each command waits for its own acknowledgment, recognised as it arrives;
// a command that may be sent twice (a set command, save, read) is sent again
// when its reply is lost, up to a bounded number of tries, with a time-out
// far below the window's. SaveProject goes out last, and only once every
// command before it was acknowledged. A cancel stops after the command on
// the line; nothing more is sent, SaveProject included.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/project.h"
#include "session/session.h"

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
    std::vector<Project> projects;  // read back (read, backup)
    std::vector<Difference> differences;
    // Where it stopped, when it did not succeed.
    std::optional<CommandEnd> failedCommand;
    int failedProject = 0;
    int failedSegment = 0;
    // What was asked ("写入工程 3"), and what happened, in the tool's
    // language: one line.
    QString what;
    QString summary;
    bool ok() const { return status == Status::Done; }
};

class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(Session& session, TransferOptions options = {}, QObject* parent = nullptr);

    // Each starts a transfer and returns at once; finished() reports its end.
    // A project with problems() is refused at once, nothing sent.
    void write(const Project& project, bool changedOnly = false, bool verify = false);
    void verify(const Project& project);
    void read(int projectNumber);
    void backup();
    void restore(const std::vector<Project>& projects);
    // One command on its own (run, stop, a clear): never sent twice.
    void single(const CommandFrame& frame);
    // Stops after the command on the line; nothing more is sent.
    void cancel();
    bool running() const { return running_; }

signals:
    // Command `done` of `total` (the total may grow once a read shows what
    // differs), for project and segment (0: the project-wide commands).
    void progress(int done, int total, int project, int segment, const QString& command);
    void finished(const stepper::TransferResult& result);

private:
    struct Step {
        CommandFrame frame{};
        int project = 0;
        int segment = 0;
        // For a read: what to do with the project read back.
        std::function<void(const Project&)> onRead;
    };

    void start(const QString& what);
    // Ends the transfer before it starts when the project breaks its limits.
    bool refused(const Project& project);
    void appendWrite(const Project& project);
    void appendRead(int project, std::function<void(const Project&)> onRead);
    void appendVerify(const Project& project);
    void sendCurrent();
    void onEnded(const CommandEnd& end);
    void finish(TransferResult::Status status);
    QString describeStop() const;

    Session& session_;
    TransferOptions options_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int tries_ = 0;
    bool running_ = false;
    bool cancelRequested_ = false;
    QElapsedTimer clock_;
    TransferResult result_;
    QMetaObject::Connection connection_;
};

// How the result reads: "已写入工程 3（111 条命令，重发 0 次，2.6 秒）".
QString resultSummary(const TransferResult& result);

}  // namespace stepper

Q_DECLARE_METATYPE(stepper::TransferResult)
