#include "records/shipper.h"

#include <QSemaphore>
#include <QTimer>
#include <algorithm>

#include "records/record_store.h"
#include "records/server_watch.h"

namespace stepper::records {

namespace {
std::atomic<int> g_shippers{0};
}  // namespace

// Lives in the shipper's thread; every database it touches is opened there.
class ShipperWorker : public QObject {
    Q_OBJECT
public:
    ShipperWorker(const SharedPlace& place, const QString& localPath, std::shared_ptr<std::atomic<int>> pending,
                  int waiting)
        : place_(place), localPath_(localPath), pending_(std::move(pending)),
          server_(QStringLiteral("stepper-shipper-%1").arg(++g_shippers)), said_(waiting)
    {
    }

    // Any thread: nothing more is sent, and a call to the server that is
    // running is cut, so that stop() comes at once whatever the server does.
    void halt()
    {
        halted_ = true;
        cutCalls(server_);
    }

    void wake()
    {
        if (halted_) return;
        count();
        if (!retry_ || !retry_->isActive()) ship();
        tell();
    }

    // A round now, retry or not.
    Shipped flush()
    {
        count();
        const Shipped round = ship();
        tell();
        return round;
    }

    void stop()
    {
        delete retry_;
        retry_ = nullptr;
        if (serverOpen_) closeServer(server_);
        serverOpen_ = false;
        forgetConnection(server_);
        local_.reset();
    }

signals:
    void pendingChanged(int pending);
    void failed(const QString& error, int retryMs);

private:
    // The local file, opened in this thread on first use; why not, empty when it is open.
    QString localReady()
    {
        if (local_) return {};
        auto local = std::make_unique<RecordStore>();
        if (!local->open(localPath_, RecordStore::Mode::Write)) {
            fail(local->error());
            return local->error();
        }
        local_ = std::move(local);
        return {};
    }

    void count()
    {
        if (!localReady().isEmpty()) return;
        const int n = local_->waiting(place_.target);
        if (n >= 0) setPending(n);
    }

    void setPending(int n)
    {
        counted_ = n;
        pending_->store(n);
    }

    // The number as it stands once a round is over, when it is not the one
    // said last: a record shipped as soon as it came is never said waiting.
    void tell()
    {
        if (counted_ < 0 || counted_ == said_) return;
        said_ = counted_;
        emit pendingChanged(counted_);
    }

    Shipped ship()
    {
        Shipped round;
        round.left = counted_;
        round.error = localReady();
        if (!round.error.isEmpty() || counted_ == 0 || halted_) return round;
        if (!serverOpen_) {
            round.error = openServer(place_, server_);
            if (!round.error.isEmpty()) {
                fail(round.error);
                return round;
            }
            serverOpen_ = true;
        }
        round = local_->shipTo(server_, place_.target);
        if (round.left >= 0) setPending(round.left);
        if (!round.error.isEmpty()) {
            // Whatever went wrong, a call cut at its deadline too, the next
            // round starts on a new connection.
            closeServer(server_);
            serverOpen_ = false;
            fail(round.error);
            return round;
        }
        retryMs_ = 0;
        return round;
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
    std::atomic<bool> halted_{false};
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
    // What was committed before goes first while the server answers at
    // once; a server that does not is cut after a moment.
    QSemaphore stopped;
    QMetaObject::invokeMethod(
        worker_,
        [this, &stopped] {
            worker_->stop();
            stopped.release();
        },
        Qt::QueuedConnection);
    if (!stopped.tryAcquire(1, kStopGraceMs)) {
        worker_->halt();
        stopped.acquire();
    }
    thread_.quit();
    thread_.wait();
    delete worker_;
}

Shipped Shipper::flush()
{
    Shipped round;
    QMetaObject::invokeMethod(worker_, [this, &round] { round = worker_->flush(); }, Qt::BlockingQueuedConnection);
    return round;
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
