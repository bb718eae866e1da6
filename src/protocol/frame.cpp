/*
 * Sums a frame's first ten bytes into its checksum, to be written after their last change.
 */
#include "frame.h"

namespace stepper {

std::uint8_t checksum(const CommandFrame& frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 10; ++i) sum += frame[i];
    return static_cast<std::uint8_t>(sum % 256);
}

void writeChecksum(CommandFrame& frame) { frame[10] = checksum(frame); }

}  // namespace stepper
