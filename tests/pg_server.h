#pragma once
// A PostgreSQL server of the test's own: a cluster made in a temporary
// folder, listening on a free port of 127.0.0.1 with its socket in that
// folder, every local user trusted. initdb and postgres refuse to run as
// root: as root they run as the postgres user the package makes, in a
// folder it may write. Stopped in every exit path: by its destructor, and by
// stop() from a test's cleanup. Debian's postgresql package has the programs.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

class PgServer {
public:
    PgServer()
    {
        if (!dir_.isValid()) return;
        // The postgres user makes the cluster and its socket in here.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther);
        data_ = dir_.filePath(QStringLiteral("data"));
        port_ = freePort();
        made_ = port_ > 0 && run({program("initdb"), QStringLiteral("-D"), data_, QStringLiteral("-U"),
                                  QStringLiteral("postgres"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                                  QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
        if (made_) start();
    }
    ~PgServer()
    {
        stop();
        QSqlDatabase::removeDatabase(kCheck);
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool running() const { return running_; }
    // What the programs said, for a failure's message.
    QString said() const { return said_; }
    int port() const { return port_; }
    // The folder of the server's Unix socket.
    QString socketFolder() const { return dir_.path(); }
    // The URI of the server's postgres database as its superuser.
    QString uri() const { return QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(port_); }

    // Started and accepting connections when it returns true.
    bool start()
    {
        if (!made_) return false;
        if (running_) return true;
        running_ = run({program("pg_ctl"), QStringLiteral("-D"), data_, QStringLiteral("-l"),
                        dir_.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
                        QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(dir_.path()),
                        QStringLiteral("start")});
        return running_;
    }
    // Stopped, connections refused at once, when it returns true.
    bool stop()
    {
        closeCheck();
        if (!running_) return true;
        running_ = !run({program("pg_ctl"), QStringLiteral("-D"), data_, QStringLiteral("-m"), QStringLiteral("fast"),
                         QStringLiteral("-w"), QStringLiteral("stop")});
        return !running_;
    }

    // Puts a line in front of the server's pg_hba.conf and has the server
    // read it again: "host all line 127.0.0.1/32 scram-sha-256".
    bool authenticateFirst(const QString& line)
    {
        QFile hba(data_ + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::ReadOnly)) return false;
        const QByteArray rest = hba.readAll();
        hba.close();
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        hba.write(line.toUtf8() + '\n' + rest);
        hba.close();
        return value(QStringLiteral("SELECT pg_reload_conf()")).toBool();
    }

    // The first column of the first row of a query on the server, as a
    // connection of the test's own sees it; invalid when it failed.
    QVariant value(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::contains(kCheck) ? QSqlDatabase::database(kCheck, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kCheck);
        if (!db.isOpen()) {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port_);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("postgres"));
            if (!db.open()) return {};
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            said_ += q.lastError().text();
            db.close();
            return {};
        }
        return q.next() ? q.value(0) : QVariant(QStringLiteral("(no rows)"));
    }

private:
    static constexpr const char* kCheck = "pg-server-check";

    // The server's programs of the newest PostgreSQL installed: Debian keeps
    // them off PATH, under /usr/lib/postgresql/VERSION/bin (15 on Debian 12,
    // 17 on Debian 13).
    static QString program(const char* name)
    {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        const QString version = found.isEmpty() ? QStringLiteral("15") : found.last();
        return versions.filePath(version + QStringLiteral("/bin/") + QLatin1String(name));
    }

    // A port no one listens on now: the kernel's pick for port 0.
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    void closeCheck()
    {
        if (QSqlDatabase::contains(kCheck)) QSqlDatabase::database(kCheck, false).close();
    }

    // Runs a PostgreSQL program to its end, as postgres when this is root.
    bool run(QStringList command)
    {
        if (::geteuid() == 0) command = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + command;
        const QString runner = ::geteuid() == 0 ? QStringLiteral("runuser") : command.takeFirst();
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(runner, command);
        const bool ended = p.waitForFinished(120000);
        said_ += QString::fromLocal8Bit(p.readAll());
        if (!ended) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString data_;
    int port_ = 0;
    bool made_ = false;
    bool running_ = false;
    QString said_;
};

}  // namespace harness
