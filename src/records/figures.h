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
    std::vector<FailureCount> failures;  // most first (a Pareto), Failure::None left out

    struct Hour { QDateTime start; qint64 passed = 0, failed = 0, other = 0; };
    std::vector<Hour> hours;  // each local hour of the period from its first unit to its last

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
    int shiftAt(const QDateTime& time) const;
    std::pair<QDateTime, QDateTime> period(const QDateTime& time, int back = 0) const;
private:
    std::vector<std::pair<int, int>> minutes_;  // start and end, minutes after local midnight (end may be 1440)
};

}  // namespace stepper::records
