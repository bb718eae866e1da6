// The eleven "设 定" buttons end to end against the simulated controller in
// process: for given field texts, either the exact frame on the wire and the
// state recorded, or the message shown and nothing sent.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::MainWindow;

namespace {

// "runDistanceField=0;segmentField=3;directionList=反向" into the window's fields.
void fill(Tool& t, const QString& fields) {
    for (const QString& pair : fields.split(';', Qt::SkipEmptyParts)) {
        const QString name = pair.section('=', 0, 0);
        const QString value = pair.section('=', 1);
        if (auto* edit = t.window.findChild<QLineEdit*>(name))
            edit->setText(value);
        else if (auto* list = t.window.findChild<QComboBox*>(name))
            list->setEditText(value);
        else
            QFAIL(qPrintable("no field " + name));
    }
}

// Every text field's text, in a fixed order.
QStringList fieldTexts(const Tool& t) {
    QStringList texts;
    for (const QLineEdit* e : t.window.findChildren<QLineEdit*>()) texts << e->text();
    return texts;
}

}  // namespace

class TestSetButtons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        bench_ = std::make_unique<LineBench>();
        QVERIFY(bench_->opened);
    }
    void cleanupTestCase() { bench_.reset(); }

    void buttons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("wire");     // the frame sent, or empty
        QTest::addColumn<QString>("message");  // the message shown, or empty
        QTest::addColumn<int>("state");

        const QString unreasonable = QStringLiteral("设定参数存在不合理！");
        const QString segment = QStringLiteral("段号必须在1-15范围内！");
        auto sent = [](const char* name, const char* button, const QString& fields, const char* wire, Command s) {
            QTest::newRow(name) << button << fields << wire << QString() << int(s);
        };
        auto refused = [](const char* name, const char* button, const QString& fields, const QString& message) {
            QTest::newRow(name) << button << fields << QString() << message << -1;
        };

        sent("step angle 16 x 1.8, segment ignored", "setStepAngleButton", "microstepsField=16;stepAngleField=1.8;segmentField=7", "FF AA 01 01 10 00 B4 00 00 00 6F", Command::SetStepAngle);
        refused("step angle 0", "setStepAngleButton", "microstepsField=16;stepAngleField=0", unreasonable);
        refused("step angle 0.001 would send 0", "setStepAngleButton", "microstepsField=16;stepAngleField=0.001", unreasonable);
        refused("microsteps 0.4 would send 0", "setStepAngleButton", "microstepsField=0.4;stepAngleField=1.8", unreasonable);
        refused("step angle 2.56 is no byte", "setStepAngleButton", "microstepsField=16;stepAngleField=2.56", QStringLiteral("电机步进角超出范围，请输入0.01-2.55！"));
        refused("negative microsteps", "setStepAngleButton", "microstepsField=-16;stepAngleField=1.8", QStringLiteral("驱动对应细分数超出范围，请输入1-32767！"));
        refused("microsteps 32768", "setStepAngleButton", "microstepsField=32768;stepAngleField=1.8", QStringLiteral("驱动对应细分数超出范围，请输入1-32767！"));

        sent("distance per rev 1000, segment ignored", "setDistancePerRevButton", "distancePerRevField=1000;segmentField=7", "FF AA 01 02 E8 03 00 00 00 00 97", Command::SetDistancePerRev);
        refused("distance per rev 0", "setDistancePerRevButton", "distancePerRevField=0", QStringLiteral("单圈距离设定出错！"));
        refused("distance per rev 0.4 would send 0", "setDistancePerRevButton", "distancePerRevField=0.4", QStringLiteral("单圈距离设定超出范围，请输入1-16777215！"));
        refused("distance per rev past 24 bits", "setDistancePerRevButton", "distancePerRevField=16777216", QStringLiteral("单圈距离设定超出范围，请输入1-16777215！"));

        sent("run distance 0 on segment 3", "setRunDistanceButton", "runDistanceField=0;segmentField=3", "FF AA 01 03 00 00 00 00 00 03 B0", Command::SetRunDistance);
        sent("run distance 16777215", "setRunDistanceButton", "runDistanceField=16777215;segmentField=15", "FF AA 01 03 FF FF FF 00 00 0F B9", Command::SetRunDistance);
        refused("run distance -0.4", "setRunDistanceButton", "runDistanceField=-0.4;segmentField=3", QStringLiteral("运行距离设定出错！"));
        refused("run distance past 24 bits", "setRunDistanceButton", "runDistanceField=16777216;segmentField=3", QStringLiteral("运行距离设定超出范围，请输入0-16777215！"));
        refused("segment 0, as at start-up", "setRunDistanceButton", "runDistanceField=5;segmentField=0", segment);
        refused("segment 16", "setRunDistanceButton", "runDistanceField=5;segmentField=16", segment);

        sent("start frequency forward", "setStartFrequencyButton", QStringLiteral("startFrequencyField=300;directionList=正向;segmentField=2"), "FF AA 01 04 00 2C 01 00 00 02 DD", Command::SetStartFrequency);
        sent("start frequency reverse", "setStartFrequencyButton", QStringLiteral("startFrequencyField=300;directionList=反向;segmentField=2"), "FF AA 01 04 01 2C 01 00 00 02 DE", Command::SetStartFrequency);
        sent("any other direction text is reverse", "setStartFrequencyButton", QStringLiteral("startFrequencyField=300;directionList=正;segmentField=2"), "FF AA 01 04 01 2C 01 00 00 02 DE", Command::SetStartFrequency);
        refused("start frequency 0.4 rounds to 0", "setStartFrequencyButton", QStringLiteral("startFrequencyField=0.4;directionList=正向;segmentField=2"), QStringLiteral("启动频率设置出错！"));
        refused("start frequency 32768", "setStartFrequencyButton", QStringLiteral("startFrequencyField=32768;segmentField=2"), QStringLiteral("电机启动速度（频率）超出范围，请输入1-32767！"));
        refused("start frequency without segment", "setStartFrequencyButton", QStringLiteral("startFrequencyField=300;segmentField=0"), segment);

        sent("accel 300 rpm 600 segment 15", "setAccelAndSpeedButton", "accelField=300;speedField=600;segmentField=15", "FF AA 01 05 2C 01 58 02 00 0F 45", Command::SetAccelAndSpeed);
        refused("both 0: accel first", "setAccelAndSpeedButton", "accelField=0;speedField=0;segmentField=1", QStringLiteral("加减频率设置出错！"));
        refused("accel -5 is said, not silent", "setAccelAndSpeedButton", "accelField=-5;speedField=100;segmentField=1", QStringLiteral("加减频率设置出错！"));
        refused("rpm 0", "setAccelAndSpeedButton", "accelField=100;speedField=0;segmentField=1", QStringLiteral("运行速度设置出错！"));
        refused("rpm 40000", "setAccelAndSpeedButton", "accelField=100;speedField=40000;segmentField=1", QStringLiteral("电机运行速度（RPM）超出范围，请输入1-32767！"));

        sent("output 12", "setOutputButton", "outputField=12;segmentField=4", "FF AA 01 09 0C 00 00 00 00 04 C3", Command::SetOutput);
        sent("output 0", "setOutputButton", "outputField=0;segmentField=4", "FF AA 01 09 00 00 00 00 00 04 B7", Command::SetOutput);
        refused("output 13", "setOutputButton", "outputField=13;segmentField=4", QStringLiteral("输出设定出错！"));
        refused("output -1", "setOutputButton", "outputField=-1;segmentField=4", QStringLiteral("输出设定超出范围，请输入0-12！"));

        sent("delay 500", "setDelayButton", "delayField=500;segmentField=5", "FF AA 01 06 F4 01 00 00 00 05 AA", Command::SetDelay);
        refused("delay -1", "setDelayButton", "delayField=-1;segmentField=5", QStringLiteral("延时时间设定出错！"));
        refused("delay past 24 bits", "setDelayButton", "delayField=1e9;segmentField=5", QStringLiteral("本步延时设定超出范围，请输入0-16777215！"));

        sent("start port 8", "setStartPortButton", "startPortField=8;segmentField=6", "FF AA 01 07 08 00 00 00 00 06 BF", Command::SetStartPort);
        refused("start port 9", "setStartPortButton", "startPortField=9;segmentField=6", QStringLiteral("启动口设定出错！"));
        sent("stop port 3", "setStopPortButton", "stopPortField=3;segmentField=6", "FF AA 01 08 03 00 00 00 00 06 BB", Command::SetStopPort);
        refused("stop port 9 names the stop port", "setStopPortButton", "stopPortField=9;segmentField=6", QStringLiteral("停止口设定出错！"));

        sent("segment loop", "setSegmentLoopButton", "firstSegmentField=2;lastSegmentField=5;segmentLoopsField=3;segmentField=0", "FF AA BA 02 05 03 00 00 00 00 6D", Command::SetSegmentLoop);
        refused("first segment 200 does not exist", "setSegmentLoopButton", "firstSegmentField=200;lastSegmentField=0;segmentLoopsField=3", QStringLiteral("起始段超出范围，请输入0-15！"));
        refused("last segment 16", "setSegmentLoopButton", "firstSegmentField=1;lastSegmentField=16;segmentLoopsField=3", QStringLiteral("结束段超出范围，请输入0-15！"));
        sent("segment loop 0 to 15", "setSegmentLoopButton", "firstSegmentField=0;lastSegmentField=15;segmentLoopsField=0", "FF AA BA 00 0F 00 00 00 00 00 72", Command::SetSegmentLoop);
        refused("segment loops 256", "setSegmentLoopButton", "firstSegmentField=2;lastSegmentField=5;segmentLoopsField=256", QStringLiteral("段循环次数超出范围，请输入0-255！"));
        // A field that is not wholly one number is refused, naming the field;
        // full-width characters read as their ordinary forms.
        refused("thousands separator", "setRunDistanceButton", "runDistanceField=12,000;segmentField=3", QStringLiteral("运行距离设定不是有效数字：12,000（数字中不能有逗号）"));
        refused("trailing letters", "setRunDistanceButton", "runDistanceField=12abc;segmentField=3", QStringLiteral("运行距离设定不是有效数字：12abc"));
        refused("decimal comma", "setStepAngleButton", "microstepsField=16;stepAngleField=1,8", QStringLiteral("电机步进角不是有效数字：1,8（数字中不能有逗号）"));
        refused("empty field", "setDelayButton", "delayField=;segmentField=3", QStringLiteral("本步延时设定不是有效数字："));
        refused("segment not a number", "setDelayButton", "delayField=5;segmentField=x", QStringLiteral("当前设定段号不是有效数字：x"));
        sent("full-width digits and point", "setStepAngleButton", QStringLiteral("microstepsField=１６;stepAngleField=１．８"), "FF AA 01 01 10 00 B4 00 00 00 6F", Command::SetStepAngle);
        sent("blanks anywhere, hex constant", "setRunDistanceButton", "runDistanceField= &H9C 40 ;segmentField=3", "FF AA 01 03 40 9C 00 00 00 03 8C", Command::SetRunDistance);
        sent("project loops", "setProjectLoopsButton", "projectLoopsField=9;segmentField=0", "FF AA BD 09 00 00 00 00 00 00 6F", Command::SetProjectLoops);
        refused("project loops -1", "setProjectLoopsButton", "projectLoopsField=-1", QStringLiteral("工程循环次数超出范围，请输入0-255！"));
    }

    void buttons() {
        QFETCH(QString, button);
        QFETCH(QString, fields);
        QFETCH(QString, wire);
        QFETCH(QString, message);
        QFETCH(int, state);
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        t.messages.clear();
        fill(t, fields);
        const QStringList typed = fieldTexts(t);
        const int before = sim.received().size();
        auto* b = t.window.findChild<QPushButton*>(button);
        b->click();
        QCOMPARE(t.pendingCode(), state);
        if (wire.isEmpty()) {
            QCOMPARE(t.messages, QStringList{message});
            QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());
        } else {
            QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
            // Any button while it is pending: only the busy message.
            t.ui.setProjectLoopsButton->click();
            QCOMPARE(t.messages, QStringList{stepper::Desk::busyMessage()});
            t.messages.clear();
            QVERIFY(t.waitIdle());
            QVERIFY(sim.waitForReceived(before + 1));
            QCOMPARE(sim.received().mid(before), QStringList{wire});
        }
        // The fields keep what the user typed.
        QCOMPARE(fieldTexts(t), typed);
        QCOMPARE(stepper::ui::backColour(t.ui.setStepAngleButton), 0xFFFFC0u);  // restored once answered
    }

    // Every parameter of segment 3, saved and read back from the controller.
    void segmentThreeRoundTrip() {
        Tool& t = *bench_->tool;
        t.messages.clear();
        fill(t, "projectField=2;segmentCountField=5");
        QVERIFY(t.send(t.ui.setProjectButton));
        fill(t, QStringLiteral("segmentField=3;microstepsField=32;stepAngleField=0.9;distancePerRevField=4000;runDistanceField=70000;directionList=反向;startFrequencyField=1200;"
                               "accelField=2500;speedField=30000;outputField=11;delayField=65536;startPortField=7;stopPortField=8;"
                               "firstSegmentField=2;lastSegmentField=4;segmentLoopsField=6;projectLoopsField=250"));
        for (QPushButton* b : {t.ui.setStepAngleButton, t.ui.setDistancePerRevButton, t.ui.setRunDistanceButton, t.ui.setStartFrequencyButton, t.ui.setAccelAndSpeedButton, t.ui.setOutputButton,
                               t.ui.setDelayButton, t.ui.setStartPortButton, t.ui.setStopPortButton, t.ui.setSegmentLoopButton, t.ui.setProjectLoopsButton,
                               t.ui.saveProjectButton})
            QVERIFY2(t.send(b), qPrintable(b->objectName() + ": " + t.messages.join('|')));
        QVERIFY(t.send(t.ui.readProjectButton));
        const ParameterBlock& block = t.window.shownBlock();
        const std::uint8_t header[11] = {32, 0, 90, 5, 0xA0, 0x0F, 0x00, 2, 4, 6, 250};
        for (int i = 0; i < 11; ++i) QCOMPARE(int(block[i]), int(header[i]));
        const std::uint8_t record[16] = {0xB0, 0x04, 0xC4, 0x09, 0x30, 0x75, 1, 0x70, 0x11, 0x01,
                                         11, 0x00, 0x00, 0x01, 7, 8};
        for (int i = 0; i < 16; ++i) QCOMPARE(int(block[11 + 32 + i]), int(record[i]));
        // And the window shows it: the header now, segment 3 two pages on.
        QCOMPARE(t.ui.stepAngleField->text(), QString("0.9"));
        QCOMPARE(t.ui.distancePerRevField->text(), QString("4000"));
        t.ui.nextSegmentButton->click();
        t.ui.nextSegmentButton->click();
        QCOMPARE(t.ui.segmentField->text(), QString("3"));
        QCOMPARE(t.ui.runDistanceField->text(), QString("70000"));
        QCOMPARE(t.ui.directionList->currentText(), QStringLiteral("反向"));
        QCOMPARE(t.ui.delayField->text(), QString("65536"));
        QVERIFY(t.messages.isEmpty());
    }

    // Enter in a field presses the button that sends it, whichever of its
    // button's fields it is; a field no single button sends presses none.
    void enterPressesTheFieldsButton_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("wire");  // the frame sent, or empty
        QTest::newRow("run distance") << "runDistanceField" << int(Qt::Key_Return) << "runDistanceField=0;segmentField=3" << "FF AA 01 03 00 00 00 00 00 03 B0";
        QTest::newRow("the keypad's Enter") << "runDistanceField" << int(Qt::Key_Enter) << "runDistanceField=0;segmentField=3" << "FF AA 01 03 00 00 00 00 00 03 B0";
        QTest::newRow("microsteps, the first of two") << "microstepsField" << int(Qt::Key_Return) << "microstepsField=16;stepAngleField=1.8" << "FF AA 01 01 10 00 B4 00 00 00 6F";
        QTest::newRow("run speed, the second of two") << "speedField" << int(Qt::Key_Return) << "accelField=300;speedField=600;segmentField=15" << "FF AA 01 05 2C 01 58 02 00 0F 45";
        QTest::newRow("the direction, sent with the start frequency") << "directionList" << int(Qt::Key_Return) << QStringLiteral("startFrequencyField=300;directionList=反向;segmentField=2") << "FF AA 01 04 01 2C 01 00 00 02 DE";
        QTest::newRow("last segment of the loop") << "lastSegmentField" << int(Qt::Key_Return) << "firstSegmentField=2;lastSegmentField=5;segmentLoopsField=3;segmentField=0" << "FF AA BA 02 05 03 00 00 00 00 6D";
        QTest::newRow("project loops") << "projectLoopsField" << int(Qt::Key_Return) << "projectLoopsField=9;segmentField=0" << "FF AA BD 09 00 00 00 00 00 00 6F";
        QTest::newRow("the project number: read or set, so neither") << "projectField" << int(Qt::Key_Return) << "projectField=2" << QString();
        QTest::newRow("the segment shown") << "segmentField" << int(Qt::Key_Return) << "segmentField=3" << QString();
    }
    void enterPressesTheFieldsButton() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, fields);
        QFETCH(QString, wire);
        Tool& t = *bench_->tool;
        LineSim& sim = *bench_->sim;
        t.messages.clear();
        fill(t, fields);
        const int before = sim.received().size();
        // The key goes where the keyboard is: a field, or the list itself,
        // which hands it to its editor.
        QTest::keyClick(t.window.findChild<QWidget*>(field), Qt::Key(key));
        if (wire.isEmpty()) {
            QCOMPARE(bench_->receivedBeforeMarker(before).join(QLatin1Char('|')), QString());
        } else {
            QVERIFY(t.waitIdle());
            QVERIFY(sim.waitForReceived(before + 1));
            QCOMPARE(sim.received().mid(before), QStringList{wire});
        }
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

    // Enter in the port field opens the port it names; on the port already
    // open it leaves it open, where the button would close it.
    void enterInThePortFieldOpensIt() {
        Tool& t = *bench_->tool;
        t.messages.clear();
        t.desk().close();
        QVERIFY(!t.desk().isOpen());
        t.ui.portField->setText(bench_->sim->device());
        QTest::keyClick(t.ui.portField, Qt::Key_Return);
        QVERIFY(t.desk().isOpen());
        QTest::keyClick(t.ui.portField, Qt::Key_Return);
        QVERIFY(t.desk().isOpen());
        QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
    }

private:
    std::unique_ptr<LineBench> bench_;
};

QTEST_MAIN(TestSetButtons)
#include "test_set_buttons.moc"
