/*
 * Turns the bytes a client sends into changes on fifteen stored projects and into reply bytes.
 * FrameReader cuts the stream into frames and keeps only the bytes it cannot use yet;
 * SimController::onFrame takes one frame, checks it again and answers it, so the two share no
 * state. A project is held as the same byte block its read-back carries, so a parameter write is a
 * copy from frame bytes to a fixed offset. Order matters: set-project chooses the project that
 * later parameter and loop commands write to.
 */
#include "sim_controller.h"

#include <algorithm>

namespace stepper::sim {

namespace {

constexpr std::uint8_t kHead0 = 0xFF;
constexpr std::uint8_t kHead1 = 0xAA;

// Command codes (frame byte 2).
constexpr std::uint8_t kSetParameter = 0x01;  // sub-code in byte 3, segment in byte 9
constexpr std::uint8_t kRun = 0x0A;
constexpr std::uint8_t kStop = 0x0B;
constexpr std::uint8_t kClearProject = 0xAC;
constexpr std::uint8_t kReadProject = 0xAE;
constexpr std::uint8_t kClearAll = 0xAF;
constexpr std::uint8_t kSegmentLoop = 0xBA;
constexpr std::uint8_t kSave = 0xBC;
constexpr std::uint8_t kProjectLoops = 0xBD;
constexpr std::uint8_t kSetProject = 0xBE;

// Sub-codes of kSetParameter.
constexpr std::uint8_t kSubStepAngle = 0x01;
constexpr std::uint8_t kSubDistancePerRev = 0x02;
constexpr std::uint8_t kSubRunDistance = 0x03;
constexpr std::uint8_t kSubStartFrequency = 0x04;
constexpr std::uint8_t kSubAccelAndSpeed = 0x05;
constexpr std::uint8_t kSubDelay = 0x06;
constexpr std::uint8_t kSubStartPort = 0x07;
constexpr std::uint8_t kSubStopPort = 0x08;
constexpr std::uint8_t kSubOutput = 0x09;

// Header offsets within the block.
constexpr std::size_t kHdrMicrosteps = 0;  // 16-bit
constexpr std::size_t kHdrStepAngle = 2;
constexpr std::size_t kHdrSegmentCount = 3;
constexpr std::size_t kHdrDistancePerRev = 4;  // 24-bit
constexpr std::size_t kHdrFirstSegment = 7;
constexpr std::size_t kHdrLastSegment = 8;
constexpr std::size_t kHdrSegmentLoops = 9;
constexpr std::size_t kHdrProjectLoops = 10;

// Offsets within a segment record.
constexpr std::size_t kRecStartFrequency = 0;  // 16-bit
constexpr std::size_t kRecAccel = 2;           // 16-bit
constexpr std::size_t kRecRpm = 4;             // 16-bit
constexpr std::size_t kRecDirection = 6;
constexpr std::size_t kRecRunDistance = 7;  // 24-bit
constexpr std::size_t kRecOutput = 10;
constexpr std::size_t kRecDelay = 11;  // 24-bit
constexpr std::size_t kRecStartPort = 14;
constexpr std::size_t kRecStopPort = 15;

// Serves project and segment numbers alike, which holds because kProjectCount and kSegmentCount
// are both 15. Numbers start at 1, so 0 is refused.
bool inRange(int n) { return n >= 1 && n <= kProjectCount; }

// The segment must already be checked. Segment 1 gives 11, right after the header; segment 15
// gives 11 + 16 * 14 = 235, and its 16 bytes end at 250, the last index of the block.
std::size_t recordOffset(int segment) { return kHeaderSize + kRecordSize * static_cast<std::size_t>(segment - 1); }

// Copies count bytes of the frame, starting at byte from, into the block at at.
void put(ProjectBlock& block, std::size_t at, const Frame& frame, std::size_t from, std::size_t count)
{
    // Nothing is checked here: callers pass fixed frame positions and, for records, an offset
    // built from a segment in range. Multi-byte values keep the byte order they had in the frame.
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), count,
                block.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::uint8_t frameChecksum(const Frame& frame)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < kFrameSize - 1; ++i)
        sum += frame[i];
    // For FF AA 0B followed by seven zero bytes the sum is 255 + 170 + 11 = 436, and 436 - 256
    // leaves 180, or B4.
    return static_cast<std::uint8_t>(sum & 0xFF);
}

bool frameIsIntact(const Frame& frame)
{
    return frame[0] == kHead0 && frame[1] == kHead1 && frame[10] == frameChecksum(frame);
}

std::vector<FrameReader::Item> FrameReader::feed(const std::uint8_t* data, std::size_t size)
{
    pending_.insert(pending_.end(), data, data + size);
    std::vector<Item> items;
    const std::size_t n = pending_.size();
    std::size_t pos = 0;  // first byte not yet consumed
    std::size_t keepFrom = n;
    while (true) {
        std::size_t head = pos;
        while (head + 1 < n && !(pending_[head] == kHead0 && pending_[head + 1] == kHead1))
            ++head;
        // The pos < n test matters when a good frame ends the data and its checksum happens to be
        // FF: that byte is already consumed and must not be kept as the start of a new head.
        if (head + 1 >= n) {
            // No complete head; a trailing FF may be the first half of one.
            keepFrom = (pos < n && pending_[n - 1] == kHead0) ? n - 1 : n;
            break;
        }
        // With a head at 0 and 7 bytes pending, 11 > 7, so all 7 stay and the next call completes
        // them.
        if (head + kFrameSize > n) {
            keepFrom = head;  // unfinished frame: wait for the rest
            break;
        }
        Item item{false, {}};
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(head), kFrameSize, item.frame.begin());
        item.good = frameIsIntact(item.frame);
        items.push_back(item);
        // A good frame is consumed whole, a bad one only by its first byte. Either way pos grows
        // on each pass, so the loop ends.
        pos = item.good ? head + kFrameSize : head + 1;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    return items;
}

