/*
 * Drives one job over several serial ports from a single event loop and turns what each port did
 * into a report and one exit status. start() opens the ports, connects each transfer's signals and
 * hands the transfer to the job; from then on the signals carry control. onFinished() takes the
 * end of each transfer through the result callback, the report and the optional record, then
 * closes the port. running_ counts the transfers still going and worst_ keeps the highest status
 * seen, so the last transfer to end emits done() with it.
 */
#include "cli_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <cstdio>

#include "cli/reports.h"
#include "model/limits.h"
#include "session/messages.h"
#include "session/port_names.h"
#include "session/transfer_text.h"
#include "session/traffic.h"
#include "session/traffic_log.h"

namespace stepper::cli {

namespace {


// The words scripts read in the JSON "outcome" field, so they are kept apart from the translated
// messages. The return after the switch serves a value outside the enumerators.
const char* outcomeName(TransferResult::Status s) {
    switch (s) {
    case TransferResult::Status::Done: return "done";
    case TransferResult::Status::Refused: return "refused";
    case TransferResult::Status::Differences: return "differences";
    case TransferResult::Status::Failed: return "failed";
    case TransferResult::Status::PortLost: return "port-lost";
    case TransferResult::Status::Cancelled: return "cancelled";
    }
    return "failed";
}

const char* stateName(ProjectOutcome::State s) {
    switch (s) {
    case ProjectOutcome::State::Untouched: return "untouched";
    case ProjectOutcome::State::Stopped: return "stopped";
    case ProjectOutcome::State::Saved: return "saved";
    case ProjectOutcome::State::Verified: return "verified";
    case ProjectOutcome::State::Different: return "different";
    case ProjectOutcome::State::Same: return "same";
    }
    return "untouched";
}

// A read-back that broke off or came too late may only need a longer wait.
bool slowReadBack(const TransferResult& r) {
    // failedCommand may be empty, so it is tested before it is read. A missing reply counts only
    // for a read-back: the same time-out on another command gets no hint about a longer wait.
    return r.failedCommand && r.failedCommand->command == Command::ReadProject &&
           (r.failedCommand->outcome == Outcome::ShortReadBack || r.failedCommand->outcome == Outcome::NoReply);
}

QString stamp() { return trafficTime(QTime::currentTime()); }

}  // namespace

// What one port needs from opening to its report. Each is held by pointer, so the references
// captured by the signal handlers stay valid while the list grows. The transfer and the traffic
// log are built on the session and declared after it, so they are destroyed before it.
struct CliRun::Port {
    QString name;  // as given
    // The device the name resolves to; empty when it resolves to none, which start() reports as a
    // bad port.
    QString location;
    QDateTime startedAt;
    Session session;
    std::unique_ptr<Transfer> transfer;
    // The latest progress figures, kept per port because the bar shows their sum. A port that
    // never opened adds 0 to both.
    int done = 0;
    int total = 0;
    std::unique_ptr<TrafficLog> traffic;  // --trace
};

// Resolves the names but opens nothing. A name that cannot be resolved keeps its place in the
// list, so that it too gets a report of its own.
CliRun::CliRun(const QStringList& ports, RunOptions options, QObject* parent) : QObject(parent), options_(options) {
    for (const QString& name : ports) {
        auto port = std::make_unique<Port>();
        port->name = name;
        port->location = portLocation(name).value_or(QString());
        ports_.push_back(std::move(port));
    }
}

// Defined here because Port is complete only in this file, and destroying the list of pointers
// needs the full type.
CliRun::~CliRun() = default;

void CliRun::start(const Job& job, const OnResult& onResult) {
    onResult_ = onResult;
    for (auto& p : ports_) {
        Port& port = *p;
        LinkError error = LinkError::Other;
        QString detail;
        // The empty location is tested first, so open() never gets an empty path; the message
        // below makes the same distinction.
        if (port.location.isEmpty() || !port.session.open(port.location, &error, &detail)) {
            const QString message =
                port.location.isEmpty() ? badPortMessage() : openFailedMessage(port.location, error, detail);
            // A result built by hand lets a port without a transfer go through the same report()
            // as the others.
            TransferResult failed;
            failed.status = TransferResult::Status::PortLost;
            failed.reason = Wording::fixed(message);
            report(port, failed, ExitPort);
            // onFinished() never runs for this port, so its status is counted here, and running_
            // is left alone.
            worst_ = std::max(worst_, int(ExitPort));
            continue;
        }
        port.transfer = std::make_unique<Transfer>(port.session, options_.transfer);
        if (options_.trace) {
            // A line per frame sent and per reply as the session recognised
            // it, as the window's traffic monitor lists them; time-outs and
            // retries below, with why.
            port.traffic = std::make_unique<TrafficLog>(port.session);
            connect(port.traffic.get(), &TrafficLog::lineAdded, this, [&port](const TrafficLine& line) {
                // Other kinds of line are dropped, since the two handlers below tell of failures
                // and repeats in their own words.
                if (line.kind == TrafficLine::Kind::Sent || line.kind == TrafficLine::Kind::Reply ||
                    line.kind == TrafficLine::Kind::Stray)
                    printLine(stderr, port.name + QLatin1Char(' ') + fullText(line));
            });
            connect(&port.session, &Session::commandEnded, this, [&port](const CommandEnd& end) {
                // A success already shows as its reply line, and a lost port is left to the port's
                // closing report.
                if (end.ok() || end.outcome == Outcome::PortLost) return;
                const QString mark = end.outcome == Outcome::NoReply ? QCoreApplication::translate("Cli", "超时")
                                                                     : QCoreApplication::translate("Cli", "失败");
                printLine(stderr, QStringLiteral("%1 %2 ✗ %3：%4").arg(port.name, stamp(), mark, failureMessage(end)));
            });
            connect(port.transfer.get(), &Transfer::retrying, this, [&port](const CommandEnd&, int attempt) {
                printLine(stderr, QStringLiteral("%1 %2 ↻ %3")
                                      .arg(port.name, stamp(), QCoreApplication::translate("Cli", "重发（第 %1 次）").arg(attempt)));
            });
        }
        connect(port.transfer.get(), &Transfer::progress, this, [this, &port](int done, int total) {
            port.done = done;
            port.total = total;
            drawProgress();
        });
        connect(port.transfer.get(), &Transfer::finished, this,
                [this, &port](const TransferResult& r) { onFinished(port, r); });
        // Counted and timed before the job begins, because onFinished() lowers the count and
        // passes the start time to the recorder.
        ++running_;
        port.startedAt = QDateTime::currentDateTimeUtc();
        job(*port.transfer);
    }
    // Without a running transfer no onFinished() will come to emit done(). The signal is queued so
    // that a caller who enters the event loop only after start() returns still receives it.
    if (running_ == 0) QMetaObject::invokeMethod(this, [this] { emit done(worst_); }, Qt::QueuedConnection);
}

void CliRun::cancel() {
    cancelled_ = true;
    // A port that failed to open has no transfer to stop.
    for (auto& p : ports_)
        if (p->transfer) p->transfer->cancel(true);
}

void CliRun::onFinished(Port& port, const TransferResult& result) {
    int status = exitStatusOf(result);
    // The callback sees only good results, and what it returns replaces the status: a file that
    // could not be written turns a good transfer into a failed port.
    if (status == ExitOk && onResult_) status = onResult_(port.name, result);
    // Returns to the line's start and erases the bar, so the report does not begin in the middle
    // of it.
    if (options_.progress) std::fputs("\r\033[K", stderr);
    report(port, result, status);
    // The controller was written whatever happens to its record; a record
    // not kept is said, and the run does not end as a success.
    if (recorder_) {
        // Recording follows the report, so a failure here raises the run's exit status and adds a
        // line, but leaves the printed report as it was.
        if (const Kept kept = recorder_->keep(action_, port.location, result, port.startedAt, QDateTime::currentDateTimeUtc()); !kept) {
            say(port.name + QStringLiteral(": ") + kept.error);
            status = std::max(status, int(ExitUsage));
        }
    }
    // Closed before the count goes down, so that done() finds the ports of all ended transfers
    // closed.
    port.session.close();
    worst_ = std::max(worst_, status);
    if (--running_ == 0) emit done(worst_);
}

void CliRun::report(const Port& port, const TransferResult& r, int status) {
    // A transfer that went well but whose file could not be written is no
    // success: the status from writing the file decides.
    const bool outputFailed = r.ok() && status != ExitOk;
    QString message = resultSummary(r);
    if (outputFailed) message = r.what.text() + QCoreApplication::translate("Cli", "：已读取，但文件未写入");
    if (slowReadBack(r)) message += QCoreApplication::translate("Cli", "（读回较慢时，加大 --timeout 可能有帮助）");
    if (options_.json) {
        QJsonObject o;
        o.insert(QStringLiteral("port"), port.name);
        QJsonArray projects;
        // Written and read projects share one array; a read one has no state of its own and is
        // listed as "read".
        for (const ProjectOutcome& w : r.written)
            projects.append(QJsonObject{{QStringLiteral("project"), w.project},
                                        {QStringLiteral("state"), QString::fromLatin1(stateName(w.state))}});
        for (const Project& p : r.projects)
            projects.append(QJsonObject{{QStringLiteral("project"), p.number}, {QStringLiteral("state"), QStringLiteral("read")}});
        o.insert(QStringLiteral("projects"), projects);
        o.insert(QStringLiteral("commands_sent"), r.commandsSent);
        o.insert(QStringLiteral("retries"), r.retries);
        o.insert(QStringLiteral("mismatches"), r.mismatches);
        o.insert(QStringLiteral("seconds"), r.seconds);
        // Tested in order: a file error hides the transfer's own success, and a port status with
        // nothing sent and no failed command means the port was never put to use. A port lost
        // after the first command falls through to "port-lost".
        const char* outcome = outputFailed                                                    ? "output-error"
                              : status == ExitPort && r.commandsSent == 0 && !r.failedCommand ? "port-error"
                                                                                              : outcomeName(r.status);
        o.insert(QStringLiteral("outcome"), QString::fromLatin1(outcome));
        o.insert(QStringLiteral("exit_status"), status);
        o.insert(QStringLiteral("save_sent"), r.saveSent);
        o.insert(QStringLiteral("verified"), r.verified);
        o.insert(QStringLiteral("message"), message);
        o.insert(QStringLiteral("differences"), differencesJson(r.differences));
        // JSON goes to standard output for failures too, so a script finds one object per port in
        // one place.
        printLine(stdout, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return;
    }
    // Only a success goes to standard output, and not even that when a file is being written
    // there, since the line would end up inside the file.
    printLine(status == ExitOk && !options_.dataOnStdout ? stdout : stderr, port.name + QStringLiteral(": ") + message);
    for (const Difference& d : r.differences) printLine(stderr, QStringLiteral("  ") + differenceText(d));
}

void CliRun::drawProgress() {
    if (!options_.progress) return;
    int done = 0, total = 0;
    for (const auto& p : ports_) {
        done += p->done;
        total += p->total;
    }
    // Before the first progress signal the total is 0, and the division below would fail.
    if (total <= 0) return;
    constexpr int kWidth = 30;
    // Integer division rounds down: 45 of 120 steps fill 45 * 30 / 120 = 11 cells, and the last
    // cell fills only when every step is done.
    const int filled = done * kWidth / total;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    // The carriage return without a newline draws each bar over the one before.
    std::fprintf(stderr, "\r[%s] %d/%d", bar.toLatin1().constData(), done, total);
    std::fflush(stderr);
}

}  // namespace stepper::cli
