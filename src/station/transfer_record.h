#pragma once
// The record of what happened to one controller, whoever caused it: a
// station's unit, or a write, restore or clear from the window or the
// command line. One shape, one store.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "records/record.h"
#include "session/transfer.h"

namespace stepper {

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
};

records::Record transferRecord(records::Action action, const RecordContext& context, const TransferResult& result,
                               const QDateTime& startedAt, const QDateTime& endedAt);

// This program as records name it: "stepper-cli 2.0.0", its application
// name and version.
QString thisProgram();

// A file's SHA-256, lowercase hex, as records name files by.
QString fileSha256(const QByteArray& bytes);

}  // namespace stepper
