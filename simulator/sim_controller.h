#pragma once
// The simulated stepper-motor controller: the other end of the serial line.
// It decodes the 11-byte command frames on its own (no code shared with the
// setup tool), keeps 15 projects in memory and produces the replies a real
// controller would send. Pure logic: no I/O, no clock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stepper::sim {

inline constexpr std::size_t kFrameSize = 11;
inline constexpr int kProjectCount = 15;
inline constexpr int kSegmentCount = 15;
inline constexpr std::size_t kHeaderSize = 11;
inline constexpr std::size_t kRecordSize = 16;
// A project as the read-back reply carries it: header, then 15 segment records.
inline constexpr std::size_t kBlockSize = kHeaderSize + kSegmentCount * kRecordSize;  // 251
// Read-back reply: FF AA AE project, the block, one filler byte.
inline constexpr std::size_t kReadBackSize = 4 + kBlockSize + 1;  // 256

using Frame = std::array<std::uint8_t, kFrameSize>;
using ProjectBlock = std::array<std::uint8_t, kBlockSize>;

// Checksum of a frame: the byte sum of bytes 0..9 modulo 256.
std::uint8_t frameChecksum(const Frame& frame);

// FF AA head and a matching checksum in byte 10.
bool frameIsIntact(const Frame& frame);

// Cuts the incoming byte stream into frames. Anything before an FF AA head is
// skipped. When 11 bytes from a head have a wrong checksum they are reported as
// a bad frame and the search resumes one byte after that head, so a real frame
// hidden inside the bad one is still found. Between calls it keeps at most the
// 10 bytes of an unfinished frame, whatever the line delivers.
class FrameReader {
public:
    struct Item {
        bool good;
        Frame frame;
    };

    std::vector<Item> feed(const std::uint8_t* data, std::size_t size);
    void reset() { pending_.clear(); }
    std::size_t buffered() const { return pending_.size(); }

private:
    std::vector<std::uint8_t> pending_;
};

class SimController {
public:
    // Applies one frame and returns the reply to send; empty means stay silent
    // (bad checksum, unknown command, project or segment out of 1..15).
    std::vector<std::uint8_t> onFrame(const Frame& frame);

    // Project 1..15 as stored (same bytes as the block of its read-back reply).
    const ProjectBlock& project(int number) const;
    // The 256-byte read-back reply for project 1..15.
    std::vector<std::uint8_t> readBackReply(int number) const;

    // Sets one byte of project 1..15 as stored, for states a client cannot
    // make through the protocol's own limits (a count above 15, a direction
    // byte of 7). False when the place is outside the project.
    bool poke(int number, std::size_t offset, std::uint8_t value);
    // Project `number` as a write cut short after its project-wide commands
    // leaves it: a segment count of 3, the header set, no segment written.
    void holdHalfWritten(int number);
    // Back to the state of a new controller from the factory: every project
    // cleared, project 1 current, stopped, no save counted.
    void reset() { *this = SimController{}; }

    int currentProject() const { return current_; }
    bool running() const { return running_; }
    int saveCount() const { return saves_; }

private:
    ProjectBlock& block(int number) { return projects_[static_cast<std::size_t>(number - 1)]; }

    std::array<ProjectBlock, kProjectCount> projects_{};
    int current_ = 1;
    bool running_ = false;
    int saves_ = 0;
};

}  // namespace stepper::sim
