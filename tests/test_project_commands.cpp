// The project and run buttons end to end against the simulated controller
// in process: the frame on the wire, the pending state, the busy rule, the
// buttons after the acknowledgment, and the reply time-out, to the
// millisecond on the line's clock.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::backColour;
using stepper::ui::MainWindow;

class TestProjectCommands : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bench_ = std::make_unique<LineBench>();
        QVERIFY(bench_->opened);
    }
    void cleanup() { bench_.reset(); }

    void frames_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("segments");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<int>("state");
        QTest::newRow("set project 15 of 15") << "setProjectButton" << "15" << "15" << "FF AA BE 0F 0F 00 00 00 00 00 85" << int(Command::SetProject);
        QTest::newRow("set project 2.5 rounds to 2") << "setProjectButton" << "2.5" << "3" << "FF AA BE 02 03 00 00 00 00 00 6C" << int(Command::SetProject);
        QTest::newRow("save") << "saveProjectButton" << "1" << "0" << "FF AA BC 00 00 00 00 00 00 00 65" << int(Command::SaveProject);
        QTest::newRow("run") << "runProjectButton" << "1" << "0" << "FF AA 0A 00 00 00 00 00 00 00 B3" << int(Command::RunProject);
        QTest::newRow("stop") << "stopProjectButton" << "1" << "0" << "FF AA 0B 00 00 00 00 00 00 00 B4" << int(Command::StopProject);
        QTest::newRow("clear project") << "clearProjectButton" << "9" << "0" << "FF AA AC 09 00 00 00 00 00 00 5E" << int(Command::ClearProject);
        QTest::newRow("clear all carries the project") << "clearAllButton" << "7" << "0" << "FF AA AF 07 00 00 00 00 00 00 5F" << int(Command::ClearAll);
    }
    void frames() {
        QFETCH(QString, button);
        QFETCH(QString, project);
        QFETCH(QString, segments);
        QFETCH(QString, wire);
        QFETCH(int, state);
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        t.ui.projectField->setText(project);
        t.ui.segmentCountField->setText(segments);
        auto* b = t.window.findChild<QPushButton*>(button);
        b->click();
        QCOMPARE(t.pendingCode(), state);
        if (b->isEnabled()) {
            b->click();
            QCOMPARE(t.messages, QStringList{stepper::Desk::busyMessage()});
            t.messages.clear();
        }
        QVERIFY(t.waitIdle());
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received(), QStringList{wire});  // exactly one frame, nothing more
        QVERIFY(t.messages.isEmpty());
    }

    // The controller answers a clear at once but goes on erasing: the line
    // stays quiet, and the busy rule holds, until the wait after it is over.
    void busyDuringClearWait() {
        Tool& t = *bench_->tool;
        const qint64 clickedAt = now();
        t.ui.clearAllButton->click();
        QVERIFY(bench_->sim->waitForLine(QStringLiteral("tx FF AA AF 01 00 00 00 00 00 00 59")));
        // Answered, and still in the wait: the session is busy, a button refused.
        const int stateDuringWait = t.pendingCode();
        t.ui.runProjectButton->click();
        QVERIFY(t.waitIdle(3000));
        QCOMPARE(now() - clickedAt, qint64(commandInfo(Command::ClearAll).waitMs));
        QCOMPARE(stateDuringWait, int(Command::ClearAll));
        QCOMPARE(t.messages, QStringList{stepper::Desk::busyMessage()});
        QCOMPARE(bench_->sim->received().size(), 1);
        QVERIFY(t.send(t.ui.runProjectButton));
    }

    void setProjectChecks_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("segments");
        QTest::addColumn<QString>("message");
        const QString projectError = QStringLiteral("工程号出错，大于15或为0，请确定在1-15");
        const QString segmentError = QStringLiteral("工程步数出错，大于15或为0，请确定在1-15");
        QTest::newRow("0 and 20: only the project") << "0" << "20" << projectError;
        QTest::newRow("16") << "16" << "5" << projectError;
        QTest::newRow("300 does not fit a byte") << "300" << "5" << projectError;
        QTest::newRow("0.4 rounds to 0") << "0.4" << "5" << projectError;
        QTest::newRow("15 and 0") << "15" << "0" << segmentError;
        QTest::newRow("15 and 16") << "15" << "16" << segmentError;
        QTest::newRow("15 and -1") << "15" << "-1" << segmentError;
    }
    void setProjectChecks() {
        QFETCH(QString, project);
        QFETCH(QString, segments);
        QFETCH(QString, message);
        Tool& t = *bench_->tool;
        const int before = bench_->sim->received().size();
        t.ui.projectField->setText(project);
        t.ui.segmentCountField->setText(segments);
        t.ui.setProjectButton->click();
        QCOMPARE(t.messages, QStringList{message});
        QVERIFY(t.idle());
        QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());
    }

    // The clear sends the number shown without a range check, but a number
    // that is no byte is refused rather than wrapped.
    void clearSendsAnyByteButNoMore() {
        Tool& t = *bench_->tool;
        t.ui.projectField->setText("200");
        t.ui.clearProjectButton->click();
        QVERIFY(bench_->sim->waitForReceived(1));
        QCOMPARE(bench_->sim->received(), QStringList{"FF AA AC C8 00 00 00 00 00 00 1D"});
        QVERIFY(t.messages.isEmpty());
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));  // the controller has no project 200
        t.messages.clear();
        t.ui.projectField->setText("256");
        t.ui.clearProjectButton->click();
        t.ui.clearAllButton->click();
        QCOMPARE(t.messages.size(), 2);
        QVERIFY(t.messages.first().contains(QStringLiteral("工程号")));
        QVERIFY(t.idle());
        QCOMPARE(bench_->receivedBeforeMarker(1).join(QLatin1Char('|')), QString());  // nothing after the clear of project 200
    }

    void buttonLifeCycles() {
        Tool& t = *bench_->tool;
        // Save: red and disabled until acknowledged.
        QCOMPARE(backColour(t.ui.saveProjectButton), 0xC0FFC0u);
        t.ui.saveProjectButton->click();
        QCOMPARE(backColour(t.ui.saveProjectButton), 0x0000FFu);
        QVERIFY(!t.ui.saveProjectButton->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.ui.saveProjectButton->isEnabled());
        QCOMPARE(backColour(t.ui.saveProjectButton), 0xC0FFC0u);
        // Stop can be sent whenever nothing is pending, run or no run: the
        // controller may be running from before.
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        QVERIFY(t.send(t.ui.runProjectButton));
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        QCOMPARE(backColour(t.ui.stopProjectButton), 0x0000FFu);
        t.ui.stopProjectButton->click();
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.ui.stopProjectButton->isEnabled());
        QCOMPARE(backColour(t.ui.stopProjectButton), 0xC0C0FFu);
        QVERIFY(t.messages.isEmpty());
    }

    // Each press waits for its own reply: an acknowledgment already used
    // does not complete the same command sent again.
    void acknowledgmentIsNotUsedTwice() {
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        QVERIFY(t.send(t.ui.runProjectButton));
        QVERIFY(sim.control("set silent 1"));
        const qint64 clickedAt = now();
        t.ui.runProjectButton->click();
        // Sent and still pending: the first reply did not end the second command.
        QVERIFY(sim.waitForReceived(2));
        QCOMPARE(t.pendingCode(), int(Command::RunProject));
        QVERIFY(sim.control("set silent 0"));
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(now() - clickedAt, qint64(Session::kReplyTimeoutMs));  // it waited for a reply of its own
        QCOMPARE(t.lastMessage(), QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！"));
    }

    void silentControllerTimesOutAndRecovers() {
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        QVERIFY(t.send(t.ui.runProjectButton));  // run, so that stop is enabled
        QVERIFY(sim.control("set silent 1"));
        const qint64 clickedAt = now();
        t.ui.stopProjectButton->click();
        t.ui.saveProjectButton->click();
        QCOMPARE(t.messages, QStringList{stepper::Desk::busyMessage()});
        QVERIFY(!t.ui.stopProjectButton->isEnabled());
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(now() - clickedAt, qint64(Session::kReplyTimeoutMs));
        QCOMPARE(t.lastMessage(), QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！"));
        QVERIFY(t.ui.stopProjectButton->isEnabled());  // the user can try the stop again
        QVERIFY(sim.control("set silent 0"));
        t.messages.clear();
        QVERIFY(t.send(t.ui.stopProjectButton));
        QCOMPARE(backColour(t.ui.stopProjectButton), 0xC0C0FFu);
        QCOMPARE(sim.received().size(), 3);  // run, the unanswered stop, the stop
    }

    void silentSaveRestoresItsButton() {
        Tool& t = *bench_->tool;
        QVERIFY(bench_->sim->control("set silent 1"));
        const qint64 clickedAt = now();
        t.ui.saveProjectButton->click();
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(now() - clickedAt, qint64(Session::kReplyTimeoutMs));
        QVERIFY(t.ui.saveProjectButton->isEnabled());
        QCOMPARE(backColour(t.ui.saveProjectButton), 0xC0FFC0u);
        QCOMPARE(t.messages, QStringList{QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！")});
    }

private:
    qint64 now() const { return bench_->sim->line.clock.nowMs(); }

    std::unique_ptr<LineBench> bench_;
};

QTEST_MAIN(TestProjectCommands)
#include "test_project_commands.moc"
