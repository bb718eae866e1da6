/*
 * Flattens the context and the result of one transfer into a record ready for the store, and
 * supplies the program name and file checksum in the form records use. It stores nothing itself.
 */
#include "transfer_record.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include "model/project_file.h"

namespace stepper {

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
    // Projects come from what was written, in that order; a transfer that wrote none leaves the
    // list empty.
    for (const ProjectOutcome& o : r.written) record.projects << o.project;
    // Cancellation is tested before ok(), so a cancelled transfer is neither a pass nor a failure,
    // whatever else the result says.
    record.outcome = r.status == TransferResult::Status::Cancelled ? records::Outcome::Cancelled
                     : r.ok()                                       ? records::Outcome::Pass
                                                                    : records::Outcome::Fail;
    record.exitStatus = exitStatusOf(r);
    record.commands = r.commandsSent;
    record.retries = r.retries;
    record.saveSent = r.saveSent;
    record.verified = r.verified;
    record.differences = differencesJson(r.differences);
    record.message = r.summary;
    // What the controller held when it was done with, as the verify read it.
    if (!r.verifiedAs.empty())
        record.content = context.backupContent ? backupToJson(r.verifiedAs) : projectToJson(r.verifiedAs.front());
    return record;
}

QString thisProgram() {
    // Trimming drops the trailing space left when no version is set: "stepper-cli " becomes
    // "stepper-cli".
    return QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()).trimmed();
}

QString fileSha256(const QByteArray& bytes) {
    // No bytes still hash to 64 digits, not to an empty string.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace stepper
