// station-bench: figures for the production station against stepper-sim
// keeping the pace of 9600 baud 8N1 both ways (--paced 1), each simulator
// plugged in and taken off by the bench as on a line.
//
//   1. Plug to the first frame of the write: from the `plug` line written to
//      an unplugged simulator to the first frame of the unit's write arriving
//      there (its first rx line that is not the ask), a Station in this
//      process on one channel, beside the ask's read-back on the wire.
//   2. One unit's cycle, from its first write frame handed to the port to its
//      record committed, on 1 channel and on 8 plugged at the same moment,
//      beside the wire floor of the write and its read-back.
//   3. Committing a record: RecordStore::add of a unit's record as the
//      station made it, on a new file in the bench's folder.
//   4. `stepper-cli records --serial S` as a whole process on a file of a
//      million records.
//   5. Peak resident memory of `stepper-cli station` on 8 ports and on 1.
//   5a. A soak: `stepper-cli station` on 8 ports for a thousand units, each
//      taken off as it is done and a blank one put on 0.1 s to 3 s later;
//      its peak and resident memory after 100 units and after all, and the
//      units' cycle beside the wire floor.
//   6. Shipping a backlog to a line's server: records committed to a shared
//      store while its server was down, then RecordStore::sync() once it is
//      up, until the server has them all; a PostgreSQL server of the bench's
//      own on this machine.
//   7. `stepper-cli records --serial S --records URI` as a whole process, a
//      million records on that server.
//
// It prints a table of medians (max) with the floors and goals, then where
// the time goes; it never fails because a machine is slow. Programs are
// looked for next to this one, or in the environment: STEPPER_SIM,
// STEPPER_CLI. Its files go to a temporary folder under --dir (default: the
// system's temporary folder), removed at the end; this machine's records
// file, which a shared store commits to first, too (XDG_DATA_HOME). The
// server's cluster goes to the system's temporary folder; PostgreSQL 15's
// programs, as the tests use them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_project.h"
#include "bench_support.h"
#include "model/project_file.h"
#include "pg_server.h"
#include "records/figures.h"
#include "records_figures.h"
#include "server_figures.h"
#include "station/station.h"
#include "station_figures.h"

