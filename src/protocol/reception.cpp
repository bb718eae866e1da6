/*
 * Recognises the reply to one command in bytes that may arrive in pieces. start() arms the wait
 * and clears what an earlier one left. feed() appends bytes and searches them at once, while
 * tick() settles what only time can: a short echo on a quiet line, or the time-out. Both end the
 * wait through finish(), after which they return Waiting until the next start(). The times passed
 * in must come from one clock, because deadlines and quiet spans are differences between them.
 */
#include "reception.h"

#include <algorithm>

namespace stepper {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

}  // namespace

ReplyHead replyHeadOf(const CommandFrame& frame) {
    const auto command = commandOf(frame);
    // Byte 3 is the sub-code of a set command, the project of a read-back.
    const bool byte3 =
        command && (commandInfo(*command).reply == Reply::ReadBack || commandInfo(*command).subCode >= 0);
    return {frame[2], byte3 ? std::optional<std::uint8_t>(frame[3]) : std::nullopt};
}

bool startsWithReplyHead(const std::uint8_t* data, std::size_t size, const ReplyHead& head) {
    return size >= kReplyHeadSize && data[0] == 0xFF && data[1] == 0xAA && (!head.code || data[2] == *head.code) &&
           (!head.byte3 || data[3] == *head.byte3);
}

std::size_t findReplyHead(const std::uint8_t* data, std::size_t size, const ReplyHead& head) {
    // Written as a sum because size - kReplyHeadSize would wrap round for fewer than four bytes.
    for (std::size_t i = 0; i + kReplyHeadSize <= size; ++i)
        if (startsWithReplyHead(data + i, size - i, head)) return i;
    return size;
}

// Reads kFrameSize bytes without a length check, so the caller must have that many. The empty head
// leaves only FF AA to be matched.
bool intactFrame(const std::uint8_t* data) {
    CommandFrame f{};
    std::copy_n(data, kFrameSize, f.begin());
    return startsWithReplyHead(f.data(), f.size(), {}) && checksum(f) == f[kFrameSize - 1];
}

void ReplyWait::start(const CommandFrame& frame, std::int64_t nowMs, std::int64_t timeoutMs) {
    frame_ = frame;
    command_ = commandOf(frame);
    // A frame of no command is waited for as an echo.
    replyKind_ = command_ ? commandInfo(*command_).reply : Reply::Echo;
    waiting_ = true;
    deadlineMs_ = nowMs + timeoutMs;
    lastByteMs_ = nowMs;
    received_.clear();
    reply_.clear();
}

std::size_t ReplyWait::findHead() const {
    const std::size_t at = findReplyHead(received_.data(), received_.size(), replyHeadOf(frame_));
    return at == received_.size() ? npos : at;
}

ReplyOutcome ReplyWait::finish(ReplyOutcome outcome) {
    waiting_ = false;
    return outcome;
}

ReplyOutcome ReplyWait::feed(const std::uint8_t* data, std::size_t size, std::int64_t nowMs) {
    if (!waiting_ || size == 0) return ReplyOutcome::Waiting;
    received_.insert(received_.end(), data, data + size);
    lastByteMs_ = nowMs;
    const ReplyOutcome outcome = recognise();
    // Only what never matched is cut back, and only after the search: one
    // long read may bring a whole reply and much more behind it.
    if (received_.size() > kMaxKept)
        received_.erase(received_.begin(), received_.end() - static_cast<std::ptrdiff_t>(kMaxKept));
    return outcome;
}

ReplyOutcome ReplyWait::recognise() {
    const std::size_t head = findHead();
    if (head == npos) return ReplyOutcome::Waiting;
    const std::size_t have = received_.size() - head;
    if (replyKind_ == Reply::ReadBack) {
        // The wait goes on for the rest; if it never comes, verdictOnTimeout() reports
        // ShortReadBack.
        if (have < kReadBackReplySize) return ReplyOutcome::Waiting;
        block_.fill(0);
        std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(head + kReadBackHead),
                    kReadBackReplySize - kReadBackHead, block_.begin());
        reply_.assign(received_.begin() + static_cast<std::ptrdiff_t>(head),
                      received_.begin() + static_cast<std::ptrdiff_t>(head + kReadBackReplySize));
        return finish(ReplyOutcome::ReadBack);
    }
    // An echo of the whole frame is complete at its last byte.
    if (have < kFrameSize) return ReplyOutcome::Waiting;
    const auto echo = received_.begin() + static_cast<std::ptrdiff_t>(head);
    reply_.assign(echo, echo + static_cast<std::ptrdiff_t>(kFrameSize));
    const bool same = std::equal(frame_.begin(), frame_.end(), reply_.begin());
    // A differing echo whose checksum fails still counts as Acknowledged, because its head
    // matched.
    return finish(!same && intactFrame(reply_.data()) ? ReplyOutcome::Mismatch : ReplyOutcome::Acknowledged);
}

ReplyOutcome ReplyWait::tick(std::int64_t nowMs) {
    if (!waiting_) return ReplyOutcome::Waiting;
    // Tested before the deadline, so a short echo on a quiet line is acknowledged even by a tick
    // that comes after the time-out.
    if (replyKind_ == Reply::Echo && nowMs - lastByteMs_ >= kQuietMs) {
        const std::size_t head = findHead();
        if (head != npos && received_.size() - head >= kMinimumReply) {
            reply_.assign(received_.begin() + static_cast<std::ptrdiff_t>(head), received_.end());
            return finish(ReplyOutcome::Acknowledged);
        }
    }
    if (nowMs < deadlineMs_) return ReplyOutcome::Waiting;
    return finish(verdictOnTimeout());
}

ReplyOutcome ReplyWait::verdictOnTimeout() const {
    if (received_.empty()) return ReplyOutcome::NoReply;
    // The exact head is sought first; only when it is absent can a read-back head belong to
    // another project.
    if (replyKind_ == Reply::ReadBack) {
        if (findHead() != npos) return ReplyOutcome::ShortReadBack;
        if (findReplyHead(received_.data(), received_.size(), kAnyReadBack) != received_.size())
            return ReplyOutcome::WrongProject;
    }
    return ReplyOutcome::Unrecognised;
}

std::int64_t ReplyWait::msUntilDecision(std::int64_t nowMs) const {
    if (!waiting_) return -1;
    std::int64_t until = deadlineMs_ - nowMs;
    // Mirrors the conditions in tick() and must change with them. With 500 ms to the deadline and
    // six bytes of echo, the last 5 ms ago, the answer is 15. An overdue decision gives 0, and -1
    // means nothing is awaited.
    if (replyKind_ == Reply::Echo) {
        const std::size_t head = findHead();
        if (head != npos && received_.size() - head >= kMinimumReply)
            until = std::min(until, lastByteMs_ + kQuietMs - nowMs);
    }
    return std::max<std::int64_t>(until, 0);
}

}  // namespace stepper
