#pragma once
// Which parameters each command carries, and frames built from checked
// values: every value goes into its frame at the width the limits table
// gives it, low byte first, so no caller converts a value by hand.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/param.h"
#include "protocol/catalogue.h"
#include "protocol/frame.h"

namespace stepper {

// The parameters a command carries, in the order they stand in its frame
// (from byte 3, or byte 4 after a sub-code).
const std::vector<Param>& commandParams(Command command);

// Which values a frame may carry: those the window accepts (the limits
// table's ranges), or anything its field can carry on the wire, for writing
// back exactly what a controller held.
enum class Bounds { Limits, Wire };

// The frame of `command` with `values` (wire units, one per parameter) and,
// for the segment-addressed commands, the segment in byte 9. Nothing when a
// value is outside its bounds or the count is wrong.
std::optional<CommandFrame> buildFrame(Command command, const std::vector<std::int64_t>& values, int segment = 0,
                                       Bounds bounds = Bounds::Limits);

// The values a frame carries, in the order of commandParams.
std::vector<std::int64_t> frameValues(const CommandFrame& frame);

// The segment a segment-addressed frame is for; 0 for any other frame.
int frameSegment(const CommandFrame& frame);

// What a frame asks for, in words: "运行距离 = 40000（第3段）",
// "工程号 = 3，工程段数（步数） = 5", "启动本工程运行".
QString describeFrame(const CommandFrame& frame);
// What a frame sets or does, without its values, for a progress line:
// "电机启动速度（频率）", "工程号，工程段数（步数）", "读取", "工程参数保存".
QString frameSubject(const CommandFrame& frame);
// What the controller did once it acknowledged the frame, for a status
// line: "已设定 运行距离 = 40000（第3段）".
QString describeAcknowledged(const CommandFrame& frame);

}  // namespace stepper
