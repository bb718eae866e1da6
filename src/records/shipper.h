#pragma once
// The shipper: copies the records that wait in this machine's records file
// to the shared store's server, from a thread of its own with connections
// of its own, so that nothing that talks to a controller ever waits on the
// network. A record reaches the server once however often it is sent (its
// UUID is the key; a resend changes nothing), and leaves the file's outbox
// only once the server has committed it.
//
// It ships whenever a record is committed and, after a failure, again after
// a wait that doubles from a second up to half a minute. Each call to the
// server has a deadline (server_watch.h); one cut there is a failure like
// any other.
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

#include "records/shared_place.h"

namespace stepper::records {

// What one round of shipping did: the records the server now has, those
// still waiting, and why not all went (empty when they did).
struct Shipped {
    int shipped = 0;
    int left = 0;
    QString error;
};

class ShipperWorker;

class Shipper : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;
    // How long a shipper that stops lets a round end before it cuts the call.
    static constexpr int kStopGraceMs = 500;

    // Ships for `place` what waits in the records file at `localPath`;
    // `waiting` records do when it starts.
    Shipper(const SharedPlace& place, const QString& localPath, int waiting, QObject* parent = nullptr);
    // Ships what waits if the server takes it within kStopGraceMs, else
    // cuts the call that is running, and stops the thread: within that
    // moment, whatever the server does. What has not gone waits in the file
    // for the next start.
    ~Shipper() override;

    // The records that wait, as last counted; any thread.
    int pending() const { return *pending_; }
    // Count again, and ship unless a retry is already waiting for its
    // time. Any thread.
    void wake();
    // A record has been committed: one more waits until the shipper has
    // counted again, and it wakes. Any thread.
    void added();
    // Ships what waits now, retry or not, and waits for that round to end
    // (each call within its deadline): what a command that ends says of
    // its records. Any thread but the shipper's.
    Shipped flush();

signals:
    // The number of records waiting, as a round leaves it, has changed
    // ("记录待上传：n").
    void pendingChanged(int pending);
    // A round failed; the next starts in retryMs.
    void failed(const QString& error, int retryMs);

private:
    QThread thread_;
    ShipperWorker* worker_ = nullptr;
    std::shared_ptr<std::atomic<int>> pending_;
};

}  // namespace stepper::records
