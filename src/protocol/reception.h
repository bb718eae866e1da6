#pragma once
// Waiting for the reply to the one command on the line: the bytes that came
// back since the frame was written, recognised as they arrive.
//
// A reply repeats the frame's head: FF AA, the command code, and for the
// parameter-set family the sub-code; a read-back reply is FF AA AE, the
// project number, then the project's parameter block, 256 bytes in all.
// Stray bytes in front of the head (a cable being plugged in, a controller
// booting) are dropped. Pure logic: the clock is passed in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/catalogue.h"
#include "protocol/frame.h"

namespace stepper {

// The read-back reply: FF AA AE, the project number, then the block.
constexpr std::size_t kReadBackHead = 4;
constexpr std::size_t kReadBackReplySize = 256;
// The project's parameter block: the rest of the read-back reply after its
// head, as long as the controller makes that reply (256 bytes in all,
// whatever the project holds), so that a reply is taken whole and its block
// kept as it came. The tool reads only the 11-byte header and the 15
// segment records of 16 bytes from it, its first 251 bytes
// (model/parameter_block.h); its last byte is never read.
constexpr std::size_t kParameterBlockSize = kReadBackReplySize - kReadBackHead;

using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;

enum class ReplyOutcome {
    Waiting,        // nothing decided yet
    Acknowledged,   // the command's acknowledgment arrived
    ReadBack,       // the read-back reply for the project asked for arrived whole
    NoReply,        // the time-out passed in silence
    Unrecognised,   // the time-out passed; what came back is no reply to the command
    ShortReadBack,  // the time-out passed; the read-back reply broke off
    WrongProject,   // the time-out passed; a read-back came for another project
    Mismatch,       // a whole, intact echo came back carrying other values than the frame
};

// The head a reply begins with: FF AA, then, where given, the command code
// (byte 2) and byte 3 (the sub-code of a set command, the project of a
// read-back). Four bytes are matched, so fewer are no head yet.
struct ReplyHead {
    std::optional<std::uint8_t> code;
    std::optional<std::uint8_t> byte3;
};
constexpr std::size_t kReplyHeadSize = 4;
// Any read-back reply, whichever project it carries: FF AA AE.
constexpr ReplyHead kAnyReadBack{CodeReadProject, std::nullopt};

// The head of the reply to `frame`: FF AA, the frame's code and, for the
// parameter-set family and a read-back, byte 3 too.
ReplyHead replyHeadOf(const CommandFrame& frame);
// True when the `size` bytes at `data` begin with `head`.
bool startsWithReplyHead(const std::uint8_t* data, std::size_t size, const ReplyHead& head);
// Where `head` first begins in the `size` bytes at `data`; `size` when nowhere.
std::size_t findReplyHead(const std::uint8_t* data, std::size_t size, const ReplyHead& head);
// True when the 11 bytes at `data` form an intact frame: FF AA head and the
// checksum in byte 10.
bool intactFrame(const std::uint8_t* data);

class ReplyWait {
public:
    // An acknowledgment shorter than a whole echo counts once this many
    // bytes from its head are in and the line has then been quiet for
    // kQuietMs: longer than a USB serial adapter holds bytes back (16 ms),
    // so an echo that pauses half-way is not taken for a short one. A whole
    // echo ends at its last byte and never waits for it.
    static constexpr std::size_t kMinimumReply = 6;
    static constexpr std::int64_t kQuietMs = 20;
    // What is kept of a reply that never matches; older bytes are dropped.
    static constexpr std::size_t kMaxKept = 4096;

    // Starts waiting for the reply to `frame`, written at `nowMs`.
    void start(const CommandFrame& frame, std::int64_t nowMs, std::int64_t timeoutMs);
    bool waiting() const { return waiting_; }
    const CommandFrame& frame() const { return frame_; }
    // The command the frame carries; nothing for a frame that is none, whose
    // reply is awaited as an echo.
    std::optional<Command> command() const { return command_; }

    // Bytes that arrived at `nowMs`. Returns the outcome once the reply is
    // recognised; Waiting until then, and when nothing is awaited. An
    // acknowledgment is recognised by its head, as the controller defines
    // it; but a whole echo that is an intact frame carrying other values is
    // Mismatch, never taken for the acknowledgment.
    ReplyOutcome feed(const std::uint8_t* data, std::size_t size, std::int64_t nowMs);
    // A tick of the clock: ends a short acknowledgment once the line is
    // quiet, and the wait once its time-out has passed.
    ReplyOutcome tick(std::int64_t nowMs);
    // Stops waiting without an outcome (the port went away).
    void abandon() { waiting_ = false; }

    // The captured block of the last ReadBack outcome: bytes 4 to 255 of the
    // reply.
    const ParameterBlock& block() const { return block_; }
    // What came back since the frame was written (at most kMaxKept bytes).
    const std::vector<std::uint8_t>& received() const { return received_; }
    // The reply as recognised (the 11 bytes of an echo, the 256 of a
    // read-back); empty before an outcome that found one.
    const std::vector<std::uint8_t>& reply() const { return reply_; }
    // Milliseconds until tick() has something to decide, for a timer.
    std::int64_t msUntilDecision(std::int64_t nowMs) const;

private:
    // Offset of the expected head in what came back, or npos.
    std::size_t findHead() const;
    ReplyOutcome recognise();
    ReplyOutcome finish(ReplyOutcome outcome);
    ReplyOutcome verdictOnTimeout() const;

    CommandFrame frame_{};
    std::optional<Command> command_;
    Reply replyKind_ = Reply::Echo;  // as the catalogue has it for the command
    bool waiting_ = false;
    std::int64_t deadlineMs_ = 0;
    std::int64_t lastByteMs_ = 0;
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> reply_;
    ParameterBlock block_{};
};

}  // namespace stepper
