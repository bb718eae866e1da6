#pragma once
// SIGINT and SIGTERM as a Qt signal: the handler only writes a byte to a
// pipe, and a socket notifier on the event loop reports it, so no Qt object
// is touched inside the handler. POSIX only: built on Unix, and used where
// Q_OS_UNIX is defined.
#include <QObject>

class QSocketNotifier;

namespace stepper {

class UnixSignals : public QObject {
    Q_OBJECT
public:
    // Catches SIGINT and SIGTERM from now on. One instance at a time.
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signalNumber);

private:
    void onReadable();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace stepper
