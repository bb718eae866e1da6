/*
 * Turns the result of a transfer into a record and adds it to the store. Recorder::keep()
 * completes the context with the port, transferRecord() fills in the fields, and three small
 * mappings reduce the same result to an outcome, a failure code and an exit status. The mappings
 * answer different questions: a transfer that is Done without being verified is Unverified, yet
 * has failure None and ExitOk. Helpers supply the program, the login name and the file hash.
 */
#include "recorder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "model/limits.h"
#include "model/project_file.h"

namespace stepper {

namespace {

// A project's state as a record names it.
QString stateWord(ProjectOutcome::State state) {
    // The words go into the record untranslated. A state without a case here would yield a null
    // string.
    switch (state) {
    case ProjectOutcome::State::Untouched: return QStringLiteral("untouched");
    case ProjectOutcome::State::Stopped: return QStringLiteral("stopped");
    case ProjectOutcome::State::Saved: return QStringLiteral("saved");
    case ProjectOutcome::State::Verified: return QStringLiteral("verified");
    case ProjectOutcome::State::Different: return QStringLiteral("different");
    case ProjectOutcome::State::Same: return QStringLiteral("same");
    }
    return {};
}

}  // namespace

bool hasPassed(const TransferResult& r) {
    return r.status == TransferResult::Status::Done && r.verified;
}

records::Outcome outcomeOf(const TransferResult& r) {
    if (hasPassed(r)) return records::Outcome::Pass;
    if (r.status == TransferResult::Status::Cancelled) return records::Outcome::Cancelled;
    // Passing was tested first, so a Done that gets this far was not verified. Refusals,
    // differences, a lost port and failures all end as Fail below.
    if (r.status == TransferResult::Status::Done) return records::Outcome::Unverified;
    return records::Outcome::Fail;
}

records::Failure failureOf(const TransferResult& r) {
    using records::Failure;
    switch (r.status) {
    case TransferResult::Status::Done: return Failure::None;
    case TransferResult::Status::Refused: return Failure::Refused;
    case TransferResult::Status::Differences: return Failure::Differences;
    case TransferResult::Status::PortLost: return Failure::PortLost;
    case TransferResult::Status::Cancelled: return Failure::Cancelled;
    case TransferResult::Status::Failed: break;
    }
    if (r.failedCommand) {
        switch (r.failedCommand->outcome) {
        case Outcome::Mismatch: return Failure::EchoDiffers;
        case Outcome::Unrecognised:
        case Outcome::ShortReadBack:
        case Outcome::WrongProject: return Failure::Unrecognised;
        case Outcome::PortLost: return Failure::PortLost;
        default: break;
        }
    }
    // Reached without a failed command, or with an outcome not listed above. The mismatch count
    // then decides: 2 gives EchoDiffers, 0 gives NoReply, even if the last command itself ended
    // without a reply.
    return r.mismatches > 0 ? Failure::EchoDiffers : Failure::NoReply;
}

int exitStatusOf(const TransferResult& r) {
    switch (r.status) {
    case TransferResult::Status::Done: return ExitOk;
    case TransferResult::Status::Refused: return ExitUsage;
    case TransferResult::Status::Differences: return ExitDifferent;
    case TransferResult::Status::PortLost: return ExitPort;
    case TransferResult::Status::Cancelled: return ExitCancelled;
    // A failed transfer has this one status whatever stopped it; only failureOf() tells a
    // differing echo from silence.
    case TransferResult::Status::Failed: return ExitNoReply;
    }
    return ExitNoReply;
}

RecordContext RecordContext::here() {
    RecordContext context;
    context.station = QSysInfo::machineHostName();
    context.operatorName = loginName();
    context.program = thisProgram();
    return context;
}

records::Record transferRecord(records::Action action, const RecordContext& context, const TransferResult& r,
                               const QDateTime& startedAt, const QDateTime& endedAt) {
    records::Record record;
    record.id = records::newRecordId();
    record.startedAt = startedAt;
    record.endedAt = endedAt;
    record.station = context.station;
    record.operatorName = context.operatorName;
    record.program = context.program;
    record.action = action;
    record.port = context.port;
    record.serial = context.serial;
    record.fileName = context.fileName;
    record.fileSha256 = context.fileSha256;
    record.projects = context.projects;
    // Projects named by the caller win, as for the clear of one project. Otherwise they come from
    // the result: a restore that wrote projects 1 and 2 lists 1 and 2.
    if (record.projects.isEmpty())
        for (const ProjectOutcome& o : r.written) record.projects << o.project;
    record.outcome = outcomeOf(r);
    record.exitStatus = exitStatusOf(r);
    record.commands = r.commandsSent;
    record.retries = r.retries;
    record.saveSent = r.saveSent;
    record.verified = r.verified;
    // What happened as codes, worded when read in the reader's language.
    record.failure = failureOf(r);
    for (const Difference& d : r.differences) {
        const Limit& limit = limitOf(d.param);
        record.differences.append(QJsonObject{{QStringLiteral("project"), d.project},
                                              {QStringLiteral("segment"), d.segment},
                                              {QStringLiteral("field"), QString::fromLatin1(limit.key)},
                                              {QStringLiteral("file"), shownValue(d.param, d.expected)},
                                              {QStringLiteral("controller"), shownValue(d.param, d.found)}});
    }
    // A result that is Done has no stopping point, even if it carries a failed command.
    if (r.failedCommand && r.status != TransferResult::Status::Done)
        record.stopped = QJsonObject{{QStringLiteral("project"), r.failedProject},
                                     {QStringLiteral("segment"), r.failedSegment},
                                     {QStringLiteral("command"), records::commandWord(r.failedCommand->command)}};
    for (const ProjectOutcome& o : r.written)
        record.states.append(QJsonObject{{QStringLiteral("project"), o.project},
                                         {QStringLiteral("state"), stateWord(o.state)}});
    // What the controller held when it was done with, as the verify read it.
    if (!r.verifiedAs.empty())
        record.content = context.backupContent ? backupToJson(r.verifiedAs) : projectToJson(r.verifiedAs.front());
    return record;
}

QString thisProgram() {
    // The two-argument arg() fills both places in one pass, so a place marker inside the name is
    // left alone; trimmed() removes the space an empty version leaves.
    return QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()).trimmed();
}

QString loginName() {
    // A blank variable counts as unset: LOGNAME of spaces and USER of op1 give op1.
    for (const char* variable : {"LOGNAME", "USER"})
        if (const QString name = qEnvironmentVariable(variable).trimmed(); !name.isEmpty()) return name;
    // The entry lies in storage the C library may reuse, so the name is copied at once. An account
    // without an entry gives an empty name.
    if (const passwd* account = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(account->pw_name);
    return QString();
}

QString fileSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Recorder::Recorder(records::RecordStore& store, RecordContext context) : store_(store), context_(std::move(context)) {}

Kept Recorder::keep(records::Action action, const QString& port, const TransferResult& result,
                    const QDateTime& startedAt, const QDateTime& endedAt) const {
    // The port belongs to this one call, so it is set on a copy and context_ stays as given.
    RecordContext context = context_;
    context.port = port;
    Kept kept;
    kept.record = transferRecord(action, context, result, startedAt, endedAt);
    // The record is filled in even when adding it fails, so a caller checks for the error before
    // treating it as kept.
    kept.error = store_.add(kept.record).error;
    return kept;
}

}  // namespace stepper
