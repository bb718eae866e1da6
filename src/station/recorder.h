#pragma once
// The record of what happened to one controller, whoever caused it: a
// station's unit, or a write, restore or clear from the window or the
// command line. One recorder makes it from the transfer's result, one rule
// says whether that passed, and one store keeps it.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "records/record.h"
#include "records/record_store.h"
#include "session/transfer.h"

namespace stepper {

// Exit statuses of the command-line tool, which records keep whichever
// program wrote them.
enum Exit : int {
    ExitOk = 0,
    ExitUsage = 1,      // bad usage or a bad file
    ExitPort = 2,       // a port could not be opened, or was lost
    ExitNoReply = 3,    // no reply or an unrecognised one
    ExitDifferent = 4,  // verify found differences
    ExitCancelled = 5,  // Ctrl-C or SIGTERM: stopped; no SaveProject after the signal
    ExitFewerUnits = 6,  // a station ended before the units it was asked for had ended
    ExitRecordLost = 7,  // a station's unit was written but its record could not be kept
};

// Whether a transfer passed: every command acknowledged, and what it wrote
// read back and found as written. Nothing else is a pass: not a write that
// was not read back, nor a clear, which no one reads back.
bool hasPassed(const TransferResult& result);

// How a record says a transfer ended: pass as hasPassed() has it;
// cancelled; unverified when every command was acknowledged but nothing
// read back what the controller holds (--no-verify, a clear); fail otherwise.
records::Outcome outcomeOf(const TransferResult& result);

// Why a transfer did not pass, as a record keeps it: none when it did not fail.
records::Failure failureOf(const TransferResult& result);

// The exit status a transfer's result stands for, as the command line exits
// with it and a record keeps it.
int exitStatusOf(const TransferResult& result);

// Who did it, where, and with which file.
struct RecordContext {
    QString station;
    QString operatorName;
    QString program;  // "stepper-cli 2.0.0"
    QString port;
    QString serial;
    QString fileName;
    QString fileSha256;
    bool backupContent = false;  // the content is a backup (all projects), not one project
    QList<int> projects;  // the projects the record names; none: those the transfer wrote

    // This machine by its name, the operator by the login name, this program.
    static RecordContext here();
};

records::Record transferRecord(records::Action action, const RecordContext& context, const TransferResult& result,
                               const QDateTime& startedAt, const QDateTime& endedAt);

// This program as records name it: "stepper-cli 2.0.0", its application
// name and version.
QString thisProgram();

// The operator a record names when none was named: the name this program's
// user logged in with (LOGNAME, else USER, else the account it runs as).
QString loginName();

// A file's SHA-256, lowercase hex, as records name files by.
QString fileSha256(const QByteArray& bytes);

// A record as it was made, and why it could not be kept when it was not.
struct Kept {
    records::Record record;
    QString error;
    explicit operator bool() const { return error.isEmpty(); }
};

// Records every write, restore, clear and station unit into one store: the
// window's, the command line's and a station's alike.
class Recorder {
public:
    // The store must be open for writing and outlive the recorder.
    Recorder(records::RecordStore& store, RecordContext context);

    // Who records, and what the next record is of (file, serial number).
    RecordContext& context() { return context_; }
    const RecordContext& context() const { return context_; }

    // The record of `result` on `port`, committed.
    Kept keep(records::Action action, const QString& port, const TransferResult& result, const QDateTime& startedAt,
              const QDateTime& endedAt) const;

private:
    records::RecordStore& store_;
    RecordContext context_;
};

}  // namespace stepper
