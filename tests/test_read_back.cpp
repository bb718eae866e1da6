// Reading a project back and paging through its segments, end to end.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::backColour;
using stepper::ui::Monitorfrm;

namespace {

const QString kRangeMessage = QStringLiteral("段号必须在1-15范围内！");
const QString kCountMessage = QStringLiteral("段号必须在前面设定的段数范围内！");

// Distinct values for segment n.
struct SegmentValues {
    int start, accel, rpm, distance, output, delay, startPort, stopPort;
    bool reverse;
};
SegmentValues valuesFor(int n) {
    return {100 * n, 200 + n, 300 + n, 70000 + n, n, 1000 * n, n % 9, (n + 1) % 9, n % 2 == 0};
}

QStringList headerTexts(const stepper::ui::Form& ui) {
    return {ui.Text1->text(), ui.Text3->text(), ui.Text5->text(), ui.Text10->text(),
            ui.Text16->text(), ui.Text17->text(), ui.Text18->text(), ui.Text19->text()};
}

void checkSegmentShown(const stepper::ui::Form& ui, int n) {
    const SegmentValues v = valuesFor(n);
    QCOMPARE(ui.Text4->text(), QString::number(n));
    QCOMPARE(ui.Text6->text(), QString::number(v.start));
    QCOMPARE(ui.Text11->text(), QString::number(v.accel));
    QCOMPARE(ui.Text8->text(), QString::number(v.rpm));
    QCOMPARE(ui.Text7->text(), QString::number(v.distance));
    QCOMPARE(ui.Text12->text(), QString::number(v.output));
    QCOMPARE(ui.Text13->text(), QString::number(v.delay));
    QCOMPARE(ui.Text14->text(), QString::number(v.startPort));
    QCOMPARE(ui.Text15->text(), QString::number(v.stopPort));
    QCOMPARE(ui.Combo3->currentText(), v.reverse ? QStringLiteral("反向") : QStringLiteral("正向"));
}

}  // namespace

