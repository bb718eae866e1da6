#pragma once
// The catalogue of commands: which code (and sub-code) each one carries, how
// long the line must stay quiet after it, and what its acknowledgment is.
#include <cstddef>
#include <optional>

#include "protocol/frame.h"

namespace stepper {

enum class Command {
    SetStepAngle,
    SetDistancePerRev,
    SetRunDistance,
    SetStartFrequency,
    SetAccelAndSpeed,
    SetDelay,
    SetStartPort,
    SetStopPort,
    SetOutput,
    RunProject,
    StopProject,
    ClearProject,
    ReadProject,
    ClearAll,
    SetSegmentLoop,
    SaveProject,
    SetProjectLoops,
    SetProject,
    Count  // not a command: how many there are, for tables indexed by command
};
constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::Count);

// What the controller answers a command with: its frame echoed, or the
// read-back of a project (FF AA AE, the project, its parameter block: 256
// bytes in all).
enum class Reply { Echo, ReadBack };

struct CommandInfo {
    Command command;
    std::uint8_t code;
    int subCode;            // byte 3 for the parameter-set family, else -1
    int waitMs;             // the line is kept quiet this long after the frame
    bool segmentAddressed;  // byte 9 carries the segment
    // May be sent again when its reply is lost: twice leaves the controller
    // as once (the set commands, save, read). Run, stop and the clears are
    // never sent again on their own.
    bool repeatable;
    // Its acknowledgment leaves a value in the project the controller is
    // setting up (the set commands, SetSegmentLoop, SetProjectLoops,
    // SetProject), which only a SaveProject keeps.
    bool storesParameters;
    Reply reply;
    const char* name;       // "SetRunDistance", for logs and traces
};

// `command` is a command, not Command::Count.
const CommandInfo& commandInfo(Command command);
// The command a frame carries, from its code and sub-code.
std::optional<Command> commandOf(const CommandFrame& frame);

}  // namespace stepper
