/*
 * Decodes the raw bytes of a project read back from the controller into the texts the window
 * shows. Two tables say where each value lies and how it is stored. headerValues and segmentValues
 * walk them through the shared helper values, which adds the base offset of the header or record,
 * while show reads the number with blockValue and formats it by kind.
 */
#include "parameter_block.h"

namespace stepper {

const char* const kForward = "正向";
const char* const kReverse = "反向";

// Listed in the order the window fills the fields.
const std::vector<BlockField> kHeaderFields = {
    {0, FieldKind::Word16, Param::Microsteps},
    {2, FieldKind::StepAngle, Param::StepAngle},
    {3, FieldKind::Byte, Param::SegmentCount},
    {4, FieldKind::Word24, Param::DistancePerRev},
    {9, FieldKind::Byte, Param::SegmentLoops},
    {7, FieldKind::Byte, Param::FirstSegment},
    {8, FieldKind::Byte, Param::LastSegment},
    {10, FieldKind::Byte, Param::ProjectLoops},
};

// Offsets count from the start of a record, and the fields fill its 16 bytes without gap or
// overlap, so widening one means moving those after it.
const std::vector<BlockField> kSegmentFields = {
    {0, FieldKind::Word16, Param::StartFrequency},
    {2, FieldKind::Word16, Param::AccelFrequency},
    {4, FieldKind::Word16, Param::RunSpeedRpm},
    {6, FieldKind::Direction, Param::Direction},
    {7, FieldKind::Word24, Param::RunDistance},
    {10, FieldKind::Byte, Param::OutputSetting},
    {11, FieldKind::Word24, Param::DelayMs},
    {14, FieldKind::Byte, Param::StartPort},
    {15, FieldKind::Byte, Param::StopPort},
};

namespace {

std::string show(const ParameterBlock& block, std::size_t at, FieldKind kind) {
    const unsigned v = blockValue(block, at, kind);
    switch (kind) {
    case FieldKind::StepAngle: return stepAngleText(v);
    case FieldKind::Direction: return v == 0 ? kForward : kReverse;
    default: return std::to_string(v);
    }
}

std::vector<ShownValue> values(const ParameterBlock& block, std::size_t base, const std::vector<BlockField>& fields) {
    std::vector<ShownValue> out;
    out.reserve(fields.size());
    for (const BlockField& f : fields) out.push_back({f.param, show(block, base + f.offset, f.kind)});
    return out;
}

}  // namespace

unsigned blockValue(const ParameterBlock& block, std::size_t at, FieldKind kind) {
    const unsigned b0 = block[at];
    switch (kind) {
    // Bytes 0x40, 0x9C give 156 * 256 + 64 = 40000. The position is not checked here: the caller
    // keeps the field's last byte inside the block.
    case FieldKind::Word16: return block[at + 1] * 256u + b0;
    case FieldKind::Word24: return block[at + 2] * 65536u + block[at + 1] * 256u + b0;
    default: return b0;
    }
}

// Record 1 starts at 11 and record 15 at 235, its last byte being 250. With n = 0 the unsigned
// conversion would wrap to a huge offset, so segmentValues checks n first.
std::size_t segmentOffset(int n) { return kHeaderSize + kSegmentRecordSize * static_cast<std::size_t>(n - 1); }

// These widths must agree with the number of bytes blockValue reads for the same kind.
std::size_t fieldWidth(FieldKind kind) {
    switch (kind) {
    case FieldKind::Word16: return 2;
    case FieldKind::Word24: return 3;
    default: return 1;
    }
}

std::vector<ShownValue> headerValues(const ParameterBlock& block) { return values(block, 0, kHeaderFields); }

std::vector<ShownValue> segmentValues(const ParameterBlock& block, int n) {
    if (n < 1 || n > kMaxSegments) return {};
    return values(block, segmentOffset(n), kSegmentFields);
}

std::string stepAngleText(unsigned hundredths) {
    std::string text = std::to_string(hundredths / 100);
    const unsigned fraction = hundredths % 100;
    if (fraction == 0) return text;
    text += '.';
    // The tens digit is written even when it is 0, or 205 would read as 2.5 instead of 2.05.
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10) text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace stepper
