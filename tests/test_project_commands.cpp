// The project and run buttons end to end against the simulated controller:
// the frame on the wire, the pending state, the busy rule, the buttons after
// the acknowledgment, and the reply time-out.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::backColour;
using stepper::ui::Monitorfrm;

class TestProjectCommands : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bench_ = std::make_unique<Bench>();
        QVERIFY(bench_->opened);
    }
    void cleanup() { bench_.reset(); }

    void frames_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("segments");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<int>("state");
        QTest::newRow("set project 15 of 15") << "Command24" << "15" << "15" << "FF AA BE 0F 0F 00 00 00 00 00 85" << int(AwaitSetProject);
        QTest::newRow("set project 2.5 rounds to 2") << "Command24" << "2.5" << "3" << "FF AA BE 02 03 00 00 00 00 00 6C" << int(AwaitSetProject);
        QTest::newRow("save") << "Command15" << "1" << "0" << "FF AA BC 00 00 00 00 00 00 00 65" << int(AwaitSave);
        QTest::newRow("run") << "Command16" << "1" << "0" << "FF AA 0A 00 00 00 00 00 00 00 B3" << int(AwaitRun);
        QTest::newRow("stop") << "Command17" << "1" << "0" << "FF AA 0B 00 00 00 00 00 00 00 B4" << int(AwaitStop);
        QTest::newRow("clear project") << "Command18" << "9" << "0" << "FF AA AC 09 00 00 00 00 00 00 5E" << int(AwaitClearProject);
        QTest::newRow("clear all carries the project") << "Command19" << "7" << "0" << "FF AA AF 07 00 00 00 00 00 00 5F" << int(AwaitClearAll);
    }
    void frames() {
        QFETCH(QString, button);
        QFETCH(QString, project);
        QFETCH(QString, segments);
        QFETCH(QString, wire);
        QFETCH(int, state);
        Tool& t = *bench_->tool;
        Sim& sim = *bench_->sim;
        t.ui.Command17->setEnabled(true);  // as after a run
        t.ui.Text9->setText(project);
        t.ui.Text10->setText(segments);
        auto* b = t.window.findChild<QPushButton*>(button);
        b->click();
        if (postSendWaitMs(frameClearProject(1)) > 0 && (button == "Command18" || button == "Command19")) {
            // The reply came during the 1500 ms wait and was taken then.
            QVERIFY(t.idle());
        } else {
            QCOMPARE(int(t.window.pendingCommand()), state);
            if (b->isEnabled()) {
                b->click();
                QCOMPARE(t.messages, QStringList{Monitorfrm::kBusyMessage});
                t.messages.clear();
            }
        }
        QVERIFY(t.waitIdle());
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received(), QStringList{wire});  // exactly one frame, nothing more
        QVERIFY(t.messages.isEmpty());
    }

    // The state is recorded the moment the frame is written, so the busy
    // rule holds during the wait that follows a clear.
    void busyDuringClearWait() {
        Tool& t = *bench_->tool;
        QVERIFY(bench_->sim->control("set silent 1"));
        int stateDuringWait = -1;
        QTimer::singleShot(300, [&] {
            stateDuringWait = t.window.pendingCommand();
            t.ui.Command16->click();
        });
        QElapsedTimer clock;
        clock.start();
        t.ui.Command19->click();
        QVERIFY(clock.elapsed() >= 1400);
        QCOMPARE(stateDuringWait, int(AwaitClearAll));
        QCOMPARE(t.messages, QStringList{Monitorfrm::kBusyMessage});
        QCOMPARE(t.window.pendingCommand(), AwaitClearAll);
        QCOMPARE(bench_->sim->received().size(), 1);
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
        t.ui.Text9->setText(project);
        t.ui.Text10->setText(segments);
        t.ui.Command24->click();
        QCOMPARE(t.messages, QStringList{message});
        QVERIFY(t.idle());
        QTest::qWait(100);
        QCOMPARE(bench_->sim->received().size(), 0);
    }

    // The clear sends the number shown without a range check, but a number
    // that is no byte is refused rather than wrapped.
    void clearSendsAnyByteButNoMore() {
        Tool& t = *bench_->tool;
        t.ui.Text9->setText("200");
        t.ui.Command18->click();
        QVERIFY(bench_->sim->waitForReceived(1));
        QCOMPARE(bench_->sim->received(), QStringList{"FF AA AC C8 00 00 00 00 00 00 1D"});
        QVERIFY(t.messages.isEmpty());
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));  // the controller has no project 200
        t.messages.clear();
        t.ui.Text9->setText("256");
        t.ui.Command18->click();
        t.ui.Command19->click();
        QCOMPARE(t.messages.size(), 2);
        QVERIFY(t.messages.first().contains(QStringLiteral("工程号")));
        QVERIFY(t.idle());
        QTest::qWait(100);
        QCOMPARE(bench_->sim->received().size(), 1);
    }

    void buttonLifeCycles() {
        Tool& t = *bench_->tool;
        // Save: red and disabled until acknowledged.
        QCOMPARE(backColour(t.ui.Command15), 0xC0FFC0u);
        t.ui.Command15->click();
        QCOMPARE(backColour(t.ui.Command15), 0x0000FFu);
        QVERIFY(!t.ui.Command15->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.ui.Command15->isEnabled());
        QCOMPARE(backColour(t.ui.Command15), 0xC0FFC0u);
        // Stop is disabled until a run has been sent.
        QVERIFY(!t.ui.Command17->isEnabled());
        QVERIFY(t.send(t.ui.Command16));
        QVERIFY(t.ui.Command17->isEnabled());
        QCOMPARE(backColour(t.ui.Command17), 0x0000FFu);
        t.ui.Command17->click();
        QVERIFY(!t.ui.Command17->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.ui.Command17->isEnabled());
        QCOMPARE(backColour(t.ui.Command17), 0xC0C0FFu);
        QVERIFY(t.messages.isEmpty());
    }

    // Each press waits for its own reply: an acknowledgment already used
    // does not complete the same command sent again.
    void acknowledgmentIsNotUsedTwice() {
        Tool& t = *bench_->tool;
        Sim& sim = *bench_->sim;
        QVERIFY(t.send(t.ui.Command16));
        QVERIFY(sim.control("set silent 1"));
        t.ui.Command16->click();
        QTest::qWait(300);
        QCOMPARE(t.window.pendingCommand(), AwaitRun);
        QVERIFY(sim.control("set silent 0"));
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));
        QCOMPARE(t.lastMessage(), Monitorfrm::kNoReplyMessage);
    }

    void silentControllerTimesOutAndRecovers() {
        Tool& t = *bench_->tool;
        Sim& sim = *bench_->sim;
        QVERIFY(t.send(t.ui.Command16));  // run, so that stop is enabled
        QVERIFY(sim.control("set silent 1"));
        t.ui.Command17->click();
        t.ui.Command15->click();
        QCOMPARE(t.messages, QStringList{Monitorfrm::kBusyMessage});
        QVERIFY(!t.ui.Command17->isEnabled());
        QElapsedTimer waited;
        waited.start();
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));
        QVERIFY(waited.elapsed() >= PendingCommand::kReplyTimeoutMs - 500);
        QCOMPARE(t.lastMessage(), Monitorfrm::kNoReplyMessage);
        QVERIFY(t.ui.Command17->isEnabled());  // the user can try the stop again
        QVERIFY(sim.control("set silent 0"));
        t.messages.clear();
        QVERIFY(t.send(t.ui.Command17));
        QCOMPARE(backColour(t.ui.Command17), 0xC0C0FFu);
        QCOMPARE(sim.received().size(), 3);  // run, the unanswered stop, the stop
    }

    void silentSaveRestoresItsButton() {
        Tool& t = *bench_->tool;
        QVERIFY(bench_->sim->control("set silent 1"));
        t.ui.Command15->click();
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));
        QVERIFY(t.ui.Command15->isEnabled());
        QCOMPARE(backColour(t.ui.Command15), 0xC0FFC0u);
        QCOMPARE(t.messages, QStringList{Monitorfrm::kNoReplyMessage});
    }

private:
    std::unique_ptr<Bench> bench_;
};

QTEST_MAIN(TestProjectCommands)
#include "test_project_commands.moc"
