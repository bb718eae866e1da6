// Reading a project back and paging through its segments, end to end
// against the simulated controller in process.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::backColour;
using stepper::ui::MainWindow;

namespace {

// Shown when the segment a press would move to lies outside 1-15: previous at 1, or next at 15
// with a count of 20. The text is compared exactly, so a change of wording in the window must be
// made here too.
const QString kRangeMessage = QStringLiteral("段号必须在1-15范围内！");
// Shown when next is pressed at or past the count. It wins over the range message when both would
// apply: next at 15 of 15 expects this one.
const QString kCountMessage = QStringLiteral("段号必须在前面设定的段数范围内！");

// Distinct values for segment n.
struct SegmentValues {
    int start, accel, rpm, distance, output, delay, startPort, stopPort;
    bool reverse;
};
// Filled in the order the struct declares its members. Segment 2 gives start 200, accel 202, rpm
// 302, distance 70002, output 2, delay 2000, ports 2 and 3, reverse. The distances exceed 65535,
// so they need more than 16 bits to survive the round trip, and the modulo keeps the ports within
// 0-8.
SegmentValues valuesFor(int n) {
    return {100 * n, 200 + n, 300 + n, 70000 + n, n, 1000 * n, n % 9, (n + 1) % 9, n % 2 == 0};
}

// The order here is the order of the expected header list in fiveSegmentsWrittenReadAndPaged;
// change both together.
QStringList headerTexts(const stepper::ui::Form& ui) {
    return {ui.stepAngleField->text(), ui.microstepsField->text(), ui.distancePerRevField->text(), ui.segmentCountField->text(),
            ui.segmentLoopsField->text(), ui.projectLoopsField->text(), ui.firstSegmentField->text(), ui.lastSegmentField->text()};
}

// Compares the fields with what valuesFor(n) produced, so it holds only for segments written from
// that function. A failed QCOMPARE returns from this helper alone: the caller carries on, with the
// test already marked as failed.
void checkSegmentShown(const stepper::ui::Form& ui, int n) {
    const SegmentValues v = valuesFor(n);
    QCOMPARE(ui.segmentField->text(), QString::number(n));
    QCOMPARE(ui.startFrequencyField->text(), QString::number(v.start));
    QCOMPARE(ui.accelField->text(), QString::number(v.accel));
    QCOMPARE(ui.speedField->text(), QString::number(v.rpm));
    QCOMPARE(ui.runDistanceField->text(), QString::number(v.distance));
    QCOMPARE(ui.outputField->text(), QString::number(v.output));
    QCOMPARE(ui.delayField->text(), QString::number(v.delay));
    QCOMPARE(ui.startPortField->text(), QString::number(v.startPort));
    QCOMPARE(ui.stopPortField->text(), QString::number(v.stopPort));
    QCOMPARE(ui.directionList->currentText(), v.reverse ? QStringLiteral("反向") : QStringLiteral("正向"));
}

}  // namespace