class TestReadBack : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bench_ = std::make_unique<Bench>();
        QVERIFY(bench_->opened);
    }
    void cleanup() { bench_.reset(); }

    void beforeAnyReadBackSegmentsShowZero() {
        Tool& t = *bench_->tool;
        t.ui.Text4->setText("1");
        t.ui.Text10->setText("3");
        t.ui.Text7->setText("55");
        t.ui.Combo3->setCurrentIndex(1);
        t.ui.Command3->click();
        QCOMPARE(t.ui.Text4->text(), QString("2"));
        QCOMPARE(t.ui.Text7->text(), QString("0"));
        QCOMPARE(t.ui.Combo3->currentText(), QStringLiteral("正向"));
        QVERIFY(t.messages.isEmpty());
    }

    void fiveSegmentsWrittenReadAndPaged() {
        Tool& t = *bench_->tool;
        t.ui.Text9->setText("4");
        t.ui.Text10->setText("5");
        QVERIFY(t.send(t.ui.Command24));
        t.ui.Text3->setText("8");
        t.ui.Text1->setText("0.75");
        QVERIFY(t.send(t.ui.Command4));
        t.ui.Text5->setText("123456");
        QVERIFY(t.send(t.ui.Command5));
        t.ui.Text18->setText("2");
        t.ui.Text19->setText("4");
        t.ui.Text16->setText("3");
        QVERIFY(t.send(t.ui.Command13));
        t.ui.Text17->setText("7");
        QVERIFY(t.send(t.ui.Command14));
        for (int n = 1; n <= 5; ++n) {
            const SegmentValues v = valuesFor(n);
            t.ui.Text4->setText(QString::number(n));
            t.ui.Text6->setText(QString::number(v.start));
            t.ui.Combo3->setCurrentIndex(v.reverse ? 1 : 0);
            t.ui.Text11->setText(QString::number(v.accel));
            t.ui.Text8->setText(QString::number(v.rpm));
            t.ui.Text7->setText(QString::number(v.distance));
            t.ui.Text12->setText(QString::number(v.output));
            t.ui.Text13->setText(QString::number(v.delay));
            t.ui.Text14->setText(QString::number(v.startPort));
            t.ui.Text15->setText(QString::number(v.stopPort));
            for (QPushButton* b : {t.ui.Command6, t.ui.Command7, t.ui.Command8, t.ui.Command9, t.ui.Command10,
                                   t.ui.Command11, t.ui.Command12})
                QVERIFY2(t.send(b), qPrintable(b->objectName() + ": " + t.messages.join('|')));
        }
        // Clear the window's fields, then read the project back.
        for (QLineEdit* e : t.window.findChildren<QLineEdit*>())
            if (e != t.ui.Text9 && e != t.ui.Text2) e->setText("0");
        t.ui.Text4->setText("4");
        t.ui.Command25->click();
        QCOMPARE(t.window.pendingCommand(), AwaitReadBack);
        QCOMPARE(t.window.link().receiveThreshold(), SerialLink::kReadBackThreshold);
        QCOMPARE(backColour(t.ui.Command25), 0x0000FFu);
        QVERIFY(!t.ui.Command25->isEnabled());
        QVERIFY(t.waitIdle());
        QVERIFY(t.messages.isEmpty());
        QCOMPARE(t.window.link().receiveThreshold(), SerialLink::kDefaultThreshold);
        QCOMPARE(backColour(t.ui.Command25), 0xFFFFC0u);
        QVERIFY(t.ui.Command25->isEnabled());
        QCOMPARE(bench_->sim->received().last(), QString("FF AA AE 04 00 00 00 00 00 00 5B"));

        const QStringList header = {"0.75", "8", "123456", "5", "3", "7", "2", "4"};
        QCOMPARE(headerTexts(t.ui), header);
        checkSegmentShown(t.ui, 1);  // segment 1, whatever was shown before
        for (int n = 2; n <= 5; ++n) {
            t.ui.Command3->click();
            checkSegmentShown(t.ui, n);
        }
        t.ui.Command3->click();
        QCOMPARE(t.messages, QStringList{kCountMessage});
        checkSegmentShown(t.ui, 5);
        for (int n = 4; n >= 1; --n) {
            t.ui.Command2->click();
            checkSegmentShown(t.ui, n);
        }
        t.ui.Command2->click();
        QCOMPARE(t.messages, QStringList({kCountMessage, kRangeMessage}));
        QCOMPARE(t.ui.Text4->text(), QString("1"));
        QCOMPARE(headerTexts(t.ui), header);  // paging never touches the header
    }

    void projectOutOfRangeSendsNothing_data() {
        QTest::addColumn<QString>("project");
        QTest::newRow("16") << "16";
        QTest::newRow("0") << "0";
        QTest::newRow("300") << "300";
    }
    void projectOutOfRangeSendsNothing() {
        QFETCH(QString, project);
        Tool& t = *bench_->tool;
        t.ui.Text9->setText(project);
        t.ui.Command25->click();
        QCOMPARE(t.messages, QStringList{QStringLiteral("工程号出错，大于15或为0，请确定在1-15")});
        QVERIFY(t.idle());
        QVERIFY(t.ui.Command25->isEnabled());
        QTest::qWait(60);
        QCOMPARE(bench_->sim->received().size(), 0);
    }

    void pagingLimits_data() {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::newRow("next at 5 of 5") << "5" << "5" << "Command3" << kCountMessage << "5";
        QTest::newRow("next at 5 of 6") << "5" << "6" << "Command3" << QString() << "6";
        QTest::newRow("next stops at 15 whatever the count") << "15" << "20" << "Command3" << kRangeMessage << "15";
        QTest::newRow("previous at 1") << "1" << "5" << "Command2" << kRangeMessage << "1";
        QTest::newRow("previous at 0") << "0" << "5" << "Command2" << kRangeMessage << "0";
        QTest::newRow("previous from 16 to 15") << "16" << "20" << "Command2" << QString() << "15";
        QTest::newRow("previous from 17") << "17" << "20" << "Command2" << kRangeMessage << "17";
        QTest::newRow("previous from 2.5 rounds to 2") << "2.5" << "5" << "Command2" << QString() << "1";
    }
    void pagingLimits() {
        QFETCH(QString, segment);
        QFETCH(QString, count);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, after);
        Tool& t = *bench_->tool;
        t.ui.Text4->setText(segment);
        t.ui.Text10->setText(count);
        t.window.findChild<QPushButton*>(button)->click();
        QCOMPARE(t.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(t.ui.Text4->text(), after);
        QCOMPARE(t.ui.Text10->text(), count);
    }

    // A read-back that can not complete ends by the time-out: the button and
    // the threshold come back, the user is told, and the next read works.
    void brokenReadBacksEndAndRecover_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("short reply") << "set short 100";
        QTest::newRow("reply for another project") << "set wrong-project 1";
        QTest::newRow("no reply") << "set silent 1";
    }
    void brokenReadBacksEndAndRecover() {
        QFETCH(QString, fault);
        Tool& t = *bench_->tool;
        Sim& sim = *bench_->sim;
        t.ui.Text9->setText("2");
        QVERIFY(t.send(t.ui.Command25));  // a good capture first
        const ParameterBlock good = t.window.reception().parameterBlock;
        QVERIFY(sim.control(fault));
        t.ui.Command25->click();
        QVERIFY(t.waitIdle(PendingCommand::kReplyTimeoutMs + 2000));
        QCOMPARE(t.messages, QStringList{Monitorfrm::kNoReplyMessage});
        QVERIFY(t.ui.Command25->isEnabled());
        QCOMPARE(backColour(t.ui.Command25), 0xFFFFC0u);
        QCOMPARE(t.window.link().receiveThreshold(), SerialLink::kDefaultThreshold);
        QVERIFY(t.window.reception().parameterBlock == good);  // a broken reply changes nothing
        QVERIFY(sim.control(fault.section(' ', 0, 1) + " 0"));
        t.messages.clear();
        QVERIFY(t.send(t.ui.Command25));
    }

private:
    std::unique_ptr<Bench> bench_;
};

QTEST_MAIN(TestReadBack)
#include "test_read_back.moc"
