#pragma once
// The shipper: copies the records that wait in this machine's records file
// to the shared store's server, from a thread of its own with connections
// of its own, so that nothing that talks to a controller ever waits on the
// network. A record reaches the server once however often it is sent (its
// UUID is the key; a resend changes nothing), and leaves the file's outbox
// only once the server has committed it.
//
// It ships whenever a record is committed and, after a failure, again after
// a wait that doubles from a second up to half a minute.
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

    // Ships for `place` what waits in the records file at `localPath`;
    // `waiting` records do when it starts.
    Shipper(const SharedPlace& place, const QString& localPath, int waiting, QObject* parent = nullptr);
    // Stops the thread once the round it is in has ended; what has not gone
    // waits in the file for the next start.
    ~Shipper() override;

    // The records that wait, as last counted; any thread.
    int pending() const { return *pending_; }
    // Count again, and ship unless a retry is already waiting for its
    // time. Any thread.
    void wake();
    // A record has been committed: one more waits until the shipper has
    // counted again, and it wakes. Any thread.
    void added();

signals:
    // The number of records waiting has changed ("记录待上传：n").
    void pendingChanged(int pending);
    // A round failed; the next starts in retryMs.
    void failed(const QString& error, int retryMs);

private:
    QThread thread_;
    ShipperWorker* worker_ = nullptr;
    std::shared_ptr<std::atomic<int>> pending_;
};

}  // namespace stepper::records
