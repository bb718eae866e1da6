// stepper-sim's line pace, seen from the client's side of the pty. With
// --paced 1 a request counts only once it has crossed a 9600-baud 8N1 line
// (1.04 ms a byte, ten bits) and the reply takes the line's time too, so from
// the client's write to the last byte of the reply there is never less than
// the wire time of both. Only lower bounds are asserted: a busy machine may
// always be slower.
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "raw_pty.h"

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;  // 8N1: ten bits a byte
constexpr double kSlackMs = 0.5;                     // clock reads on both sides
constexpr int kFrameSize = 11;
constexpr int kReadBackSize = 256;

double wireMs(int bytes) { return bytes * kByteMs; }

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

const QByteArray kRunProject = QByteArray::fromHex("ffaa0a00000000000000b3");
const QByteArray kReadProject1 = QByteArray::fromHex("ffaaae0100000000000058");

// The simulator as a child process, and its pty opened raw as the client.
class SimLine {
public:
    explicit SimLine(const QStringList& options)
    {
        const QByteArray path = qgetenv("STEPPER_SIM");
        process_.setProgram(path.isEmpty() ? QStringLiteral("stepper-sim") : QString::fromLocal8Bit(path));
        process_.setArguments(options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            error_ = QStringLiteral("cannot start %1 (STEPPER_SIM)").arg(process_.program());
            return;
        }
        QString device;
        const QDeadlineTimer deadline(5000);
        while (device.isEmpty() && !deadline.hasExpired()) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(100))
                continue;
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(QLatin1String("device ")))
                    device = line.mid(7);
            }
        }
        if (device.isEmpty()) {
            error_ = QStringLiteral("no 'device PATH' line from the simulator");
            return;
        }
        fd_ = harness::openRawPty(device);
        if (fd_ < 0) {
            error_ = QStringLiteral("cannot open %1: %2").arg(device, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }
    ~SimLine()
    {
        if (fd_ >= 0)
            ::close(fd_);
        process_.terminate();
        if (!process_.waitForFinished(2000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    bool isOpen() const { return fd_ >= 0; }
    QString error() const { return error_; }

    // Writes the request in one write() and reads until expect bytes have
    // come, counting the reads that brought some. Returns the ms from just
    // before the write to the read that brought the last of them, or -1 when
    // they did not all come in time.
    double roundTrip(const QByteArray& request, int expect, QByteArray* got, int* reads = nullptr,
                     int timeoutMs = 3000)
    {
        int pieces = 0;
        got->clear();
        tcflush(fd_, TCIFLUSH);
        // Keep the simulator's log from filling its pipe.
        process_.waitForReadyRead(0);
        process_.readAllStandardOutput();

        const double start = nowMs();
        if (::write(fd_, request.constData(), static_cast<size_t>(request.size())) != request.size())
            return -1;
        char buf[512];
        while (got->size() < expect) {
            const double left = start + timeoutMs - nowMs();
            if (left <= 0)
                return -1;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left) + 1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return -1;
            const ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r > 0) {
                got->append(buf, static_cast<int>(r));
                ++pieces;
            } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
                return -1;
            }
        }
        if (reads)
            *reads = pieces;
        return nowMs() - start;
    }

private:
    QProcess process_;
    int fd_ = -1;
    QString error_;
};

}  // namespace

class TestSimPacing : public QObject {
    Q_OBJECT

private slots:
    void pacedRoundTripTakesBothWireTimes_data();
    void pacedRoundTripTakesBothWireTimes();
    void pacedFramesWrittenTogetherArriveOneAfterTheOther_data();
    void pacedFramesWrittenTogetherArriveOneAfterTheOther();
    void echoComesWhole_data();
    void echoComesWhole();
};

void TestSimPacing::pacedRoundTripTakesBothWireTimes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("replyStart");
    QTest::addColumn<int>("replySize");

    QTest::newRow("run project: 11 + 11 bytes") << kRunProject << kRunProject << kFrameSize;
    QTest::newRow("read-back of project 1: 11 + 256 bytes")
        << kReadProject1 << QByteArray::fromHex("ffaaae01") << kReadBackSize;
}

