#pragma once
// A period's records as figures a production engineer reads: how many
// units, how many passed first time, what failed and why, how fast each
// station and channel went and where its time went. Each is computed in
// the database (aggregates on the file and on a line's server alike),
// never by loading every row.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "model/project.h"
#include "records/record.h"

namespace stepper::records {

// Which records the figures count: since <= started_at < until (UTC
// instants; a period in local time is made by the caller or by
// ShiftPattern); an empty text does not filter.
struct FigureFilter {
    QDateTime since, until;
    QString station, operatorName, fileName;
};

// What the figures count and how:
//   - A unit is a record of a station's unit, a rework station's included
//     (Action::Station, Action::Rework); writes, restores and clears from
//     the window or the command line are not units. A unit's started_at is
//     when its write began (the controller found on the channel and, where
//     the station asks them, its serial number given), its ended_at when
//     its result was shown.
//   - Yields are of serials: first-pass, those whose first unit of the
//     period passed; final, those whose last unit of the period passed; each
//     over the serials. A unit without a serial number (a station that asks
//     none) is a serial of its own: its yields are its pass.
//   - A channel is a station's port. Its machine time is the sum of its
//     units' started_at to ended_at (writing and verifying); the gap from a
//     unit's end to the next unit's start on the channel is waiting time
//     (result shown, controller changed, serial number typed), or idle when
//     longer than kIdleGapSeconds (a break, the line stopped), whole. The
//     gaps are found among all of the channel's units of the period,
//     whoever was at it and whatever file, and each is counted with the
//     unit it led to; a channel's first unit of the period has none.
//   - Units per hour, of the whole, a channel, a station or an operator:
//     its units over the hours from its first unit's start to its last
//     unit's end.
//   - The cycle floor: the wire's time at 9600 baud to write and verify the
//     file a unit wrote (writeAndVerifySeconds() of the projects the
//     record's content holds, as one of the file's units read it back),
//     the mean over the units of the files whose content a unit kept: what
//     no channel can go below, 3600 / floor units an hour.
struct Figures {
    // Units: a station's units (reworks included); writes, restores and
    // clears from the window or the command line are not units.
    qint64 units = 0, passed = 0, failed = 0, cancelled = 0, unverified = 0;
    qint64 serials = 0;           // distinct serial numbers among the units
    qint64 firstPassSerials = 0;  // serials whose first unit of the period passed
    qint64 finalPassSerials = 0;  // serials whose last unit of the period passed
    double firstPassYield() const { return serials ? double(firstPassSerials) / serials : 0; }
    double finalYield() const { return serials ? double(finalPassSerials) / serials : 0; }

    struct FailureCount { Failure failure; qint64 units; };
    // Most first (a Pareto). Failure::None is left out, and so are units
    // recorded before failures were kept by kind: they have no kind.
    std::vector<FailureCount> failures;

    struct Hour { QDateTime start; qint64 passed = 0, failed = 0, other = 0; };
    // Each local hour of the period from its first unit's to its last's, by
    // the units' start, those without units too; an hour a clock skips is none.
    std::vector<Hour> hours;

    struct Channel {
        QString station, port;
        qint64 units = 0;
        double unitsPerHour = 0;
        double machineSeconds = 0;  // writing and verifying: started_at to ended_at
        double waitingSeconds = 0;  // result shown to the next unit's arrival
        double idleSeconds = 0;     // gaps longer than kIdleGapSeconds
    };
    std::vector<Channel> channels;  // by station, then port

    struct Group { QString name; qint64 units = 0, passed = 0; double unitsPerHour = 0; };
    std::vector<Group> stations, operators;

    double unitsPerHour = 0;       // units over the hours from the first start to the last end
    double cycleFloorSeconds = 0;  // the wire's time to write and verify one unit's file (0: unknown)
    QString error;                 // why the figures could not be computed, in the user's language
};

// A gap between a unit's end and the next unit's arrival on the same
// channel longer than this is idle time, not waiting.
constexpr int kIdleGapSeconds = 600;

// The wire's time at 9600 baud to write these projects and read each back,
// as a station does: each command's frame and its echo, each read's frame
// and the reply that carries the project. What no channel can go below.
double writeAndVerifySeconds(const std::vector<Project>& projects);

// A shift pattern as set once for a line: "08:00-16:00,16:00-24:00,00:00-08:00",
// local times, a shift may cross midnight ("22:00-06:00").
class ShiftPattern {
public:
    // Nothing, with *error in the user's language, for a text that is no pattern.
    static std::optional<ShiftPattern> parse(const QString& text, QString* error);
    QString text() const;
    int count() const;
    // The shift (index) running at a local time, and its period [since, until)
    // as UTC instants; the shift `back` shifts before it with back > 0.
    // shiftAt() is -1 where no shift runs (a pattern with hours between its
    // shifts); period() is then of the last shift that ended before it. A
    // shift's times are local on the day it starts: on a night the clocks
    // change, a shift across it is an hour shorter or longer.
    int shiftAt(const QDateTime& time) const;
    std::pair<QDateTime, QDateTime> period(const QDateTime& time, int back = 0) const;
private:
    std::vector<std::pair<int, int>> minutes_;  // start and end, minutes after local midnight (end may be 1440)
};

}  // namespace stepper::records
