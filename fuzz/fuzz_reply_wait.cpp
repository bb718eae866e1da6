// Drives a ReplyWait with a sequence of operations read from the input, on a
// clock that only moves forward: starting the wait for a frame of any command
// of the catalogue, bytes arriving (raw, pieces of the frame's echo, pieces of
// a read-back reply, long runs of one value), ticks, abandoning the wait, and
// empty reads.
//
// A reference of its own keeps every byte that came in since the start and
// searches it naively for the reply's head after every step: FF AA, the code,
// and the sub-code for the set commands or the project for a read-back. From
// it, on every step:
//  - each outcome is reported at most once per start, and none while nothing
//    is awaited; after an outcome nothing is awaited any more;
//  - the wait is acknowledged exactly when the bytes since the start hold the
//    head with the whole echo's 11 bytes from it (at that feed), or with 6 or
//    more and the line quiet for kQuietMs since (at a tick);
//  - a read-back is recognised at the feed that brings 256 bytes from the
//    first head FF AA AE p, and its block is bytes 4 to 255 of that reply;
//    the block changes on nothing else;
//  - no time-out verdict before the deadline, and at the first tick past it
//    one: no reply only when nothing came, for a read-back a short one when
//    its head came, another project's when only such a head came;
//  - what is kept is the last bytes that came since the start, never more
//    than kMaxKept;
//  - msUntilDecision is -1 when nothing is awaited, otherwise at least 0 and
//    never later than the first moment a tick would decide;
//  - each frame built for a command is recognised as that command, with its
//    code, sub-code and checksum.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/catalogue.h"
#include "frame_oracle.h"
#include "protocol/reception.h"

using namespace stepper;

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr int kCommands = static_cast<int>(Command::Count);
constexpr std::size_t kBudget = 20000;  // bytes one run may feed, so a run stays quick

const char* outcomeName(ReplyOutcome r) {
    switch (r) {
    case ReplyOutcome::Waiting: return "Waiting";
    case ReplyOutcome::Acknowledged: return "Acknowledged";
    case ReplyOutcome::ReadBack: return "ReadBack";
    case ReplyOutcome::NoReply: return "NoReply";
    case ReplyOutcome::Unrecognised: return "Unrecognised";
    case ReplyOutcome::ShortReadBack: return "ShortReadBack";
    case ReplyOutcome::WrongProject: return "WrongProject";
    case ReplyOutcome::Mismatch: return "Mismatch";
    }
    return "?";
}

bool isTimeoutVerdict(ReplyOutcome r) {
    return r == ReplyOutcome::NoReply || r == ReplyOutcome::Unrecognised || r == ReplyOutcome::ShortReadBack ||
           r == ReplyOutcome::WrongProject;
}

// What happened so far, printed when a check fails. Kept as plain records and
// put into words only then, so that a run costs little.
struct Event {
    enum Kind { Start, Feed, Tick, Abandon } kind;
    std::int64_t at;
    ReplyOutcome outcome;
    std::size_t size;                  // bytes fed; the time-out of a start
    std::array<std::uint8_t, 12> head;  // the first bytes fed; the frame's, of a start
    Command command;
};
std::vector<Event> trace;

