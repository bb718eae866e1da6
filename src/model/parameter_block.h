#pragma once
// The layout in which the controller returns a project, and how each value
// of it is shown. The block holds an 11-byte project header, then 15 segment
// records of 16 bytes; numbers are unsigned, least significant byte first.
#include <string>
#include <vector>

#include "model/param.h"
#include "protocol/reception.h"

namespace stepper {

constexpr int kMaxSegments = 15;
constexpr std::size_t kHeaderSize = 11;
constexpr std::size_t kSegmentRecordSize = 16;
static_assert(kHeaderSize + kSegmentRecordSize * kMaxSegments <= kParameterBlockSize,
              "the header and every segment record lie in the block a read-back carries");

enum class FieldKind {
    Byte,
    Word16,
    Word24,
    StepAngle,  // a byte in hundredths of a degree, shown in degrees
    Direction,  // a byte: 0 forward, anything else reverse
};

struct BlockField {
    std::size_t offset;  // from the start of the header or the record
    FieldKind kind;
    Param param;
};

extern const std::vector<BlockField> kHeaderFields;
extern const std::vector<BlockField> kSegmentFields;

// The two items of the direction list, in order.
extern const char* const kForward;  // "正向"
extern const char* const kReverse;  // "反向"

struct ShownValue {
    Param param;
    std::string text;  // UTF-8; for the direction, the item to show
};

// How many bytes of the block a field of this kind takes.
std::size_t fieldWidth(FieldKind kind);

// The number stored for a field at `at` of the block (the direction as its byte).
unsigned blockValue(const ParameterBlock& block, std::size_t at, FieldKind kind);

// Block offset of segment record n (1 to 15): 11 + 16 x (n - 1).
std::size_t segmentOffset(int n);

// The eight header values, in the order the window fills them.
std::vector<ShownValue> headerValues(const ParameterBlock& block);
// The nine values of segment n, in the order the window fills them; empty
// when n is outside 1 to 15.
std::vector<ShownValue> segmentValues(const ParameterBlock& block, int n);

// 180 gives "1.8", 75 gives "0.75", 200 gives "2".
std::string stepAngleText(unsigned hundredths);

}  // namespace stepper