const ProjectBlock& SimController::project(int number) const
{
    // at() throws std::out_of_range for a number outside 1..15. That includes 0, where -1 becomes
    // a huge unsigned index.
    return projects_.at(static_cast<std::size_t>(number - 1));
}

bool SimController::poke(int number, std::size_t offset, std::uint8_t value)
{
    // block() indexes without a check, so the number has to be tested before it is used.
    if (!inRange(number) || offset >= kBlockSize)
        return false;
    block(number)[offset] = value;
    return true;
}

void SimController::holdHalfWritten(int number)
{
    if (!inRange(number))
        return;
    ProjectBlock& b = block(number);
    // Clearing the whole block first removes segments left from earlier writes. The current
    // project stays as it was.
    b.fill(0);
    b[kHdrSegmentCount] = 3;
    b[kHdrMicrosteps] = 16;
    b[kHdrStepAngle] = 180;
    b[kHdrDistancePerRev] = 0xE8;  // 1000, low byte first
    b[kHdrDistancePerRev + 1] = 0x03;
}

std::vector<std::uint8_t> SimController::readBackReply(int number) const
{
    std::vector<std::uint8_t> reply;
    reply.reserve(kReadBackSize);
    reply.push_back(kHead0);
    reply.push_back(kHead1);
    reply.push_back(kReadProject);
    reply.push_back(static_cast<std::uint8_t>(number));
    // The block is copied unchanged, which makes 4 + 251 + 1 = 256 bytes. An invalid number throws
    // from project().
    const ProjectBlock& b = project(number);
    reply.insert(reply.end(), b.begin(), b.end());
    reply.push_back(0x00);  // filler up to 256
    return reply;
}

std::vector<std::uint8_t> SimController::onFrame(const Frame& f)
{
    if (!frameIsIntact(f))
        return {};
    const std::vector<std::uint8_t> echo(f.begin(), f.end());
    // current_ is always 1..15, as it starts at 1 and changes only after a range check. This
    // reference stays on the project that was current when the frame came in.
    ProjectBlock& cur = block(current_);

    switch (f[2]) {
    case kSetParameter: {
        const std::uint8_t sub = f[3];
        if (sub == kSubStepAngle) {
            put(cur, kHdrMicrosteps, f, 4, 2);
            cur[kHdrStepAngle] = f[6];
            return echo;
        }
        if (sub == kSubDistancePerRev) {
            put(cur, kHdrDistancePerRev, f, 4, 3);
            return echo;
        }
        // The remaining sub-codes, 3 to 9, all address a segment record, so one check of byte 9
        // serves them all and the switch below needs no default.
        if (sub < kSubRunDistance || sub > kSubOutput)
            return {};
        const int segment = f[9];
        if (!inRange(segment))
            return {};
        const std::size_t rec = recordOffset(segment);
        switch (sub) {
        case kSubRunDistance:
            put(cur, rec + kRecRunDistance, f, 4, 3);
            break;
        case kSubStartFrequency:
            // This command carries two fields: the direction in byte 4, then the start frequency
            // in bytes 5 and 6.
            cur[rec + kRecDirection] = f[4];
            put(cur, rec + kRecStartFrequency, f, 5, 2);
            break;
        case kSubAccelAndSpeed:
            put(cur, rec + kRecAccel, f, 4, 2);
            put(cur, rec + kRecRpm, f, 6, 2);
            break;
        case kSubDelay:
            put(cur, rec + kRecDelay, f, 4, 3);
            break;
        case kSubStartPort:
            cur[rec + kRecStartPort] = f[4];
            break;
        case kSubStopPort:
            cur[rec + kRecStopPort] = f[4];
            break;
        case kSubOutput:
            cur[rec + kRecOutput] = f[4];
            break;
        }
        return echo;
    }
    case kRun:
        running_ = true;
        return echo;
    case kStop:
        running_ = false;
        return echo;
    case kSave:
        // A save is only counted; the projects in memory do not change.
        ++saves_;
        return echo;
    case kSegmentLoop:
        cur[kHdrFirstSegment] = f[3];
        cur[kHdrLastSegment] = f[4];
        cur[kHdrSegmentLoops] = f[5];
        return echo;
    case kProjectLoops:
        cur[kHdrProjectLoops] = f[3];
        return echo;
    case kSetProject:
        if (!inRange(f[3]))
            return {};
        current_ = f[3];
        // block() is called again because cur still refers to the previously selected project.
        block(current_)[kHdrSegmentCount] = f[4];
        return echo;
    case kClearProject:
        if (!inRange(f[3]))
            return {};
        block(f[3]).fill(0);
        return echo;
    case kClearAll:
        // Only the stored bytes are cleared: the current project, the running flag and the save
        // count keep their values.
        for (ProjectBlock& b : projects_)
            b.fill(0);
        return echo;
    case kReadProject:
        if (!inRange(f[3]))
            return {};
        return readBackReply(f[3]);
    default:
        return {};
    }
}

}  // namespace stepper::sim
