#pragma once
// Deadlines for the calls to a shared store's server, kept by this program
// itself. A connect time-out, TCP keepalives and a user time-out catch a
// pulled cable, but not a server that takes the bytes and never answers (a
// stopped backend, a link that stalls behind a proxy): TCP is healthy and
// libpq waits for ever. A thread of the watch's own shuts down the socket of
// a call still running at its deadline; the call then fails at once, and
// its caller drops the connection.
//
// Every connection to a server is watched from its opening to its closing
// under its connection name. A call is a ServerCall on the stack around the
// blocking work; cutCalls() ends the one running, and every later one, at
// once, for a program that stops.
#include <QString>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

class QSqlError;

namespace stepper::records {

// A call to the server is given up on after this many seconds, unless the
// place says otherwise (a URI's connect_timeout).
constexpr int kServerDeadlineSeconds = 10;

// libpq's connection keywords and their values, in order.
using Keywords = std::vector<std::pair<QString, QString>>;

// The calls on that connection are given `deadlineSeconds` each from now
// on, until it is forgotten.
void watchConnection(const QString& connection, int deadlineSeconds);
void forgetConnection(const QString& connection);
// Cuts the call running on that connection, and every later one until the
// connection is forgotten. Any thread.
void cutCalls(const QString& connection);

// One call to the server of an open connection (a QPSQL one of that name),
// or, with a socket, a connect of the watch's own; cut at its deadline.
class ServerCall {
public:
    explicit ServerCall(const QString& connection);
    ServerCall(const QString& connection, int socket);
    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

    // A connect that moved to another socket (the next of several hosts).
    void onSocket(int socket);
    // Whether the call was cut, at its deadline or by cutCalls().
    bool cut() const { return cut_; }
    // Why the call failed: the server's words, or the deadline's when it was cut.
    QString why(const QSqlError& error) const;
    QString deadlineText() const;
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

private:
    friend class Watch;
    void arm(const QString& connection, int socket);

    QString connection_;
    int socket_ = -1;
    int seconds_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> cut_{false};
};

// Connects to the server once with libpq itself, on the watch's deadline
// and cut by cutCalls(), and hangs up: whether a server answers there
// before any blocking connect of Qt's is made. The error, empty when the
// server took the login.
QString reachServer(const QString& connection, const Keywords& keywords, const QString& password);

}  // namespace stepper::records
