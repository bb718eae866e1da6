/*
 * Turns a job on whole projects into a list of command steps and sends them one at a time, the
 * next going out once the one before it was acknowledged. The public methods fill steps_,
 * result_.written and verifying_ and then call start(), which queues sendCurrent(). From there
 * sendCurrent() and onEnded() pass control to and fro through the session's commandEnded signal
 * until finish() emits the result. next_ is the step on the line or the next to send, and a read's
 * callback may append steps behind it, so the list can grow while it runs.
 */
#include "transfer.h"

#include <QCoreApplication>
#include <algorithm>

#include "model/commands.h"
#include "model/limits.h"
#include "session/transfer_text.h"

namespace stepper {

namespace {

// A project, or the last in a list: once its SaveProject (or its clear) is
// acknowledged the controller holds it.
bool endsProject(Command c) { return c == Command::SaveProject || c == Command::ClearProject; }

}  // namespace

Transfer::Transfer(Session& session, TransferOptions options, QObject* parent)
    : QObject(parent), session_(session), options_(options), grace_(session.clock().alarm([this] {
          // The alarm may ring after the command has ended or the transfer has finished, so both
          // are checked again before anything is given up.
          if (running_ && session_.busy()) abandonNow();
      })) {
    // A queued connection can carry a TransferResult only once its type is registered.
    qRegisterMetaType<stepper::TransferResult>();
}

void Transfer::start(Wording what) {
    // write() and restore() list their projects before they come here, so that list has to survive
    // the reset of the result below.
    const std::vector<ProjectOutcome> written = result_.written;
    result_ = TransferResult{};
    result_.what = std::move(what);
    result_.written = written;
    next_ = 0;
    tries_ = 0;
    cancelRequested_ = false;
    running_ = true;
    startedMs_ = session_.clock().nowMs();
    // The connection lasts for one run, until finish() drops it, so commands sent on the session
    // between transfers do not reach onEnded().
    connection_ = connect(&session_, &Session::commandEnded, this, &Transfer::onEnded);
    // From the event loop, so that a caller connects to finished() first.
    QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
}

// Null when the project is not being written, which is how reads, a plain verify and a single
// command go without an outcome. The pointer goes into result_.written and holds only as long as
// that vector is not changed.
ProjectOutcome* Transfer::outcomeOf(int project) {
    for (ProjectOutcome& o : result_.written)
        if (o.project == project) return &o;
    return nullptr;
}

void Transfer::setState(int project, ProjectOutcome::State state) {
    if (ProjectOutcome* o = outcomeOf(project)) o->state = state;
}

void Transfer::appendWrite(const Project& project, Bounds bounds) {
    // The empty callback marks a write step: sendCurrent(), onEnded() and finish() tell reads from
    // writes by it.
    for (const WriteStep& w : writeSteps(project, bounds)) steps_.push_back({w.frame, project.number, w.segment, {}});
}

void Transfer::appendRead(int project, std::function<void(const Project&)> onRead) {
    if (const auto frame = buildFrame(Command::ReadProject, {project})) steps_.push_back({*frame, project, 0, std::move(onRead)});
}

void Transfer::appendVerify(const Project& project, Bounds bounds) {
    // The project is captured by value, because the callback runs long after the caller's
    // reference may have gone.
    appendRead(project.number, [this, project, bounds](const Project& found) {
        const std::vector<Difference> differ = differences(project, found, bounds);
        result_.verifiedAs.push_back(found);
        // Appended rather than assigned: a restore compares several projects into the one list.
        result_.differences.insert(result_.differences.end(), differ.begin(), differ.end());
        // After a plain verify() this changes nothing, since result_.written is empty there.
        setState(project.number, differ.empty() ? ProjectOutcome::State::Verified : ProjectOutcome::State::Different);
    });
}

bool Transfer::refused(const Project& project, Bounds bounds) {
    const std::vector<Problem> found = problems(project, bounds);
    if (found.empty()) return false;
    // finish() returns at once unless running_ is set, so a refusal has to count as a running
    // transfer until it is reported.
    running_ = true;
    // A negative start makes finish() report 0 seconds.
    startedMs_ = -1;
    result_ = TransferResult{};
    // Worded again from the project whenever it is shown.
    result_.reason = Wording([project, bounds] {
        return QCoreApplication::translate("Transfer", "工程 %1 的参数不能写入：%2")
            .arg(project.number)
            .arg(problems(project, bounds).front().message);
    });
    // Queued for the same reason as in start(): the caller gets to connect to finished() first.
    QMetaObject::invokeMethod(this, [this] { finish(TransferResult::Status::Refused); }, Qt::QueuedConnection);
    return true;
}

void Transfer::write(const Project& project, bool changedOnly, bool verify) {
    steps_.clear();
    result_.written = {{project.number, ProjectOutcome::State::Untouched}};
    if (refused(project, Bounds::Limits)) return;
    verifying_ = verify;
    if (changedOnly) {
        // The read that shows what differs is itself a comparison: when
        // nothing differs, nothing is sent and the controller is shown to
        // hold the project already.
        verifying_ = true;
        // This runs inside onEnded() before next_ moves on, so what it appends follows the read
        // directly. If changedSteps() gives 3 steps and a verify is wanted, steps_ grows from 1 to
        // 5.
        appendRead(project.number, [this, project, verify](const Project& current) {
            const std::vector<WriteStep> changed = changedSteps(project, current);
            // With nothing appended, next_ reaches the end of the list and the transfer ends as
            // Done, verified because verifying_ is still true.
            if (changed.empty()) return setState(project.number, ProjectOutcome::State::Same);
            // A write follows after all, so the first read no longer counts as its check and the
            // caller's choice applies again.
            verifying_ = verify;
            for (const WriteStep& w : changed) steps_.push_back({w.frame, project.number, w.segment, {}});
            if (verify) appendVerify(project, Bounds::Limits);
        });
    } else {
        appendWrite(project, Bounds::Limits);
        if (verify) appendVerify(project, Bounds::Limits);
    }
    start(Wording([n = project.number, changedOnly] {
        return changedOnly ? QCoreApplication::translate("Transfer", "只写入工程 %1 有改动的参数").arg(n)
                           : QCoreApplication::translate("Transfer", "写入工程 %1").arg(n);
    }));
}

void Transfer::verify(const Project& project) {
    steps_.clear();
    result_.written.clear();
    verifying_ = true;
    appendVerify(project, Bounds::Limits);
    start(Wording([n = project.number] { return QCoreApplication::translate("Transfer", "校验工程 %1").arg(n); }));
}

void Transfer::read(int projectNumber) {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    appendRead(projectNumber, [this](const Project& p) { result_.projects.push_back(p); });
    start(Wording([projectNumber] { return QCoreApplication::translate("Transfer", "读取工程 %1").arg(projectNumber); }));
}

void Transfer::backup() {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    for (int n = limitOf(Param::ProjectNumber).lo; n <= limitOf(Param::ProjectNumber).hi; ++n)
        appendRead(n, [this](const Project& p) { result_.projects.push_back(p); });
    start(Wording([] { return QCoreApplication::translate("Transfer", "备份全部工程"); }));
}

void Transfer::restore(const std::vector<Project>& projects, bool verify) {
    steps_.clear();
    result_.written.clear();
    // Listed as Untouched from the start, so that a restore that stops early can also name the
    // projects it did not reach.
    for (const Project& p : projects) result_.written.push_back({p.number, ProjectOutcome::State::Untouched});
    // All projects are checked before a step is added: one that breaks its bounds refuses the
    // whole restore.
    for (const Project& p : projects)
        if (refused(p, Bounds::Wire)) return;
    verifying_ = verify;
    for (const Project& p : projects) appendWrite(p, Bounds::Wire);
    // The reads come after all the writes: for projects 1 and 2 the order is write 1, write 2,
    // read 1, read 2.
    if (verify)
        for (const Project& p : projects) appendVerify(p, Bounds::Wire);
    start(Wording([n = projects.size()] { return QCoreApplication::translate("Transfer", "恢复 %1 个工程").arg(n); }));
}

void Transfer::single(const CommandFrame& frame) {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    // Project 0 and segment 0 stand for none; with result_.written empty, no outcome is kept for
    // the command.
    steps_.push_back({frame, 0, 0, {}});
    start(Wording([frame] { return describeFrame(frame); }));
}

void Transfer::cancel(bool abandonSlowReply) {
    if (!running_) return;
    if (cancelRequested_) {
        // A repeated cancel does something only when it may abandon the reply; otherwise the first
        // one is still being carried out.
        if (abandonSlowReply && session_.busy()) abandonNow();
        return;
    }
    cancelRequested_ = true;
    // With nothing on the line, it ends now; otherwise once the command in
    // flight has ended, or has been abandoned.
    if (!session_.busy())
        QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
    else if (abandonSlowReply)
        grace_->start(TransferOptions::kCancelGraceMs);
}

void Transfer::abandonNow() {
    grace_->stop();
    // Set before the session is told, because onEnded() uses this flag to tell an abandoned
    // command from a port that was really lost.
    result_.abandoned = true;
    session_.abandon();  // the command on the line ends as PortLost, which finishes the transfer
}

void Transfer::sendCurrent() {
    // Queued calls from start() and cancel() can both be pending; the later one finds the line
    // busy or the transfer over and does nothing.
    if (!running_ || session_.busy()) return;
    // Tested before the end of the list, so a cancel during the last command gives Cancelled even
    // if that command was acknowledged.
    if (cancelRequested_) return finish(TransferResult::Status::Cancelled);
    if (next_ >= steps_.size())
        return finish(result_.differences.empty() ? TransferResult::Status::Done : TransferResult::Status::Differences);
    const Step& step = steps_[next_];
    const bool isRead = static_cast<bool>(step.onRead);
    // With the default options a write step waits 200 ms and a read 200 + 300 = 500 ms.
    const int timeout = options_.timeoutMs + (isRead ? TransferOptions::kReadBackExtraMs : 0);
    // An end from this switch leaves failedCommand empty, since no command went out that could
    // have ended.
    switch (session_.send(step.frame, timeout)) {
    case Session::Send::Sent:
        break;
    case Session::Send::PortClosed:
        return finish(TransferResult::Status::PortLost);
    case Session::Send::Busy:
    case Session::Send::WriteFailed:
    case Session::Send::NotACommand:
        return finish(TransferResult::Status::Failed);
    }
    // Resends pass through here too and are counted again, while progress() repeats the same step
    // number for them.
    ++result_.commandsSent;
    emit progress(static_cast<int>(next_) + 1, static_cast<int>(steps_.size()), step.project, step.segment,
                  frameSubject(step.frame));
}

void Transfer::onEnded(const CommandEnd& end) {
    if (!running_ || next_ >= steps_.size()) return;
    if (end.ok()) {
        // The callback may add steps: keep a copy of it, not a reference into them.
        const std::function<void(const Project&)> onRead = steps_[next_].onRead;
        const int project = steps_[next_].project;
        if (onRead && end.outcome == Outcome::ReadBack) onRead(projectFromBlock(project, end.block));
        if (end.command == Command::SaveProject) {
            result_.saveSent = true;
            // The flag follows the latest command: in a restore, the save of one project clears it
            // and the next project's first set command raises it again.
            result_.unsavedWrites = false;
        } else if (commandInfo(end.command).storesParameters) {
            result_.unsavedWrites = true;
        }
        // Reads are left out because their callbacks set the outcome themselves. The first
        // acknowledged write step moves a project from Untouched to Stopped, which is already
        // right should the transfer end there; the save or clear then makes it Saved.
        if (const ProjectOutcome* o = outcomeOf(project); o && !onRead) {
            if (endsProject(end.command))
                setState(project, ProjectOutcome::State::Saved);
            else if (o->state == ProjectOutcome::State::Untouched)
                setState(project, ProjectOutcome::State::Stopped);
        }
        ++next_;
        tries_ = 0;
        return sendCurrent();
    }
    // Counted even when a resend then succeeds: one mismatch followed by a good echo, with no
    // read-back, makes finish() turn Done into Failed.
    if (end.outcome == Outcome::Mismatch) ++result_.mismatches;
    if (end.outcome == Outcome::PortLost) {
        // Both flags are needed: a port that goes away by itself during a cancel is still reported
        // as PortLost.
        if (cancelRequested_ && result_.abandoned) return finish(TransferResult::Status::Cancelled);
        result_.failedCommand = end;
        return finish(TransferResult::Status::PortLost);
    }
    // tries_ counts resends of this step and result_.retries those of the whole transfer. With
    // retries at 3 a command goes out at most 4 times, and the first resend is announced as
    // attempt 2.
    if (!cancelRequested_ && commandInfo(end.command).repeatable && tries_ < options_.retries) {
        ++tries_;
        ++result_.retries;
        emit retrying(end, tries_ + 1);
        return sendCurrent();
    }
    // A command that fails while a cancel is pending is not recorded as the failure; the user's
    // cancel is what gets reported.
    if (cancelRequested_) return finish(TransferResult::Status::Cancelled);
    result_.failedCommand = end;
    finish(TransferResult::Status::Failed);
}

void Transfer::finish(TransferResult::Status status) {
    if (!running_) return;
    running_ = false;
    grace_->stop();
    disconnect(connection_);
    // Differences count as verified too: the comparison was made, whatever it found. This must
    // come before the status is lowered below, which depends on it.
    result_.verified = verifying_ && (status == TransferResult::Status::Done || status == TransferResult::Status::Differences);
    // An echo that carried other values leaves only the read-back to say
    // what the controller holds; without one, the transfer is not done.
    if (status == TransferResult::Status::Done && result_.mismatches > 0 && !result_.verified)
        status = TransferResult::Status::Failed;
    result_.status = status;
    result_.seconds = startedMs_ >= 0 ? (session_.clock().nowMs() - startedMs_) / 1000.0 : 0;
    // Steps are left over, so steps_[next_] is where it stopped.
    if (next_ < steps_.size()) {
        if (result_.failedCommand) {
            result_.failedProject = steps_[next_].project;
            result_.failedSegment = steps_[next_].segment;
        }
        // The project the transfer stopped in, if it had begun it.
        if (const ProjectOutcome* o = outcomeOf(steps_[next_].project);
            o && o->state == ProjectOutcome::State::Untouched && !steps_[next_].onRead && result_.commandsSent > 0)
            setState(o->project, ProjectOutcome::State::Stopped);
    }
    // Emitted last, when the result is complete and running() is already false.
    emit finished(result_);
}

}  // namespace stepper
