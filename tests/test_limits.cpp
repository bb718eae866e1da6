// The one table of limits, as the window, the project file and the
// command-line tool see it: for each parameter the lowest and highest value
// accepted, the first refused on each side and the words that refuse it; and
// frames built from checked values.
#include <QtTest>

#include "model/commands.h"
#include "model/limits.h"
#include "frame_oracle.h"

using namespace stepper;

// Runs Qt Test slots over tables of cases: each slot ending in _data fills rows, and the slot
// sharing its name runs once per row, fetching the columns by name. Text typed for a parameter
// goes through checkText to a message or a wire integer, which is compared with limitOf. Frames go
// the other way: they are decoded to a command and values, rebuilt, then compared byte for byte.
// The class holds no state, so the slots can run in any order. The metatype declarations let Param
// and CommandFrame travel through the QVariant-based columns.
Q_DECLARE_METATYPE(stepper::Param)
Q_DECLARE_METATYPE(stepper::CommandFrame)

class TestLimits : public QObject {
    Q_OBJECT
private slots:
    void edges_data() {
        QTest::addColumn<Param>("param");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("below");
        QTest::addColumn<QString>("belowMessage");
        QTest::addColumn<QString>("above");
        QTest::addColumn<QString>("aboveMessage");
        // Builds the general range message. The bounds are passed as text in shown units, so a
        // step angle gives "0.01" and "2.55" here, not 1 and 255.
        const auto range = [](const char* field, const char* lo, const char* hi) {
            return QStringLiteral("%1超出范围，请输入%2-%3！").arg(QString::fromUtf8(field), lo, hi);
        };
        const QString unreasonable = QStringLiteral("设定参数存在不合理！");
        const QString project = QStringLiteral("工程号出错，大于15或为0，请确定在1-15");
        const QString count = QStringLiteral("工程步数出错，大于15或为0，请确定在1-15");
        const QString segment = QStringLiteral("段号必须在1-15范围内！");
        QTest::newRow("project") << Param::ProjectNumber << "1" << "15" << "0" << project << "16" << project;
        QTest::newRow("segment count") << Param::SegmentCount << "1" << "15" << "0" << count << "16" << count;
        QTest::newRow("current segment") << Param::CurrentSegment << "1" << "15" << "0" << segment << "16" << segment;
        // The two sides may be refused in different words: 0 gets the parameter's own message,
        // 32768 the general range message. Other rows swap the sides or use one wording for both,
        // so each side has its own column.
        QTest::newRow("microsteps") << Param::Microsteps << "1" << "32767" << "0" << unreasonable << "32768"
                                    << range("驱动对应细分数", "1", "32767");
        // Step angles travel as hundredths: 0.01 is 1 on the wire and 2.55 is 255, the largest
        // value one byte holds.
        QTest::newRow("step angle") << Param::StepAngle << "0.01" << "2.55" << "0" << unreasonable << "2.56"
                                    << range("电机步进角", "0.01", "2.55");
        // Text is rounded to hundredths before the bounds apply. 0.006 is 0.6 hundredths and
        // becomes 1, and 2.554 becomes 255, so both are accepted at the bounds. 0.005 ends at 0
        // and 2.556 at 256, so both are refused.
        QTest::newRow("step angle rounding to 0") << Param::StepAngle << "0.006" << "2.554" << "0.005" << unreasonable
                                                  << "2.556" << range("电机步进角", "0.01", "2.55");
        QTest::newRow("distance per rev") << Param::DistancePerRev << "1" << "16777215" << "0"
                                          << QStringLiteral("单圈距离设定出错！") << "16777216"
                                          << range("单圈距离设定", "1", "16777215");
        // The first and last segment accept 0, unlike the current segment, whose range starts at
        // 1.
        QTest::newRow("first segment") << Param::FirstSegment << "0" << "15" << "-1" << range("起始段", "0", "15") << "16"
                                       << range("起始段", "0", "15");
        QTest::newRow("last segment") << Param::LastSegment << "0" << "15" << "-1" << range("结束段", "0", "15") << "16"
                                      << range("结束段", "0", "15");
        QTest::newRow("segment loops") << Param::SegmentLoops << "0" << "255" << "-1" << range("段循环次数", "0", "255")
                                       << "256" << range("段循环次数", "0", "255");
        QTest::newRow("project loops") << Param::ProjectLoops << "0" << "255" << "-1" << range("工程循环次数", "0", "255")
                                       << "256" << range("工程循环次数", "0", "255");
        // -0.4 must be refused although it would round to 0, an accepted distance, so the sign has
        // to count before rounding.
        QTest::newRow("run distance") << Param::RunDistance << "0" << "16777215" << "-0.4"
                                      << QStringLiteral("运行距离设定出错！") << "16777216"
                                      << range("运行距离设定", "0", "16777215");
        // 0.4 is positive but rounds to 0, which is below the lowest frequency of 1.
        QTest::newRow("start frequency") << Param::StartFrequency << "1" << "32767" << "0.4"
                                         << QStringLiteral("启动频率设置出错！") << "32768"
                                         << range("电机启动速度（频率）", "1", "32767");
        QTest::newRow("acceleration") << Param::AccelFrequency << "1" << "32767" << "0"
                                      << QStringLiteral("加减频率设置出错！") << "32768" << range("加减速（频率）", "1", "32767");
        QTest::newRow("speed") << Param::RunSpeedRpm << "1" << "32767" << "-5" << QStringLiteral("运行速度设置出错！")
                               << "32768" << range("电机运行速度（RPM）", "1", "32767");
        // Here the parameter's own message belongs to the upper side and the general one to the
        // lower, as with the two ports below.
        QTest::newRow("output") << Param::OutputSetting << "0" << "12" << "-1" << range("输出设定", "0", "12") << "13"
                                << QStringLiteral("输出设定出错！");
        QTest::newRow("delay") << Param::DelayMs << "0" << "16777215" << "-1" << QStringLiteral("延时时间设定出错！")
                               << "16777216" << range("本步延时设定", "0", "16777215");
        QTest::newRow("start port") << Param::StartPort << "0" << "8" << "-1" << range("启动口设定", "0", "8") << "9"
                                    << QStringLiteral("启动口设定出错！");
        QTest::newRow("stop port") << Param::StopPort << "0" << "8" << "-1" << range("停止口设定", "0", "8") << "9"
                                   << QStringLiteral("停止口设定出错！");
        // The clear target takes 0 to 255, wider than the project number's 1 to 15, though its
        // message also calls it 工程号.
        QTest::newRow("clear target") << Param::ClearTarget << "0" << "255" << "-1" << range("工程号", "0", "255") << "256"
                                      << range("工程号", "0", "255");
    }
    void edges() {
        QFETCH(Param, param);
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        QFETCH(QString, below);
        QFETCH(QString, belowMessage);
        QFETCH(QString, above);
        QFETCH(QString, aboveMessage);
        const Checked lo = checkText(param, lowest);
        const Checked hi = checkText(param, highest);
        // These checks leave the slot on failure, so the wire values below are dereferenced only
        // when they exist; the message shown says why a bound was refused.
        QVERIFY2(lo.ok(), qPrintable(lo.message));
        QVERIFY2(hi.ok(), qPrintable(hi.message));
        // Compares wire values, not text, so "0.01" and "0.006" must both arrive at the same lower
        // limit.
        QCOMPARE(*lo.wire, limitOf(param).lo);
        QCOMPARE(*hi.wire, limitOf(param).hi);
        QCOMPARE(checkText(param, below).message, belowMessage);
        QCOMPARE(checkText(param, above).message, aboveMessage);
        // Matching words alone don't show that a value was turned down, so the refusal itself is
        // checked too.
        QVERIFY(!checkText(param, below).ok());
        QVERIFY(!checkText(param, above).ok());
    }

