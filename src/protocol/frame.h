#pragma once
// The 11-byte command frame, its command codes and its checksum. A frame is
// FF AA, the command code, seven payload bytes and a checksum; multi-byte
// numbers go least significant byte first. Which command a code stands for,
// and how each is answered, is the catalogue's (protocol/catalogue.h).
#include <array>
#include <cstddef>
#include <cstdint>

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

// The checksum is the sum of bytes 0 to 9 modulo 256.
std::uint8_t checksum(const CommandFrame& frame);
// Writes the checksum into byte 10.
void writeChecksum(CommandFrame& frame);

}  // namespace stepper
