/*
 * Matches replies to the one command in flight through a single table. stateForFrame() picks the
 * state from the frame sent, enter() starts its clock, and poll() ends it on a matching reply head
 * or a time-out. The caller supplies the time, which must come from the same clock in enter() and
 * poll().
 */
#include "pending.h"

namespace stepper {

const AckRow kAckTable[18] = {
    {AwaitRun, CodeRunProject, -1, false},
    {AwaitStop, CodeStopProject, -1, false},
    {AwaitSave, CodeSaveProject, -1, false},
    {AwaitProjectLoops, CodeSetProjectLoops, -1, false},
    {AwaitSegmentLoop, CodeSetSegmentLoop, -1, false},
    {AwaitStartPort, CodeSetParameter, SubStartPort, false},
    {AwaitStopPort, CodeSetParameter, SubStopPort, false},
    {AwaitDelay, CodeSetParameter, SubDelay, false},
    {AwaitOutput, CodeSetParameter, SubOutput, false},
    {AwaitAccelAndSpeed, CodeSetParameter, SubAccelAndSpeed, false},
    {AwaitStartFrequency, CodeSetParameter, SubStartFrequency, false},
    {AwaitRunDistance, CodeSetParameter, SubRunDistance, false},
    {AwaitDistancePerRev, CodeSetParameter, SubDistancePerRev, false},
    {AwaitStepAngle, CodeSetParameter, SubStepAngle, false},
    {AwaitReadBack, CodeReadProject, -1, true},
    {AwaitSetProject, CodeSetProject, -1, false},
    {AwaitClearProject, CodeClearProject, -1, false},
    {AwaitClearAll, CodeClearAll, -1, false},
};

namespace {

bool acknowledges(const AckRow& row, const Reception& rx, double shownProject) {
    const ReceiveBuffer& b = rx.receiveBuffer;
    if (b[0] != 0xFF || b[1] != 0xAA || b[2] != row.code) return false;
    // The parameter rows share one code, so byte 3 tells them apart; without it a delay reply
    // would complete a pending output.
    if (row.subCode >= 0 && b[3] != row.subCode) return false;
    // The head alone is not enough here: until the block is captured for the shown project, poll()
    // leaves the head in the buffer and the state pending.
    if (row.needsCapturedReadBack) return rx.readBackReady == 1 && rx.holdsReadBackFor(shownProject);
    return true;
}

}  // namespace

std::optional<PendingState> stateForFrame(const CommandFrame& frame) {
    for (const AckRow& row : kAckTable)
        if (frame[2] == row.code && (row.subCode < 0 || frame[3] == row.subCode)) return row.state;
    return std::nullopt;
}

void PendingCommand::enter(PendingState state, std::int64_t nowMs) {
    state_ = state;
    enteredAtMs_ = nowMs;
}

PendingCommand::Tick PendingCommand::poll(Reception& reception, double shownProject, std::int64_t nowMs) {
    if (state_ == Idle) return {};
    for (const AckRow& row : kAckTable) {
        if (row.state != state_ || !acknowledges(row, reception, shownProject)) continue;
        reception.discardHead();
        state_ = Idle;
        return {Outcome::Acknowledged, row.state};
    }
    // Tested after the replies, so a late one found on this tick still wins. Entered at 1000, the
    // state holds at 5999 and times out at 6000.
    if (nowMs - enteredAtMs_ >= kReplyTimeoutMs) return {Outcome::TimedOut, abandon()};
    return {};
}

PendingState PendingCommand::abandon() {
    const PendingState ended = state_;
    state_ = Idle;
    return ended;
}

}  // namespace stepper
