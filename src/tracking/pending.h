#pragma once
// The one command whose acknowledgment the window is waiting for, and the
// 50 ms poll that recognises it in the receive buffer.
#include <cstdint>
#include <optional>

#include "protocol/frame.h"
#include "protocol/reception.h"

namespace stepper {

enum PendingState : std::uint16_t {
    Idle = 0,
    AwaitRun = 1,
    AwaitStop = 2,
    AwaitSave = 3,
    AwaitProjectLoops = 4,
    AwaitSegmentLoop = 5,
    AwaitStartPort = 6,
    AwaitStopPort = 7,
    AwaitDelay = 8,
    AwaitOutput = 9,
    AwaitAccelAndSpeed = 10,
    AwaitStartFrequency = 11,
    AwaitRunDistance = 12,
    AwaitDistancePerRev = 13,
    AwaitStepAngle = 14,
    AwaitReadBack = 20,
    AwaitSetProject = 21,
    AwaitClearProject = 22,
    AwaitClearAll = 23,
};

// One row of the acknowledgment table: the reply head that completes a state.
// A sub-code of -1 means byte 3 is not examined. The read-back row also needs
// a captured block for the project shown in the window.
struct AckRow {
    PendingState state;
    std::uint8_t code;
    int subCode;
    bool needsCapturedReadBack;
};

// The states in the order the poll tests them.
extern const AckRow kAckTable[18];

// The state a frame enters once written; the frame's code and sub-code pick it.
std::optional<PendingState> stateForFrame(const CommandFrame& frame);

class PendingCommand {
public:
    // Far above any reply seen at 9600 baud (the longest, the 256-byte
    // read-back, takes 267 ms on the wire).
    static constexpr std::int64_t kReplyTimeoutMs = 5000;

    enum class Outcome { Nothing, Acknowledged, TimedOut };
    struct Tick {
        Outcome outcome = Outcome::Nothing;
        PendingState state = Idle;  // the state that ended, when one did
    };

    PendingState state() const { return state_; }
    bool idle() const { return state_ == Idle; }

    void enter(PendingState state, std::int64_t nowMs);

    // One tick of the poll. An acknowledgment that completes the state is
    // consumed from the receive buffer, so it can not complete a later one.
    // With no acknowledgment, the state ends once its reply time-out passed.
    Tick poll(Reception& reception, double shownProject, std::int64_t nowMs);

    // Gives up the pending state without an answer (the port went away).
    PendingState abandon();

private:
    PendingState state_ = Idle;
    std::int64_t enteredAtMs_ = 0;
};

}  // namespace stepper
