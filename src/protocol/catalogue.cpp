#include "catalogue.h"

namespace stepper {

namespace {

const CommandInfo kCatalogue[] = {
    {Command::SetStepAngle, CodeSetParameter, SubStepAngle, kPostSendWaitMs, false, true, "SetStepAngle"},
    {Command::SetDistancePerRev, CodeSetParameter, SubDistancePerRev, kPostSendWaitMs, false, true, "SetDistancePerRev"},
    {Command::SetRunDistance, CodeSetParameter, SubRunDistance, kPostSendWaitMs, true, true, "SetRunDistance"},
    {Command::SetStartFrequency, CodeSetParameter, SubStartFrequency, kPostSendWaitMs, true, true, "SetStartFrequency"},
    {Command::SetAccelAndSpeed, CodeSetParameter, SubAccelAndSpeed, kPostSendWaitMs, true, true, "SetAccelAndSpeed"},
    {Command::SetDelay, CodeSetParameter, SubDelay, kPostSendWaitMs, true, true, "SetDelay"},
    {Command::SetStartPort, CodeSetParameter, SubStartPort, kPostSendWaitMs, true, true, "SetStartPort"},
    {Command::SetStopPort, CodeSetParameter, SubStopPort, kPostSendWaitMs, true, true, "SetStopPort"},
    {Command::SetOutput, CodeSetParameter, SubOutput, kPostSendWaitMs, true, true, "SetOutput"},
    {Command::RunProject, CodeRunProject, -1, kPostSendWaitMs, false, false, "RunProject"},
    {Command::StopProject, CodeStopProject, -1, kPostSendWaitMs, false, false, "StopProject"},
    {Command::ClearProject, CodeClearProject, -1, kClearWaitMs, false, false, "ClearProject"},
    {Command::ReadProject, CodeReadProject, -1, kPostSendWaitMs, false, true, "ReadProject"},
    {Command::ClearAll, CodeClearAll, -1, kClearWaitMs, false, false, "ClearAll"},
    {Command::SetSegmentLoop, CodeSetSegmentLoop, -1, kPostSendWaitMs, false, true, "SetSegmentLoop"},
    {Command::SaveProject, CodeSaveProject, -1, kPostSendWaitMs, false, true, "SaveProject"},
    {Command::SetProjectLoops, CodeSetProjectLoops, -1, kPostSendWaitMs, false, true, "SetProjectLoops"},
    {Command::SetProject, CodeSetProject, -1, kPostSendWaitMs, false, true, "SetProject"},
};

}  // namespace

const CommandInfo& commandInfo(Command command) { return kCatalogue[static_cast<int>(command)]; }

std::optional<Command> commandOf(const CommandFrame& frame) {
    for (const CommandInfo& row : kCatalogue)
        if (frame[2] == row.code && (row.subCode < 0 || frame[3] == row.subCode)) return row.command;
    return std::nullopt;
}

}  // namespace stepper