    // Every row's words and range hold together: a value at each bound is
    // accepted as exactly that wire value, and the table's width carries it.
    void everyRowIsConsistent() {
        // Casting the index to Param relies on the enumerators running from 0 to kParamCount - 1
        // without gaps.
        for (std::size_t p = 0; p < kParamCount; ++p) {
            const Limit& l = limitOf(static_cast<Param>(p));
            QVERIFY(l.lo <= l.hi);
            // A field of n bytes holds values below 2 to the power 8n: with 3 bytes the bound is
            // 16777216, so 16777215 passes. The 64-bit 1 keeps the shift valid for a 4-byte field.
            QVERIFY(l.hi < (std::int64_t(1) << (8 * l.bytes)));
            // Goes from wire to shown value and back. A refusal becomes -1 and so fails the
            // comparison, as long as no bound is itself -1.
            QCOMPARE(checkValue(l.param, shownValue(l.param, l.lo)).wire.value_or(-1), l.lo);
            QCOMPARE(checkValue(l.param, shownValue(l.param, l.hi)).wire.value_or(-1), l.hi);
            QVERIFY(!fieldName(l.param).isEmpty());
        }
    }

    // Whether a number is a whole number of wire units, as the sheet and the
    // project file both ask it: exactly, not within a tolerance that lets a
    // fraction of a hundredth through.
    void wholeOnTheWire_data() {
        QTest::addColumn<Param>("param");
        QTest::addColumn<double>("shown");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("wire");
        QTest::newRow("degrees in hundredths") << Param::StepAngle << 1.8 << true << qint64(180);
        // In binary floating point 0.07 * 100 comes out slightly above 7, so a bare comparison
        // with the nearest integer would wrongly call it a fraction.
        QTest::newRow("seven hundredths") << Param::StepAngle << 0.07 << true << qint64(7);
        QTest::newRow("half a hundredth") << Param::StepAngle << 1.805 << false << qint64(0);
        // In hundredths this is 255.0000001, close to 255 but still not whole.
        QTest::newRow("a billionth of a hundredth") << Param::StepAngle << 2.550000001 << false << qint64(0);
        QTest::newRow("whole number") << Param::Microsteps << 1000.0 << true << qint64(1000);
        QTest::newRow("a ten-millionth over") << Param::Microsteps << 1000.0000001 << false << qint64(0);
        QTest::newRow("a half") << Param::RunSpeedRpm << 2.5 << false << qint64(0);
        // Being whole is separate from being in range: -3 is whole, though a run distance below 0
        // is refused elsewhere.
        QTest::newRow("below zero") << Param::RunDistance << -3.0 << true << qint64(-3);
        // A double this large has no fractional part, so it counts as whole; infinity is treated
        // the same way. Callers therefore still need the range check.
        QTest::newRow("too large for a fraction") << Param::RunDistance << 1e300 << true << qint64(0);
        QTest::newRow("not finite") << Param::DelayMs << qInf() << true << qint64(0);
    }
    void wholeOnTheWire() {
        QFETCH(Param, param);
        QFETCH(double, shown);
        QFETCH(bool, whole);
        QFETCH(qint64, wire);
        // The qualifier is needed because this slot has the same name and would hide the namespace
        // function.
        QCOMPARE(stepper::wholeOnTheWire(param, shown), whole);
        // A wire of 0 marks rows without a conversion check. That keeps 1e300 and infinity away
        // from wireOf, as neither fits a 64-bit integer. A new row expecting a real 0 would not be
        // compared here.
        if (whole && wire != 0) QCOMPARE(wireOf(param, shown), wire);
    }

