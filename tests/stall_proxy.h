#pragma once
// A TCP proxy of the test's own, on a free port of 127.0.0.1, in front of a
// server: a hung server on demand. stall() stops it forwarding, either way,
// while every connection stays open and new ones are still taken, as a
// stopped backend or a link stalled behind a proxy would: TCP is healthy
// and nothing is answered. flow() passes on what was held and all after it.
// It runs in a thread of its own, so that a test blocked on a call through
// it still has it going.
#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

namespace harness {

class StallProxy {
public:
    explicit StallProxy(int serverPort) : serverPort_(serverPort)
    {
        thread_.start();
        context_.moveToThread(&thread_);
        inThread([this] {
            server_ = std::make_unique<QTcpServer>();
            QObject::connect(server_.get(), &QTcpServer::newConnection, &context_, [this] { take(); });
            if (server_->listen(QHostAddress::LocalHost, 0)) port_ = server_->serverPort();
        });
    }
    ~StallProxy()
    {
        inThread([this] {
            pairs_.clear();
            server_.reset();
        });
        thread_.quit();
        thread_.wait();
    }
    StallProxy(const StallProxy&) = delete;
    StallProxy& operator=(const StallProxy&) = delete;

    int port() const { return port_; }
    // Connections taken so far.
    int accepted() const { return accepted_; }
    // Bytes received and not passed on while stalled.
    qint64 held() const { return held_; }

    void stall()
    {
        inThread([this] { flowing_ = false; });
    }
    void flow()
    {
        inThread([this] {
            flowing_ = true;
            for (const auto& pair : pairs_) {
                pass(*pair->client, *pair->server);
                pass(*pair->server, *pair->client);
            }
            held_ = 0;
        });
    }

private:
    struct Pair {
        std::unique_ptr<QTcpSocket> client, server;
    };

    template <typename F>
    void inThread(F f)
    {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }

    void take()
    {
        while (QTcpSocket* accepted = server_->nextPendingConnection()) {
            ++accepted_;
            auto pair = std::make_shared<Pair>();
            pair->client.reset(accepted);
            accepted->setParent(nullptr);
            pair->server = std::make_unique<QTcpSocket>();
            QTcpSocket* client = pair->client.get();
            QTcpSocket* upstream = pair->server.get();
            for (auto [from, to] : {std::pair{client, upstream}, std::pair{upstream, client}}) {
                QObject::connect(from, &QTcpSocket::readyRead, &context_, [this, from, to] { forward(*from, *to); });
                QObject::connect(from, &QTcpSocket::disconnected, &context_, [to] { to->disconnectFromHost(); });
            }
            upstream->connectToHost(QHostAddress::LocalHost, quint16(serverPort_));
            pairs_.push_back(pair);
        }
    }

    void forward(QTcpSocket& from, QTcpSocket& to)
    {
        if (flowing_) return pass(from, to);
        qint64 held = 0;
        for (const auto& pair : pairs_) held += pair->client->bytesAvailable() + pair->server->bytesAvailable();
        held_ = held;
    }

    static void pass(QTcpSocket& from, QTcpSocket& to)
    {
        if (from.bytesAvailable() > 0) to.write(from.readAll());
    }

    int serverPort_;
    QThread thread_;
    QObject context_;
    std::unique_ptr<QTcpServer> server_;
    std::vector<std::shared_ptr<Pair>> pairs_;
    bool flowing_ = true;
    std::atomic<int> port_{0};
    std::atomic<int> accepted_{0};
    std::atomic<qint64> held_{0};
};

}  // namespace harness