void TestSimPacing::pacedRoundTripTakesBothWireTimes()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, replyStart);
    QFETCH(int, replySize);

    SimLine line({QStringLiteral("--paced"), QStringLiteral("1")});
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    const double floorMs = wireMs(request.size() + replySize);
    QVector<double> times;
    for (int i = 0; i < 3; ++i) {
        QByteArray reply;
        const double ms = line.roundTrip(request, replySize, &reply);
        QVERIFY2(ms >= 0, "no complete reply");
        QCOMPARE(reply.size(), replySize);
        QCOMPARE(reply.left(replyStart.size()).toHex(' '), replyStart.toHex(' '));
        QVERIFY2(ms >= floorMs - kSlackMs,
                 qPrintable(QStringLiteral("%1 ms, the wire takes %2 ms").arg(ms, 0, 'f', 2).arg(floorMs, 0, 'f', 2)));
        times << ms;
    }
    qInfo("write to last reply byte: median %.2f ms (wire %.2f ms)", median(times), floorMs);
}

// Both frames go out in one write(). In the first row the second echo also
// waits for the first echo to be through. In the second the first frame gets
// no reply, so only the second frame's own 11 bytes on the wire (after the
// first 11) hold its echo back: a frame handled before its bytes are through
// shows up there.
void TestSimPacing::pacedFramesWrittenTogetherArriveOneAfterTheOther_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two run project frames, both echoed") << kRunProject << kRunProject + kRunProject;
    QByteArray badChecksum = kRunProject;
    badChecksum[10] = char(0xB4);
    QTest::newRow("a frame with a bad checksum, then run project") << badChecksum << kRunProject;
}

void TestSimPacing::pacedFramesWrittenTogetherArriveOneAfterTheOther()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, expected);

    SimLine line({QStringLiteral("--paced"), QStringLiteral("1")});
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // Two requests back to back, then the second echo: the line carries
    // requests and replies at the same time, as RS-232's two wires do.
    const double floorMs = wireMs(3 * kFrameSize);
    QByteArray replies;
    const double ms = line.roundTrip(first + kRunProject, expected.size(), &replies);
    QVERIFY2(ms >= 0, "not every reply came");
    QCOMPARE(replies.toHex(' '), expected.toHex(' '));
    QVERIFY2(ms >= floorMs - kSlackMs,
             qPrintable(QStringLiteral("%1 ms, the wire takes %2 ms").arg(ms, 0, 'f', 2).arg(floorMs, 0, 'f', 2)));
    qInfo("write to last byte of the second echo: %.2f ms (wire %.2f ms)", ms, floorMs);
}

// An echo that comes whole, in one read, where a paced line brings it a byte
// at a time. Without --paced it is not held to the line's pace: written at
// once; how fast that is on this machine is printed, not asserted (the
// benchmark's business). With --latency the reply is held as an adapter's
// timer holds it: no sooner than the latency after the wire brought its last
// byte.
void TestSimPacing::echoComesWhole_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("floorMs");
    QTest::newRow("unpaced") << QStringList{} << 0.0;
    for (const int latencyMs : {16, 1})
        QTest::newRow(qPrintable(QStringLiteral("paced, through a %1 ms latency").arg(latencyMs)))
            << QStringList{QStringLiteral("--paced"), QStringLiteral("1"), QStringLiteral("--latency"), QString::number(latencyMs)}
            << wireMs(2 * kFrameSize) + latencyMs;
}

void TestSimPacing::echoComesWhole()
{
    QFETCH(QStringList, options);
    QFETCH(double, floorMs);
    SimLine line(options);
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    QVector<double> times;
    for (int i = 0; i < 5; ++i) {
        QByteArray reply;
        int reads = 0;
        const double ms = line.roundTrip(kRunProject, kFrameSize, &reply, &reads);
        QVERIFY2(ms >= 0, "no complete echo");
        QCOMPARE(reply.toHex(' '), kRunProject.toHex(' '));
        QCOMPARE(reads, 1);
        QVERIFY2(ms >= floorMs - kSlackMs,
                 qPrintable(QStringLiteral("%1 ms, the wire and the latency take %2 ms").arg(ms, 0, 'f', 2).arg(floorMs, 0, 'f', 2)));
        times << ms;
    }
    qInfo("echo: median %.2f ms (a paced one takes at least %.2f ms on the wire)", median(times), wireMs(2 * kFrameSize));
}

QTEST_GUILESS_MAIN(TestSimPacing)
#include "test_sim_pacing.moc"