namespace {

using namespace bench;

constexpr int kChannels = 8;
// The soak's first reading of memory, after this many units.
constexpr int kSoakFirstReading = 100;
// The soak's memory may grow this much from that reading to the end.
constexpr double kSoakGrowthGoalMiB = 1.0;

struct Options {
    int pluggings = 20;   // units on one channel
    int rounds = 5;       // rounds of eight plugged at once
    int commits = 300;    // records added one by one
    int records = 1000000;
    int queries = 20;     // stepper-cli records processes
    int memoryRuns = 3;   // stepper-cli station processes of each size
    int unitsEach = 2;    // units of each channel in those
    int soak = 1000;      // units of the soak
    int shipped = 10000;  // records waiting for the server
    int shipRuns = 3;
    int serverRecords = 1000000;
    QString dir = QDir::tempPath();
};

void usage(std::FILE* to) {
    std::fputs(
        "usage: station-bench [--quick] [--pluggings N] [--rounds N] [--commits N] [--records N]\n"
        "                     [--queries N] [--memory-runs N] [--units-each N] [--shipped N]\n"
        "                     [--ship-runs N] [--server-records N] [--soak N] [--dir DIR]\n"
        "  --quick           4 pluggings, 1 round, 50 commits, 20000 records, 5 queries,\n"
        "                    1 memory run of 1 unit a channel, 1000 records shipped once,\n"
        "                    20000 records on the server, a soak of 200 units\n"
        "  --pluggings N     units on one channel (default 20, after 1 unrecorded)\n"
        "  --rounds N        rounds of 8 channels plugged at once (default 5, after 1 unrecorded)\n"
        "  --commits N       RecordStore::add calls (default 300, after 5 unrecorded)\n"
        "  --records N       records in the file the queries run on (default 1000000)\n"
        "  --queries N       stepper-cli records processes (default 20, after 1 unrecorded)\n"
        "  --memory-runs N   stepper-cli station processes on 1 and on 8 ports (default 3 each)\n"
        "  --units-each N    units of each channel in those (default 2)\n"
        "  --shipped N       records waiting for the server, shipped at once (default 10000)\n"
        "  --ship-runs N     times they are (default 3)\n"
        "  --server-records N  records on the server the queries run on (default 1000000)\n"
        "  --soak N          units of the soak on 8 ports (default 1000; memory also read after 100)\n"
        "  --dir DIR         where the records files go (default: the system's temporary folder)\n"
        "programs: next to station-bench, or $STEPPER_SIM, $STEPPER_CLI\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int& into) { into = positiveArgument(argc, argv, i, usage); };
        if (a == "--quick") {
            o.pluggings = 4;
            o.rounds = 1;
            o.commits = 50;
            o.records = 20000;
            o.queries = 5;
            o.memoryRuns = 1;
            o.unitsEach = 1;
            o.shipped = 1000;
            o.shipRuns = 1;
            o.serverRecords = 20000;
            o.soak = 200;
        } else if (a == "--pluggings") {
            value(o.pluggings);
        } else if (a == "--rounds") {
            value(o.rounds);
        } else if (a == "--commits") {
            value(o.commits);
        } else if (a == "--records") {
            value(o.records);
        } else if (a == "--queries") {
            value(o.queries);
        } else if (a == "--memory-runs") {
            value(o.memoryRuns);
        } else if (a == "--units-each") {
            value(o.unitsEach);
        } else if (a == "--shipped") {
            value(o.shipped);
        } else if (a == "--ship-runs") {
            value(o.shipRuns);
        } else if (a == "--server-records") {
            value(o.serverRecords);
        } else if (a == "--soak") {
            value(o.soak);
        } else if (a == "--dir" && i + 1 < argc) {
            o.dir = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }

    QCoreApplication app(argc, argv);
    const QString simPath = programPath("STEPPER_SIM", QStringLiteral("stepper-sim"));
    const QString cliPath = programPath("STEPPER_CLI", QStringLiteral("stepper-cli"));
    for (const QString& p : {simPath, cliPath})
        if (!QFileInfo(p).isExecutable()) {
            std::fprintf(stderr, "station-bench: %s is not an executable\n", qPrintable(p));
            return 1;
        }
    QTemporaryDir dir(QDir(o.dir).filePath(QStringLiteral("station-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "station-bench: cannot make a folder in %s: %s\n", qPrintable(o.dir),
                     qPrintable(dir.errorString()));
        return 1;
    }
    const QString filesystem = filesystemOf(dir.path());
    std::printf("station-bench: %d pluggings on 1 channel, %d rounds of %d channels, %d commits, %d records and %d "
                "queries, %d memory runs of each (%d units a channel), %d records shipped %d times, %d records "
                "on the server, a soak of %d units\n",
                o.pluggings, o.rounds, kChannels, o.commits, o.records, o.queries, o.memoryRuns, o.unitsEach,
                o.shipped, o.shipRuns, o.serverRecords, o.soak);
    std::printf("machine: %s, %ld CPUs, load average %s\n", qPrintable(cpuModel()), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(loadAverage()));
    std::printf("files: %s, on %s\n", qPrintable(dir.path()), qPrintable(filesystem));
    std::fflush(stdout);

    // The file every unit gets: a 15-segment project, as a station loads it.
    const stepper::Project project = bench::benchProject(1);
    const QString filePath = dir.filePath(QStringLiteral("bench-15-segments.json"));
    {
        QFile out(filePath);
        if (!out.open(QIODevice::WriteOnly) || out.write(stepper::projectToJson(project)) < 0) {
            std::fprintf(stderr, "station-bench: cannot write %s\n", qPrintable(filePath));
            return 1;
        }
    }
    const auto loaded = stepper::loadStationFile(filePath);
    if (const auto* error = std::get_if<QString>(&loaded)) {
        std::fprintf(stderr, "station-bench: %s\n", qPrintable(*error));
        return 1;
    }
    const stepper::StationFile& file = std::get<stepper::StationFile>(loaded);

    Sims sims;
    QString error;
    if (!startSims(simPath, kChannels, &sims, &error)) {
        std::fprintf(stderr, "station-bench: %s\n", qPrintable(error));
        return 1;
    }

    // 1 and 2: a Station in this process.
    std::fprintf(stderr, "station-bench: the station in this process...\n");
    const StationFigures sf = measureStation(sims, file, dir.path(), o.pluggings, o.rounds);

    // 3: committing a record like the station's.
    std::fprintf(stderr, "station-bench: committing records...\n");
    CommitFigures cf;
    if (sf.sample.id.isEmpty())
        cf.failures << QStringLiteral("no unit's record to commit: the station recorded none");
    else
        cf = measureCommits(dir.path(), sf.sample, o.commits);

    // 5: stepper-cli station's memory, on the same simulators.
    std::fprintf(stderr, "station-bench: stepper-cli station on 1 and on %d ports...\n", kChannels);
    const MemoryFigures mf = measureStationMemory(sims, cliPath, filePath, dir.path(), o.memoryRuns, o.unitsEach);

    // 5a: the soak, on the same simulators.
    std::fprintf(stderr, "station-bench: a soak of %d units on %d ports...\n", o.soak, kChannels);
    const SoakFigures soak = measureSoak(sims, cliPath, filePath, dir.path(), o.soak, std::min(kSoakFirstReading, o.soak));
    sims.clear();

    // 6 and 7: the records on a line's server, one of the bench's own; this
    // machine's records file, which a shared store commits to first, in the
    // bench's folder.
    qputenv("XDG_DATA_HOME", QDir(dir.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    std::fprintf(stderr, "station-bench: a PostgreSQL server of its own...\n");
    ShipFigures shf;
    ServerQueryFigures sqf;
    {
        harness::PgServer server;
        if (sf.sample.id.isEmpty()) {
            shf.failures << QStringLiteral("no unit's record to ship");
            sqf.failures << QStringLiteral("no unit's record to fill the server with");
        } else {
            std::fprintf(stderr, "station-bench: shipping %d records, %d times...\n", o.shipped, o.shipRuns);
            shf = measureShipping(server, dir.path(), sf.sample, o.shipped, o.shipRuns);
            std::fprintf(stderr, "station-bench: %d records on the server and querying them...\n", o.serverRecords);
            sqf = measureServerQueries(server, cliPath, dir.path(), sf.sample, o.serverRecords, o.queries);
        }
    }

    // 4: records of a serial number, last: building the file writes
    // gigabytes, which the disk is still busy with for a while.
    std::fprintf(stderr, "station-bench: building %d records and querying them...\n", o.records);
    QueryFigures qf;
    if (sf.sample.id.isEmpty())
        qf.failures << QStringLiteral("no unit's record to fill the file with");
    else
        qf = measureQueries(cliPath, dir.path(), sf.sample, o.records, o.queries);

    // ---- The table --------------------------------------------------------------
    const int commandsPerWrite = static_cast<int>(stepper::writeSteps(project).size());
    const double askFloor = wireMs(11 + 256);
    // The write and its read-back on the wire, as the records' figures count a unit's cycle floor.
    const double writeFloor = stepper::records::writeAndVerifySeconds({project}) * 1000;
    const Stats plugS = stats(sf.plugToFirstRx), oneS = stats(sf.cycleOne), eightS = stats(sf.cycleEight);
    const Stats commitS = stats(cf.addMs), queryS = stats(qf.queryMs);
    const Stats rss1 = stats(mf.oneMiB), rss8 = stats(mf.eightMiB);
    const Stats shipS = stats(shf.syncMs), serverQueryS = stats(sqf.queryMs);
    const double plugGoal = 600, commitGoal = 5, queryGoal = 150, shipGoal = 5000, serverQueryGoal = 200;

    std::printf("\n");
    printRow(QStringLiteral("figure"), QStringLiteral("median (max)"), QStringLiteral("floor"), QStringLiteral("goal"),
             QStringLiteral("met (median / max)"));
    printMsRow(QStringLiteral("plug to first write frame, 1 channel (%1)").arg(plugS.n), plugS, askFloor,
          plugGoal, {});
    printSecondsRow(QStringLiteral("unit cycle, write and verify, 1 channel (%1)").arg(oneS.n), oneS, writeFloor,
         1.05 * writeFloor, QStringLiteral(" (1.05 x floor)"));
    printRatioRow(QStringLiteral("  to its floor"), oneS, writeFloor);
    printSecondsRow(QStringLiteral("unit cycle, 8 channels at once (%1)").arg(eightS.n), eightS, writeFloor, 1.05 * oneS.median,
         QStringLiteral(" (1.05 x one)"));
    printRatioRow(QStringLiteral("  to 1 channel (median)"), eightS, oneS.median);
    printMsRow(QStringLiteral("committing a record (%1)").arg(commitS.n), commitS, std::nullopt, commitGoal);
    printMsRow(QStringLiteral("records --serial S, %1 records (%2)").arg(qf.records).arg(queryS.n), queryS, std::nullopt, queryGoal);
    printRow(QStringLiteral("peak RSS, station on %1 ports (%2)").arg(kChannels).arg(rss8.n),
             QStringLiteral("%1 MiB (%2)").arg(fmt(rss8.median), fmt(rss8.max)), {},
             QStringLiteral("<= 1.2 x 1 port"),
             rss8.n && rss1.n ? yesNo(rss8.median <= 1.2 * rss1.median) : QStringLiteral("no data"));
    printRow(QStringLiteral("peak RSS, station on 1 port (%1)").arg(rss1.n),
             QStringLiteral("%1 MiB (%2)").arg(fmt(rss1.median), fmt(rss1.max)), {}, {}, {});
    if (rss1.n && rss8.n)
        printRow(QStringLiteral("  ratio of medians"), fmt(rss8.median / rss1.median, 3) + " x", {}, {}, {});
    const Stats soakS = stats(soak.cycleMs);
    const auto mib = [](double v) { return QStringLiteral("%1 MiB").arg(fmt(v, 2)); };
    if (soak.lastAt > 0) {
        printRow(QStringLiteral("soak, 8 ports: VmHWM after %1 units").arg(soak.firstAt), mib(soak.hwmFirstMiB), {}, {}, {});
        printRow(QStringLiteral("soak, 8 ports: VmHWM after %1 units").arg(soak.lastAt), mib(soak.hwmLastMiB), {},
                 QStringLiteral("<= +%1 MiB").arg(fmt(kSoakGrowthGoalMiB, 0)),
                 yesNo(soak.hwmLastMiB - soak.hwmFirstMiB <= kSoakGrowthGoalMiB));
        printRow(QStringLiteral("soak, 8 ports: VmRSS after %1 / %2 units").arg(soak.firstAt).arg(soak.lastAt),
                 QStringLiteral("%1 / %2").arg(mib(soak.rssFirstMiB), mib(soak.rssLastMiB)), {}, {}, {});
    }
    printSecondsRow(QStringLiteral("unit cycle, soak on 8 channels (%1)").arg(soakS.n), soakS, writeFloor,
                    1.05 * writeFloor, QStringLiteral(" (1.05 x floor)"));
    printRatioRow(QStringLiteral("  to its floor"), soakS, writeFloor);
    printSecondsRow(QStringLiteral("shipping %1 waiting records (%2)").arg(shf.records).arg(shipS.n), shipS, std::nullopt,
                    shipGoal);
    printMsRow(QStringLiteral("records --serial S, server, %1 (%2)").arg(sqf.records).arg(serverQueryS.n), serverQueryS,
               std::nullopt, serverQueryGoal);

    std::printf("\nwhere the time goes (median, min-max; ms)\n");
    auto part = [](const QString& name, const std::vector<double>& v, double floor = -1) {
        if (v.empty()) return;
        const Stats s = stats(v);
        std::printf("  %-62s %8.2f  (%.2f-%.2f)%s\n", name.toUtf8().constData(), s.median, s.min, s.max,
                    floor >= 0 ? qPrintable(QStringLiteral("  wire %1").arg(fmt(floor, 2))) : "");
    };
    auto line = [](const QString& name, const QString& value) {
        std::printf("  %-62s %s\n", name.toUtf8().constData(), value.toUtf8().constData());
    };
    part(QStringLiteral("plug: to the ask that found the controller sent"), sf.plugToAskSent);
    line(QStringLiteral("  (asked every %1 ms: on average half that)").arg(stepper::Channel::kAskEveryMs),
         fmt(stepper::Channel::kAskEveryMs / 2.0, 2));
    part(QStringLiteral("plug: ask sent to its read-back whole (11 + 256 B)"), sf.askSentToReplyWhole, askFloor);
    part(QStringLiteral("plug: read-back whole to the first write frame sent"), sf.replyWholeToWriteSent, 0);
    part(QStringLiteral("plug: first write frame sent to the simulator's rx line read"), sf.writeSentToRx, wireMs(11));
    line(QStringLiteral("plug: expected on average (floor + half the interval + 11 B)"),
         fmt(askFloor + stepper::Channel::kAskEveryMs / 2.0 + wireMs(11), 2));
    part(QStringLiteral("8 channels: the first plug line written to the last"), sf.plugSpreadEight);
    part(QStringLiteral("8 channels: plug to each unit's first write frame"), sf.plugToFirstRxEight);
    part(QStringLiteral("unit, 1 channel: first write frame to the last command's end"), sf.wireOne, writeFloor);
    part(QStringLiteral("unit, 1 channel: last command's end to the record committed"), sf.recordOne);
    part(QStringLiteral("unit, 8 channels: first write frame to the last command's end"), sf.wireEight, writeFloor);
    part(QStringLiteral("unit, 8 channels: last command's end to the record committed"), sf.recordEight);
    part(QStringLiteral("8 channels: plug of all eight to the last record committed"), sf.roundEight);
    line(QStringLiteral("frames of a unit at the simulator (write and read-back)"),
         QStringLiteral("%1 (%2 + 1)").arg(sf.framesPerUnit).arg(commandsPerWrite));
    line(QStringLiteral("commands sent again (retries), all units"), QString::number(sf.retries));
    line(QStringLiteral("CPU, % of one core, 8 channels: this process / simulators"),
         QStringLiteral("%1 / %2").arg(fmt(sf.eightBenchCpu), fmt(sf.eightSimsCpu)));
    if (!cf.addMs.empty()) {
        const Stats s = stats(cf.addMs);
        std::vector<double> sorted = cf.addMs;
        std::sort(sorted.begin(), sorted.end());
        line(QStringLiteral("commit: min / 90th percentile / max"),
             QStringLiteral("%1 / %2 / %3 ms").arg(fmt(s.min, 2), fmt(sorted[sorted.size() * 9 / 10], 2), fmt(s.max, 2)));
        line(QStringLiteral("commit: the record's content, SQLite"),
             QStringLiteral("%1 bytes, SQLite %2").arg(cf.recordBytes).arg(cf.sqliteVersion));
    }
    if (qf.serials > 0)
        line(QStringLiteral("records file: records, serial numbers, size, built in"),
             QStringLiteral("%1, %2, %3 MiB, %4 s").arg(qf.records).arg(qf.serials).arg(fmt(qf.fileMiB, 0)).arg(fmt(qf.buildSeconds)));
    part(QStringLiteral("stepper-cli --version, spawn to reaped (the process alone)"), qf.versionMs);
    part(QStringLiteral("records --serial S, spawn to reaped"), qf.queryMs);
    if (!shf.serverVersion.isEmpty())
        line(QStringLiteral("server: PostgreSQL, on this machine (127.0.0.1, fsync off)"), shf.serverVersion);
    part(QStringLiteral("shipping: %1 records committed with the server down").arg(shf.records), shf.fillMs);
    part(QStringLiteral("shipping: the server started again (not in the figure)"), shf.startMs);
    part(QStringLiteral("shipping: the store opened on the URI (connect, tables checked)"), shf.openMs);
    part(QStringLiteral("shipping: open and sync() to its return (the figure)"), shf.syncMs);
    if (!shf.syncMs.empty())
        line(QStringLiteral("shipping: records a second (median)"),
             fmt(shf.records / (stats(shf.syncMs).median / 1000.0), 0));
    if (sqf.tableMiB > 0)
        line(QStringLiteral("server: records, serials, table size, filled in, ANALYZE"),
             QStringLiteral("%1, %2, %3 MiB, %4 s, %5 s")
                 .arg(sqf.records)
                 .arg(sqf.serials)
                 .arg(fmt(sqf.tableMiB, 0), fmt(sqf.fillSeconds), fmt(sqf.analyzeSeconds)));
    if (soak.pluggings > 0)
        line(QStringLiteral("soak: pluggings, of them off less than two asks, minutes"),
             QStringLiteral("%1, %2, %3").arg(soak.pluggings).arg(soak.quickSwaps).arg(fmt(soak.minutes)));
    part(QStringLiteral("records --serial S --records URI, spawn to reaped"), sqf.queryMs);
    part(QStringLiteral("in this process: open on the URI (connect, tables checked)"), sqf.openMs);
    part(QStringLiteral("in this process: find() of a serial on that store"), sqf.findMs);

    bool trouble = false;
    for (const auto& [what, failures] : {std::pair{"station", sf.failures}, std::pair{"commits", cf.failures},
                                         std::pair{"memory", mf.failures}, std::pair{"soak", soak.failures},
                                         std::pair{"records", qf.failures},
                                         std::pair{"shipping", shf.failures},
                                         std::pair{"server records", sqf.failures}}) {
        if (failures.isEmpty()) continue;
        trouble = true;
        std::printf("\nfailed, %s: %d\n", what, static_cast<int>(failures.size()));
        for (const QString& f : failures) std::printf("  %s\n", qPrintable(f));
    }
    std::printf("\nload average at the end: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
    // Missing goals is a finding, not a failure; a broken measurement is.
    return trouble ? 1 : 0;
}
