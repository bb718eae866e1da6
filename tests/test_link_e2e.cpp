// The serial link against the simulated controller, through Qt SerialPort.
#include <QSignalSpy>

#include "harness.h"
#include "frame_oracle.h"
#include "link/serial_link.h"
#include "session/port_names.h"

using namespace harness;
using namespace stepper;

// Checks the path from a port field's text to bytes on a serial device in three layers: the text
// turned into a device location, SerialLink alone against a simulated controller, then the whole
// window driven by setting fields and clicking buttons. Each test builds its own Sim, Tool or
// Bench, so no state passes between them and their order does not matter. Replies arrive through
// the event loop, so a test that sends must wait for the simulator or for the tool to go idle
// before it looks at the result.
class TestLinkE2E : public QObject {
    Q_OBJECT
private slots:
    void portField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("location");
        QTest::newRow("4") << "4" << "/dev/ttyS3";
        // Halves go to the even neighbour: 3.5 becomes 4 and 2.5 becomes 2. Port n is then
        // /dev/ttyS(n-1), hence ttyS3 and ttyS1.
        QTest::newRow("3.5 rounds to 4") << "3.5" << "/dev/ttyS3";
        QTest::newRow("2.5 rounds to 2") << "2.5" << "/dev/ttyS1";
        QTest::newRow("device path") << " /dev/pts/7 " << "/dev/pts/7";
        QTest::newRow("device name") << "ttyUSB0" << "ttyUSB0";
        // An empty location in a row means that portLocation returns no value; value_or turns that
        // into the empty string compared here.
        QTest::newRow("no number is port 0") << "" << "";
        QTest::newRow("negative") << "-3" << "";
        QTest::newRow("full-width digits") << "１２" << "/dev/ttyS11";
        QTest::newRow("not wholly a number") << "4,5" << "";
    }
    void portField() {
        QFETCH(QString, text);
        QFETCH(QString, location);
        QCOMPARE(portLocation(text).value_or(QString()), location);
    }

    void startUpState() {
        Tool t;
        QCOMPARE(t.ui.segmentField->text(), QString("0"));
        QCOMPARE(t.ui.projectField->text(), QString("1"));
        QCOMPARE(t.ui.segmentCountField->text(), QString("0"));
        QCOMPARE(t.ui.portField->text(), QString("4"));
        QCOMPARE(t.ui.directionList->count(), 2);
        QCOMPARE(t.ui.directionList->itemText(0), QStringLiteral("正向"));
        QCOMPARE(t.ui.directionList->itemText(1), QStringLiteral("反向"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("正向"));
        QVERIFY(t.idle());
        QVERIFY(!t.window.desk().isOpen());
        QVERIFY(!t.ui.portOpenLabel->isEnabled());
        // isHidden, not isVisible: the window is never shown here, so isVisible would be false
        // whatever the label's own state.
        QVERIFY(t.ui.portOpenLabel->isHidden());
        QVERIFY(!t.ui.setProjectButton->isEnabled());
        QVERIFY(!t.ui.readProjectButton->isEnabled());
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
        QVERIFY(t.ui.runProjectButton->isEnabled());
        QVERIFY(t.ui.saveProjectButton->isEnabled());
    }

    void frameOutBytesIn() {
        Sim sim;
        QVERIFY(!sim.device().isEmpty());
        SerialLink link;
        QByteArray arrived;
        QObject::connect(&link, &SerialLink::bytesArrived, [&](const QByteArray& b) { arrived += b; });
        QString error;
        QVERIFY2(link.open(sim.device(), nullptr, &error), qPrintable(error));
        const CommandFrame run = frameRunProject();
        QVERIFY(link.writeFrame(run));
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received().first(), QString::fromStdString(toHex(run)));
        // Serial bytes may come in several pieces, so they are gathered until a whole 11-byte
        // frame is there.
        QVERIFY(Sim::waitFor([&] { return arrived.size() >= 11; }, 2000));
        // The simulator answers this command with the same bytes. The length is given because a
        // frame can hold zero bytes, which would otherwise end the array early.
        QCOMPARE(arrived, QByteArray(reinterpret_cast<const char*>(run.data()), 11));
    }

    void acknowledgmentEndsTheCommand() {
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        t.ui.runProjectButton->click();
        // Checked straight after the click, before the event loop has had a chance to deliver the
        // reply that clears it.
        QCOMPARE(t.pending(), std::optional<Command>(Command::RunProject));
        QVERIFY(t.waitIdle());
        QVERIFY(t.messages.isEmpty());
        QCOMPARE(t.window.statusText(), QStringLiteral("已完成：启动本工程运行"));
    }

    // The reply is taken for the project that was asked for, whatever the
    // field shows by the time it comes, and the number sent is the one
    // the field's text rounds to.
    void readBackTakenForTheProjectSent() {
        Bench b;
        QVERIFY(b.opened);
        Tool& t = *b.tool;
        t.ui.projectField->setText("1.5");  // rounds to 2
        t.ui.readProjectButton->click();
        QCOMPARE(t.pending(), std::optional<Command>(Command::ReadProject));
        // Changed while the read is still pending, so a reply matched against the field would be
        // looked up under 4 instead of 2.
        t.ui.projectField->setText("4");
        QVERIFY(t.waitIdle());
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
        // The fourth byte is the project, 02. The last is the low byte of the sum of the ten
        // before it: FF+AA+AE+02 = 259 hex, so 59.
        QCOMPARE(b.sim->received().last(), QStringLiteral("FF AA AE 02 00 00 00 00 00 00 59"));
        // The field starts at 0, so 1 shows that the reply was really taken in.
        QCOMPARE(t.ui.segmentField->text(), QString("1"));
        QVERIFY(t.ui.readProjectButton->isEnabled());
    }

    void portThatCannotOpen() {
        Tool t;
        QVERIFY(!t.open("/dev/does-not-exist-here"));
        QCOMPARE(t.messages.size(), 1);
        QVERIFY(t.lastMessage().contains("/dev/does-not-exist-here"));
        QVERIFY(!t.ui.portOpenLabel->isVisibleTo(&t.window));
        QVERIFY(!t.ui.readProjectButton->isEnabled());
        QVERIFY(!t.ui.setProjectButton->isEnabled());
        QCOMPARE(stepper::ui::backColour(t.ui.openPortButton), 0x00FF00u);
        // A port number that is no port number.
        t.ui.portField->setText("0");
        t.ui.openPortButton->click();
        QCOMPARE(t.messages.size(), 2);
    }

    void sendWhilePortClosed() {
        Tool t;
        // The run button is enabled even with no port open, so the click gets through and the
        // refusal has to come from the send itself, leaving no command pending.
        t.ui.runProjectButton->click();
        QCOMPARE(t.lastMessage(), stepper::Desk::portClosedMessage());
        QVERIFY(t.idle());
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
    }

    void secondPressOpensTheTypedPort() {
        Sim first;
        Sim second;
        Tool t;
        QVERIFY(t.open(first.device()));
        QVERIFY(t.open(second.device()));
        QCOMPARE(t.window.desk().location(), second.device());
        QVERIFY(t.send(t.ui.runProjectButton));
        QVERIFY(second.waitForReceived(1));
        // Read only after the second simulator has its frame; earlier, a zero here would prove
        // nothing.
        QCOMPARE(first.received().size(), 0);
        QVERIFY(t.messages.isEmpty());
    }

    void openPortStates() {
        Sim sim;
        Tool t;
        // Child widgets report isVisible only once their window is shown, and the label's
        // visibility is tested below.
        t.window.show();
        QVERIFY(!t.ui.portOpenLabel->isVisible());
        QVERIFY(t.open(sim.device()));
        QVERIFY(t.ui.portOpenLabel->isVisible());
        QVERIFY(t.ui.portOpenLabel->isEnabled());
        QVERIFY(t.ui.setProjectButton->isEnabled());
        QVERIFY(t.ui.readProjectButton->isEnabled());
        // Colours are held blue-green-red, so this is red; the button is green, 0x00FF00, while no
        // port is open.
        QCOMPARE(stepper::ui::backColour(t.ui.openPortButton), 0x0000FFu);
    }
};

QTEST_MAIN(TestLinkE2E)
#include "test_link_e2e.moc"
