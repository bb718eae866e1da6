// stepper-sim taken off the line and put back, seen from the client's side
// of the pty: unplugged it loses what arrives and answers nothing; plugged
// in it answers again, after a few stray bytes when told so; a reset
// leaves it as a new controller. Each check that nothing came ends on a
// marker command whose echo is the only reply the client gets.
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "raw_pty.h"
#include "sim.h"

using harness::Sim;

namespace {

QByteArray frame(std::initializer_list<int> body)  // bytes 2..9; head and checksum filled in
{
    QByteArray f = QByteArray::fromHex("ffaa");
    for (int b : body) f.append(char(b));
    f.append(QByteArray(10 - f.size(), '\0'));
    int sum = 0;
    for (char c : f) sum += static_cast<unsigned char>(c);
    f.append(char(sum & 0xFF));
    return f;
}

QString hexOf(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

const QByteArray kRun = frame({0x0A});
const QByteArray kStop = frame({0x0B});  // the marker

// The client: the pty opened raw.
class Client {
public:
    explicit Client(const QString& device)
    {
        fd_ = harness::openRawPty(device);
    }
    ~Client()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    bool send(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    // Reads until `count` bytes have come (fewer when they do not come
    // within `ms`).
    QByteArray read(int count, int ms = 5000)
    {
        QByteArray got;
        const QDeadlineTimer deadline(ms);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[512];
            const ssize_t r = ::read(fd_, buf, static_cast<size_t>(qMin<int>(sizeof buf, count - got.size())));
            if (r > 0) got.append(buf, static_cast<int>(r));
        }
        return got;
    }

private:
    int fd_ = -1;
};

// A control line applied, the second time as well: Sim::control() takes an
// "ok" line from before for its own.
bool control(Sim& sim, const QString& line)
{
    const QString ok = QStringLiteral("ok ") + line;
    const auto oks = [&] { return sim.linesStarting(QString()).count(ok); };
    const qsizetype before = oks();
    sim.control(line);
    return Sim::waitFor([&] { return oks() > before; }, 5000);
}

// Everything the simulator said it lost, as one hex text.
QString lost(const Sim& sim) { return sim.linesStarting(QStringLiteral("lost ")).join(QLatin1Char(' ')); }

}  // namespace

class TestSimPlug : public QObject {
    Q_OBJECT

private slots:
    void unpluggedLosesFrames_data()
    {
        QTest::addColumn<QStringList>("pace");
        QTest::newRow("instant") << QStringList{};
        QTest::newRow("paced") << QStringList{"--paced", "1"};
    }

    void unpluggedLosesFrames()
    {
        QFETCH(QStringList, pace);
        Sim sim(QStringList{"--unplugged"} + pace);  // a flag: the next option stays one
        QVERIFY(!sim.device().isEmpty());
        Client client(sim.device());
        QVERIFY(client.isOpen());

        // Started unplugged: the frame arrives and is lost.
        QVERIFY(client.send(kRun));
        QVERIFY(Sim::waitFor([&] { return lost(sim) == hexOf(kRun); }, 5000));
        QVERIFY(control(sim, QStringLiteral("plug")));
        QVERIFY(client.send(kStop));
        QCOMPARE(hexOf(client.read(kStop.size())), hexOf(kStop));
        QVERIFY(sim.waitForLine(QStringLiteral("tx ") + hexOf(kStop)));
        QCOMPARE(sim.received(), QStringList{hexOf(kStop)});

        // Taken off the line again, later.
        QVERIFY(control(sim, QStringLiteral("unplug")));
        const QByteArray select = frame({0xBE, 3, 5});
        QVERIFY(client.send(select));
        QVERIFY(Sim::waitFor([&] { return lost(sim) == hexOf(kRun + select); }, 5000));
        QVERIFY(control(sim, QStringLiteral("plug")));
        QVERIFY(client.send(kStop));
        QCOMPARE(hexOf(client.read(kStop.size())), hexOf(kStop));
        QVERIFY(Sim::waitFor([&] { return sim.linesStarting(QStringLiteral("tx ")).size() == 2; }, 5000));
        QCOMPARE(sim.received(), (QStringList{hexOf(kStop), hexOf(kStop)}));
        QCOMPARE(sim.linesStarting(QStringLiteral("tx ")), (QStringList{hexOf(kStop), hexOf(kStop)}));
    }

    // Plugged in with noise: a few stray bytes, none an FF that could start
    // a frame, then replies as ever.
    void plugNoiseStrayBytesFirst()
    {
        Sim sim({QStringLiteral("--unplugged")});
        Client client(sim.device());
        QVERIFY(client.isOpen());
        QVERIFY(control(sim, QStringLiteral("plug noise")));
        QVERIFY(Sim::waitFor([&] { return !sim.linesStarting(QStringLiteral("noise ")).isEmpty(); }, 5000));
        const QString noise = sim.linesStarting(QStringLiteral("noise ")).value(0);
        const QByteArray stray = QByteArray::fromHex(noise.toLatin1());
        QVERIFY(!stray.isEmpty());
        QVERIFY(!stray.contains(char(0xFF)));
        QCOMPARE(hexOf(client.read(stray.size())), hexOf(stray));
        QVERIFY(client.send(kStop));
        QCOMPARE(hexOf(client.read(kStop.size())), hexOf(kStop));
        QVERIFY(sim.waitForLine(QStringLiteral("tx ") + hexOf(kStop)));
        QCOMPARE(sim.received(), QStringList{hexOf(kStop)});
    }

    // A reset clears what the controller held, as a new one from the factory.
    void resetClearsEveryProject()
    {
        Sim sim({QStringLiteral("--poke"), QStringLiteral("3:0:16"), QStringLiteral("--poke"), QStringLiteral("15:3:4")});
        Client client(sim.device());
        QVERIFY(client.isOpen());
        const auto readBack = [&](int project) {
            client.send(frame({0xAE, project}));
            return client.read(256);
        };
        QCOMPARE(readBack(3).at(4), char(16));
        QCOMPARE(readBack(15).at(4 + 3), char(4));
        QVERIFY(control(sim, QStringLiteral("reset")));
        for (int project : {3, 15}) {
            const QByteArray reply = readBack(project);
            QCOMPARE(reply.size(), 256);
            QCOMPARE(reply.left(4), frame({0xAE, project}).left(4));
            QCOMPARE(reply.mid(4), QByteArray(252, '\0'));
        }
    }
};

QTEST_GUILESS_MAIN(TestSimPlug)
#include "test_sim_plug.moc"
