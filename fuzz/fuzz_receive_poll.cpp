// Drives a Reception and a PendingCommand with a sequence of operations read
// from the input: receptions of any length (none, short, a whole read-back,
// longer than the buffer), entering states, polls with a shown project and a
// clock that only moves forward, and discarding the buffer's head.
//
// A small model of its own, written from the protocol's tables, says what
// every step must do; any difference aborts. In particular:
//  - a poll only ends the state that was pending, and acknowledges it only on
//    that state's reply head;
//  - a buffer that has acknowledged once (or whose head was discarded) does
//    not acknowledge again until the next reception;
//  - readBackReady is 0 or 1;
//  - a reception is captured exactly when it begins FF AA AE p, p equals the
//    shown project, and it carried 256 bytes or more;
//  - the parameter block changes only on a capture, and then holds the
//    reply from byte 4 on.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "protocol/frame.h"
#include "protocol/reception.h"
#include "tracking/pending.h"

using namespace stepper;

namespace {

[[noreturn]] void fail(const char* what, int step) {
    std::fprintf(stderr, "FAILED at operation %d: %s\n", step, what);
    std::abort();
}

// The acknowledgment heads: state, code, sub-code (-1: byte 3 not examined).
struct Ack { PendingState state; std::uint8_t code; int sub; };
constexpr Ack kAcks[] = {
    {AwaitRun, 0x0A, -1},        {AwaitStop, 0x0B, -1},         {AwaitSave, 0xBC, -1},
    {AwaitProjectLoops, 0xBD, -1}, {AwaitSegmentLoop, 0xBA, -1},
    {AwaitStartPort, 0x01, 0x07}, {AwaitStopPort, 0x01, 0x08},   {AwaitDelay, 0x01, 0x06},
    {AwaitOutput, 0x01, 0x09},    {AwaitAccelAndSpeed, 0x01, 0x05}, {AwaitStartFrequency, 0x01, 0x04},
    {AwaitRunDistance, 0x01, 0x03}, {AwaitDistancePerRev, 0x01, 0x02}, {AwaitStepAngle, 0x01, 0x01},
    {AwaitReadBack, 0xAE, -1},    {AwaitSetProject, 0xBE, -1},   {AwaitClearProject, 0xAC, -1},
    {AwaitClearAll, 0xAF, -1},
};

const Ack* ackFor(PendingState s) {
    for (const Ack& a : kAcks)
        if (a.state == s) return &a;
    return nullptr;
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned word() { const unsigned low = byte(); return low | unsigned(byte()) << 8; }
    const std::uint8_t* take(std::size_t n) { const std::uint8_t* p = data_ + at_; at_ += n; return p; }

    // The project number field as the window reads it: mostly a whole
    // number, sometimes one that no project byte can equal.
    double shownProject() {
        const std::uint8_t mode = byte(), value = byte();
        switch (mode % 8) {
        case 0: return value + 0.5;
        case 1: return -double(value);
        case 2: return std::numeric_limits<double>::infinity();
        default: return value;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Reception rx;
    PendingCommand pc;

    // The model.
    ReceiveBuffer head{};   // bytes 0..3 matter for acknowledgments
    bool headUsed = false;  // acknowledged or discarded since the last reception
    int ready = 0;
    ParameterBlock block{};
    PendingState pending = Idle;
    std::int64_t enteredAt = 0;
    std::int64_t now = 1000;

    for (int step = 0; !in.empty() && step < 200; ++step) {
        const ParameterBlock before = rx.parameterBlock;
        bool captured = false;

        switch (in.byte() % 5) {
        case 0: {  // one reception; bytes past the input are filled with one value
            const std::size_t count = in.word() % 520;
            const std::uint8_t filler = in.byte();
            const double shown = in.shownProject();
            const std::size_t real = std::min(count, in.left());
            const std::uint8_t* from = in.take(real);
            std::vector<std::uint8_t> chunk(from, from + real);
            chunk.resize(count, filler);

            captured = rx.receive(chunk.data(), chunk.size(), shown);
            const std::size_t kept = std::min(count, kReceiveBufferSize);
            const bool expect = count >= kReadBackReplySize && chunk[0] == 0xFF && chunk[1] == 0xAA &&
                                chunk[2] == 0xAE && double(chunk[3]) == shown;
            if (captured != expect) fail(expect ? "a whole read-back reply was not captured"
                                                : "a reception was captured that is no read-back for the shown project",
                                         step);
            for (std::size_t i = 0; i < std::max(kept, kClearedHead); ++i)
                if (rx.receiveBuffer[i] != (i < kept ? chunk[i] : 0))
                    fail("the receive buffer does not hold the reception from index 0, zeros after it", step);
            std::copy_n(chunk.begin(), std::min<std::size_t>(kept, 4), head.begin());
            std::fill(head.begin() + std::min<std::size_t>(kept, 4), head.begin() + 4, 0);
            headUsed = false;
            ready = captured ? 1 : 0;
            if (captured) std::copy(chunk.begin() + kReadBackHead, chunk.begin() + kept, block.begin());
            break;
        }
        case 1: {  // a state from the table, or idle
            const std::uint8_t pick = in.byte() % (std::size(kAcks) + 1);
            pending = pick < std::size(kAcks) ? kAcks[pick].state : Idle;
            enteredAt = now;
            pc.enter(pending, now);
            break;
        }
        case 2: {  // the state a written frame enters
            CommandFrame frame{};
            for (auto& b : frame) b = in.byte();
            const auto entered = stateForFrame(frame);
            const Ack* ack = nullptr;
            for (const Ack& a : kAcks)
                if (frame[2] == a.code && (a.sub < 0 || frame[3] == a.sub)) { ack = &a; break; }
            if (entered.has_value() != (ack != nullptr) || (ack && *entered != ack->state))
                fail("stateForFrame does not pick the state whose reply echoes the frame", step);
            if (entered) {
                pending = *entered;
                enteredAt = now;
                pc.enter(pending, now);
            }
            break;
        }
        case 3: {  // one tick of the poll
            const double shown = in.shownProject();
            now += in.word() % 4000;
            const PendingState was = pending;
            const auto tick = pc.poll(rx, shown, now);

            bool acks = false;
            if (const Ack* a = ackFor(was); a && !headUsed) {
                acks = head[0] == 0xFF && head[1] == 0xAA && head[2] == a->code && (a->sub < 0 || head[3] == a->sub);
                if (a->state == AwaitReadBack) acks = acks && ready == 1 && double(head[3]) == shown;
            }
            using O = PendingCommand::Outcome;
            if (acks) {
                if (tick.outcome != O::Acknowledged) fail("the pending state's reply was not acknowledged", step);
                headUsed = true;
                ready = 0;
                pending = Idle;
            } else if (was != Idle && now - enteredAt >= PendingCommand::kReplyTimeoutMs) {
                if (tick.outcome != O::TimedOut) fail("the reply time-out did not end the state", step);
                pending = Idle;
            } else if (tick.outcome != O::Nothing) {
                fail(tick.outcome == O::Acknowledged ? "acknowledged without the pending state's reply"
                                                     : "timed out early",
                     step);
            }
            if (tick.outcome != O::Nothing && tick.state != was) fail("the poll ended another state than the pending one", step);
            break;
        }
        case 4:
            rx.discardHead();
            headUsed = true;
            ready = 0;
            break;
        }

        if (pc.state() != pending) fail("the pending state is not the one the model expects", step);
        if (rx.readBackReady != 0 && rx.readBackReady != 1) fail("readBackReady is neither 0 nor 1", step);
        if (rx.readBackReady != ready) fail("readBackReady is not what the model expects", step);
        if (!captured && rx.parameterBlock != before) fail("the parameter block changed without a capture", step);
        if (rx.parameterBlock != block) fail("the parameter block does not hold the captured reply", step);
    }
    return 0;
}
