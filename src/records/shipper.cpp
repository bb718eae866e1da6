/*
 * Copies waiting records to the server on a separate thread. Shipper is the handle for other
 * threads: it queues wake-ups to the worker and passes the worker's signals on. The worker counts
 * what waits, then ships a round over its own connections; a failure arms a timer that wakes it
 * again. The two sides share only an atomic count.
 */
#include "records/shipper.h"

#include <QTimer>
#include <algorithm>

#include "records/record_store.h"

namespace stepper::records {

// Lives in the shipper's thread; every database it touches is opened there.
class ShipperWorker : public QObject {
    Q_OBJECT
public:
    // The object's address makes the connection name unique among live workers. said_ starts at
    // the given count, so a first count that agrees emits nothing.
    ShipperWorker(const SharedPlace& place, const QString& localPath, std::shared_ptr<std::atomic<int>> pending,
                  int waiting)
        : place_(place), localPath_(localPath), pending_(std::move(pending)),
          server_(QStringLiteral("stepper-shipper-%1").arg(quintptr(this))), said_(waiting)
    {
    }

    void wake()
    {
        count();
        // The count stays fresh while a retry waits. If count() itself has just failed, this also
        // keeps ship() from failing again and doubling the wait.
        if (retry_ && retry_->isActive()) return;
        ship();
    }

    // Must run in the worker's thread, where the timer and the connections belong.
    void stop()
    {
        delete retry_;
        retry_ = nullptr;
        if (serverOpen_) closeServer(server_);
        serverOpen_ = false;
        local_.reset();
    }

signals:
    void pendingChanged(int pending);
    void failed(const QString& error, int retryMs);

private:
    // The local file, opened in this thread on first use.
    bool localReady()
    {
        if (local_) return true;
        auto local = std::make_unique<RecordStore>();
        if (!local->open(localPath_, RecordStore::Mode::Write)) {
            fail(local->error());
            return false;
        }
        local_ = std::move(local);
        return true;
    }

    void count()
    {
        if (!localReady()) return;
        const int n = local_->waiting(place_.target);
        // A negative count means the file could not tell; the last known number stands.
        if (n >= 0) setPending(n);
    }

    void setPending(int n)
    {
        counted_ = n;
        pending_->store(n);
        // Compared with said_, not the atomic, which added() raises silently: after said 0 and one
        // added(), the atomic is already 1, yet 1 must still be signalled.
        if (said_ != n) emit pendingChanged(n);
        said_ = n;
    }

    void ship()
    {
        // Nothing waiting means no connection is opened. An unknown count, -1, goes ahead.
        if (!localReady() || counted_ == 0) return;
        if (!serverOpen_) {
            const QString error = openServer(place_, server_);
            if (!error.isEmpty()) {
                fail(error);
                return;
            }
            serverOpen_ = true;
        }
        const Shipped round = local_->shipTo(server_, place_.target);
        // A failed round may have shipped part of its records, so the count is taken before the
        // error is handled.
        if (round.left >= 0) setPending(round.left);
        if (!round.error.isEmpty()) {
            // Whatever went wrong, the next round starts on a new connection.
            closeServer(server_);
            serverOpen_ = false;
            fail(round.error);
            return;
        }
        retryMs_ = 0;
    }

    void fail(const QString& error)
    {
        // Waits run 1000, 2000, 4000, 8000, 16000, then 30000 ms; a round without error resets
        // them.
        retryMs_ = retryMs_ == 0 ? Shipper::kFirstRetryMs : std::min(2 * retryMs_, Shipper::kLongestRetryMs);
        if (!retry_) {
            retry_ = new QTimer(this);
            retry_->setSingleShot(true);
            connect(retry_, &QTimer::timeout, this, &ShipperWorker::wake);
        }
        retry_->start(retryMs_);
        emit failed(error, retryMs_);
    }

    SharedPlace place_;
    QString localPath_;
    std::shared_ptr<std::atomic<int>> pending_;
    QString server_;
    bool serverOpen_ = false;
    std::unique_ptr<RecordStore> local_;
    QTimer* retry_ = nullptr;
    int retryMs_ = 0;
    int counted_ = -1;  // as last counted; -1: not yet
    int said_ = -1;     // as pendingChanged() last said it
};

Shipper::Shipper(const SharedPlace& place, const QString& localPath, int waiting, QObject* parent)
    : QObject(parent), pending_(std::make_shared<std::atomic<int>>(waiting))
{
    worker_ = new ShipperWorker(place, localPath, pending_, waiting);
    worker_->moveToThread(&thread_);
    connect(worker_, &ShipperWorker::pendingChanged, this, &Shipper::pendingChanged);
    connect(worker_, &ShipperWorker::failed, this, &Shipper::failed);
    thread_.setObjectName(QStringLiteral("records shipper"));
    thread_.start();
    // Whatever an earlier run left waiting goes first.
    wake();
}

Shipper::~Shipper()
{
    // Blocks until the worker has cleaned up, so the destructor must not run in the worker's own
    // thread. Only after the thread has ended may the worker be deleted from here.
    QMetaObject::invokeMethod(worker_, &ShipperWorker::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void Shipper::added()
{
    // A provisional number for pending(); the worker's next count replaces it.
    ++*pending_;
    wake();
}

void Shipper::wake()
{
    QMetaObject::invokeMethod(worker_, &ShipperWorker::wake, Qt::QueuedConnection);
}

}  // namespace stepper::records

#include "shipper.moc"
