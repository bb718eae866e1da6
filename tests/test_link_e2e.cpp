// The serial link against the simulated controller, through Qt SerialPort.
#include <QSignalSpy>

#include "harness.h"
#include "protocol/frame.h"
#include "protocol/serial_link.h"

using namespace harness;
using namespace stepper;

class TestLinkE2E : public QObject {
    Q_OBJECT
private slots:
    void portField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("location");
        QTest::newRow("4") << "4" << "/dev/ttyS3";
        QTest::newRow("3.5 rounds to 4") << "3.5" << "/dev/ttyS3";
        QTest::newRow("2.5 rounds to 2") << "2.5" << "/dev/ttyS1";
        QTest::newRow("device path") << " /dev/pts/7 " << "/dev/pts/7";
        QTest::newRow("device name") << "ttyUSB0" << "ttyUSB0";
        QTest::newRow("no number is port 0") << "" << "";
        QTest::newRow("negative") << "-3" << "";
    }
    void portField() {
        QFETCH(QString, text);
        QFETCH(QString, location);
        QCOMPARE(SerialLink::portLocation(text).value_or(QString()), location);
    }

    void startUpState() {
        Tool t;
        QCOMPARE(t.ui.Text4->text(), QString("0"));
        QCOMPARE(t.ui.Text9->text(), QString("1"));
        QCOMPARE(t.ui.Text10->text(), QString("0"));
        QCOMPARE(t.ui.Text2->text(), QString("4"));
        QCOMPARE(t.ui.Combo3->count(), 2);
        QCOMPARE(t.ui.Combo3->itemText(0), QStringLiteral("正向"));
        QCOMPARE(t.ui.Combo3->itemText(1), QStringLiteral("反向"));
        QCOMPARE(t.ui.Combo3->currentText(), QStringLiteral("正向"));
        QVERIFY(t.idle());
        QVERIFY(!t.window.link().isOpen());
        QCOMPARE(t.window.link().receiveThreshold(), SerialLink::kDefaultThreshold);
        QVERIFY(!t.ui.Label23->isEnabled());
        QVERIFY(t.ui.Label23->isHidden());
        QVERIFY(!t.ui.Command24->isEnabled());
        QVERIFY(!t.ui.Command25->isEnabled());
        QVERIFY(!t.ui.Command17->isEnabled());
        QVERIFY(t.ui.Command16->isEnabled());
        QVERIFY(t.ui.Command15->isEnabled());
    }

    void waitKeepsTheWindowLive() {
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        SerialLink::waitMs(0);
        QVERIFY(!fired);  // a wait of 0 handles no event
        QElapsedTimer clock;
        clock.start();
        SerialLink::waitMs(200);
        QVERIFY(fired);
        QVERIFY(clock.elapsed() >= 199);
    }

    void frameOutAcknowledgmentIn() {
        Sim sim;
        QVERIFY(!sim.device().isEmpty());
        SerialLink link;
        QSignalSpy events(&link, &SerialLink::received);
        QString error;
        QVERIFY2(link.openPort(sim.device(), &error), qPrintable(error));
        const CommandFrame run = frameRunProject();
        QVERIFY(link.writeFrame(run));
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received().first(), QString::fromStdString(toHex(run)));
        QVERIFY(events.wait(2000));
        QCOMPARE(events.size(), 1);  // one reply, one receive event
        QCOMPARE(events.first().first().toByteArray(), QByteArray(reinterpret_cast<const char*>(run.data()), 11));
    }

    void acknowledgmentLandsInReceiveBuffer() {
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        // The receive buffer as the receive event leaves it, before the poll uses it.
        ReceiveBuffer seen{};
        QObject::connect(&t.window.link(), &SerialLink::received, [&] { seen = t.window.reception().receiveBuffer; });
        t.ui.Command16->click();  // run
        QCOMPARE(t.window.pendingCommand(), AwaitRun);
        QVERIFY(t.waitIdle());
        const CommandFrame run = frameRunProject();
        QCOMPARE(QString::fromStdString(toHex(seen.data(), 11)), QString::fromStdString(toHex(run)));
        for (int i = 11; i <= 100; ++i) QCOMPARE(int(seen[i]), 0);
        QVERIFY(t.messages.isEmpty());
    }

    void readBackCapturedOnlyForShownProject() {
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        // Project 3 asked for, but the field shows 4 when the reply comes:
        // the reply lands in the receive buffer and is not captured.
        t.ui.Text9->setText("3");
        t.ui.Command25->click();
        QCOMPARE(t.window.pendingCommand(), AwaitReadBack);
        t.ui.Text9->setText("4");
        QVERIFY(Sim::waitFor([&] { return t.window.reception().receiveBuffer[2] == CodeReadProject; }, 3000));
        QCOMPARE(int(t.window.reception().receiveBuffer[3]), 3);
        QCOMPARE(t.window.reception().readBackReady, 0);
        QCOMPARE(t.window.pendingCommand(), AwaitReadBack);
        // Ends by the reply time-out, with the button and the threshold restored.
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));
        QCOMPARE(t.lastMessage(), stepper::ui::Monitorfrm::kNoReplyMessage);
        QVERIFY(t.ui.Command25->isEnabled());
        QCOMPARE(t.window.link().receiveThreshold(), SerialLink::kDefaultThreshold);
        // Asked again with the field on 3, the reply is captured.
        t.ui.Text9->setText("3");
        QVERIFY(t.send(t.ui.Command25));
        QCOMPARE(t.ui.Text4->text(), QString("1"));
    }

    void portThatCannotOpen() {
        Tool t;
        QVERIFY(!t.open("/dev/does-not-exist-here"));
        QCOMPARE(t.messages.size(), 1);
        QVERIFY(t.lastMessage().contains("/dev/does-not-exist-here"));
        QVERIFY(!t.ui.Label23->isVisibleTo(&t.window));
        QVERIFY(!t.ui.Command25->isEnabled());
        QVERIFY(!t.ui.Command24->isEnabled());
        QCOMPARE(stepper::ui::backColour(t.ui.Command1), 0x00FF00u);
        // A port number that is no port number.
        t.ui.Text2->setText("0");
        t.ui.Command1->click();
        QCOMPARE(t.messages.size(), 2);
    }

    void sendWhilePortClosed() {
        Tool t;
        t.ui.Command16->click();
        QCOMPARE(t.lastMessage(), stepper::ui::Monitorfrm::kPortClosedMessage);
        QVERIFY(t.idle());
        QVERIFY(!t.ui.Command17->isEnabled());
    }

    void secondPressOpensTheTypedPort() {
        Sim first;
        Sim second;
        Tool t;
        QVERIFY(t.open(first.device()));
        QVERIFY(t.open(second.device()));
        QCOMPARE(t.window.link().location(), second.device());
        QVERIFY(t.send(t.ui.Command16));
        QVERIFY(second.waitForReceived(1));
        QCOMPARE(first.received().size(), 0);
        QVERIFY(t.messages.isEmpty());
    }

    void openPortStates() {
        Sim sim;
        Tool t;
        t.window.show();
        QVERIFY(!t.ui.Label23->isVisible());
        QVERIFY(t.open(sim.device()));
        QVERIFY(t.ui.Label23->isVisible());
        QVERIFY(t.ui.Label23->isEnabled());
        QVERIFY(t.ui.Command24->isEnabled());
        QVERIFY(t.ui.Command25->isEnabled());
        QCOMPARE(stepper::ui::backColour(t.ui.Command1), 0x0000FFu);
    }
};

QTEST_MAIN(TestLinkE2E)
#include "test_link_e2e.moc"
