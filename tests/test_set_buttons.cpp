// The eleven "设 定" buttons end to end: for given field texts, either the
// exact frame on the wire and the state recorded, or the message shown and
// nothing sent.
#include "harness.h"
#include "protocol/frame.h"

using namespace harness;
using namespace stepper;
using stepper::ui::Monitorfrm;

namespace {

// "Text7=0;Text4=3;Combo3=反向" into the window's fields.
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
        bench_ = std::make_unique<Bench>();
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
        auto sent = [](const char* name, const char* button, const QString& fields, const char* wire, PendingState s) {
            QTest::newRow(name) << button << fields << wire << QString() << int(s);
        };
        auto refused = [](const char* name, const char* button, const QString& fields, const QString& message) {
            QTest::newRow(name) << button << fields << QString() << message << int(Idle);
        };

        sent("step angle 16 x 1.8, segment ignored", "Command4", "Text3=16;Text1=1.8;Text4=7", "FF AA 01 01 10 00 B4 00 00 00 6F", AwaitStepAngle);
        refused("step angle 0", "Command4", "Text3=16;Text1=0", unreasonable);
        refused("step angle 0.001 would send 0", "Command4", "Text3=16;Text1=0.001", unreasonable);
        refused("microsteps 0.4 would send 0", "Command4", "Text3=0.4;Text1=1.8", unreasonable);
        refused("step angle 2.56 is no byte", "Command4", "Text3=16;Text1=2.56", QStringLiteral("电机步进角超出范围，请输入0.01-2.55！"));
        refused("negative microsteps", "Command4", "Text3=-16;Text1=1.8", QStringLiteral("驱动对应细分数超出范围，请输入1-32767！"));
        refused("microsteps 32768", "Command4", "Text3=32768;Text1=1.8", QStringLiteral("驱动对应细分数超出范围，请输入1-32767！"));

        sent("distance per rev 1000, segment ignored", "Command5", "Text5=1000;Text4=7", "FF AA 01 02 E8 03 00 00 00 00 97", AwaitDistancePerRev);
        refused("distance per rev 0", "Command5", "Text5=0", QStringLiteral("单圈距离设定出错！"));
        refused("distance per rev 0.4 would send 0", "Command5", "Text5=0.4", QStringLiteral("单圈距离设定超出范围，请输入1-16777215！"));
        refused("distance per rev past 24 bits", "Command5", "Text5=16777216", QStringLiteral("单圈距离设定超出范围，请输入1-16777215！"));

        sent("run distance 0 on segment 3", "Command6", "Text7=0;Text4=3", "FF AA 01 03 00 00 00 00 00 03 B0", AwaitRunDistance);
        sent("run distance 16777215", "Command6", "Text7=16777215;Text4=15", "FF AA 01 03 FF FF FF 00 00 0F B9", AwaitRunDistance);
        refused("run distance -0.4", "Command6", "Text7=-0.4;Text4=3", QStringLiteral("运行距离设定出错！"));
        refused("run distance past 24 bits", "Command6", "Text7=16777216;Text4=3", QStringLiteral("运行距离设定超出范围，请输入0-16777215！"));
        refused("segment 0, as at start-up", "Command6", "Text7=5;Text4=0", segment);
        refused("segment 16", "Command6", "Text7=5;Text4=16", segment);

        sent("start frequency forward", "Command7", QStringLiteral("Text6=300;Combo3=正向;Text4=2"), "FF AA 01 04 00 2C 01 00 00 02 DD", AwaitStartFrequency);
        sent("start frequency reverse", "Command7", QStringLiteral("Text6=300;Combo3=反向;Text4=2"), "FF AA 01 04 01 2C 01 00 00 02 DE", AwaitStartFrequency);
        sent("any other direction text is reverse", "Command7", QStringLiteral("Text6=300;Combo3=正;Text4=2"), "FF AA 01 04 01 2C 01 00 00 02 DE", AwaitStartFrequency);
        refused("start frequency 0.4 rounds to 0", "Command7", QStringLiteral("Text6=0.4;Combo3=正向;Text4=2"), QStringLiteral("启动频率设置出错！"));
        refused("start frequency 32768", "Command7", QStringLiteral("Text6=32768;Text4=2"), QStringLiteral("电机启动速度（频率）超出范围，请输入1-32767！"));
        refused("start frequency without segment", "Command7", QStringLiteral("Text6=300;Text4=0"), segment);

        sent("accel 300 rpm 600 segment 15", "Command8", "Text11=300;Text8=600;Text4=15", "FF AA 01 05 2C 01 58 02 00 0F 45", AwaitAccelAndSpeed);
        refused("both 0: accel first", "Command8", "Text11=0;Text8=0;Text4=1", QStringLiteral("加减频率设置出错！"));
        refused("accel -5 is said, not silent", "Command8", "Text11=-5;Text8=100;Text4=1", QStringLiteral("加减频率设置出错！"));
        refused("rpm 0", "Command8", "Text11=100;Text8=0;Text4=1", QStringLiteral("运行速度设置出错！"));
        refused("rpm 40000", "Command8", "Text11=100;Text8=40000;Text4=1", QStringLiteral("电机运行速度（RPM）超出范围，请输入1-32767！"));

        sent("output 12", "Command9", "Text12=12;Text4=4", "FF AA 01 09 0C 00 00 00 00 04 C3", AwaitOutput);
        sent("output 0", "Command9", "Text12=0;Text4=4", "FF AA 01 09 00 00 00 00 00 04 B7", AwaitOutput);
        refused("output 13", "Command9", "Text12=13;Text4=4", QStringLiteral("输出设定出错！"));
        refused("output -1", "Command9", "Text12=-1;Text4=4", QStringLiteral("输出设定超出范围，请输入0-12！"));

