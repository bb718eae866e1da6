#include "parameter_block.h"

namespace stepper {

const char* const kForward = "正向";
const char* const kReverse = "反向";

// Listed in the order the window fills the fields.
const std::vector<BlockField> kHeaderFields = {
    {0, FieldKind::Word16, "Text3"},     // microsteps
    {2, FieldKind::StepAngle, "Text1"},  // step angle
    {3, FieldKind::Byte, "Text10"},      // segment count
    {4, FieldKind::Word24, "Text5"},     // distance per revolution
    {9, FieldKind::Byte, "Text16"},      // segment loops
    {7, FieldKind::Byte, "Text18"},      // first segment of the loop
    {8, FieldKind::Byte, "Text19"},      // last segment of the loop
    {10, FieldKind::Byte, "Text17"},     // project loops
};

const std::vector<BlockField> kSegmentFields = {
    {0, FieldKind::Word16, "Text6"},      // start frequency
    {2, FieldKind::Word16, "Text11"},     // acceleration frequency
    {4, FieldKind::Word16, "Text8"},      // run speed, rpm
    {6, FieldKind::Direction, "Combo3"},  // direction
    {7, FieldKind::Word24, "Text7"},      // run distance
    {10, FieldKind::Byte, "Text12"},      // output
    {11, FieldKind::Word24, "Text13"},    // delay, ms
    {14, FieldKind::Byte, "Text14"},      // start port
    {15, FieldKind::Byte, "Text15"},      // stop port
};

namespace {

std::string show(const ParameterBlock& block, std::size_t at, FieldKind kind) {
    const unsigned b0 = block[at];
    switch (kind) {
    case FieldKind::Byte: return std::to_string(b0);
    case FieldKind::Word16: return std::to_string(block[at + 1] * 256u + b0);
    case FieldKind::Word24: return std::to_string(block[at + 2] * 65536u + block[at + 1] * 256u + b0);
    case FieldKind::StepAngle: return stepAngleText(b0);
    case FieldKind::Direction: return b0 == 0 ? kForward : kReverse;
    }
    return {};
}

std::vector<ShownValue> values(const ParameterBlock& block, std::size_t base, const std::vector<BlockField>& fields) {
    std::vector<ShownValue> out;
    out.reserve(fields.size());
    for (const BlockField& f : fields) out.push_back({f.control, show(block, base + f.offset, f.kind)});
    return out;
}

}  // namespace

std::size_t segmentOffset(int n) { return kHeaderSize + kSegmentRecordSize * static_cast<std::size_t>(n - 1); }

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
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10) text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace stepper
