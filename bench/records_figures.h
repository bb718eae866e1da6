#pragma once
// The records a station keeps, in the SQLite file RecordStore makes (WAL,
// synchronous FULL):
//   - committing one unit's record with RecordStore::add, one transaction a
//     record as a station does;
//   - `stepper-cli records --serial S` as a whole process, start to exit, on
//     a file of many records, built here in one transaction on the store's
//     own tables.
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "records/record.h"

namespace bench {

// The many records the queries run on, on a file and on a server: every
// 20th unit fails once (a controller that did not answer) and passes when
// written again; a unit every 20 s on some line, so that a million records
// span about seven months.
constexpr int kOneInFailsFirst = 20;
constexpr qint64 kUnitEveryMs = 20000;

// A serial number as a line might print it on its labels: SN00000042.
QString serialText(int unit);

// What holds `path`: "ext4 (/dev/vda, mounted on /)", as df -T says it.
QString filesystemOf(const QString& path);

// A station's passing unit of the 15-segment bench project, started at
// `startedAt` and ended 2.9 s later, as `program` records it: the sample
// the many records are built from.
stepper::records::Record stationUnitSample(const QDateTime& startedAt, const QString& program);

// Builds a records file of `count` records like `sample` at `path`, the
// mix above from 2026-01-01 08:00 UTC, in one transaction on the store's own
// tables; the records each serial has, in `perUnit`. Why not, empty when
// it is built.
QString buildRecords(const QString& path, const stepper::records::Record& sample, int count,
                     std::vector<std::uint8_t>* perUnit);

struct CommitFigures {
    std::vector<double> addMs;  // each RecordStore::add, call to return
    double recordBytes = 0;     // the record's content (the project as read back)
    QString sqliteVersion;
    QStringList failures;
};

// `adds` records like `sample` (each its own id, serial and times) added one
// by one to a new records file in `dir`; 5 unrecorded first.
CommitFigures measureCommits(const QString& dir, const stepper::records::Record& sample, int adds);

struct QueryFigures {
    int records = 0;
    int serials = 0;
    double buildSeconds = 0;
    double fileMiB = 0;
    std::vector<double> queryMs;    // stepper-cli records --serial S, spawn to reaped
    std::vector<double> versionMs;  // stepper-cli --version, the same way: the process alone
    QStringList failures;
};

// A file of `records` records like `sample` in `dir` (a unit in twenty
// failed once before it passed, so some serials have two), then `runs`
// queries, each for another serial picked at random, after one unrecorded;
// the file is removed afterwards.
QueryFigures measureQueries(const QString& cliPath, const QString& dir, const stepper::records::Record& sample,
                            int records, int runs);

}  // namespace bench
