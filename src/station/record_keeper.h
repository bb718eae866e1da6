#pragma once
// Keeps a record of every whole-project write, restore and clear that goes
// through a desk: the window's, or the records window's, through the one
// recorder. The records are opened at the first one; a record that cannot be
// kept is said. The station is this machine, the operator the one given or
// else the login name.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

#include "records/record_store.h"
#include "session/desk.h"
#include "station/recorder.h"

namespace stepper {

class RecordKeeper : public QObject {
    Q_OBJECT
public:
    // `place` is where the records are, as --records takes it ("" for the
    // default). The program named in every record is this one, by its
    // application name and version ("stepper-setup 2.0.0").
    explicit RecordKeeper(Desk& desk, const QString& place = QString(), QObject* parent = nullptr);
    ~RecordKeeper() override;

    // Where the records go from the next one on.
    void setPlace(const QString& place);

    // The file the next write or restore comes from, and its bytes as
    // they are on disk (empty when what is written is not that file as saved).
    void setFile(const QString& path, const QByteArray& bytes = QByteArray());
    // The unit's serial number, when it is known (a restore from a record).
    void setSerial(const QString& serial) { context_.serial = serial; }
    // The operator named in the records from the next one on; the login
    // name when none is given.
    void setOperatorName(const QString& name);

signals:
    void recorded(const stepper::records::Record& record);
    // The record of what was just done to the controller could not be kept.
    void failed(const QString& message);

private:
    void onStateChanged(Desk::State state);
    void onTransferFinished(const TransferResult& result);
    void onCommandEnded(const CommandEnd& end);
    void keep(records::Action action, const TransferResult& result, const QList<int>& projects = {});

    Desk& desk_;
    QString place_;
    RecordContext context_;
    QDateTime startedAt_;
    std::unique_ptr<records::RecordStore> store_;
};

}  // namespace stepper
