#pragma once
// What the receive handler keeps of the line: the last reception, and the
// last captured read-back of a project's parameters.
#include <array>
#include <cstddef>
#include <cstdint>

namespace stepper {

constexpr std::size_t kReceiveBufferSize = 301;
constexpr std::size_t kParameterBlockSize = 301;
// Bytes 0 to 100 of the receive buffer are cleared before every reception.
constexpr std::size_t kClearedHead = 101;
// The read-back reply: FF AA AE, the project number, then the block.
constexpr std::size_t kReadBackHead = 4;
constexpr std::size_t kReadBackReplySize = 256;

using ReceiveBuffer = std::array<std::uint8_t, kReceiveBufferSize>;
using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;

struct Reception {
    ReceiveBuffer receiveBuffer{};
    ParameterBlock parameterBlock{};
    // 1 while a captured read-back for the shown project waits to be shown.
    int readBackReady = 0;

    // One receive event carrying `count` bytes. `shownProject` is the project
    // number field read as a number. Bytes past the buffer's 301 are dropped.
    // Returns true when the reception was captured as the read-back reply of
    // the shown project; only a whole reply (256 bytes or more) is captured,
    // so a broken-off one never mixes into the block.
    bool receive(const std::uint8_t* data, std::size_t count, double shownProject);

    // True when the buffer begins FF AA AE p with p equal to `shownProject`.
    bool holdsReadBackFor(double shownProject) const;

    // Forgets the head of the last reception, so that a reply that has been
    // used, or that arrived before the request it would seem to answer, can
    // not acknowledge a later command.
    void discardHead();
};

}  // namespace stepper
