#pragma once
// The production station against stepper-sim --paced 1 --unplugged, each
// simulator plugged in and taken off by the bench as an operator does on a
// line (taken off, it is also reset: every unit is a new controller).
//
//   - A Station in this process (src/station, its records in a RecordStore
//     in a temporary folder), on 1 simulator and then on 8: from `plug` to
//     the first frame of the unit's write arriving at the simulator, and each
//     unit's cycle, from its first write frame sent to its record committed.
//   - stepper-cli station as its own process on 1 and on 8 simulators: its
//     peak resident memory once its units are done.
//   - A soak: stepper-cli station on 8 simulators for a thousand units, each
//     taken off as its line comes and a blank one put on after 0.1 s to 3 s
//     (seeded): its memory after the first hundred and at the end, and each
//     unit's cycle.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "records/record.h"
#include "station/channel.h"

namespace bench {

// The simulators the station figures share, started unplugged.
using Sims = std::vector<std::unique_ptr<SimProcess>>;
bool startSims(const QString& simPath, int count, Sims* sims, QString* error);

struct StationFigures {
    int framesPerUnit = 0;  // frames the simulator received for one unit's write
    // 1 channel, per plugging: plug to the first write frame's rx line read
    // from the simulator's pipe, and its parts from this process's side.
    std::vector<double> plugToFirstRx;
    std::vector<double> plugToAskSent;          // the wait for the next ask
    std::vector<double> askSentToReplyWhole;    // its read-back on the wire
    std::vector<double> replyWholeToWriteSent;  // the channel starting the unit
    std::vector<double> writeSentToRx;          // the first write frame through the line (and the pipe)
    // Each unit: first write frame sent to its record committed, and its
    // parts: to the last command's end, and from there to the record.
    std::vector<double> cycleOne, cycleEight;
    std::vector<double> wireOne, wireEight;
    std::vector<double> recordOne, recordEight;
    // 8 channels: plug to each unit's first write frame at its simulator, and
    // the plug of all eight to the last of their records.
    std::vector<double> plugToFirstRxEight, roundEight;
    std::vector<double> plugSpreadEight;  // the first plug line written to the last
    // CPU over the 8-channel rounds, % of one core: this process (the
    // station) and the simulators together.
    double eightBenchCpu = 0, eightSimsCpu = 0;
    int retries = 0;
    stepper::records::Record sample;  // a unit's record, as the station committed it
    QStringList failures;
};

// `pluggings` units on one channel (sims[0]), then `rounds` rounds of all
// eight plugged at once; one unrecorded plugging of each first.
StationFigures measureStation(Sims& sims, const stepper::StationFile& file, const QString& dir, int pluggings, int rounds);

struct MemoryFigures {
    std::vector<double> oneMiB, eightMiB;  // ru_maxrss of each run
    int unitsEach = 0;
    QStringList failures;
};

// `runs` runs of `stepper-cli station --json --units` on sims[0] alone and on
// all eight, taking turns; every channel writes `unitsEach` units, the bench
// taking each one off and plugging the next one in.
MemoryFigures measureStationMemory(Sims& sims, const QString& cliPath, const QString& filePath, const QString& dir,
                                   int runs, int unitsEach);

struct SoakFigures {
    int units = 0;                   // units asked for in the readings
    int firstAt = 0, lastAt = 0;     // the units at the two readings
    double hwmFirstMiB = 0, hwmLastMiB = 0;  // VmHWM of the station process
    double rssFirstMiB = 0, rssLastMiB = 0;  // VmRSS
    std::vector<double> cycleMs;     // each unit's record: started to ended
    int pluggings = 0;
    int quickSwaps = 0;              // pluggings off the line for less than two asks
    double minutes = 0;              // the run, wall clock
    QStringList failures;
};

// `units` units of `stepper-cli station --json` on all the simulators, the
// readings of its /proc status after the first `firstAt` and after `units`
// (the run goes on for one unit a channel more, so that it is still there
// to be read). Every plugging is one unit, each passing.
SoakFigures measureSoak(Sims& sims, const QString& cliPath, const QString& filePath, const QString& dir, int units,
                        int firstAt);

}  // namespace bench
