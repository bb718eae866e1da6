/*
 * Carries each question about a serial number to a worker object in a second thread and brings the
 * answer back as a signal in the lookup's own thread. Both directions are queued calls, so asking
 * never blocks the caller. The two threads share the halted flag, and the connection name lets the
 * destructor cut a server call from outside. Shutdown depends on its order: halt, cut, queue the
 * worker's deletion, then end and join the thread.
 */
#include "pass_lookup.h"

#include <atomic>

#include "records/record_store.h"
#include "records/server_watch.h"

namespace stepper::records {

namespace {
std::atomic<int> g_lookups{0};
}

// Lives in the lookup's thread, with its own store and connection.
class PassLookup::Worker : public QObject {
public:
    Worker(const QString& place, const QString& connection) : place_(place), connection_(connection) {}

    // Once the lookup goes, the questions still queued are not asked.
    std::atomic<bool> halted{false};

    void ask(PassLookup* owner, const QString& serial) {
        if (halted) return;
        QString error;
        std::optional<Record> pass;
        // The store opens on the first question and is kept for later ones. A failed open answers
        // this question with the error and leaves no store, so the next question tries again.
        if (!store_) {
            store_ = std::make_unique<RecordStore>();
            store_->setServerConnectionName(connection_);
            if (!store_->open(place_, RecordStore::Mode::Read)) {
                error = store_->error();
                // The error is copied out first, as reset() destroys the store that holds it.
                store_.reset();
            }
        }
        if (store_) {
            // find() gives the newest first, so a limit of one yields the latest pass.
            RecordFilter filter;
            filter.serial = serial;
            filter.outcome = Outcome::Pass;
            filter.limit = 1;
            Found found = store_->find(filter);
            if (!found.error.isEmpty()) error = found.error;
            else if (!found.records.empty()) pass = std::move(found.records.front());
        }
        // The owner is the call's context object, so the signal is emitted in the owner's thread.
        // The destructor joins this thread before the owner is gone, so the pointer is still good
        // here.
        QMetaObject::invokeMethod(owner, [owner, serial, pass, error] { emit owner->answered(serial, pass, error); },
                                  Qt::QueuedConnection);
    }

private:
    QString place_;
    QString connection_;
    std::unique_ptr<RecordStore> store_;
};

PassLookup::PassLookup(const QString& place, QObject* parent)
    : QObject(parent), connection_(QStringLiteral("stepper-pass-lookup-%1").arg(++g_lookups)) {
    // A signal delivered across threads by name of its type needs that type registered.
    qRegisterMetaType<std::optional<stepper::records::Record>>();
    worker_ = new Worker(place, connection_);
    // The worker has no parent, because Qt refuses to move an object that has one.
    worker_->moveToThread(&thread_);
    thread_.start();
}

PassLookup::~PassLookup() {
    // A question still waiting on the server is cut, and so is every one after it.
    worker_->halted = true;
    cutCalls(connection_);
    // Deleted in its own thread, since a Qt database connection may be used only by the thread
    // that made it.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
}

void PassLookup::ask(const QString& serial) {
    QMetaObject::invokeMethod(worker_, [worker = worker_, owner = this, serial] { worker->ask(owner, serial); },
                              Qt::QueuedConnection);
}

}  // namespace stepper::records
