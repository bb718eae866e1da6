/*
 * Checks how the raw bytes of a parameter block become display text. Blocks start zeroed, known
 * bytes are copied in, and headerValues or segmentValues returns pairs of parameter and text;
 * their order is compared as a list and their texts are looked up through shown. A separate table
 * covers the step angle text.
 */
#include <QtTest>

#include "model/parameter_block.h"

using namespace stepper;

namespace {

// Returns the first match. A missing parameter gives a marker that equals none of the expected
// texts, so the comparison fails and shows it.
QString shown(const std::vector<ShownValue>& values, Param param) {
    for (const ShownValue& v : values)
        if (v.param == param) return QString::fromStdString(v.text);
    return QStringLiteral("<none>");
}

}  // namespace

class TestParameterBlock : public QObject {
    Q_OBJECT
private slots:
    void header() {
        ParameterBlock block{};
        // Numbers are least significant byte first: 00 01 is 0x0100 = 256 microsteps, B4 is 180
        // hundredths of a degree, and E8 03 00 is 0x0003E8 = 1000.
        const std::uint8_t head[] = {0x00, 0x01, 0xB4, 0x05, 0xE8, 0x03, 0x00, 0x01, 0x05, 0x02, 0x03};
        std::copy(std::begin(head), std::end(head), block.begin());
        const auto values = headerValues(block);
        QList<Param> order;
        for (const ShownValue& v : values) order << v.param;
        // Display order differs from byte order: the segment loops are stored after the first and
        // last segment but listed before them.
        QCOMPARE(order, QList<Param>({Param::Microsteps, Param::StepAngle, Param::SegmentCount, Param::DistancePerRev, Param::SegmentLoops, Param::FirstSegment, Param::LastSegment, Param::ProjectLoops}));
        QCOMPARE(shown(values, Param::Microsteps), "256");
        QCOMPARE(shown(values, Param::StepAngle), "1.8");
        QCOMPARE(shown(values, Param::SegmentCount), "5");
        QCOMPARE(shown(values, Param::DistancePerRev), "1000");
        QCOMPARE(shown(values, Param::FirstSegment), "1");
        QCOMPARE(shown(values, Param::LastSegment), "5");
        QCOMPARE(shown(values, Param::SegmentLoops), "2");
        QCOMPARE(shown(values, Param::ProjectLoops), "3");
    }

    void segmentRecords() {
        ParameterBlock block{};
        // Segment 2 starts at byte 27: every field set to something distinct.
        const std::uint8_t record[16] = {0x10, 0x27, 0x2C, 0x01, 0x10, 0xA4, 0x02, 0x40, 0x9C, 0x00,
                                         0x0C, 0xFF, 0xFF, 0xFF, 0x07, 0x08};
        std::copy(std::begin(record), std::end(record), block.begin() + segmentOffset(2));
        QCOMPARE(segmentOffset(2), std::size_t(27));
        const auto values = segmentValues(block, 2);
        QList<Param> order;
        for (const ShownValue& v : values) order << v.param;
        QCOMPARE(order, QList<Param>({Param::StartFrequency, Param::AccelFrequency, Param::RunSpeedRpm, Param::Direction, Param::RunDistance, Param::OutputSetting, Param::DelayMs, Param::StartPort, Param::StopPort}));
        QCOMPARE(shown(values, Param::StartFrequency), "10000");
        QCOMPARE(shown(values, Param::AccelFrequency), "300");
        // Bytes 10 A4 give 0xA410 = 42000, above 32767, so this fails if the word is read as
        // signed.
        QCOMPARE(shown(values, Param::RunSpeedRpm), "42000");
        // The direction byte here is 2, so reverse is not tied to the value 1.
        QCOMPARE(shown(values, Param::Direction), QStringLiteral("反向"));
        QCOMPARE(shown(values, Param::RunDistance), "40000");
        QCOMPARE(shown(values, Param::OutputSetting), "12");
        QCOMPARE(shown(values, Param::DelayMs), "16777215");
        QCOMPARE(shown(values, Param::StartPort), "7");
        QCOMPARE(shown(values, Param::StopPort), "8");
        // Its neighbours are untouched zeros, shown as 0 and forward.
        QCOMPARE(shown(segmentValues(block, 1), Param::RunDistance), "0");
        QCOMPARE(shown(segmentValues(block, 3), Param::Direction), QStringLiteral("正向"));
        // The last record ends at byte 250; there is no sixteenth.
        QCOMPARE(segmentOffset(15) + kSegmentRecordSize, std::size_t(251));
        // Segments count from 1, so both 16 and 0 name no record and give an empty list.
        QVERIFY(segmentValues(block, 16).empty());
        QVERIFY(segmentValues(block, 0).empty());
    }

    void stepAngle_data() {
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<QString>("text");
        // Trailing zeros are dropped, so 1.80 becomes 1.8 and 2.00 becomes 2, while 5 keeps its
        // inner zero as 0.05.
        QTest::newRow("180") << 180 << "1.8";
        QTest::newRow("75") << 75 << "0.75";
        QTest::newRow("200") << 200 << "2";
        QTest::newRow("5") << 5 << "0.05";
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("255") << 255 << "2.55";
    }
    void stepAngle() {
        QFETCH(int, hundredths);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(stepAngleText(hundredths)), text);
    }
};

QTEST_APPLESS_MAIN(TestParameterBlock)
#include "test_parameter_block.moc"
