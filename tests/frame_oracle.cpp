/*
 * Works out the expected bytes of the controller's commands with plain arithmetic. A frame
 * function splits values wider than a byte, low byte first, and hands the bytes to build or
 * buildSet; both lay them out through headed and finish in sealed. The checksum has to come last
 * because it covers the ten bytes before it. Nothing here checks ranges, so arguments go into the
 * frame as given.
 */
#include "frame_oracle.h"

#include <cstdio>
#include <initializer_list>

namespace stepper {
namespace {

// The checksum is summed here again rather than taken from the protocol, so
// that the oracle shares nothing with what it checks but the codes.
CommandFrame sealed(CommandFrame f) {
    // FF and AA alone give 255 + 170 = 425, so a frame with no payload ends in (425 + code) % 256.
    // Ten bytes add up to at most 2550, far from overflowing the sum.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 10; ++i) sum += f[i];
    f[10] = static_cast<std::uint8_t>(sum % 256);
    return f;
}

// FF AA and the code; the payload follows from byte `at`, the rest stays 0.
CommandFrame headed(std::uint8_t code, std::size_t at, std::initializer_list<std::uint8_t> payload) {
    // The zeroed start matters: bytes no payload reaches still count in the checksum.
    CommandFrame f{};
    f[0] = 0xFF;
    f[1] = 0xAA;
    f[2] = code;
    // The payload must end by byte 9, since sealed overwrites byte 10.
    for (std::uint8_t b : payload) f[at++] = b;
    return f;
}

// Up to seven payload bytes, 3 to 9.
CommandFrame build(std::uint8_t code, std::initializer_list<std::uint8_t> payload) {
    return sealed(headed(code, 3, payload));
}

// The sub-code in byte 3, the values from byte 4, the segment in byte 9.
CommandFrame buildSet(std::uint8_t sub, std::initializer_list<std::uint8_t> values, std::uint8_t segment) {
    // Values may fill bytes 4 to 8 at most; a sixth would be overwritten by the segment. Sub-code
    // and segment are set before sealing so that the sum includes them.
    CommandFrame f = headed(CodeSetParameter, 4, values);
    f[3] = sub;
    f[9] = segment;
    return sealed(f);
}

}  // namespace

Bytes16 split16(std::uint16_t v) {
    // For 300, high is 1 and low is 300 - 256 = 44.
    const auto high = static_cast<std::uint8_t>(v / 256);
    return {static_cast<std::uint8_t>(v - 256 * high), high};
}

Bytes24 split24(std::uint32_t v) {
    // For 70000, high is 1 and r is 4464, which gives middle 17 and low 112. Only the low eight
    // bits of high survive the cast, so v must stay below 16777216 to be carried whole.
    const std::uint32_t high = v / 65536;
    const std::uint32_t r = v - 65536 * high;
    const std::uint32_t middle = r / 256;
    return {static_cast<std::uint8_t>(r - 256 * middle), static_cast<std::uint8_t>(middle),
            static_cast<std::uint8_t>(high)};
}

CommandFrame frameSetStepAngle(std::uint16_t microsteps, std::uint8_t stepAngleHundredths) {
    const Bytes16 m = split16(microsteps);
    // The step angle belongs to no segment, so byte 9 stays 0.
    return buildSet(SubStepAngle, {m.low, m.high, stepAngleHundredths}, 0);
}

CommandFrame frameSetDistancePerRev(std::uint32_t distance) {
    const Bytes24 d = split24(distance);
    return buildSet(SubDistancePerRev, {d.low, d.middle, d.high}, 0);
}

CommandFrame frameSetRunDistance(std::uint32_t distance, std::uint8_t segment) {
    const Bytes24 d = split24(distance);
    return buildSet(SubRunDistance, {d.low, d.middle, d.high}, segment);
}

CommandFrame frameSetStartFrequency(std::uint8_t direction, std::uint16_t frequency, std::uint8_t segment) {
    const Bytes16 f = split16(frequency);
    // The direction takes byte 4, which moves the frequency to bytes 5 and 6.
    return buildSet(SubStartFrequency, {direction, f.low, f.high}, segment);
}

CommandFrame frameSetAccelAndSpeed(std::uint16_t accel, std::uint16_t rpm, std::uint8_t segment) {
    const Bytes16 a = split16(accel);
    const Bytes16 r = split16(rpm);
    // 1000 and 600 become 232, 3, 88, 2 in bytes 4 to 7.
    return buildSet(SubAccelAndSpeed, {a.low, a.high, r.low, r.high}, segment);
}

CommandFrame frameSetDelay(std::uint32_t delayMs, std::uint8_t segment) {
    const Bytes24 d = split24(delayMs);
    return buildSet(SubDelay, {d.low, d.middle, d.high}, segment);
}

CommandFrame frameSetStartPort(std::uint8_t port, std::uint8_t segment) {
    return buildSet(SubStartPort, {port}, segment);
}

CommandFrame frameSetStopPort(std::uint8_t port, std::uint8_t segment) {
    return buildSet(SubStopPort, {port}, segment);
}

CommandFrame frameSetOutput(std::uint8_t output, std::uint8_t segment) {
    return buildSet(SubOutput, {output}, segment);
}

CommandFrame frameRunProject() { return build(CodeRunProject, {}); }
CommandFrame frameStopProject() { return build(CodeStopProject, {}); }
CommandFrame frameClearProject(std::uint8_t project) { return build(CodeClearProject, {project}); }
CommandFrame frameReadProject(std::uint8_t project) { return build(CodeReadProject, {project}); }
CommandFrame frameClearAll(std::uint8_t project) { return build(CodeClearAll, {project}); }
CommandFrame frameSetSegmentLoop(std::uint8_t first, std::uint8_t last, std::uint8_t loops) {
    return build(CodeSetSegmentLoop, {first, last, loops});
}
CommandFrame frameSaveProject() { return build(CodeSaveProject, {}); }
CommandFrame frameSetProjectLoops(std::uint8_t loops) { return build(CodeSetProjectLoops, {loops}); }
CommandFrame frameSetProject(std::uint8_t project, std::uint8_t segmentCount) {
    return build(CodeSetProject, {project, segmentCount});
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Room for a space, two digits and the terminating null.
    char cell[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", data[i]);
        out += cell;
    }
    return out;
}

std::vector<CommandFrame> everyCommand() {
    // The nine parameter settings come first, then the other nine commands. The list is kept by
    // hand, so a new frame function needs its own entry here.
    return {frameSetStepAngle(16, 180), frameSetDistancePerRev(1000), frameSetRunDistance(40000, 3),
            frameSetStartFrequency(1, 300, 3), frameSetAccelAndSpeed(1000, 600, 3), frameSetDelay(1500, 3),
            frameSetStartPort(1, 3), frameSetStopPort(2, 3), frameSetOutput(5, 3), frameRunProject(),
            frameStopProject(), frameClearProject(3), frameReadProject(3), frameClearAll(1),
            frameSetSegmentLoop(1, 2, 2), frameSaveProject(), frameSetProjectLoops(3), frameSetProject(3, 2)};
}

}  // namespace stepper
