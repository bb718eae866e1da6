/*
 * Checks the command frames byte by byte, from two independent sources. A fixed table pins the hex
 * text of known frames, and a generated table compares buildFrame with the hand-built frames that
 * oracleFrame picks for the same command, values and segment. The generated rows come from the
 * catalogue's own parameter lists, so a command added there gets rows without a change here, but
 * oracleFrame needs a case for it. Two last tests cover the byte splitting and the checksum on
 * their own.
 */
#include <QtTest>

#include "model/commands.h"
#include "model/limits.h"
#include "protocol/catalogue.h"

#include "frame_oracle.h"

using namespace stepper;

// Lets QTest carry a whole frame as a table column. The macro has to stand at global scope,
// outside the namespaces.
Q_DECLARE_METATYPE(stepper::CommandFrame)

namespace {

// The hand-built frame of `command` with `v` (wire units, each fitting its
// field) and `segment`.
CommandFrame oracleFrame(Command command, const std::vector<std::int64_t>& v, int segment) {
    // at() throws when a command's list is too short, while the casts drop high bits silently. The
    // values must therefore fit already, which the row builder ensures with fitsWire.
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(v.at(i)); };
    const auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(v.at(i)); };
    const auto u24 = [&](std::size_t i) { return static_cast<std::uint32_t>(v.at(i)); };
    const auto seg = static_cast<std::uint8_t>(segment);
    switch (command) {
    case Command::SetStepAngle: return frameSetStepAngle(u16(0), u8(1));
    case Command::SetDistancePerRev: return frameSetDistancePerRev(u24(0));
    case Command::SetRunDistance: return frameSetRunDistance(u24(0), seg);
    case Command::SetStartFrequency: return frameSetStartFrequency(u8(0), u16(1), seg);
    case Command::SetAccelAndSpeed: return frameSetAccelAndSpeed(u16(0), u16(1), seg);
    case Command::SetDelay: return frameSetDelay(u24(0), seg);
    case Command::SetStartPort: return frameSetStartPort(u8(0), seg);
    case Command::SetStopPort: return frameSetStopPort(u8(0), seg);
    case Command::SetOutput: return frameSetOutput(u8(0), seg);
    case Command::RunProject: return frameRunProject();
    case Command::StopProject: return frameStopProject();
    case Command::ClearProject: return frameClearProject(u8(0));
    case Command::ReadProject: return frameReadProject(u8(0));
    case Command::ClearAll: return frameClearAll(u8(0));
    case Command::SetSegmentLoop: return frameSetSegmentLoop(u8(0), u8(1), u8(2));
    case Command::SaveProject: return frameSaveProject();
    case Command::SetProjectLoops: return frameSetProjectLoops(u8(0));
    case Command::SetProject: return frameSetProject(u8(0), u8(1));
    // Count is no command and ends in the empty frame below. Having no default label lets a
    // compiler with switch warnings point at a command that lacks a case.
    case Command::Count: break;
    }
    return {};
}

