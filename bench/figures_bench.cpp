// figures-bench: the figures of one week (src/records/figures.h) among a
// million records, on a records file and on a PostgreSQL server of its own
// (tests/pg_server.h), the records of station-bench's builders (a unit every
// 20 s on some line, one in twenty failing once first):
//   1. `stepper-cli report --json --since D --until D --records PLACE` as a
//      whole process, spawn to reaped, when the stepper-cli given has report;
//   2. in this process, a RecordStore opened for reading and figures(), each
//      run a new store;
//   3. in this process, figures() on a store opened once.
// Each run's units are checked against the count the builders' pace gives.
// It prints the median and the max of each, beside the goal of 1 s; it is
// not registered with CTest and exits non-zero only when a measurement
// itself broke.
#include <QTimeZone>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>
#include <string>

#include "bench_project.h"
#include "bench_support.h"
#include "model/project_file.h"
#include "pg_server.h"
#include "records/record_store.h"
#include "records_figures.h"
#include "server_figures.h"

using namespace bench;
using stepper::records::FigureFilter;
using stepper::records::Figures;
using stepper::records::Record;
using stepper::records::RecordStore;

namespace {

// The week the figures are of: 2026-03-02 to 2026-03-09 UTC, within the
// seven months a million records span from 2026-01-01 08:00.
const QDateTime kWeekSince(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
const QDateTime kWeekUntil = kWeekSince.addDays(7);
const QDateTime kFirstRecord(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc());
constexpr double kGoalMs = 1000;
// A whole process's wait for its output.
constexpr int kProcessTimeoutMs = 60000;

struct Options {
    int records = 1000000;
    int runs = 10;
    QString dir = QDir::tempPath();
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: figures-bench [--records N] [--runs N] [--dir DIR]\n"
                 "  --records N  records on the file and on the server (default 1000000)\n"
                 "  --runs N     runs of each figure (default 10, after 1 unrecorded)\n"
                 "  --dir DIR    where the records file goes (default: the system's temporary folder)\n"
                 "stepper-cli is taken from this program's folder unless STEPPER_CLI names it.\n");
}

// The units of the week among `records` records: one every kUnitEveryMs
// from kFirstRecord.
qint64 unitsOfTheWeek(int records) {
    qint64 n = 0;
    const qint64 from = kFirstRecord.msecsTo(kWeekSince), to = kFirstRecord.msecsTo(kWeekUntil);
    for (qint64 i = 0; i < records; ++i) {
        const qint64 at = i * kUnitEveryMs;
        n += at >= from && at < to;
    }
    return n;
}

struct Measured {
    std::vector<double> processMs, openAndFiguresMs, figuresMs;
    QString cliSaid;  // why the process figure is missing, when it is
    QStringList failures;
};

Measured measure(const QString& cliPath, const QString& place, const QString& dir, qint64 expected, int runs) {
    Measured m;
    FigureFilter week;
    week.since = kWeekSince;
    week.until = kWeekUntil;
    const auto check = [&](const char* what, qint64 units) {
        if (units == expected) return true;
        m.failures << QStringLiteral("%1: %2 units, %3 expected").arg(QLatin1String(what)).arg(units).arg(expected);
        return false;
    };
    const QString errFile = QDir(dir).filePath(QStringLiteral("figures.stderr"));
    const QStringList args{QStringLiteral("report"), QStringLiteral("--json"), QStringLiteral("--since"),
                           kWeekSince.toString(Qt::ISODate), QStringLiteral("--until"), kWeekUntil.toString(Qt::ISODate),
                           QStringLiteral("--records"), place};
    for (int i = -1; i < runs && m.cliSaid.isEmpty(); ++i) {
        const Child child = spawnChild(QStringList{cliPath} + args, errFile);
        if (child.pid < 0) {
            m.cliSaid = child.error;
            break;
        }
        QByteArray out;
        const bool ended = readToEnd(child.out, &out, kProcessTimeoutMs);
        if (!ended) kill(static_cast<pid_t>(child.pid), SIGKILL);
        const Reaped r = reapChild(child.pid);
        if (!ended || !r.exitedOk()) {
            m.cliSaid = QStringLiteral("stepper-cli report failed: %1").arg(lastLine(errFile));
            break;
        }
        const QJsonObject figures = QJsonDocument::fromJson(out).object();
        if (check("stepper-cli report --json", figures.value(QLatin1String("units")).toInteger()) && i >= 0)
            m.processMs.push_back(msBetween(child.startNs, r.atNs));
    }
    QFile::remove(errFile);
    for (int i = -1; i < runs; ++i) {
        const std::int64_t t0 = monoNs();
        RecordStore store;
        if (!store.open(place, RecordStore::Mode::Read)) {
            m.failures << store.error();
            break;
        }
        const Figures f = store.figures(week);
        const std::int64_t t1 = monoNs();
        if (!f.error.isEmpty()) m.failures << f.error;
        if (check("open and figures()", f.units) && i >= 0) m.openAndFiguresMs.push_back(msBetween(t0, t1));
    }
    RecordStore store;
    if (!store.open(place, RecordStore::Mode::Read)) {
        m.failures << store.error();
        return m;
    }
    for (int i = -1; i < runs; ++i) {
        const std::int64_t t0 = monoNs();
        const Figures f = store.figures(week);
        const std::int64_t t1 = monoNs();
        if (check("figures()", f.units) && i >= 0) m.figuresMs.push_back(msBetween(t0, t1));
    }
    return m;
}

void printMeasured(const QString& store, const Measured& m) {
    if (m.processMs.empty())
        printRow(QStringLiteral("report --json, %1").arg(store), QStringLiteral("not measured"), QString(),
                 QStringLiteral("%1 ms").arg(kGoalMs), m.cliSaid);
    else
        printMsRow(QStringLiteral("report --json, %1 (%2)").arg(store).arg(m.processMs.size()), stats(m.processMs),
                   std::nullopt, kGoalMs);
    printMsRow(QStringLiteral("  in this process: open and figures() (%1)").arg(m.openAndFiguresMs.size()),
               stats(m.openAndFiguresMs), std::nullopt, kGoalMs);
    printMsRow(QStringLiteral("  in this process: figures() alone (%1)").arg(m.figuresMs.size()), stats(m.figuresMs),
               std::nullopt, kGoalMs);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records") {
            o.records = positiveArgument(argc, argv, i, usage);
        } else if (a == "--runs") {
            o.runs = positiveArgument(argc, argv, i, usage);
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
    const QString cliPath = programPath("STEPPER_CLI", QStringLiteral("stepper-cli"));
    QTemporaryDir dir(QDir(o.dir).filePath(QStringLiteral("figures-bench-XXXXXX")));
    if (!dir.isValid()) {
        std::fprintf(stderr, "figures-bench: cannot make a folder in %s\n", qPrintable(o.dir));
        return 1;
    }
    // A shared store's outbox file, never written here, in the bench's folder.
    qputenv("XDG_DATA_HOME", QDir(dir.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    std::printf("figures-bench: the figures of %s to %s among %d records, %d runs each\n",
                qPrintable(kWeekSince.toString(Qt::ISODate)), qPrintable(kWeekUntil.toString(Qt::ISODate)), o.records,
                o.runs);
    std::printf("machine: %s, %ld CPUs, load average %s\n", qPrintable(cpuModel()), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(loadAverage()));
    std::printf("files: %s, on %s\n", qPrintable(dir.path()), qPrintable(filesystemOf(dir.path())));
    std::fflush(stdout);

    // A station's unit of a 15-segment project, as station-bench records it.
    const Record sample = stationUnitSample(kFirstRecord, QStringLiteral("stepper-cli 2.0.0"));
    const qint64 expected = unitsOfTheWeek(o.records);

    QStringList failures;
    Measured onFile, onServer;
    {
        std::fprintf(stderr, "figures-bench: building %d records in a file...\n", o.records);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("million.sqlite"));
        std::vector<std::uint8_t> perUnit;
        const std::int64_t b0 = monoNs();
        const QString problem = buildRecords(path, sample, o.records, &perUnit);
        std::printf("file: built in %s s, %s MiB\n", qPrintable(fmt(msBetween(b0, monoNs()) / 1000)),
                    qPrintable(fmt(double(QFileInfo(path).size()) / (1024.0 * 1024.0))));
        if (!problem.isEmpty()) {
            failures << QStringLiteral("building the file: %1").arg(problem);
        } else {
            std::fprintf(stderr, "figures-bench: the figures of the file...\n");
            onFile = measure(cliPath, path, dir.path(), expected, o.runs);
        }
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(end));
    }
    {
        std::fprintf(stderr, "figures-bench: a PostgreSQL server of its own with %d records...\n", o.records);
        harness::PgServer server;
        const ServerFill fill = fillServer(server, sample, o.records);
        std::printf("server: filled in %s s, analysed in %s s, %s MiB\n", qPrintable(fmt(fill.fillSeconds)),
                    qPrintable(fmt(fill.analyzeSeconds)), qPrintable(fmt(fill.tableMiB)));
        if (!fill.problem.isEmpty()) {
            failures << QStringLiteral("filling the server: %1").arg(fill.problem);
        } else {
            std::fprintf(stderr, "figures-bench: the figures of the server...\n");
            onServer = measure(cliPath, server.uri(), dir.path(), expected, o.runs);
        }
    }

    std::printf("\nunits in the week: %lld\n\n", static_cast<long long>(expected));
    printRow(QStringLiteral("figure"), QStringLiteral("median (max)"), QStringLiteral("floor"), QStringLiteral("goal"),
             QStringLiteral("met (median / max)"));
    printMeasured(QStringLiteral("file of %1 records").arg(o.records), onFile);
    printMeasured(QStringLiteral("server of %1 records").arg(o.records), onServer);
    failures << onFile.failures << onServer.failures;
    for (const QString& f : failures) std::printf("FAILED: %s\n", qPrintable(f));
    return failures.isEmpty() ? 0 : 1;
}
