#include "reception.h"

#include <algorithm>

namespace stepper {

bool Reception::receive(const std::uint8_t* data, std::size_t count, double shownProject) {
    readBackReady = 0;
    std::fill_n(receiveBuffer.begin(), kClearedHead, std::uint8_t{0});
    const std::size_t kept = std::min(count, kReceiveBufferSize);
    if (kept > 0) std::copy_n(data, kept, receiveBuffer.begin());

    if (!holdsReadBackFor(shownProject) || kept < kReadBackReplySize) return false;  // a partial reply is not captured
    std::copy(receiveBuffer.begin() + kReadBackHead, receiveBuffer.begin() + kept, parameterBlock.begin());
    readBackReady = 1;
    return true;
}

bool Reception::holdsReadBackFor(double shownProject) const {
    return receiveBuffer[0] == 0xFF && receiveBuffer[1] == 0xAA && receiveBuffer[2] == 0xAE &&
           static_cast<double>(receiveBuffer[3]) == shownProject;
}

void Reception::discardHead() {
    std::fill_n(receiveBuffer.begin(), kClearedHead, std::uint8_t{0});
    readBackReady = 0;
}

}  // namespace stepper