        sent("delay 500", "Command10", "Text13=500;Text4=5", "FF AA 01 06 F4 01 00 00 00 05 AA", AwaitDelay);
        refused("delay -1", "Command10", "Text13=-1;Text4=5", QStringLiteral("延时时间设定出错！"));
        refused("delay past 24 bits", "Command10", "Text13=1e9;Text4=5", QStringLiteral("本步延时设定超出范围，请输入0-16777215！"));

        sent("start port 8", "Command11", "Text14=8;Text4=6", "FF AA 01 07 08 00 00 00 00 06 BF", AwaitStartPort);
        refused("start port 9", "Command11", "Text14=9;Text4=6", QStringLiteral("启动口设定出错！"));
        sent("stop port 3", "Command12", "Text15=3;Text4=6", "FF AA 01 08 03 00 00 00 00 06 BB", AwaitStopPort);
        refused("stop port 9 names the stop port", "Command12", "Text15=9;Text4=6", QStringLiteral("停止口设定出错！"));

        sent("segment loop", "Command13", "Text18=2;Text19=5;Text16=3;Text4=0", "FF AA BA 02 05 03 00 00 00 00 6D", AwaitSegmentLoop);
        refused("segment loops 256", "Command13", "Text18=2;Text19=5;Text16=256", QStringLiteral("段循环次数超出范围，请输入0-255！"));
        sent("project loops", "Command14", "Text17=9;Text4=0", "FF AA BD 09 00 00 00 00 00 00 6F", AwaitProjectLoops);
        refused("project loops -1", "Command14", "Text17=-1", QStringLiteral("工程循环次数超出范围，请输入0-255！"));
    }

    void buttons() {
        QFETCH(QString, button);
        QFETCH(QString, fields);
        QFETCH(QString, wire);
        QFETCH(QString, message);
        QFETCH(int, state);
        Tool& t = *bench_->tool;
        Sim& sim = *bench_->sim;
        t.messages.clear();
        fill(t, fields);
        const QStringList typed = fieldTexts(t);
        const int before = sim.received().size();
        auto* b = t.window.findChild<QPushButton*>(button);
        b->click();
        QCOMPARE(int(t.window.pendingCommand()), state);
        if (wire.isEmpty()) {
            QCOMPARE(t.messages, QStringList{message});
            QTest::qWait(60);
            QCOMPARE(sim.received().size(), before);
        } else {
            QVERIFY2(t.messages.isEmpty(), qPrintable(t.messages.join('|')));
            // Any button while it is pending: only the busy message.
            t.ui.Command14->click();
            QCOMPARE(t.messages, QStringList{Monitorfrm::kBusyMessage});
            t.messages.clear();
            QVERIFY(t.waitIdle());
            QVERIFY(sim.waitForReceived(before + 1));
            QCOMPARE(sim.received().mid(before), QStringList{wire});
        }
        // The fields keep what the user typed.
        QCOMPARE(fieldTexts(t), typed);
        QCOMPARE(stepper::ui::backColour(t.ui.Command4), 0xFFFFC0u);  // restored once answered
    }

    // Every parameter of segment 3, saved and read back from the controller.
    void segmentThreeRoundTrip() {
        Tool& t = *bench_->tool;
        t.messages.clear();
        fill(t, "Text9=2;Text10=5");
        QVERIFY(t.send(t.ui.Command24));
        fill(t, QStringLiteral("Text4=3;Text3=32;Text1=0.9;Text5=4000;Text7=70000;Combo3=反向;Text6=1200;"
                               "Text11=2500;Text8=30000;Text12=11;Text13=65536;Text14=7;Text15=8;"
                               "Text18=2;Text19=4;Text16=6;Text17=250"));
        for (QPushButton* b : {t.ui.Command4, t.ui.Command5, t.ui.Command6, t.ui.Command7, t.ui.Command8, t.ui.Command9,
                               t.ui.Command10, t.ui.Command11, t.ui.Command12, t.ui.Command13, t.ui.Command14,
                               t.ui.Command15})
            QVERIFY2(t.send(b), qPrintable(b->objectName() + ": " + t.messages.join('|')));
        QVERIFY(t.send(t.ui.Command25));
        const ParameterBlock& block = t.window.reception().parameterBlock;
        const std::uint8_t header[11] = {32, 0, 90, 5, 0xA0, 0x0F, 0x00, 2, 4, 6, 250};
        for (int i = 0; i < 11; ++i) QCOMPARE(int(block[i]), int(header[i]));
        const std::uint8_t record[16] = {0xB0, 0x04, 0xC4, 0x09, 0x30, 0x75, 1, 0x70, 0x11, 0x01,
                                         11, 0x00, 0x00, 0x01, 7, 8};
        for (int i = 0; i < 16; ++i) QCOMPARE(int(block[11 + 32 + i]), int(record[i]));
        // And the window shows it: the header now, segment 3 two pages on.
        QCOMPARE(t.ui.Text1->text(), QString("0.9"));
        QCOMPARE(t.ui.Text5->text(), QString("4000"));
        t.ui.Command3->click();
        t.ui.Command3->click();
        QCOMPARE(t.ui.Text4->text(), QString("3"));
        QCOMPARE(t.ui.Text7->text(), QString("70000"));
        QCOMPARE(t.ui.Combo3->currentText(), QStringLiteral("反向"));
        QCOMPARE(t.ui.Text13->text(), QString("65536"));
        QVERIFY(t.messages.isEmpty());
    }

private:
    std::unique_ptr<Bench> bench_;
};

QTEST_MAIN(TestSetButtons)
#include "test_set_buttons.moc"