// Each test drives the window as a user would, by setting field text and clicking buttons, then
// checks the fields, the messages and what the simulated controller received. QtTest calls init
// and cleanup around each test and each data row, so a row starts with a new bench and can't
// inherit a fault or a read-back from the one before.
class TestReadBack : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bench_ = std::make_unique<LineBench>();
        QVERIFY(bench_->opened);
    }
    void cleanup() { bench_.reset(); }

    // The typed 55 and the reverse direction are there to be overwritten: with nothing read back,
    // paging fills the fields with 0 and the forward direction instead of leaving the old input
    // standing.
    void beforeAnyReadBackSegmentsShowZero() {
        Tool& t = *bench_->tool;
        t.ui.segmentField->setText("1");
        t.ui.segmentCountField->setText("3");
        t.ui.runDistanceField->setText("55");
        t.ui.directionList->setCurrentIndex(1);
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.ui.segmentField->text(), QString("2"));
        QCOMPARE(t.ui.runDistanceField->text(), QString("0"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("正向"));
        QVERIFY(t.messages.isEmpty());
    }

    void fiveSegmentsWrittenReadAndPaged() {
        Tool& t = *bench_->tool;
        t.ui.projectField->setText("4");
        t.ui.segmentCountField->setText("5");
        QVERIFY(t.send(t.ui.setProjectButton));
        t.ui.microstepsField->setText("8");
        t.ui.stepAngleField->setText("0.75");
        QVERIFY(t.send(t.ui.setStepAngleButton));
        t.ui.distancePerRevField->setText("123456");
        QVERIFY(t.send(t.ui.setDistancePerRevButton));
        t.ui.firstSegmentField->setText("2");
        t.ui.lastSegmentField->setText("4");
        t.ui.segmentLoopsField->setText("3");
        QVERIFY(t.send(t.ui.setSegmentLoopButton));
        t.ui.projectLoopsField->setText("7");
        QVERIFY(t.send(t.ui.setProjectLoopsButton));
        // Even segments run in reverse and odd ones forward, so paging has to change the direction
        // at each step.
        for (int n = 1; n <= 5; ++n) {
            const SegmentValues v = valuesFor(n);
            t.ui.segmentField->setText(QString::number(n));
            t.ui.startFrequencyField->setText(QString::number(v.start));
            t.ui.directionList->setCurrentIndex(v.reverse ? 1 : 0);
            t.ui.accelField->setText(QString::number(v.accel));
            t.ui.speedField->setText(QString::number(v.rpm));
            t.ui.runDistanceField->setText(QString::number(v.distance));
            t.ui.outputField->setText(QString::number(v.output));
            t.ui.delayField->setText(QString::number(v.delay));
            t.ui.startPortField->setText(QString::number(v.startPort));
            t.ui.stopPortField->setText(QString::number(v.stopPort));
            // Seven buttons send nine values: acceleration and speed share one, and the direction
            // has none of its own, so it travels with another command.
            for (QPushButton* b : {t.ui.setRunDistanceButton, t.ui.setStartFrequencyButton, t.ui.setAccelAndSpeedButton, t.ui.setOutputButton, t.ui.setDelayButton,
                                   t.ui.setStartPortButton, t.ui.setStopPortButton})
                QVERIFY2(t.send(b), qPrintable(b->objectName() + ": " + t.messages.join('|')));
        }
        // Clear the window's fields, then read the project back.
        for (QLineEdit* e : t.window.findChildren<QLineEdit*>())
            if (e != t.ui.projectField && e != t.ui.portField) e->setText("0");
        // Deliberately not 1, so the jump to segment 1 after the read can be told from a field
        // that was left alone.
        t.ui.segmentField->setText("4");
        // Clicked directly, because the checks that follow need the command still pending: its
        // code, the busy colour and the disabled button are gone once waitIdle returns.
        t.ui.readProjectButton->click();
        QCOMPARE(t.pendingCode(), int(Command::ReadProject));
        QCOMPARE(backColour(t.ui.readProjectButton), 0x0000FFu);
        QVERIFY(!t.ui.readProjectButton->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.messages.isEmpty());
        QCOMPARE(backColour(t.ui.readProjectButton), 0xFFFFC0u);
        QVERIFY(t.ui.readProjectButton->isEnabled());
        // The fourth byte is the project, 4. The last equals the low byte of the sum of the
        // others: FF + AA + AE + 04 = 25B, hence 5B.
        QCOMPARE(bench_->sim->received().last(), QString("FF AA AE 04 00 00 00 00 00 00 5B"));

        const QStringList header = {"0.75", "8", "123456", "5", "3", "7", "2", "4"};
        QCOMPARE(headerTexts(t.ui), header);
        checkSegmentShown(t.ui, 1);  // segment 1, whatever was shown before
        for (int n = 2; n <= 5; ++n) {
            t.ui.nextSegmentButton->click();
            checkSegmentShown(t.ui, n);
        }
        // At either end a press is refused and the segment stays.
        const int before = bench_->sim->received().size();
        // The count field was zeroed before the read, so the limit of 5 that refuses this press
        // came back from the controller.
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.messages, QStringList{kCountMessage});
        // Messages accumulate, so they are cleared before the next exact comparison.
        t.messages.clear();
        checkSegmentShown(t.ui, 5);
        for (int n = 4; n >= 1; --n) {
            t.ui.previousSegmentButton->click();
            checkSegmentShown(t.ui, n);
        }
        t.ui.previousSegmentButton->click();
        QCOMPARE(t.messages, QStringList{kRangeMessage});
        t.messages.clear();
        checkSegmentShown(t.ui, 1);
        QCOMPARE(headerTexts(t.ui), header);  // paging never touches the header
        QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());  // nor the line
    }

    // 16 and 0 lie just outside the limits of 1-15, and 300 doesn't fit in one byte.
    void projectOutOfRangeSendsNothing_data() {
        QTest::addColumn<QString>("project");
        QTest::newRow("16") << "16";
        QTest::newRow("0") << "0";
        QTest::newRow("300") << "300";
    }
    void projectOutOfRangeSendsNothing() {
        QFETCH(QString, project);
        Tool& t = *bench_->tool;
        const int before = bench_->sim->received().size();
        t.ui.projectField->setText(project);
        t.ui.readProjectButton->click();
        QCOMPARE(t.messages, QStringList{QStringLiteral("工程号出错，大于15或为0，请确定在1-15")});
        // The refusal must also leave no command pending and the button usable, or the user could
        // not correct the number and try again.
        QVERIFY(t.idle());
        QVERIFY(t.ui.readProjectButton->isEnabled());
        QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());
    }

    // An empty message marks a press that is accepted. On a refusal the text must stay exactly as
    // typed, so 4.6 remains 4.6 although it counts as 5.
    void pagingLimits_data() {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        // At the last segment or the first the press is refused, the segment unchanged.
        QTest::newRow("next at 5 of 5") << "5" << "5" << "nextSegmentButton" << kCountMessage << "5";
        QTest::newRow("next at 1 of 1") << "1" << "1" << "nextSegmentButton" << kCountMessage << "1";
        QTest::newRow("next at 4.6 of 5 rounds to the last") << "4.6" << "5" << "nextSegmentButton" << kCountMessage << "4.6";
        QTest::newRow("next at 15 of 15") << "15" << "15" << "nextSegmentButton" << kCountMessage << "15";
        QTest::newRow("previous at 1") << "1" << "5" << "previousSegmentButton" << kRangeMessage << "1";
        // 1.4 counts as 1, so the target would be 0.
        QTest::newRow("previous at 1.4 rounds to the first") << "1.4" << "5" << "previousSegmentButton" << kRangeMessage << "1.4";
        // Past the count, or no segment at all, is said as well.
        QTest::newRow("next at 6 of 5") << "6" << "5" << "nextSegmentButton" << kCountMessage << "6";
        QTest::newRow("next at 0 of 0") << "0" << "0" << "nextSegmentButton" << kCountMessage << "0";
        QTest::newRow("next at 5 of 6") << "5" << "6" << "nextSegmentButton" << QString() << "6";
        // 15 is below the count of 20, so the count check passes and the range check refuses the
        // target, 16.
        QTest::newRow("next stops at 15 whatever the count") << "15" << "20" << "nextSegmentButton" << kRangeMessage << "15";
        QTest::newRow("previous at 0") << "0" << "5" << "previousSegmentButton" << kRangeMessage << "0";
        // The target is what is checked, not the starting point: 16 leads to 15, which is valid,
        // while 17 in the next row leads to 16, which isn't.
        QTest::newRow("previous from 16 to 15") << "16" << "20" << "previousSegmentButton" << QString() << "15";
        QTest::newRow("previous from 17") << "17" << "20" << "previousSegmentButton" << kRangeMessage << "17";
        // A half goes to the even neighbour: 2.5 becomes 2 and the press leads to 1. Rounding up
        // to 3 would have led to 2.
        QTest::newRow("previous from 2.5 rounds to 2") << "2.5" << "5" << "previousSegmentButton" << QString() << "1";
    }
    void pagingLimits() {
        QFETCH(QString, segment);
        QFETCH(QString, count);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, after);
        Tool& t = *bench_->tool;
        const int before = bench_->sim->received().size();
        t.ui.segmentField->setText(segment);
        t.ui.segmentCountField->setText(count);
        // The button is found by its object name, so renaming it in the form breaks the rows that
        // name it.
        t.window.findChild<QPushButton*>(button)->click();
        // An accepted press needs a list with no entries; a list holding one empty string would
        // not compare equal.
        QCOMPARE(t.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(t.ui.segmentField->text(), after);
        QCOMPARE(t.ui.segmentCountField->text(), count);
        QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());  // paging sends nothing
    }

    // A read-back that can not complete ends at the time-out, to the
    // millisecond: the button comes back, the user is told what came back,
    // and the next read works.
    void brokenReadBacksEndAndRecover_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("short reply") << "set short 100"
                                     << QStringLiteral("读回的工程参数不完整（收到 100 字节，应为 256 字节），命令已取消！");
        QTest::newRow("reply for another project")
            << "set wrong-project 1" << QStringLiteral("控制器送回的是工程 3 的参数，而不是工程 2，命令已取消！");
        QTest::newRow("no reply") << "set silent 1" << QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！");
    }
    // Project 2 is read once properly, then again with the fault switched on, and a third time
    // with it off.
    void brokenReadBacksEndAndRecover() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        t.ui.projectField->setText("2");
        QVERIFY(t.send(t.ui.readProjectButton));  // a good capture first
        const ParameterBlock good = t.window.shownBlock();
        QVERIFY(sim.control(fault));
        // Taken from the simulated line's clock before the click, which is what makes an exact
        // comparison in milliseconds possible.
        const qint64 clickedAt = sim.line.clock.nowMs();
        t.ui.readProjectButton->click();
        // The extra 2000 ms lets a late ending reach the next line, where the comparison shows by
        // how much it was late.
        QVERIFY(t.waitIdle(Session::kReplyTimeoutMs + 2000));
        QCOMPARE(sim.line.clock.nowMs() - clickedAt, qint64(Session::kReplyTimeoutMs));
        QCOMPARE(t.messages, QStringList{message});
        QVERIFY(t.ui.readProjectButton->isEnabled());
        QCOMPARE(backColour(t.ui.readProjectButton), 0xFFFFC0u);
        QVERIFY(t.window.shownBlock() == good);  // a broken reply changes nothing
        // Keeps the first two words and sets the value to 0: "set short 100" becomes "set short
        // 0", which turns the fault off.
        QVERIFY(sim.control(fault.section(' ', 0, 1) + " 0"));
        t.messages.clear();
        QVERIFY(t.send(t.ui.readProjectButton));
    }

    // A value the controller acknowledged is what paging shows afterwards,
    // not the one the last read-back brought.
    void pagingShowsAcknowledgedValues() {
        Tool& t = *bench_->tool;
        t.ui.projectField->setText("1");
        t.ui.segmentCountField->setText("3");
        QVERIFY(t.send(t.ui.setProjectButton));
        QVERIFY(t.send(t.ui.readProjectButton));
        t.ui.segmentField->setText("2");
        t.ui.runDistanceField->setText("40000");
        QVERIFY(t.send(t.ui.setRunDistanceButton));
        QCOMPARE(t.window.statusText(), QStringLiteral("已设定 运行距离 = 40000（第2段）"));
        // Leaving segment 2 and returning forces its field to be filled again; otherwise 40000
        // could simply be the text typed above.
        t.ui.previousSegmentButton->click();
        QCOMPARE(t.ui.runDistanceField->text(), QString("0"));
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.ui.runDistanceField->text(), QString("40000"));
        QVERIFY(t.messages.isEmpty());
    }

    // Once a project is set up or read back, the segment buttons address
    // segment 1 rather than the 0 the field starts with.
    void segmentFieldShowsOneOnceAProjectIsChosen() {
        Tool& t = *bench_->tool;
        QCOMPARE(t.ui.segmentField->text(), QString("0"));
        t.ui.segmentCountField->setText("4");
        QVERIFY(t.send(t.ui.setProjectButton));
        QCOMPARE(t.ui.segmentField->text(), QString("1"));
        // The segment field isn't set here: the command relies on the 1 that setting up the
        // project put there.
        t.ui.runDistanceField->setText("5");
        QVERIFY2(t.send(t.ui.setRunDistanceButton), qPrintable(t.messages.join('|')));
    }

private:
    // Made in init and released in cleanup, so it is null outside a running test.
    std::unique_ptr<LineBench> bench_;
};

QTEST_MAIN(TestReadBack)
#include "test_read_back.moc"
