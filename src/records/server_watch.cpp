/*
 * Keeps a list of the server calls in progress and, from one background thread, shuts down the
 * socket of a call that outlives its deadline. A ServerCall enters the list when constructed and
 * leaves it when destroyed; in between, the blocking code runs on its owner's thread. The call
 * list and the settings by connection name are shared by these threads under one mutex.
 * reachServer() runs a libpq connect step by step inside such a call, so that it too can be cut.
 */
#include "records/server_watch.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "records/libpq.h"
#include <poll.h>
#include <sys/socket.h>

#include "records/shared_place.h"

namespace stepper::records {

using Clock = std::chrono::steady_clock;

// The calls running, and a thread that cuts each still running at its
// deadline. One for the program, made when it is first needed.
class Watch {
public:
    static Watch& instance()
    {
        static Watch watch;
        return watch;
    }

    ~Watch()
    {
        {
            // Set under the lock, so that run() cannot test the flag, miss the notify and then
            // sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void watch(const QString& connection, int seconds)
    {
        std::lock_guard lock(mutex_);
        // Only the seconds change: a connection already marked cut stays so until forget() erases
        // its entry.
        connections_[connection].seconds = seconds;
    }

    void forget(const QString& connection)
    {
        std::lock_guard lock(mutex_);
        connections_.erase(connection);
    }

    void cutAll(const QString& connection)
    {
        std::lock_guard lock(mutex_);
        // Makes the entry when there is none, so that add() finds the mark for calls that start
        // later.
        connections_[connection].cut = true;
        for (ServerCall* call : calls_)
            if (call->connection_ == connection) cut(*call);
    }

    // The deadline's length for a call on that connection.
    int seconds(const QString& connection)
    {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(connection);
        // An unknown connection, or one given 0 or less, gets the default of 10 seconds; one given
        // 15 gets 15.
        return it == connections_.end() || it->second.seconds <= 0 ? kServerDeadlineSeconds : it->second.seconds;
    }

    void add(ServerCall* call)
    {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            const auto it = connections_.find(call->connection_);
            if (it != connections_.end() && it->second.cut) cut(*call);
        }
        // The thread may be asleep until a later deadline, or with none at all, and must work out
        // its next waking anew.
        changed_.notify_all();
    }

    void remove(ServerCall* call)
    {
        std::lock_guard lock(mutex_);
        // Cuts are made under this same lock, so once this returns the thread no longer reaches
        // the call, and its owner may let it go.
        calls_.erase(std::remove(calls_.begin(), calls_.end(), call), calls_.end());
    }

    void moved(ServerCall* call, int socket)
    {
        std::lock_guard lock(mutex_);
        call->socket_ = socket;
        // The earlier cut shut down only the old socket, so the new one needs its own.
        if (call->cut_) cut(*call);
    }

private:
    struct Connection {
        int seconds = 0;
        bool cut = false;  // cutCalls(): every call, until forgotten
    };

    // The thread starts here and uses the other members at once: thread_ must stay declared last,
    // so that they are built before it.
    Watch() : thread_([this] { run(); }) {}

    // Under the lock. The socket stays open, its owner closes it: a call
    // blocked on it returns with an error at once.
    static void cut(ServerCall& call)
    {
        // With no socket (-1) the call is only marked as cut; moved() shuts down a socket that
        // comes later.
        if (call.socket_ >= 0) ::shutdown(call.socket_, SHUT_RDWR);
        call.cut_ = true;
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            // The largest time stands for no deadline pending, and the thread then waits without a
            // time limit.
            Clock::time_point next = Clock::time_point::max();
            for (ServerCall* call : calls_) {
                if (call->cut_) continue;
                if (call->deadline_ <= now)
                    cut(*call);
                else
                    next = std::min(next, call->deadline_);
            }
            if (next == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, Connection> connections_;
    std::vector<ServerCall*> calls_;
    bool stopping_ = false;
    std::thread thread_;
};

namespace {

// The socket of an open QPSQL connection; -1 when it has none.
int socketOf(const QString& connection)
{
    // The false keeps Qt from opening a closed connection just to look at it.
    const QVariant handle = QSqlDatabase::database(connection, false).driver()->handle();
    // Qt names the type by libpq's struct: "pg_conn*" (its typedef, PGconn*, elsewhere).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    // The variant holds the pointer itself, so its data is the address of a PGconn*.
    const PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    const Libpq* pq = libpq();
    return conn && pq ? pq->socket(conn) : -1;
}

}  // namespace

void watchConnection(const QString& connection, int deadlineSeconds)
{
    Watch::instance().watch(connection, deadlineSeconds);
}

void forgetConnection(const QString& connection) { Watch::instance().forget(connection); }

void cutCalls(const QString& connection) { Watch::instance().cutAll(connection); }

ServerCall::ServerCall(const QString& connection) { arm(connection, socketOf(connection)); }

ServerCall::ServerCall(const QString& connection, int socket) { arm(connection, socket); }

void ServerCall::arm(const QString& connection, int socket)
{
    connection_ = connection;
    socket_ = socket;
    seconds_ = Watch::instance().seconds(connection);
    deadline_ = Clock::now() + std::chrono::seconds(seconds_);
    // Comes last: the watch's thread may read the socket and the deadline as soon as the call is
    // in the list.
    Watch::instance().add(this);
}

ServerCall::~ServerCall() { Watch::instance().remove(this); }

void ServerCall::onSocket(int socket)
{
    if (socket != socket_) Watch::instance().moved(this, socket);
}

QString ServerCall::why(const QSqlError& error) const { return cut() ? deadlineText() : serverWhy(error); }

QString ServerCall::deadlineText() const
{
    return QCoreApplication::translate("Records", "服务器在 %1 秒内没有回答").arg(seconds_);
}

QString reachServer(const QString& connection, const Keywords& keywords, const QString& password)
{
    std::vector<QByteArray> texts;
    texts.reserve(2 * keywords.size() + 2);
    for (const auto& [keyword, value] : keywords) {
        texts.push_back(keyword.toUtf8());
        texts.push_back(value.toUtf8());
    }
    if (!password.isEmpty()) {
        texts.push_back(QByteArrayLiteral("password"));
        texts.push_back(password.toUtf8());
    }
    std::vector<const char*> names, values;
    // Pointers are taken only once texts is complete, and it must outlive the connect's start. Two
    // keywords and a password make six texts, read as three pairs.
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        names.push_back(texts[i].constData());
        values.push_back(texts[i + 1].constData());
    }
    // libpq finds the end of both arrays by a null entry.
    names.push_back(nullptr);
    values.push_back(nullptr);

    const Libpq* pq = libpq();
    if (!pq) return libpqMissing();
    PGconn* conn = pq->connectStartParams(names.data(), values.data(), 0);
    if (!conn) return QCoreApplication::translate("Records", "内存不足");
    ServerCall call(connection, pq->socket(conn));
    // As libpq asks: wait until the socket may be written, then poll, then
    // wait as the poll says, until it is connected or has failed.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    bool late = false;
    while (pq->status(conn) != CONNECTION_BAD && status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        call.onSocket(pq->socket(conn));
        // Cut down to whole milliseconds: 0.4 ms left counts as 0 and ends the wait as late.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(call.deadline() - Clock::now());
        if (left.count() <= 0 || call.cut()) {
            late = true;
            break;
        }
        pollfd waited{pq->socket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&waited, 1, int(left.count()));
        // A signal is no answer; the loop works out the time left again, so signals do not stretch
        // the deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            late = true;
            break;
        }
        status = pq->connectPoll(conn);
    }
    QString error;
    // Asked first, because after a cut libpq's own message would tell only of the broken socket.
    if (late || call.cut())
        error = call.deadlineText();
    else if (status != PGRES_POLLING_OK)
        error = QString::fromUtf8(pq->errorMessage(conn)).trimmed();
    // Only after the error is copied: libpq's message belongs to the connection and goes with it.
    pq->finish(conn);
    return error;
}

}  // namespace stepper::records