    void notANumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("comma");  // the message says a number has none
        QTest::newRow("thousands separator") << "12,000" << false << true;
        QTest::newRow("full-width comma") << QStringLiteral("12，000") << false << true;
        QTest::newRow("trailing letters") << "12abc" << false << false;
        QTest::newRow("decimal comma") << "1,8" << false << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("blanks only") << "  " << false << false;
        QTest::newRow("exponent without digits") << "3e" << false << false;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << true << false;
        QTest::newRow("full-width sign and point") << QStringLiteral("－０．５") << true << false;
        // The escape takes exactly four hex digits, so this is 1, an ideographic space (U+3000),
        // then 2.
        QTest::newRow("ideographic space") << QStringLiteral("1\u30002") << true << false;
        QTest::newRow("blanks anywhere") << " 1 2 " << true << false;
        QTest::newRow("hex") << "&HFF" << true << false;
        QTest::newRow("octal") << "&O17" << true << false;
        QTest::newRow("D exponent") << "1.5D1" << true << false;
    }
    void notANumber() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(bool, comma);
        const Checked c = checkText(Param::SegmentLoops, text);
        if (number) {
            // Only the "not a number" message is ruled out, not every refusal: －０．５ is a number,
            // yet it lies below the 0 to 255 range of segment loops.
            QVERIFY(c.message != notANumberMessage(Param::SegmentLoops, text));
        } else {
            // The message must quote the text as typed, blanks included, and add the comma hint
            // only for rows that contain one.
            QCOMPARE(c.message, QStringLiteral("段循环次数不是有效数字：%1").arg(text) +
                                    (comma ? QStringLiteral("（数字中不能有逗号）") : QString()));
        }
    }

    // A button checks its fields together: a parameter's own message comes
    // before any range message, and the first refusal wins.
    void groupCheckOrder() {
        GroupCheck angleAndMicrosteps;
        // 40000 is over 32767 and earns a range message, but the step angle's own message for 0
        // wins although that field was added second.
        angleAndMicrosteps.text(Param::Microsteps, "40000").text(Param::StepAngle, "0");
        QVERIFY(!angleAndMicrosteps.run());
        QCOMPARE(angleAndMicrosteps.message(), QStringLiteral("设定参数存在不合理！"));

        GroupCheck both;
        // Both fields fail with messages of their own, so the order in which they were added
        // decides.
        both.text(Param::AccelFrequency, "0").text(Param::RunSpeedRpm, "0");
        QVERIFY(!both.run());
        QCOMPARE(both.message(), QStringLiteral("加减频率设置出错！"));

        GroupCheck fine;
        fine.text(Param::RunDistance, "40000").text(Param::CurrentSegment, "3");
        QVERIFY(fine.run());
        // Results are indexed in the order the fields were added, and are read after run() has
        // succeeded.
        QCOMPARE(fine[0], 40000);
        QCOMPARE(fine[1], 3);
    }

    // Frames built from values through the table are those built by hand
    // (frame_oracle.h), and read back to the same values.
    void framesFromTheTable_data() {
        QTest::addColumn<CommandFrame>("frame");
        // The arguments are wire values, so 180 stands for a step angle of 1.8.
        QTest::newRow("step angle") << frameSetStepAngle(16, 180);
        QTest::newRow("distance per rev") << frameSetDistancePerRev(1000);
        QTest::newRow("run distance") << frameSetRunDistance(70000, 3);
        QTest::newRow("start frequency") << frameSetStartFrequency(1, 300, 15);
        QTest::newRow("accel and speed") << frameSetAccelAndSpeed(300, 600, 2);
        QTest::newRow("delay") << frameSetDelay(16777215, 4);
        QTest::newRow("start port") << frameSetStartPort(8, 5);
        QTest::newRow("stop port") << frameSetStopPort(3, 6);
        QTest::newRow("output") << frameSetOutput(12, 7);
        QTest::newRow("run") << frameRunProject();
        QTest::newRow("stop") << frameStopProject();
        QTest::newRow("clear project") << frameClearProject(200);
        QTest::newRow("read") << frameReadProject(2);
        QTest::newRow("clear all") << frameClearAll(1);
        QTest::newRow("segment loop") << frameSetSegmentLoop(2, 5, 3);
        QTest::newRow("save") << frameSaveProject();
        QTest::newRow("project loops") << frameSetProjectLoops(9);
        QTest::newRow("set project") << frameSetProject(15, 15);
    }
    void framesFromTheTable() {
        QFETCH(CommandFrame, frame);
        const auto command = commandOf(frame);
        // Guards the dereference below: a frame whose command isn't recognised stops the row here.
        QVERIFY(command);
        // Byte 9 is handed over as the segment for every frame, including commands such as run or
        // save whose builders take no segment.
        const auto built = buildFrame(*command, frameValues(frame), frame[9]);
        QVERIFY(built);
        // Comparing as hex text makes a failure print both frames in readable form.
        QCOMPARE(QString::fromStdString(toHex(*built)), QString::fromStdString(toHex(frame)));
    }

    void frameRefusesWhatItCanNotCarry() {
        // One above the highest output setting, 12: buildFrame applies the table's limits itself
        // and returns nothing rather than a frame with a bad value.
        QVERIFY(!buildFrame(Command::SetOutput, {13}, 1));
        QVERIFY(!buildFrame(Command::SetRunDistance, {16777216}, 1));
        QVERIFY(!buildFrame(Command::SetRunDistance, {5}, 0));  // no segment 0
        QVERIFY(!buildFrame(Command::SetProject, {3}));         // a value missing
        // The same value as the refused segment 0 case, now with the highest segment, so that
        // refusal came from the segment and not from the 5.
        QVERIFY(buildFrame(Command::SetRunDistance, {5}, 15));
    }

    void describedInWords() {
        // An acknowledged setting gains the prefix 已设定, and the segment follows in brackets.
        // Frames without a segment, like the step angle below, have no such suffix.
        QCOMPARE(describeAcknowledged(frameSetRunDistance(40000, 3)), QStringLiteral("已设定 运行距离 = 40000（第3段）"));
        // Values are worded in shown units: 180 on the wire reads 1.8, without a trailing zero.
        QCOMPARE(describeFrame(frameSetStepAngle(16, 180)), QStringLiteral("驱动对应细分数 = 16，电机步进角 = 1.8"));
        // The direction is given as a word, 1 reading 反向, while the frequency stays a number.
        QCOMPARE(describeFrame(frameSetStartFrequency(1, 300, 2)),
                 QStringLiteral("运行方向选择 = 反向，电机启动速度（频率） = 300（第2段）"));
        // Clearing a project has a sentence of its own instead of the "name = value" form.
        QCOMPARE(describeFrame(frameClearProject(3)), QStringLiteral("工程 3 参数清零"));
    }
};

// Supplies a main() without an application object, so the tests here can't rely on an event loop.
// The moc output is included after it because the Q_OBJECT class is defined in a source file, not
// a header.
QTEST_APPLESS_MAIN(TestLimits)
#include "test_limits.moc"
