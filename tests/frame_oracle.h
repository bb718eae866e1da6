#pragma once
// Command frames built by hand, one function a command, byte by byte as the
// controller reads them: the oracle the table-driven buildFrame
// (model/commands.h) is checked against, and a plain way for tests, the
// fuzzers and the benchmark to name a frame. Nothing here is Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace stepper {

struct Bytes16 { std::uint8_t low, high; };
struct Bytes24 { std::uint8_t low, middle, high; };
// A 16-bit value: high = v / 256, low = v - 256 x high.
Bytes16 split16(std::uint16_t v);
// A 24-bit value (v <= 0xFFFFFF): high = v / 65536, then middle and low from
// the rest as for 16 bits.
Bytes24 split24(std::uint32_t v);

// Each builder returns a complete frame, checksum included. `segment` is the
// segment number carried in byte 9 by the segment-addressed commands.
CommandFrame frameSetStepAngle(std::uint16_t microsteps, std::uint8_t stepAngleHundredths);
CommandFrame frameSetDistancePerRev(std::uint32_t distance);
CommandFrame frameSetRunDistance(std::uint32_t distance, std::uint8_t segment);
CommandFrame frameSetStartFrequency(std::uint8_t direction, std::uint16_t frequency, std::uint8_t segment);
CommandFrame frameSetAccelAndSpeed(std::uint16_t accel, std::uint16_t rpm, std::uint8_t segment);
CommandFrame frameSetDelay(std::uint32_t delayMs, std::uint8_t segment);
CommandFrame frameSetStartPort(std::uint8_t port, std::uint8_t segment);
CommandFrame frameSetStopPort(std::uint8_t port, std::uint8_t segment);
CommandFrame frameSetOutput(std::uint8_t output, std::uint8_t segment);
CommandFrame frameRunProject();
CommandFrame frameStopProject();
CommandFrame frameClearProject(std::uint8_t project);
CommandFrame frameReadProject(std::uint8_t project);
CommandFrame frameClearAll(std::uint8_t project);
CommandFrame frameSetSegmentLoop(std::uint8_t first, std::uint8_t last, std::uint8_t loops);
CommandFrame frameSaveProject();
CommandFrame frameSetProjectLoops(std::uint8_t loops);
CommandFrame frameSetProject(std::uint8_t project, std::uint8_t segmentCount);

// One frame of every command of the catalogue.
std::vector<CommandFrame> everyCommand();

// "FF AA 0A ..." for the messages and logs of tests.
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const CommandFrame& f) { return toHex(f.data(), f.size()); }

}  // namespace stepper
