#pragma once
// The 11-byte command frame, its command codes and its checksum. A frame is
// FF AA, the command code, seven payload bytes and a checksum; multi-byte
// numbers go least significant byte first. Which command a code stands for,
// and how each is answered, is the catalogue's (protocol/catalogue.h).
#include <array>
#include <cstdint>
#include <string>

namespace stepper {

constexpr std::size_t kFrameSize = 11;
using CommandFrame = std::array<std::uint8_t, kFrameSize>;

// Command codes (byte 2).
enum CommandCode : std::uint8_t {
    CodeSetParameter = 0x01,  // sub-code in byte 3
    CodeRunProject = 0x0A,
    CodeStopProject = 0x0B,
    CodeClearProject = 0xAC,
    CodeReadProject = 0xAE,
    CodeClearAll = 0xAF,
    CodeSetSegmentLoop = 0xBA,
    CodeSaveProject = 0xBC,
    CodeSetProjectLoops = 0xBD,
    CodeSetProject = 0xBE,
};

// Sub-codes of the parameter-set family (byte 3 when byte 2 is 0x01).
enum SetSubCode : std::uint8_t {
    SubStepAngle = 0x01,
    SubDistancePerRev = 0x02,
    SubRunDistance = 0x03,
    SubStartFrequency = 0x04,
    SubAccelAndSpeed = 0x05,
    SubDelay = 0x06,
    SubStartPort = 0x07,
    SubStopPort = 0x08,
    SubOutput = 0x09,
};

constexpr std::uint32_t kMax16 = 0xFFFF;
constexpr std::uint32_t kMax24 = 0xFFFFFF;

// The checksum is the sum of bytes 0 to 9 modulo 256.
std::uint8_t checksum(const CommandFrame& frame);
// Writes the checksum into byte 10.
void writeChecksum(CommandFrame& frame);

struct Bytes16 { std::uint8_t low, high; };
struct Bytes24 { std::uint8_t low, middle, high; };
// Callers pass values that fit; the frame builders below take fixed-width types.
Bytes16 split16(std::uint16_t v);
Bytes24 split24(std::uint32_t v);  // v <= kMax24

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

// Milliseconds the line must stay quiet after a command, counted from the
// frame's writing (the catalogue's waitMs, kept by the session): 1500 after
// the two clear commands, which the controller needs to erase its memory,
// else 0.
constexpr int kPostSendWaitMs = 0;
constexpr int kClearWaitMs = 1500;

// "FF AA 0A ..." for messages and logs of tests and the simulator.
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const CommandFrame& f) { return toHex(f.data(), f.size()); }

}  // namespace stepper
