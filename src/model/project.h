#pragma once
// A whole project as one value: the project-wide header and its segments.
// It converts to and from the block of a read-back reply, and to the frames
// that write it to a controller.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/commands.h"
#include "model/param.h"
#include "protocol/frame.h"
#include "protocol/reception.h"

namespace stepper {

// All values in wire units (the step angle in hundredths of a degree).
struct Segment {
    std::int64_t runDistance = 0;
    std::int64_t direction = 0;  // 0 forward, 1 reverse; a read keeps any other byte as held
    std::int64_t startFrequency = 0;
    std::int64_t acceleration = 0;
    std::int64_t speedRpm = 0;
    std::int64_t output = 0;
    std::int64_t delayMs = 0;
    std::int64_t startPort = 0;
    std::int64_t stopPort = 0;

    std::int64_t value(Param p) const;
    void setValue(Param p, std::int64_t v);
    bool operator==(const Segment& o) const;
    bool operator!=(const Segment& o) const { return !(*this == o); }
};

struct Project {
    int number = 1;  // 1 to 15
    std::int64_t microsteps = 0;
    std::int64_t stepAngle = 0;  // hundredths of a degree
    std::int64_t distancePerRev = 0;
    std::int64_t firstSegment = 0;
    std::int64_t lastSegment = 0;
    std::int64_t segmentLoops = 0;
    std::int64_t projectLoops = 0;
    std::vector<Segment> segments;  // the segment count is their number, 0 to 15
    // The segment count a controller holds when it is not the number of
    // segments: a count above 15, of which only 15 records exist.
    std::optional<std::int64_t> heldCount;

    // Kept from a project file; not sent to the controller.
    QString comment;
    QString savedBy;
    QString savedAt;

    // Header values by parameter (Microsteps, StepAngle, DistancePerRev,
    // FirstSegment, LastSegment, SegmentLoops, ProjectLoops).
    std::int64_t headerValue(Param p) const;
    void setHeaderValue(Param p, std::int64_t v);

    // The segment count the controller holds or is to hold.
    std::int64_t segmentCount() const;
    // Equal in what the controller stores (the file's comment and stamps aside).
    bool sameSettings(const Project& o) const;
    // Equal in everything, the file's comment and stamps too.
    bool operator==(const Project& o) const;
    bool operator!=(const Project& o) const { return !(*this == o); }
};

// The parameters of the header and of a segment, in the order a project
// file and the project sheet list them.
const std::vector<Param>& headerParams();
const std::vector<Param>& segmentParams();

// Where a new project starts: every value the lowest its limits accept, the
// direction forward. A starting project has one such segment.
Segment startingSegment();
Project startingProject(int number = 1);

// One value that breaks the limits: where it is and the message that refuses it.
struct Problem {
    int segment;  // 0 for the header, else 1 to 15
    Param param;
    QString message;
};
// Every value of the project checked through the limits table (or, with
// Bounds::Wire, against what its field can carry); empty when the project
// can be written within those bounds.
std::vector<Problem> problems(const Project& project, Bounds bounds = Bounds::Limits);

// From the block of a read-back reply of project `number`: the header and
// the first `segment count` records (at most 15), every value as the block
// holds it (a direction byte of 7 stays 7; a count above 15 is heldCount).
Project projectFromBlock(int number, const ParameterBlock& block);
// The block a controller holding the project would return.
ParameterBlock blockFromProject(const Project& project);

// The groups of commands that write a project, in the order they go out.
// A group is the frame of one set command, with where it belongs.
struct WriteStep {
    CommandFrame frame;
    int segment;  // 0 for project-wide commands
};
// SetProject, SetStepAngle, SetDistancePerRev, SetSegmentLoop,
// SetProjectLoops, then per segment SetRunDistance, SetStartFrequency,
// SetAccelAndSpeed, SetDelay, SetStartPort, SetStopPort, SetOutput; then
// SaveProject. A project without segments is one ClearProject (with
// Bounds::Wire, only when its header is all zero too, as a clear leaves it).
// The project must have no problems() within the same bounds.
std::vector<WriteStep> writeSteps(const Project& project, Bounds bounds = Bounds::Limits);
// The same for only what differs from `current` (what the controller holds):
// SetProject, the groups whose values differ, SaveProject; nothing at all
// when the controller already holds the project.
std::vector<WriteStep> changedSteps(const Project& wanted, const Project& current, Bounds bounds = Bounds::Limits);

// A difference between what was meant and what a controller holds.
struct Difference {
    int project;
    int segment;  // 0 for the header
    Param param;
    std::int64_t expected;
    std::int64_t found;
};
// Everything the controller holds is compared: a count above 15, a
// direction byte other than 0 and 1, every header value.
// With Bounds::Wire the expected project is what a controller held (a
// backup), whose header counts even without segments.
std::vector<Difference> differences(const Project& expected, const Project& found, Bounds bounds = Bounds::Limits);
// One difference in the technician's terms, in the reader's language:
// "工程 3 第 2 段 电机运行速度（RPM）：文件中 650，控制器中 603". The words a
// transfer says it with and those a record is read with.
QString differenceText(const Difference& difference);

// Applies a set command that the controller acknowledged to a local copy of
// the block it holds, so that the copy keeps showing what the controller has.
// Commands that store nothing in the project leave the block as it is.
void applyAcknowledged(ParameterBlock& block, const CommandFrame& frame);

}  // namespace stepper
