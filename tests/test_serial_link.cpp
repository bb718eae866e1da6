// The serial link on a pseudo-terminal of the test's own, whose other end
// the test holds and hangs up: the lost line is told once, whether Qt says
// so or only the line's own descriptor does (as on a Qt that reads a hang-up
// as no data and raises nothing).
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "frame_oracle.h"
#include "link/ports.h"
#include "link/serial_link.h"

using namespace stepper;

Q_DECLARE_METATYPE(stepper::SerialLink::LossHeard)
Q_DECLARE_METATYPE(stepper::LinkError)

namespace {

// The other end of a line: a pseudo-terminal's master, its slave raw.
struct Line {
    int master = -1;
    QString device;

    Line() {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);  // the link opens it by name
        device = QString::fromLocal8Bit(name);
    }
    ~Line() { hangUp(); }
    bool send(const QByteArray& bytes) const { return ::write(master, bytes.constData(), bytes.size()) == bytes.size(); }
    void hangUp() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

// What the line does just before it hangs up.
enum class Before { Nothing, BytesTakenIn, BytesNotYetRead, FrameWrittenAfter };

}  // namespace

Q_DECLARE_METATYPE(Before)

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    void hangUpIsLostOnce_data() {
        QTest::addColumn<SerialLink::LossHeard>("heard");
        QTest::addColumn<Before>("before");
        const struct {
            const char* name;
            SerialLink::LossHeard heard;
        } hearings[] = {{"Qt or the line", SerialLink::LossHeard::FromQtOrTheLine},
                        {"the line only", SerialLink::LossHeard::FromTheLineOnly}};
        const struct {
            const char* name;
            Before before;
        } befores[] = {{"idle", Before::Nothing},
                       {"after bytes taken in", Before::BytesTakenIn},
                       {"right behind bytes", Before::BytesNotYetRead},
                       {"then a frame written", Before::FrameWrittenAfter}};
        for (const auto& h : hearings)
            for (const auto& b : befores)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(h.name), QLatin1String(b.name))))
                    << h.heard << b.before;
    }

    void hangUpIsLostOnce() {
        QFETCH(SerialLink::LossHeard, heard);
        QFETCH(Before, before);
        Line line;
        QVERIFY(!line.device.isEmpty());
        SerialLink link(nullptr, heard);
        QSignalSpy lost(&link, &Link::portLost);
        QSignalSpy arrived(&link, &Link::bytesArrived);
        QString error;
        QVERIFY2(link.open(line.device, nullptr, &error), qPrintable(error));
        switch (before) {
        case Before::Nothing:
            line.hangUp();
            break;
        case Before::BytesTakenIn:
            QVERIFY(line.send("abc"));
            QVERIFY(arrived.wait(3000));
            line.hangUp();
            break;
        case Before::BytesNotYetRead:
            QVERIFY(line.send("abc"));
            line.hangUp();
            break;
        case Before::FrameWrittenAfter:
            line.hangUp();
            link.writeFrame(frameRunProject());
            break;
        }
        QVERIFY(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 3000));
        QVERIFY(!link.isOpen());
        QVERIFY(link.location().isEmpty());
        // The system has nothing to add to a device gone: no stale text of
        // its last call ("Resource temporarily unavailable") goes with the loss.
        const QString reason = lost.first().first().toString();
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        // Nothing more: bytes through a second line have gone round the
        // event loop after it.
        Line other;
        SerialLink marker;
        QSignalSpy markerArrived(&marker, &Link::bytesArrived);
        QVERIFY(marker.open(other.device, nullptr, nullptr));
        QVERIFY(other.send("m"));
        QVERIFY(markerArrived.wait(3000));
        QCOMPARE(lost.size(), 1);
        QVERIFY(!link.writeFrame(frameRunProject()));
    }

    // The line's descriptor is watched only while the port is open: closed,
    // no descriptor of the device is left (the port would stay held), and a
    // link opened again hears its new line's hang-up.
    void closingLeavesNoDescriptorAndReopens() {
        Line line;
        SerialLink link(nullptr, SerialLink::LossHeard::FromTheLineOnly);
        QSignalSpy lost(&link, &Link::portLost);
        QVERIFY(link.open(line.device, nullptr, nullptr));
        QVERIFY(descriptorsOf(line.device) > 0);
        link.close();
        QCOMPARE(descriptorsOf(line.device), 0);
        QVERIFY(link.open(line.device, nullptr, nullptr));
        line.hangUp();
        QVERIFY(lost.wait(3000));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(descriptorsOf(line.device), 0);
    }

    // A port one link of this program holds is held here for every other
    // link, by whatever name it is asked for, until that link closes or goes.
    // A pseudo-terminal has no low-latency mode: it opens without.
    void onePortOneLinkHere() {
        Line line;
        QTemporaryDir dir;
        const QString byName = dir.filePath(QStringLiteral("rig"));
        QVERIFY(QFile::link(line.device, byName));
        auto holder = std::make_unique<SerialLink>();
        QVERIFY(holder->open(line.device));
        QVERIFY(!holder->lowLatency());
        SerialLink asker;
        for (const QString& location : {line.device, byName}) {
            LinkError error = LinkError::Other;
            QString detail = QStringLiteral("unchanged");
            QVERIFY(!asker.open(location, &error, &detail));
            QCOMPARE(error, LinkError::HeldHere);
            QVERIFY(detail.isEmpty());
        }
        holder.reset();
        QVERIFY(asker.open(byName));
    }

    // The ports offered: each device, and each adapter's lasting name
    // leading to its device; a name whose adapter is gone is not offered.
    void lastingNamesLeadToTheirDevices() {
        Line line;
        QTemporaryDir byId;
        const QString adapter = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"));
        QVERIFY(QFile::link(line.device, adapter));
        QVERIFY(QFile::link(byId.filePath(QStringLiteral("gone")), byId.filePath(QStringLiteral("usb-gone-if00-port0"))));
        std::vector<PortName> lasting;
        for (const PortName& name : portNames(byId.path()))
            if (name.location.startsWith(byId.path())) lasting.push_back(name);
        QCOMPARE(int(lasting.size()), 1);
        QCOMPARE(lasting.front().location, adapter);
        QCOMPARE(lasting.front().device, line.device);
        QVERIFY(portChoices(byId.path()).contains(adapter));
        QVERIFY(!portDevices().contains(adapter));
        QVERIFY(sameDevice(adapter, line.device));
    }

private:
    // How many of this process's open descriptors are the device.
    static int descriptorsOf(const QString& device) {
        int n = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == device) ++n;
        return n;
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