// Copies element by element because qint64 is long long while std::int64_t may be plain long, so
// the two element types can differ even at the same size.
std::vector<std::int64_t> toVector(const QList<qint64>& list) { return {list.begin(), list.end()}; }

}  // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    // Every command of the catalogue, as it goes on the wire.
    void catalogue_data() {
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<int>("waitMs");
        // The bytes in order: FF AA, the codes 01 01, 16 as 10 00 with the low byte first, 1.8 as
        // 180 hundredths in the single byte B4, then zeros. The ten bytes sum to 0x26F, so the
        // last byte is 6F.
        QTest::newRow("step angle 16 x 1.8") << frameSetStepAngle(16, 180) << "FF AA 01 01 10 00 B4 00 00 00 6F" << 0;
        QTest::newRow("distance per rev 1000") << frameSetDistancePerRev(1000) << "FF AA 01 02 E8 03 00 00 00 00 97" << 0;
        // 40000 is 0x9C40 and leaves the third distance byte 0; the next row, 70000, needs that
        // byte. The segment sits in the byte just before the checksum.
        QTest::newRow("run distance 40000 seg 3") << frameSetRunDistance(40000, 3) << "FF AA 01 03 40 9C 00 00 00 03 8C" << 0;
        QTest::newRow("run distance 70000 seg 1") << frameSetRunDistance(70000, 1) << "FF AA 01 03 70 11 01 00 00 01 30" << 0;
        QTest::newRow("start frequency rev 300") << frameSetStartFrequency(1, 300, 2) << "FF AA 01 04 01 2C 01 00 00 02 DE" << 0;
        QTest::newRow("accel 300 rpm 600") << frameSetAccelAndSpeed(300, 600, 15) << "FF AA 01 05 2C 01 58 02 00 0F 45" << 0;
        QTest::newRow("delay 16777215") << frameSetDelay(16777215, 4) << "FF AA 01 06 FF FF FF 00 00 04 B1" << 0;
        QTest::newRow("start port 8") << frameSetStartPort(8, 5) << "FF AA 01 07 08 00 00 00 00 05 BE" << 0;
        QTest::newRow("stop port 3") << frameSetStopPort(3, 6) << "FF AA 01 08 03 00 00 00 00 06 BB" << 0;
        QTest::newRow("output 12") << frameSetOutput(12, 7) << "FF AA 01 09 0C 00 00 00 00 07 C6" << 0;
        QTest::newRow("run") << frameRunProject() << "FF AA 0A 00 00 00 00 00 00 00 B3" << 0;
        QTest::newRow("stop") << frameStopProject() << "FF AA 0B 00 00 00 00 00 00 00 B4" << 0;
        QTest::newRow("clear project 3") << frameClearProject(3) << "FF AA AC 03 00 00 00 00 00 00 58" << 1500;
        QTest::newRow("read project 2") << frameReadProject(2) << "FF AA AE 02 00 00 00 00 00 00 59" << 0;
        QTest::newRow("clear all carries 1") << frameClearAll(1) << "FF AA AF 01 00 00 00 00 00 00 59" << 1500;
        QTest::newRow("segment loop 2..5 x3") << frameSetSegmentLoop(2, 5, 3) << "FF AA BA 02 05 03 00 00 00 00 6D" << 0;
        QTest::newRow("save") << frameSaveProject() << "FF AA BC 00 00 00 00 00 00 00 65" << 0;
        QTest::newRow("project loops 9") << frameSetProjectLoops(9) << "FF AA BD 09 00 00 00 00 00 00 6F" << 0;
        QTest::newRow("project 15 of 15") << frameSetProject(15, 15) << "FF AA BE 0F 0F 00 00 00 00 00 85" << 0;
    }
    void catalogue() {
        QFETCH(CommandFrame, frame);
        QFETCH(QString, wire);
        QFETCH(int, waitMs);
        QCOMPARE(QString::fromStdString(toHex(frame)), wire);
        // Goes back from the bytes to the command. From step angle to output, byte 2 is 01 in
        // every row and byte 3 tells the commands apart, so byte 2 alone would not do.
        const auto command = commandOf(frame);
        QVERIFY(command);
        QCOMPARE(commandInfo(*command).waitMs, waitMs);
        QCOMPARE(commandInfo(*command).code, frame[2]);
    }

    // The table-driven buildFrame writes what the hand-built frames write,
    // for every command: each value in turn at the edges of its field's
    // width (where a byte carries over) while the others hold values of
    // their own, so a field written at the wrong place, width or byte order
    // shows. Bounds only decide whether a frame is built, never its bytes.
    void buildFrameAgreesWithTheOracle_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<int>("segment");
        const std::int64_t edges[] = {0, 1, 0x7F, 0xFF, 0x100, 0x1234, 0xFFFF, 0x10000, 0xABCDEF, 0xFFFFFF};
        int row = 0;
        for (std::size_t c = 0; c < kCommandCount; ++c) {
            const auto command = static_cast<Command>(c);
            const std::vector<Param>& params = commandParams(command);
            // Steps the counter on each call for a segment-addressed command, giving 1, 15, 1, 15
            // and so on; other commands get 0. Call it once per row.
            const auto segmentFor = [&] { return commandInfo(command).segmentAddressed ? (row++ % 2 ? 15 : 1) : 0; };
            const QString name = QString::fromLatin1(commandInfo(command).name);
            // Without this row a command that takes no values would not be tested, since the loop
            // below would not run for it.
            if (params.empty()) QTest::newRow(qPrintable(name)) << int(c) << QList<qint64>{} << segmentFor();
            for (std::size_t j = 0; j < params.size(); ++j) {
                for (std::int64_t edge : edges) {
                    // An edge too wide for the field is skipped, because the test expects a frame
                    // for every row under Bounds::Wire.
                    if (!fitsWire(params[j], edge)) continue;
                    QList<qint64> values;
                    // The other fields hold 0x11, 0x22, 0x33 by position, so two swapped fields
                    // give different bytes.
                    for (std::size_t k = 0; k < params.size(); ++k) values << (k == j ? edge : qint64(0x11 * (k + 1)));
                    const int segment = segmentFor();
                    // The cast to qint64 matches %lld, which expects long long.
                    QTest::addRow("%s value %d = %lld, segment %d", qPrintable(name), int(j), qint64(edge), segment)
                        << int(c) << values << segment;
                }
            }
        }
    }
    void buildFrameAgreesWithTheOracle() {
        QFETCH(int, command);
        QFETCH(QList<qint64>, values);
        QFETCH(int, segment);
        const auto c = static_cast<Command>(command);
        const std::vector<std::int64_t> v = toVector(values);
        const auto wire = buildFrame(c, v, segment, Bounds::Wire);
        QVERIFY(wire);
        QCOMPARE(QString::fromStdString(toHex(*wire)), QString::fromStdString(toHex(oracleFrame(c, v, segment))));

        const std::vector<Param>& params = commandParams(c);
        bool accepted = true;
        // Builds the expected verdict from the single parameters: with Bounds::Limits a frame must
        // come back exactly when each value is accepted. One value outside its limits is enough
        // for none.
        for (std::size_t i = 0; i < params.size(); ++i) accepted = accepted && accepts(params[i], v[i]);
        const auto limited = buildFrame(c, v, segment, Bounds::Limits);
        QCOMPARE(bool(limited), accepted);
        if (limited) QCOMPARE(QString::fromStdString(toHex(*limited)), QString::fromStdString(toHex(*wire)));
    }

    void splitting() {
        // 300 is 1 * 256 + 44, and 44 is 0x2C.
        const Bytes16 b16 = split16(300);
        QCOMPARE(int(b16.low), 0x2C);
        QCOMPARE(int(b16.high), 0x01);
        // 70000 is 1 * 65536 + 17 * 256 + 112, which gives 0x01, 0x11 and 0x70 from high to low.
        const Bytes24 b24 = split24(70000);
        QCOMPARE(int(b24.low), 0x70);
        QCOMPARE(int(b24.middle), 0x11);
        QCOMPARE(int(b24.high), 0x01);
    }

    void checksumIsByteSumModulo256() {
        CommandFrame f{};
        // A frame has eleven bytes, and fill sets the checksum byte too. A sum that wrongly took
        // it in would be 2805, or 0xF5, and fail here.
        f.fill(0xFF);  // ten bytes of 255 sum to 2550, 0xF6 modulo 256
        QCOMPARE(int(checksum(f)), 0xF6);
    }
};

QTEST_APPLESS_MAIN(TestFrame)
#include "test_frame.moc"
