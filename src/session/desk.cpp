/*
 * Runs one controller's port for its user: opens and closes it, sends single commands, starts
 * whole-project transfers and searches for controllers. Commands and transfers pass the same gate,
 * refusalWords(), before they reach the session or the transfer built on it. Results come back
 * through signals, and the handlers bring the desk's own record up to date before they emit
 * anything that depends on it.
 */
#include "desk.h"

#include <QCoreApplication>
#include <QPointer>

#include "model/commands.h"
#include "session/controllers.h"
#include "session/messages.h"

namespace stepper {

namespace {

// What is said of `location`, which `other` holds, naming that desk's holder
// as it is called when the text is shown (the name it had, once it is gone).
Wording aboutHolder(const Desk& other, const QString& location,
                    QString (*words)(const QString& holder, const QString& location)) {
    return Wording([holder = QPointer<const Desk>(&other), named = other.holder(), location, words] {
        return words(holder ? holder->holder() : named, location);
    });
}

}  // namespace

Desk::Desk(const Wiring& wiring, QObject* parent)
    : QObject(parent), wiring_(wiring), session_(std::make_unique<Session>(wiring)) {
    qRegisterMetaType<stepper::Desk::State>();
    // Before any transfer connects: a transfer's command ends are seen here
    // first, while the transfer still runs.
    connect(session_.get(), &Session::commandEnded, this, &Desk::onCommandEnded);
    connect(session_.get(), &Session::stateChanged, this, &Desk::updateState);
    connect(session_.get(), &Session::portLost, this, &Desk::onPortLost);
    traffic_ = std::make_unique<TrafficLog>(*session_);
    // A child of the desk, deleted with it by QObject; that is why the destructor does not mention
    // it.
    held_ = new Held(this);
}

// leave() comes first, so that the registry keeps no pointer to a desk being taken down. probe_ is
// a child too, but children are deleted in ~QObject(), after the members are gone, so it is
// deleted by hand here.
Desk::~Desk() {
    if (controllers_) controllers_->leave(this);
    // The transfer, the history and the probe go before the session they use.
    transfer_.reset();
    traffic_.reset();
    delete probe_;
}

// The order of the tests matters: a running transfer puts commands on the line too, so a busy
// session would hide it if asked first.
Desk::State Desk::state() const {
    if (transferRunning()) return State::Transfer;
    if (session_->busy()) return State::Command;
    if (!session_->isOpen()) return State::PortClosed;
    return State::Idle;
}

// shown_ is set before the signal, so a slot that leads back here finds nothing new and the signal
// is not repeated.
void Desk::updateState() {
    const State now = state();
    if (now == shown_) return;
    shown_ = now;
    emit stateChanged(now);
}

// ---- The busy rule ------------------------------------------------------------

QString Desk::busyMessage() { return QCoreApplication::translate("Desk", "串口通信忙，稍后再发！"); }
QString Desk::transferMessage() {
    return QCoreApplication::translate("Desk", "整个工程的传送正在进行，它结束或取消后才能发送命令");
}
QString Desk::portClosedMessage() { return QCoreApplication::translate("Desk", "串口未打开，请先打开串口！"); }

QString Desk::refusal() const { return refusalWords().text(); }

// A null Wording is the go-ahead; send() and startJob() test for it with isNull().
Wording Desk::refusalWords() const {
    if (session_->busy() || transferRunning()) return Wording(&Desk::busyMessage);
    if (!session_->isOpen()) return Wording(&Desk::portClosedMessage);
    return {};
}

// ---- The port -----------------------------------------------------------------

bool Desk::open(const QString& location) {
    // Asked before the session is touched, so a refusal leaves the open port, and what held_ knows
    // of its controller, as they were.
    if (const Desk* other = controllers_ ? controllers_->holderOf(location, this) : nullptr) {
        emit message(aboutHolder(*other, location, &Controllers::inUseMessage));
        return false;
    }
    // Whatever was known of the controller on the port before is not known
    // of the one on this port.
    held_->forget();
    LinkError error = LinkError::Other;
    QString detail;
    // On failure portClosed goes out whether or not a port was open before, so observers must
    // accept it without a matching portOpened.
    if (!session_->open(location, &error, &detail)) {
        updateState();
        emit portClosed();
        emit message(Wording([location, error, detail] { return openFailedMessage(location, error, detail); }));
        return false;
    }
    updateState();
    traffic_->portOpened(location);
    emit portOpened(location);
    return true;
}

// Only an idle holder gives the port up; a command or a transfer there means waiting. With no
// other holder this is a plain open().
bool Desk::takeOver(const QString& location) {
    if (Desk* other = controllers_ ? controllers_->holderOf(location, this) : nullptr) {
        if (other->state() != State::Idle) {
            emit message(aboutHolder(*other, location, &Controllers::waitMessage));
            return false;
        }
        // Read before close(), since the handover names the port the other desk had.
        const QString held = other->location();
        other->close();
        emit other->handedOver(held, holder_);
    }
    return open(location);
}

void Desk::close() {
    // Noted before the session closes, so that closing a desk with no open port emits no
    // portClosed.
    const bool wasOpen = session_->isOpen();
    session_->close();
    held_->forget();
    updateState();
    if (!wasOpen) return;
    traffic_->portClosed();
    emit portClosed();
}

void Desk::onPortLost(const QString& reason) {
    held_->forget();
    updateState();
    emit portClosed();
    emit message(Wording([reason] { return portLostMessage(reason); }));
}

// ---- One command --------------------------------------------------------------

bool Desk::send(const CommandFrame& frame, int timeoutMs) {
    if (const Wording why = refusalWords(); !why.isNull()) {
        emit message(why);
        return false;
    }
    // The gate above has passed, but the session has the last word and can still refuse; only Sent
    // returns true.
    switch (session_->send(frame, timeoutMs)) {
    case Session::Send::Sent:
        return true;
    case Session::Send::Busy:
        emit message(Wording(&Desk::busyMessage));
        return false;
    case Session::Send::PortClosed:
        emit message(Wording(&Desk::portClosedMessage));
        return false;
    case Session::Send::WriteFailed:
        emit message(Wording([] { return QCoreApplication::translate("Desk", "串口写入失败，命令未发送！"); }));
        return false;
    case Session::Send::NotACommand:
        return false;  // nothing of the catalogue: nothing to tell the user
    }
    return false;
}

void Desk::onCommandEnded(const CommandEnd& end) {
    // What the controller holds, from every command on the line.
    held_->take(end);
    // A transfer's commands are the transfer's: it reports once it ends.
    if (transferRunning()) return;
    // Only an acknowledged SetProject counts; one that fails leaves the former number. The project
    // number is the first value of the frame.
    if (end.outcome == Outcome::Acknowledged && end.command == Command::SetProject)
        setProjectBeingSetUp(static_cast<int>(frameValues(end.frame).at(0)));
    emit commandEnded(end);
    // A lost port is left out because onPortLost() has its own message for it; commandEnded still
    // reports such an end.
    if (!end.ok() && end.outcome != Outcome::PortLost) emit message(Wording([end] { return failureMessage(end); }));
}

void Desk::setProjectBeingSetUp(int project) {
    projectBeingSetUp_ = project;
    emit projectBeingSetUpChanged(project);
}

// ---- Whole projects -------------------------------------------------------------

Transfer& Desk::transfer() {
    // Built once and reused, so its signals are connected a single time.
    if (!transfer_) {
        transfer_ = std::make_unique<Transfer>(*session_);
        connect(transfer_.get(), &Transfer::progress, this, &Desk::progress);
        connect(transfer_.get(), &Transfer::finished, this, &Desk::onFinished);
        traffic_->follow(*transfer_);
    }
    return *transfer_;
}

bool Desk::startJob(Job job) {
    if (const Wording why = refusalWords(); !why.isNull()) {
        emit message(why);
        return false;
    }
    // Set before the transfer starts, since onFinished() chooses by it, and only once the gate is
    // passed, so a refused request leaves job() alone.
    job_ = job;
    return true;
}

bool Desk::read(int projectNumber) {
    if (!startJob(Job::Read)) return false;
    transfer().read(projectNumber);
    updateState();
    return true;
}

bool Desk::write(const Project& project, bool changedOnly, bool verify) {
    if (!startJob(Job::Write)) return false;
    // onCommandEnded() passes over a transfer's own commands, so the number is set here, as the
    // write starts. restore() does not change it.
    setProjectBeingSetUp(project.number);
    transfer().write(project, changedOnly, verify);
    updateState();
    return true;
}

bool Desk::verify(const Project& project) {
    if (!startJob(Job::Verify)) return false;
    transfer().verify(project);
    updateState();
    return true;
}

bool Desk::backup() {
    if (!startJob(Job::Backup)) return false;
    transfer().backup();
    updateState();
    return true;
}

bool Desk::restore(const std::vector<Project>& projects, bool verify) {
    if (!startJob(Job::Restore)) return false;
    transfer().restore(projects, verify);
    updateState();
    return true;
}

void Desk::cancel() {
    if (transferRunning()) transfer_->cancel();
}

void Desk::onFinished(const TransferResult& result) {
    // The result is stored and the state updated first, so slots find lastResult() current.
    // projectRead precedes transferFinished and is kept to Job::Read, so a backup's projects do
    // not go out through it.
    lastResult_ = result;
    updateState();
    if (job_ == Job::Read && result.ok() && !result.projects.empty()) emit projectRead(result.projects.front());
    emit transferFinished(result);
}

// ---- Finding the controller ----------------------------------------------------------

bool Desk::find(const QStringList& locations) {
    if (finding()) return false;
    // The probe is built at the first search and kept for later ones; it is given the wiring, not
    // the session.
    if (!probe_) {
        probe_ = new Probe(wiring_, this);
        connect(probe_, &Probe::finished, this, &Desk::controllersFound);
    }
    probe_->start(locations);
    return true;
}

}  // namespace stepper
