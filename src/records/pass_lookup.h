#pragma once
// Whether a serial number has passed before, asked of a shared store's
// server in a thread of its own, so that a station's ports never wait on a
// network: the answer comes as a signal, in the order the questions were
// asked. Every call has the server's deadline; destroying the lookup cuts
// the one running, so that a station stops at once whatever the server
// does.
#include <QObject>
#include <QString>
#include <QThread>
#include <optional>

#include "records/record.h"

namespace stepper::records {

class PassLookup : public QObject {
    Q_OBJECT
public:
    // place: as RecordStore::place() gives it; it is opened for reading in
    // the lookup's thread on the first question.
    explicit PassLookup(const QString& place, QObject* parent = nullptr);
    ~PassLookup() override;

    void ask(const QString& serial);

signals:
    // The newest passing record of the serial number, if any; error when
    // the server could not say (away, refused, past its deadline).
    void answered(const QString& serial, const std::optional<stepper::records::Record>& pass, const QString& error);

private:
    class Worker;
    QThread thread_;
    Worker* worker_;
    QString connection_;
};

}  // namespace stepper::records

Q_DECLARE_METATYPE(std::optional<stepper::records::Record>)
