#include "project.h"

#include <QCoreApplication>
#include <algorithm>

#include "model/commands.h"
#include "model/limits.h"
#include "model/parameter_block.h"
#include "protocol/catalogue.h"

namespace stepper {

namespace {

// The set commands that write a project, in the order they go out: the
// project-wide ones, then those of each segment (segment in byte 9). Which
// values each carries, and where, is the command table's.
const std::vector<Command> kHeaderCommands = {Command::SetStepAngle, Command::SetDistancePerRev,
                                              Command::SetSegmentLoop, Command::SetProjectLoops};
const std::vector<Command> kSegmentCommands = {Command::SetRunDistance, Command::SetStartFrequency,
                                               Command::SetAccelAndSpeed, Command::SetDelay,
                                               Command::SetStartPort, Command::SetStopPort, Command::SetOutput};

const BlockField* fieldOf(const std::vector<BlockField>& fields, Param p) {
    for (const BlockField& f : fields)
        if (f.param == p) return &f;
    return nullptr;
}

// Stores a value at `at` of the block, least significant byte first.
void put(ParameterBlock& block, std::size_t at, FieldKind kind, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < fieldWidth(kind); ++i) block[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// A value as the block holds it.
std::int64_t take(const ParameterBlock& block, std::size_t at, FieldKind kind) { return blockValue(block, at, kind); }

// The values a command carries, taken from the project or a segment.
std::vector<std::int64_t> headerValues(Command c, const Project& p) {
    std::vector<std::int64_t> v;
    for (Param q : commandParams(c)) v.push_back(p.headerValue(q));
    return v;
}

std::vector<std::int64_t> segmentValues(Command c, const Segment& s) {
    std::vector<std::int64_t> v;
    for (Param q : commandParams(c)) v.push_back(s.value(q));
    return v;
}

// The frames of a project without problems within `bounds`; a value that
// does not fit them is a fault of the caller, and its frame is left out
// rather than sent as something else.
struct Frames {
    Bounds bounds;
    std::vector<WriteStep> steps;
    void add(Command c, const std::vector<std::int64_t>& values, int segment = 0) {
        if (const auto f = buildFrame(c, values, segment, bounds)) steps.push_back({*f, segment});
    }
};

void addSetProject(Frames& out, const Project& p) { out.add(Command::SetProject, {p.number, p.segmentCount()}); }

bool headerIsZero(const Project& p) {
    for (Param q : headerParams())
        if (p.headerValue(q) != 0) return false;
    return true;
}

// Written as one clear: a project without segments, and with Bounds::Wire
// (what a controller held) only one whose header a clear leaves as it is.
bool writtenAsClear(const Project& p, Bounds bounds) {
    return p.segmentCount() == 0 && (bounds == Bounds::Limits || headerIsZero(p));
}

// Where each value lives: in a segment, or in a project's header.
std::int64_t Segment::*segmentField(Param p) {
    switch (p) {
    case Param::RunDistance: return &Segment::runDistance;
    case Param::Direction: return &Segment::direction;
    case Param::StartFrequency: return &Segment::startFrequency;
    case Param::AccelFrequency: return &Segment::acceleration;
    case Param::RunSpeedRpm: return &Segment::speedRpm;
    case Param::OutputSetting: return &Segment::output;
    case Param::DelayMs: return &Segment::delayMs;
    case Param::StartPort: return &Segment::startPort;
    case Param::StopPort: return &Segment::stopPort;
    default: return nullptr;
    }
}

std::int64_t Project::*headerField(Param p) {
    switch (p) {
    case Param::Microsteps: return &Project::microsteps;
    case Param::StepAngle: return &Project::stepAngle;
    case Param::DistancePerRev: return &Project::distancePerRev;
    case Param::FirstSegment: return &Project::firstSegment;
    case Param::LastSegment: return &Project::lastSegment;
    case Param::SegmentLoops: return &Project::segmentLoops;
    case Param::ProjectLoops: return &Project::projectLoops;
    default: return nullptr;
    }
}

}  // namespace

std::int64_t Segment::value(Param p) const {
    const auto field = segmentField(p);
    return field ? this->*field : 0;
}

void Segment::setValue(Param p, std::int64_t v) {
    if (const auto field = segmentField(p)) this->*field = v;
}

bool Segment::operator==(const Segment& o) const {
    for (Param p : segmentParams())
        if (value(p) != o.value(p)) return false;
    return true;
}

std::int64_t Project::headerValue(Param p) const {
    const auto field = headerField(p);
    return field ? this->*field : 0;
}

void Project::setHeaderValue(Param p, std::int64_t v) {
    if (const auto field = headerField(p)) this->*field = v;
}

std::int64_t Project::segmentCount() const {
    return heldCount.value_or(static_cast<std::int64_t>(segments.size()));
}

bool Project::sameSettings(const Project& o) const {
    if (number != o.number || segments != o.segments || segmentCount() != o.segmentCount()) return false;
    for (Param p : headerParams())
        if (headerValue(p) != o.headerValue(p)) return false;
    return true;
}

bool Project::operator==(const Project& o) const {
    return sameSettings(o) && comment == o.comment && savedBy == o.savedBy && savedAt == o.savedAt;
}

const std::vector<Param>& headerParams() {
    static const std::vector<Param> params = {Param::Microsteps,   Param::StepAngle,   Param::DistancePerRev,
                                              Param::FirstSegment, Param::LastSegment, Param::SegmentLoops,
                                              Param::ProjectLoops};
    return params;
}

const std::vector<Param>& segmentParams() {
    static const std::vector<Param> params = {Param::RunDistance,    Param::Direction,   Param::StartFrequency,
                                              Param::AccelFrequency, Param::RunSpeedRpm, Param::OutputSetting,
                                              Param::DelayMs,        Param::StartPort,   Param::StopPort};
    return params;
}

Segment startingSegment() {
    Segment s;
    for (Param p : segmentParams()) s.setValue(p, limitOf(p).lo);
    return s;
}

Project startingProject(int number) {
    Project p;
    p.number = number;
    for (Param q : headerParams()) p.setHeaderValue(q, limitOf(q).lo);
    p.segments.push_back(startingSegment());
    return p;
}

std::vector<Problem> problems(const Project& project, Bounds bounds) {
    std::vector<Problem> out;
    const bool wire = bounds == Bounds::Wire;
    auto check = [&out, wire](int segment, Param p, std::int64_t v) {
        if (wire ? !fitsWire(p, v) : !accepts(p, v)) out.push_back({segment, p, wire ? wireRangeMessage(p) : rangeMessage(p)});
    };
    // The project number addresses the controller's memory: 1 to 15 whatever the bounds.
    if (!accepts(Param::ProjectNumber, project.number))
        out.push_back({0, Param::ProjectNumber, rangeMessage(Param::ProjectNumber)});
    // A project without segments is a cleared one, written as one clear: its
    // header is whatever the clear leaves, and the table's lowest count is
    // for the commands that set a count.
    if (!writtenAsClear(project, bounds))
        for (Param p : headerParams()) check(0, p, project.headerValue(p));
    const auto count = static_cast<std::int64_t>(project.segments.size());
    if (count > kMaxSegments || (project.heldCount && count != kMaxSegments))
        out.push_back({0, Param::SegmentCount, rangeMessage(Param::SegmentCount)});
    else if (project.heldCount)
        check(0, Param::SegmentCount, *project.heldCount);
    const int checked = static_cast<int>(std::min<std::int64_t>(count, kMaxSegments));
    for (int n = 1; n <= checked; ++n)
        for (Param p : segmentParams()) check(n, p, project.segments[n - 1].value(p));
    return out;
}

Project projectFromBlock(int number, const ParameterBlock& block) {
    Project p;
    p.number = number;
    std::int64_t count = 0;
    for (const BlockField& f : kHeaderFields) {
        if (f.param == Param::SegmentCount)
            count = take(block, f.offset, f.kind);
        else
            p.setHeaderValue(f.param, take(block, f.offset, f.kind));
    }
    if (count > kMaxSegments) p.heldCount = count;
    count = std::min<std::int64_t>(count, kMaxSegments);
    for (int n = 1; n <= count; ++n) {
        Segment s;
        for (const BlockField& f : kSegmentFields)
            s.setValue(f.param, take(block, segmentOffset(n) + f.offset, f.kind));
        p.segments.push_back(s);
    }
    return p;
}

ParameterBlock blockFromProject(const Project& project) {
    ParameterBlock block{};
    for (const BlockField& f : kHeaderFields) {
        const std::int64_t v = f.param == Param::SegmentCount ? project.segmentCount() : project.headerValue(f.param);
        put(block, f.offset, f.kind, v);
    }
    const int count = static_cast<int>(std::min<std::size_t>(project.segments.size(), kMaxSegments));
    for (int n = 1; n <= count; ++n)
        for (const BlockField& f : kSegmentFields)
            put(block, segmentOffset(n) + f.offset, f.kind, project.segments[n - 1].value(f.param));
    return block;
}

std::vector<WriteStep> writeSteps(const Project& project, Bounds bounds) {
    Frames out{bounds, {}};
    if (writtenAsClear(project, bounds)) {
        out.add(Command::ClearProject, {project.number});
        return out.steps;
    }
    addSetProject(out, project);
    for (Command c : kHeaderCommands) out.add(c, headerValues(c, project));
    for (int n = 1; n <= static_cast<int>(project.segments.size()); ++n)
        for (Command c : kSegmentCommands) out.add(c, segmentValues(c, project.segments[n - 1]), n);
    out.add(Command::SaveProject, {});
    return out.steps;
}

std::vector<WriteStep> changedSteps(const Project& wanted, const Project& current, Bounds bounds) {
    // A project without segments is cleared, whatever the controller holds.
    if (writtenAsClear(wanted, bounds))
        return current.segmentCount() == 0 && headerIsZero(current) ? std::vector<WriteStep>{} : writeSteps(wanted, bounds);
    Frames out{bounds, {}};
    addSetProject(out, wanted);
    for (Command c : kHeaderCommands)
        if (headerValues(c, wanted) != headerValues(c, current)) out.add(c, headerValues(c, wanted));
    for (int n = 1; n <= static_cast<int>(wanted.segments.size()); ++n) {
        const Segment& s = wanted.segments[n - 1];
        const bool known = n <= static_cast<int>(current.segments.size());
        for (Command c : kSegmentCommands)
            if (!known || segmentValues(c, s) != segmentValues(c, current.segments[n - 1]))
                out.add(c, segmentValues(c, s), n);
    }
    // Nothing differs but perhaps the count: without that, nothing is sent,
    // not even a SaveProject (each one costs the controller a flash write).
    if (out.steps.size() == 1 && wanted.segmentCount() == current.segmentCount()) return {};
    out.add(Command::SaveProject, {});
    return out.steps;
}

std::vector<Difference> differences(const Project& expected, const Project& found, Bounds bounds) {
    std::vector<Difference> out;
    // A cleared project is meant to hold no segments; what its header shows
    // is the controller's business.
    if (!writtenAsClear(expected, bounds)) {
        for (Param p : headerParams())
            if (expected.headerValue(p) != found.headerValue(p))
                out.push_back({expected.number, 0, p, expected.headerValue(p), found.headerValue(p)});
    }
    const std::int64_t expectedCount = expected.segmentCount();
    const std::int64_t foundCount = found.segmentCount();
    if (expectedCount != foundCount)
        out.push_back({expected.number, 0, Param::SegmentCount, expectedCount, foundCount});
    const std::size_t both = std::min(expected.segments.size(), found.segments.size());
    for (std::size_t i = 0; i < both; ++i)
        for (Param p : segmentParams()) {
            const std::int64_t e = expected.segments[i].value(p);
            const std::int64_t f = found.segments[i].value(p);
            if (e != f) out.push_back({expected.number, static_cast<int>(i + 1), p, e, f});
        }
    return out;
}

void applyAcknowledged(ParameterBlock& block, const CommandFrame& frame) {
    const std::optional<Command> command = commandOf(frame);
    if (!command) return;
    const CommandInfo& info = commandInfo(*command);
    if (!info.storesParameters) return;  // run, stop, save, read and the clears store nothing here
    const bool segment = info.segmentAddressed;
    const bool header = !segment;
    const int n = frame[9];
    if (segment && (n < 1 || n > kMaxSegments)) return;
    const std::vector<BlockField>& fields = header ? kHeaderFields : kSegmentFields;
    const std::size_t base = header ? 0 : segmentOffset(n);
    const std::vector<std::int64_t> values = frameValues(frame);
    const std::vector<Param>& params = commandParams(*command);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (const BlockField* f = fieldOf(fields, params[i])) put(block, base + f->offset, f->kind, values[i]);
}

// Its words keep the context the transfers have always said them in.
QString differenceText(const Difference& d) {
    QString where = QCoreApplication::translate("Transfer", "工程 %1").arg(d.project);
    if (d.segment > 0) where += QCoreApplication::translate("Transfer", " 第 %1 段").arg(d.segment);
    const auto value = [&d](std::int64_t v) {
        if (d.param != Param::Direction) return shownText(d.param, v);
        // A byte other than 0 and 1 reads as reverse on the controller; its number is shown too.
        return v == 0 || v == 1 ? directionWord(v) : QCoreApplication::translate("Transfer", "%1（%2）").arg(directionWord(v)).arg(v);
    };
    return QCoreApplication::translate("Transfer", "%1 %2：文件中 %3，控制器中 %4").arg(where, fieldName(d.param), value(d.expected), value(d.found));
}

}  // namespace stepper