void printTrace() {
    for (const Event& e : trace) {
        std::string line = "t=" + std::to_string(e.at) + " ";
        switch (e.kind) {
        case Event::Start: {
            CommandFrame f{};
            std::copy_n(e.head.begin(), kFrameSize, f.begin());
            line += std::string("start ") + commandInfo(e.command).name + " " + toHex(f) + " timeout " +
                    std::to_string(e.size);
            break;
        }
        case Event::Feed:
            line += "feed " + toHex(e.head.data(), std::min(e.size, e.head.size()));
            if (e.size > e.head.size()) line += " ... (" + std::to_string(e.size) + " bytes)";
            line += std::string(" -> ") + outcomeName(e.outcome);
            break;
        case Event::Tick: line += std::string("tick -> ") + outcomeName(e.outcome); break;
        case Event::Abandon: line += "abandon"; break;
        }
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

[[noreturn]] void fail(const std::string& what, int step) {
    printTrace();
    std::fprintf(stderr, "FAILED at operation %d: %s\n", step, what.c_str());
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned word() { const unsigned low = byte(); return low | unsigned(byte()) << 8; }
    std::uint32_t word24() { const unsigned low = word(); return low | std::uint32_t(byte()) << 16; }
    const std::uint8_t* take(std::size_t n) { const std::uint8_t* p = data_ + at_; at_ += n; return p; }
    // Milliseconds the clock moves on: mostly a few (the quiet window), some
    // hundreds (a time-out), now and then up to a minute.
    std::int64_t delta() {
        const std::uint8_t b = byte();
        if (b < 128) return b % 16;
        if (b < 224) return (b - 128) * 25;
        return word();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A frame of `command`, its values taken from the input.
CommandFrame frameFor(Command command, Input& in) {
    switch (command) {
    case Command::SetStepAngle: { const auto m = std::uint16_t(in.word()); return frameSetStepAngle(m, in.byte()); }
    case Command::SetDistancePerRev: return frameSetDistancePerRev(in.word24());
    case Command::SetRunDistance: { const auto d = in.word24(); return frameSetRunDistance(d, in.byte()); }
    case Command::SetStartFrequency: {
        const auto dir = in.byte();
        const auto f = std::uint16_t(in.word());
        return frameSetStartFrequency(dir, f, in.byte());
    }
    case Command::SetAccelAndSpeed: {
        const auto a = std::uint16_t(in.word());
        const auto r = std::uint16_t(in.word());
        return frameSetAccelAndSpeed(a, r, in.byte());
    }
    case Command::SetDelay: { const auto d = in.word24(); return frameSetDelay(d, in.byte()); }
    case Command::SetStartPort: { const auto p = in.byte(); return frameSetStartPort(p, in.byte()); }
    case Command::SetStopPort: { const auto p = in.byte(); return frameSetStopPort(p, in.byte()); }
    case Command::SetOutput: { const auto o = in.byte(); return frameSetOutput(o, in.byte()); }
    case Command::RunProject: return frameRunProject();
    case Command::StopProject: return frameStopProject();
    case Command::ClearProject: return frameClearProject(in.byte());
    case Command::ReadProject: return frameReadProject(in.byte());
    case Command::ClearAll: return frameClearAll(in.byte());
    case Command::SetSegmentLoop: {
        const auto first = in.byte();
        const auto last = in.byte();
        return frameSetSegmentLoop(first, last, in.byte());
    }
    case Command::SaveProject: return frameSaveProject();
    case Command::SetProjectLoops: return frameSetProjectLoops(in.byte());
    case Command::SetProject: { const auto p = in.byte(); return frameSetProject(p, in.byte()); }
    case Command::Count: break;
    }
    return frameRunProject();
}

// The reference: everything fed since the start, searched from the front.
struct Reference {
    bool started = false;
    bool waiting = false;
    bool reported = false;  // an outcome since the start
    CommandFrame frame{};
    Command command = Command::RunProject;
    std::int64_t deadline = 0;
    std::int64_t lastByte = 0;
    std::vector<std::uint8_t> fed;
    ParameterBlock block{};  // of the last read-back

    bool isRead() const { return command == Command::ReadProject; }
    bool checksByte3() const { return isRead() || commandInfo(command).subCode >= 0; }

    bool headAt(const std::vector<std::uint8_t>& b, std::size_t i) const {
        return i + 4 <= b.size() && b[i] == 0xFF && b[i + 1] == 0xAA && b[i + 2] == frame[2] &&
               (!checksByte3() || b[i + 3] == frame[3]);
    }
    std::size_t firstHead() const {
        for (std::size_t i = 0; i < fed.size(); ++i)
            if (headAt(fed, i)) return i;
        return kNone;
    }
    std::size_t fromFirstHead() const {
        const std::size_t h = firstHead();
        return h == kNone ? 0 : fed.size() - h;
    }
    // What may be kept of it: its last kMaxKept bytes.
    std::size_t keptFrom() const { return fed.size() - std::min(fed.size(), ReplyWait::kMaxKept); }
    bool keeps(const std::vector<std::uint8_t>& received) const {
        return received.size() == fed.size() - keptFrom() &&
               std::equal(received.begin(), received.end(), fed.begin() + static_cast<std::ptrdiff_t>(keptFrom()));
    }
    // A short acknowledgment whose line has been quiet long enough at `now`.
    bool quietAck(std::int64_t now) const {
        return !isRead() && fromFirstHead() >= ReplyWait::kMinimumReply && now - lastByte >= ReplyWait::kQuietMs;
    }
    // The first moment a tick decides, when no byte comes before it.
    std::int64_t earliestDecision() const {
        if (!isRead() && fromFirstHead() >= ReplyWait::kMinimumReply)
            return std::min(deadline, lastByte + ReplyWait::kQuietMs);
        return deadline;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    ReplyWait w;
    Reference ref;
    trace.clear();
    std::int64_t now = std::int64_t(in.byte()) * 1000;
    std::size_t budget = kBudget;
    std::vector<std::uint8_t> chunk;

    for (int step = 0; !in.empty() && step < 256; ++step) {
        enum { None, Feed, Tick } kind = None;
        ReplyOutcome r = ReplyOutcome::Waiting;
        chunk.clear();
        const bool wasWaiting = ref.waiting;

        switch (in.byte() % 8) {
        case 0: {  // a frame is written and its reply awaited
            now += in.delta();
            const auto command = static_cast<Command>(in.byte() % kCommands);
            const CommandFrame frame = frameFor(command, in);
            const std::int64_t timeout = in.word() % 6000;
            const CommandInfo& info = commandInfo(command);
            if (frame[0] != 0xFF || frame[1] != 0xAA || frame[2] != info.code ||
                (info.subCode >= 0 && frame[3] != info.subCode) || frame[10] != checksum(frame))
                fail(std::string("the frame of ") + info.name + " lacks its head or checksum: " + toHex(frame), step);
            if (commandOf(frame) != command)
                fail(std::string("the frame of ") + info.name + " is not recognised as that command", step);
            w.start(frame, now, timeout);
            ref.started = ref.waiting = true;
            ref.reported = false;
            ref.frame = frame;
            ref.command = command;
            ref.deadline = now + timeout;
            ref.lastByte = now;
            ref.fed.clear();
            Event e{Event::Start, now, ReplyOutcome::Waiting, std::size_t(timeout), {}, command};
            std::copy_n(frame.begin(), kFrameSize, e.head.begin());
            trace.push_back(e);
            break;
        }
        case 1:
        case 2: {  // raw bytes
            now += in.delta();
            const std::size_t n = std::min<std::size_t>(in.byte(), in.left());
            const std::uint8_t* p = in.take(n);
            chunk.assign(p, p + n);
            kind = Feed;
            break;
        }
        case 3: {  // a piece of the frame's echo
            now += in.delta();
            const std::size_t from = in.byte() % kFrameSize;
            const std::size_t to = std::min(kFrameSize, from + in.byte() % (kFrameSize + 1));
            chunk.assign(ref.frame.begin() + from, ref.frame.begin() + to);
            kind = Feed;
            break;
        }
        case 4: {  // a piece of a read-back reply, mostly for the project asked
            now += in.delta();
            const std::uint8_t mode = in.byte();
            const std::uint8_t project = mode < 192 ? ref.frame[3] : in.byte();
            const std::uint8_t salt = in.byte();
            const std::size_t from = in.word() % kReadBackReplySize;
            const std::size_t to = std::min(kReadBackReplySize, from + in.word() % 300);
            for (std::size_t i = from; i < to; ++i) {
                static const std::uint8_t head[] = {0xFF, 0xAA, 0xAE};
                chunk.push_back(i < 3 ? head[i] : i == 3 ? project : std::uint8_t(i * 13 + salt));
            }
            kind = Feed;
            break;
        }
        case 5: {  // a long run of one value: a line gone mad, or longer than is kept
            now += in.delta();
            const std::size_t n = std::min<std::size_t>(in.word() % 5000, budget);
            chunk.assign(n, in.byte());
            kind = Feed;
            break;
        }
        case 6:  // a tick of the clock
            now += in.delta();
            kind = Tick;
            break;
        case 7:
            if (in.byte() % 2) {  // the port went away
                w.abandon();
                ref.waiting = false;
                trace.push_back({Event::Abandon, now, ReplyOutcome::Waiting, 0, {}, Command::RunProject});
            } else {  // a read that brought nothing
                now += in.delta();
                kind = Feed;
            }
            break;
        }

        if (kind == Feed) {
            budget -= std::min(budget, chunk.size());
            static const std::uint8_t nothing = 0;
            r = w.feed(chunk.empty() ? &nothing : chunk.data(), chunk.size(), now);
            Event e{Event::Feed, now, r, chunk.size(), {}, Command::RunProject};
            std::copy_n(chunk.begin(), std::min(chunk.size(), e.head.size()), e.head.begin());
            trace.push_back(e);
        } else if (kind == Tick) {
            r = w.tick(now);
            trace.push_back({Event::Tick, now, r, 0, {}, Command::RunProject});
        }

        // What the reference expects of this step.
        ReplyOutcome expected = ReplyOutcome::Waiting;
        bool eitherVerdict = false;  // a short read-back and another project's both came
        if (wasWaiting && kind == Feed && !chunk.empty()) {
            ref.fed.insert(ref.fed.end(), chunk.begin(), chunk.end());
            ref.lastByte = now;
            const std::size_t have = ref.fromFirstHead();
            if (ref.isRead() && have >= kReadBackReplySize) {
                expected = ReplyOutcome::ReadBack;
                const std::size_t h = ref.firstHead();
                ref.block.fill(0);
                std::copy_n(ref.fed.begin() + static_cast<std::ptrdiff_t>(h + kReadBackHead),
                            kReadBackReplySize - kReadBackHead, ref.block.begin());
            } else if (!ref.isRead() && have >= kFrameSize) {
                // The 11 bytes from the head: the frame itself, or an intact
                // frame that says something else.
                const auto echo = ref.fed.begin() + static_cast<std::ptrdiff_t>(ref.firstHead());
                const bool same = std::equal(ref.frame.begin(), ref.frame.end(), echo);
                unsigned sum = 0;
                for (std::size_t i = 0; i + 1 < kFrameSize; ++i) sum += echo[static_cast<std::ptrdiff_t>(i)];
                const bool intact = static_cast<std::uint8_t>(sum) == echo[kFrameSize - 1];
                expected = !same && intact ? ReplyOutcome::Mismatch : ReplyOutcome::Acknowledged;
            }
        } else if (wasWaiting && kind == Tick) {
            if (ref.quietAck(now)) {
                expected = ReplyOutcome::Acknowledged;
            } else if (now >= ref.deadline) {
                if (ref.fed.empty()) {
                    expected = ReplyOutcome::NoReply;
                } else if (ref.isRead()) {
                    const std::vector<std::uint8_t>& b = ref.fed;
                    bool own = false, other = false;
                    for (std::size_t i = ref.keptFrom(); i + 4 <= b.size(); ++i) {
                        if (b[i] != 0xFF || b[i + 1] != 0xAA || b[i + 2] != CodeReadProject) continue;
                        (b[i + 3] == ref.frame[3] ? own : other) = true;
                    }
                    expected = own ? ReplyOutcome::ShortReadBack
                                   : other ? ReplyOutcome::WrongProject : ReplyOutcome::Unrecognised;
                    eitherVerdict = own && other;
                } else {
                    expected = ReplyOutcome::Unrecognised;
                }
            }
        }

        // The properties, each in its own words.
        if (r != ReplyOutcome::Waiting) {
            if (!ref.started || (!wasWaiting && !ref.reported)) fail("an outcome while nothing was awaited", step);
            if (!wasWaiting) fail("a second outcome for one start", step);
            if (w.waiting()) fail("still waiting after an outcome", step);
            ref.reported = true;
            ref.waiting = false;
        }
        if (r == ReplyOutcome::Mismatch) {
            if (ref.isRead()) fail("a read-back taken for an echo with other values", step);
            if (ref.fromFirstHead() < kFrameSize) fail("a mismatch before a whole echo came", step);
        }
        if (r == ReplyOutcome::Acknowledged) {
            if (ref.isRead()) fail("a read-back acknowledged like an echo", step);
            if (ref.firstHead() == kNone) fail("acknowledged, but the reply's head never came", step);
        }
        if (r == ReplyOutcome::ReadBack) {
            if (!ref.isRead()) fail("a read-back outcome for a command that reads nothing", step);
            if (ref.fromFirstHead() < kReadBackReplySize)
                fail("a read-back, but no whole reply for the project asked came", step);
            if (w.block() != ref.block) fail("the block is not bytes 4 to 255 of the first whole reply", step);
        }
        if (isTimeoutVerdict(r)) {
            if (now < ref.deadline) fail("a time-out verdict before the deadline", step);
            if (r == ReplyOutcome::NoReply && !ref.fed.empty()) fail("no reply, though bytes came", step);
        }
        if (r != expected && !(eitherVerdict && r == ReplyOutcome::WrongProject)) {
            fail(std::string("the outcome is ") + outcomeName(r) + ", the reference expects " + outcomeName(expected) +
                     " (" + std::to_string(ref.fed.size()) + " bytes since the start, " +
                     std::to_string(ref.fromFirstHead()) + " from the first head)",
                 step);
        }

        if (w.waiting() != ref.waiting) fail(ref.waiting ? "stopped waiting without an outcome" : "waiting again", step);
        if (ref.started && (w.command() != ref.command || w.frame() != ref.frame))
            fail("the awaited command is not the one started", step);
        if (w.block() != ref.block) fail("the block changed without a read-back", step);
        if (w.received().size() > ReplyWait::kMaxKept) fail("more than kMaxKept bytes kept", step);
        if (!ref.keeps(w.received())) fail("what is kept is not the last bytes that came since the start", step);

        const std::int64_t until = w.msUntilDecision(now);
        if (!ref.waiting && until != -1) fail("msUntilDecision is not -1 while nothing is awaited", step);
        if (ref.waiting) {
            if (until < 0) fail("msUntilDecision is negative while waiting", step);
            const std::int64_t due = std::max(now, ref.earliestDecision());
            if (now + until > due)
                fail("msUntilDecision says " + std::to_string(until) + " ms; a tick decides after " +
                         std::to_string(due - now),
                     step);
        }
    }
    // STEPPER_FUZZ_TRACE=1 prints what a run did, to read a seed or a finding.
    static const bool show = std::getenv("STEPPER_FUZZ_TRACE") != nullptr;
    if (show) printTrace();
    return 0;
}
