// The traffic monitor's and the trace's lines: what each frame sent and each
// reception means, with its time, direction and bytes.
#include <QtTest>

#include "model/commands.h"
#include "frame_oracle.h"
#include "session/traffic.h"

using namespace stepper;

namespace {

QByteArray bytesOf(const CommandFrame& f) { return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())); }

}  // namespace

class TestTraffic : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");  // the frame on the line, for a reception
        QTest::addColumn<QString>("line");
        const auto out = [](const char* name, const CommandFrame& f, const char* meaning) {
            QTest::newRow(name) << true << bytesOf(f) << QByteArray()
                                << QStringLiteral("12:00:01.234 → %1  %2")
                                       .arg(QString::fromStdString(toHex(f)), QString::fromUtf8(meaning));
        };
        out("step angle", frameSetStepAngle(16, 180), "驱动对应细分数 = 16，电机步进角 = 1.8");
        out("distance per rev", frameSetDistancePerRev(1000), "单圈距离 = 1000");
        out("run distance", frameSetRunDistance(40000, 3), "运行距离 = 40000（第3段）");
        out("start frequency", frameSetStartFrequency(0, 300, 3), "运行方向选择 = 正向，电机启动速度（频率） = 300（第3段）");
        out("accel and speed", frameSetAccelAndSpeed(1000, 600, 3), "加减速（频率） = 1000，电机运行速度（RPM） = 600（第3段）");
        out("delay", frameSetDelay(1500, 3), "本步延时 = 1500（第3段）");
        out("start port", frameSetStartPort(1, 3), "启动口 = 1（第3段）");
        out("stop port", frameSetStopPort(2, 3), "停止口 = 2（第3段）");
        out("output", frameSetOutput(5, 3), "输出 = 5（第3段）");
        out("run", frameRunProject(), "启动本工程运行");
        out("stop", frameStopProject(), "停止本工程运行");
        out("clear project", frameClearProject(3), "工程 3 参数清零");
        out("read", frameReadProject(3), "读取工程 3");
        out("clear all", frameClearAll(1), "所有参数清零");
        out("segment loop", frameSetSegmentLoop(1, 2, 2), "起始段 = 1，结束段 = 2，段循环次数 = 2");
        out("save", frameSaveProject(), "工程参数保存");
        out("project loops", frameSetProjectLoops(3), "工程循环次数 = 3");
        out("set project", frameSetProject(3, 2), "工程号 = 3，工程段数（步数） = 2");

        CommandFrame bad = frameRunProject();
        bad[10] = 0x00;
        QTest::newRow("bad checksum") << true << bytesOf(bad) << QByteArray()
                                      << QStringLiteral("12:00:01.234 → FF AA 0A 00 00 00 00 00 00 00 00  启动本工程运行（校验和错误）");
        QTest::newRow("acknowledgment") << false << bytesOf(frameSetRunDistance(40000, 3))
                                        << bytesOf(frameSetRunDistance(40000, 3))
                                        << QStringLiteral("12:00:01.234 ← FF AA 01 03 40 9C 00 00 00 03 8C  应答：运行距离 = 40000（第3段）");
        QByteArray readBack(256, '\0');
        readBack[0] = char(0xFF);
        readBack[1] = char(0xAA);
        readBack[2] = char(0xAE);
        readBack[3] = 3;
        QTest::newRow("read-back") << false << readBack << bytesOf(frameReadProject(3))
                                   << QStringLiteral("12:00:01.234 ← FF AA AE 03") + QStringLiteral(" 00").repeated(252) +
                                          QStringLiteral("  读回：工程 3（256 字节）");
        QTest::newRow("noise") << false << QByteArray::fromHex("13570042") << bytesOf(frameRunProject())
                               << QStringLiteral("12:00:01.234 ← 13 57 00 42  无法识别");
        QTest::newRow("another command's echo while waiting") << false << bytesOf(frameStopProject())
                                                              << bytesOf(frameRunProject())
                                                              << QStringLiteral("12:00:01.234 ← FF AA 0B 00 00 00 00 00 00 00 B4  应答：停止本工程运行");
    }
    void lines() {
        QFETCH(bool, sent);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QFETCH(QString, line);
        QCOMPARE(trafficLine(QTime(12, 0, 1, 234), sent ? Direction::Sent : Direction::Received, bytes, expected), line);
    }
};

QTEST_APPLESS_MAIN(TestTraffic)
#include "test_traffic.moc"
