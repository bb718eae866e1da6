/*
 * Holds one constant table describing the controller's commands and answers two lookups on it.
 * Going from a command to its row is a plain array index, so the rows must stand in enum order,
 * which is checked at build time. Going from a frame back to its command is a scan comparing the
 * code and, for the parameter-set family, the sub-code. Nothing here changes at run time, so the
 * lookups need no call order.
 */
#include "catalogue.h"

#include "protocol/enum_table.h"

namespace stepper {

namespace {

// Milliseconds the line must stay quiet after a command, counted from the
// frame's writing (kept by the session): 1500 after the two clear commands,
// which the controller needs to erase its memory, else 0.
constexpr int kPostSendWaitMs = 0;
constexpr int kClearWaitMs = 1500;

// One row a command, row i for Command i.
constexpr std::array<CommandInfo, kCommandCount> kCatalogue = {{
    {Command::SetStepAngle, CodeSetParameter, SubStepAngle, kPostSendWaitMs, false, true, true, Reply::Echo, "SetStepAngle"},
    {Command::SetDistancePerRev, CodeSetParameter, SubDistancePerRev, kPostSendWaitMs, false, true, true, Reply::Echo, "SetDistancePerRev"},
    {Command::SetRunDistance, CodeSetParameter, SubRunDistance, kPostSendWaitMs, true, true, true, Reply::Echo, "SetRunDistance"},
    {Command::SetStartFrequency, CodeSetParameter, SubStartFrequency, kPostSendWaitMs, true, true, true, Reply::Echo, "SetStartFrequency"},
    {Command::SetAccelAndSpeed, CodeSetParameter, SubAccelAndSpeed, kPostSendWaitMs, true, true, true, Reply::Echo, "SetAccelAndSpeed"},
    {Command::SetDelay, CodeSetParameter, SubDelay, kPostSendWaitMs, true, true, true, Reply::Echo, "SetDelay"},
    {Command::SetStartPort, CodeSetParameter, SubStartPort, kPostSendWaitMs, true, true, true, Reply::Echo, "SetStartPort"},
    {Command::SetStopPort, CodeSetParameter, SubStopPort, kPostSendWaitMs, true, true, true, Reply::Echo, "SetStopPort"},
    {Command::SetOutput, CodeSetParameter, SubOutput, kPostSendWaitMs, true, true, true, Reply::Echo, "SetOutput"},
    {Command::RunProject, CodeRunProject, -1, kPostSendWaitMs, false, false, false, Reply::Echo, "RunProject"},
    {Command::StopProject, CodeStopProject, -1, kPostSendWaitMs, false, false, false, Reply::Echo, "StopProject"},
    {Command::ClearProject, CodeClearProject, -1, kClearWaitMs, false, false, false, Reply::Echo, "ClearProject"},
    {Command::ReadProject, CodeReadProject, -1, kPostSendWaitMs, false, true, false, Reply::ReadBack, "ReadProject"},
    {Command::ClearAll, CodeClearAll, -1, kClearWaitMs, false, false, false, Reply::Echo, "ClearAll"},
    {Command::SetSegmentLoop, CodeSetSegmentLoop, -1, kPostSendWaitMs, false, true, true, Reply::Echo, "SetSegmentLoop"},
    {Command::SaveProject, CodeSaveProject, -1, kPostSendWaitMs, false, true, false, Reply::Echo, "SaveProject"},
    {Command::SetProjectLoops, CodeSetProjectLoops, -1, kPostSendWaitMs, false, true, true, Reply::Echo, "SetProjectLoops"},
    {Command::SetProject, CodeSetProject, -1, kPostSendWaitMs, false, true, true, Reply::Echo, "SetProject"},
}};
// Compares the command column alone; codes, waits and flags are not checked. Without SetDelay's
// row, SetStartPort (6) would sit at index 5 and the build would stop.
static_assert(rowsFollowEnum(kCatalogue, &CommandInfo::command), "kCatalogue: row i must be Command i");

}  // namespace

// No bounds check: Command::Count is 18, one past the last row. The reference stays valid for the
// whole run.
const CommandInfo& commandInfo(Command command) { return kCatalogue[static_cast<std::size_t>(command)]; }

// Reads bytes 2 and 3 only; the FF AA header and the checksum are not verified here.
std::optional<Command> commandOf(const CommandFrame& frame) {
    // A sub-code of -1 can equal no byte, hence the sign test: 0xBC is SaveProject whatever byte 3
    // holds, while 0x01 needs byte 3, say 0x05 for SetAccelAndSpeed.
    for (const CommandInfo& row : kCatalogue)
        if (frame[2] == row.code && (row.subCode < 0 || frame[3] == row.subCode)) return row.command;
    // Reached by an unlisted code, or by 0x01 with a sub-code outside 1 to 9.
    return std::nullopt;
}

}  // namespace stepper
