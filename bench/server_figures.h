#pragma once
// The records of a whole line on a PostgreSQL server (a shared store), a
// server of the bench's own (tests/pg_server.h) on this machine:
//   - shipping a backlog: records committed to a shared store while its
//     server was down, then RecordStore::sync() once it is up again, until
//     the server has every one;
//   - `stepper-cli records --serial S --records URI` as a whole process, start
//     to exit, on a server holding many records, put in with one statement
//     on the tables the store made.
#include <QString>
#include <QStringList>

#include <vector>

#include "records/record.h"

namespace harness {
class PgServer;
}

namespace bench {

struct ShipFigures {
    int records = 0;
    std::vector<double> syncMs;     // open on the URI (connect, tables checked) and sync(), to its return
    std::vector<double> openMs;     // of which the open
    std::vector<double> fillMs;     // the records committed while the server was down, all of them
    std::vector<double> startMs;    // the server started again (pg_ctl start -w), not in the figure
    QString serverVersion;
    QStringList failures;
};

// `runs` times: `records` records like `sample` (each its own id, serial and
// times) added to a store opened for writing on the server's URI while the
// server is stopped, the store closed (its shipper with it), the server
// started, then a store opened for reading on the URI and sync() called, on
// the clock; the server must then hold exactly the ids added. The records
// file this machine commits to first is a new one each run, in `dir` (the
// process's XDG_DATA_HOME points there); the server's table is emptied
// between runs.
ShipFigures measureShipping(harness::PgServer& server, const QString& dir, const stepper::records::Record& sample,
                            int records, int runs);

// The server's stepper_records, made by a RecordStore opened on its URI
// (the server started if it is not), emptied and filled with `records`
// records like `sample` (a unit in twenty failed once before it passed) by
// one INSERT ... SELECT over generate_series, then ANALYZE.
struct ServerFill {
    double fillSeconds = 0;
    double analyzeSeconds = 0;
    double tableMiB = 0;
    QString problem;  // empty when it is filled
};
ServerFill fillServer(harness::PgServer& server, const stepper::records::Record& sample, int records);

struct ServerQueryFigures {
    int records = 0;
    int serials = 0;
    double fillSeconds = 0;     // the rows put in, one statement, one transaction
    double analyzeSeconds = 0;
    double tableMiB = 0;        // pg_total_relation_size, indexes and TOAST included
    std::vector<double> queryMs;    // stepper-cli records --serial S --records URI, spawn to reaped
    std::vector<double> openMs;     // in this process: RecordStore::open on the URI, Read
    std::vector<double> findMs;     // in this process: find() of a serial on that open store
    QStringList failures;
};

// The server's stepper_records, made by a RecordStore opened on its URI,
// filled with `records` records like `sample` (a unit in twenty failed once
// before it passed) by one INSERT ... SELECT over generate_series, then
// ANALYZE; then `runs` stepper-cli processes, each for another serial picked
// at random, after one unrecorded, the output checked against the server's
// count of that serial; then as many opens and finds in this process.
ServerQueryFigures measureServerQueries(harness::PgServer& server, const QString& cliPath, const QString& dir,
                                        const stepper::records::Record& sample, int records, int runs);

}  // namespace bench
