/*
 * Measures how fast a station's waiting records reach a PostgreSQL server and how fast one
 * serial's records are found there. measureShipping empties the table, stops the server, commits a
 * backlog to the local file, starts the server again and times the sync. measureServerQueries has
 * fillServer load the table in one statement, then times lookups by serial, first as child
 * processes and then in this process. The two work on the same stepper_records table and each
 * empties it first, so they must not overlap. Problems are collected as text in the returned
 * figures, and a round that fails its check adds no query or sync time.
 */
#include "server_figures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <signal.h>

#include <random>

#include "bench_support.h"
#include "pg_server.h"
#include "records/record_store.h"
#include "records/shared_place.h"
#include "records_figures.h"

namespace bench {

namespace {

using stepper::records::Outcome;
using stepper::records::Record;
using stepper::records::RecordStore;

// A name of its own keeps this connection apart from Qt's default one, which addDatabase would
// replace if called without a name.
const char* const kFillConnection = "station-bench-server";

// The server's tables as records --init-server makes them; why not.
QString setUpServer(const QString& uri) {
    // The URI must parse as a shared place: std::get throws std::bad_variant_access on the other
    // alternative, so a malformed URI ends in an exception and not in the returned text.
    const auto setUp = stepper::records::initServer(std::get<stepper::records::SharedPlace>(stepper::records::sharedPlace(uri)));
    const auto* failed = std::get_if<QString>(&setUp);
    // An empty string means the tables are there; callers test isEmpty() to decide whether to go
    // on.
    return failed ? *failed : QString();
}

// The records of the file's builder (records_figures.cpp), made by the
// server from one row of the sample's values: record i is unit u, which
// failed first when f. Of every 21 records, 20 units: the 20th unit's first
// record failed, its second passed. Casts are written CAST(x AS type): Qt
// takes a colon before a name for a placeholder.
const char* const kFill =
    "INSERT INTO stepper_records (id, started_at, ended_at, station, operator, program, action, port, serial,"
    " file_name, file_sha256, projects, outcome, exit_status, commands, retries, save_sent, verified,"
    " differences, message, content, failure)"
    " SELECT CAST(gen_random_uuid() AS text), to_timestamp(s.base + g.i * s.every),"
    " to_timestamp(s.base + g.i * s.every + CASE WHEN g.f THEN 1 ELSE s.unit_seconds END),"
    " 'line-' || (g.i % 4 + 1), 'operator-' || (g.i % 7 + 1), s.program, s.action, '/dev/ttyUSB' || (g.i % 8),"
    " 'SN' || lpad(CAST(g.u AS text), 8, '0'), s.file_name, s.file_sha256, s.projects,"
    " CASE WHEN g.f THEN s.fail ELSE s.pass END, CASE WHEN g.f THEN 3 ELSE 0 END,"
    " CASE WHEN g.f THEN 1 ELSE s.commands END, CASE WHEN g.f THEN 2 ELSE s.retries END,"
    " NOT g.f AND s.save_sent, NOT g.f AND s.verified, CAST('[]' AS jsonb),"
    " '', CASE WHEN g.f THEN NULL ELSE s.content END, CASE WHEN g.f THEN 'no-reply' ELSE 'none' END"
    " FROM (SELECT CAST(? AS double precision) AS base, CAST(? AS double precision) AS every,"
    " CAST(? AS double precision) AS unit_seconds, CAST(? AS text) AS program, CAST(? AS text) AS action,"
    " CAST(? AS text) AS file_name, CAST(? AS text) AS file_sha256, CAST(? AS jsonb) AS projects,"
    " CAST(? AS text) AS pass, CAST(? AS text) AS fail, CAST(? AS integer) AS commands,"
    " CAST(? AS integer) AS retries, CAST(? AS boolean) AS save_sent, CAST(? AS boolean) AS verified,"
    " CAST(? AS bytea) AS content) AS s,"
    " (SELECT i, (i / (? + 1)) * ? + least(i % (? + 1), ? - 1) AS u, i % (? + 1) = ? - 1 AS f"
    "  FROM generate_series(0, CAST(? AS integer) - 1) AS i) AS g";

// The serial numbers `records` records of the fill cover.
int serialsOf(int records) {
    // Mirrors the arithmetic for g.u in kFill, and the two must change together. With
    // kOneInFailsFirst at 20 a group is 21 records: 21 records have last = 20, so 0 * 20 + min(20,
    // 19) + 1 = 20 serials, as records 19 and 20 share one. A 22nd record starts the next group: 1
    // * 20 + 0 + 1 = 21. No records give 0.
    const int group = kOneInFailsFirst + 1;  // records of kOneInFailsFirst units
    const int last = records - 1;
    return (last / group) * kOneInFailsFirst + std::min(last % group, kOneInFailsFirst - 1) + 1;
}

// A connection of the bench's own to the server, as its superuser.
QSqlDatabase fillConnection(const harness::PgServer& server, QString* error) {
    // A connection already registered is fetched with false, so that Qt does not open it by
    // itself; the open further down can then report its error.
    QSqlDatabase db = QSqlDatabase::contains(QLatin1String(kFillConnection))
                          ? QSqlDatabase::database(QLatin1String(kFillConnection), false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QLatin1String(kFillConnection));
    // fillServer leaves the connection open, and measureServerQueries gets that same one back
    // here. On a failed open the caller receives a closed connection and the reason in *error,
    // which is otherwise left as it was.
    if (db.isOpen()) return db;
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(server.port());
    db.setDatabaseName(QStringLiteral("postgres"));
    db.setUserName(QStringLiteral("postgres"));
    if (!db.open()) *error = db.lastError().text();
    return db;
}

void removeFile(const QString& path) {
    // SQLite keeps its write-ahead log, shared memory and rollback journal beside the database
    // under these endings. Left behind, they could be taken for those of the next file of the same
    // name. Removing one that does not exist does nothing.
    for (const char* end : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(end));
}

}  // namespace

// Each run depends on its order: empty the table while the server is up, stop it, commit the
// backlog, count it, start the server, then open and sync on the clock. A break ends all runs,
// where the server or the backlog is not as the next step needs it; a continue drops only that
// run's open and sync times. After a break the server may be left stopped, which fillServer allows
// for by starting it.
ShipFigures measureShipping(harness::PgServer& server, const QString& dir, const Record& sample, int records,
                            int runs) {
    ShipFigures f;
    f.records = records;
    if (!server.running()) {
        f.failures << QStringLiteral("the server did not start: %1").arg(server.said().trimmed());
        return f;
    }
    f.serverVersion = server.value(QStringLiteral("SHOW server_version")).toString();
    const QString uri = server.uri();
    // The tables, made before the first run, as the line's owner makes them.
    if (const QString error = setUpServer(uri); !error.isEmpty()) {
        f.failures << error;
        return f;
    }
    const auto place = std::get<stepper::records::SharedPlace>(stepper::records::sharedPlace(uri));
    const QString local = stepper::records::localRecordsPath();
    // The local file is deleted in every run and again at the end, so a path outside the bench's
    // folder stops the measurement before anything is removed. The test compares plain text: dir
    // must be spelled as the path begins, and a relative dir is refused.
    if (!local.startsWith(dir)) {
        f.failures << QStringLiteral("this machine's records file is not the bench's own: %1").arg(local);
        return f;
    }
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int run = 0; run < runs; ++run) {
        // Emptied before the stop, since a stopped server takes no statement. Rows left from the
        // run before would make the count at the end too high.
        if (!server.value(QStringLiteral("TRUNCATE stepper_records")).isValid()) {
            f.failures << QStringLiteral("run %1: emptying the server's table: %2").arg(run + 1).arg(server.said());
            break;
        }
        // With the server down no record can reach it during the fill, so the whole backlog has to
        // wait in the local file.
        if (!server.stop()) {
            f.failures << QStringLiteral("run %1: the server did not stop: %2").arg(run + 1).arg(server.said());
            break;
        }
        removeFile(local);

        // The backlog: committed here while the server is down, as a
        // station keeps working through an outage.
        QStringList ids;
        std::vector<Record> backlog;
        const std::int64_t f0 = monoNs();
        {
            RecordStore store;
            if (!store.open(uri, RecordStore::Mode::Write)) {
                f.failures << QStringLiteral("run %1: %2").arg(run + 1).arg(store.error());
                // The braces around the store are no loop, so this leaves the loop over the runs.
                break;
            }
            for (int i = 0; i < records; ++i) {
                Record r = sample;
                r.id = stepper::records::newRecordId();
                // Numbers continue from run to run: with 1000 records a run, the second run starts
                // at 1000. Serials and start times therefore do not repeat between runs.
                r.serial = serialText(run * records + i);
                r.startedAt = base.addMSecs(kUnitEveryMs * (run * records + i));
                // Keeps the sample's duration while moving its start.
                r.endedAt = r.startedAt.addMSecs(sample.startedAt.msecsTo(sample.endedAt));
                const stepper::records::Added added = store.add(r);
                if (!added) {
                    f.failures << QStringLiteral("run %1, record %2: %3").arg(run + 1).arg(i).arg(added.error);
                    // Leaves only the loop over the records. The size check after the block sees
                    // the short list and ends the runs.
                    break;
                }
                ids << r.id;
                backlog.push_back(std::move(r));
            }
            // Closed here: its shipper stops with it, so that only sync() ships.
        }
        // The time covers opening the store, all the adds and closing it, because the store is
        // destroyed at the end of the block above.
        f.fillMs.push_back(msBetween(f0, monoNs()));
        if (ids.size() != records) break;
        // Counted in the file itself: the store's pending() is the shipper's
        // last count, which may lag behind the last commit.
        const int waiting = stepper::records::waitingHere(place);
        // Fewer waiting records than were added would make the sync look faster than it is, so the
        // run is not timed.
        if (waiting != records) {
            f.failures << QStringLiteral("run %1: %2 records wait, %3 expected").arg(run + 1).arg(waiting).arg(records);
            break;
        }

        const std::int64_t s0 = monoNs();
        if (!server.start()) {
            f.failures << QStringLiteral("run %1: the server did not start again: %2").arg(run + 1).arg(server.said());
            break;
        }
        f.startMs.push_back(msBetween(s0, monoNs()));

        // The figure: from opening the store on the URI to sync() returning.
        const std::int64_t t0 = monoNs();
        RecordStore store;
        const bool opened = store.open(uri, RecordStore::Mode::Read);
        const std::int64_t t1 = monoNs();
        // sync() is called only on an opened store; the empty result otherwise is never read, as
        // the check on opened comes first.
        const stepper::records::Shipped round = opened ? store.sync() : stepper::records::Shipped{};
        const std::int64_t t2 = monoNs();
        if (!opened) {
            f.failures << QStringLiteral("run %1: %2").arg(run + 1).arg(store.error());
            break;
        }
        // All three are needed: a sync can return without an error and still leave records behind
        // or ship another number than was added.
        if (!round.error.isEmpty() || round.left != 0 || round.shipped != records) {
            f.failures << QStringLiteral("run %1: sync shipped %2, left %3: %4")
                              .arg(run + 1)
                              .arg(round.shipped)
                              .arg(round.left)
                              .arg(round.error);
            continue;
        }
        // The server holds exactly the records added, each once.
        const QString rows = server.value(QStringLiteral("SELECT count(*) FROM stepper_records")).toString();
        // Equal to the row count only if no id is there twice.
        const QString distinct =
            server.value(QStringLiteral("SELECT count(DISTINCT id) FROM stepper_records")).toString();
        // Rules out foreign rows that happen to make up the right total. The join puts quotes
        // between the ids, so a and b become IN ('a','b').
        const QString ours =
            server.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id IN ('%1')").arg(ids.join("','")))
                .toString();
        const QString expected = QString::number(records);
        if (rows != expected || distinct != expected || ours != expected) {
            f.failures << QStringLiteral("run %1: the server holds %2 records, %3 ids, %4 of those added; %5 expected")
                              .arg(run + 1)
                              .arg(rows, distinct, ours, expected);
            continue;
        }
        // Both times start at t0, so the sync figure contains the open: 30 ms to open and 200 ms
        // to sync are kept as 30 and 230. Only runs that passed the checks get here, so these
        // lists can be shorter than fillMs and startMs.
        f.openMs.push_back(msBetween(t0, t1));
        f.syncMs.push_back(msBetween(t0, t2));

    }
    // Reached after a break too, so the last backlog does not stay on the disk.
    removeFile(local);
    return f;
}

// Works as a chain on one error text: each step runs only while problem is empty, so a failed step
// skips the ones after it. The insert runs in a transaction of its own and is committed before
// ANALYZE, and the row and serial counts are then compared with what was asked for.
ServerFill fillServer(harness::PgServer& server, const Record& sample, int records) {
    ServerFill fill;
    const int serials = serialsOf(records);
    QString& problem = fill.problem;
    if (!server.running() && !server.start()) {
        problem = QStringLiteral("the server did not start: %1").arg(server.said().trimmed());
        return fill;
    }
    problem = setUpServer(server.uri());
    {
        // The handle and the query end with this block, but the connection stays registered under
        // its name for measureServerQueries.
        QSqlDatabase db = fillConnection(server, &problem);
        QSqlQuery q(db);
        if (problem.isEmpty() && !q.exec(QStringLiteral("TRUNCATE stepper_records"))) problem = q.lastError().text();
        QJsonArray projectNumbers;
        for (int p : sample.projects) projectNumbers.append(p);
        const std::int64_t b0 = monoNs();
        if (problem.isEmpty() && !db.transaction()) problem = db.lastError().text();
        if (problem.isEmpty()) {
            q.prepare(QLatin1String(kFill));
            const QVariantList values{
                double(QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).toSecsSinceEpoch()),
                kUnitEveryMs / 1000.0,
                sample.startedAt.msecsTo(sample.endedAt) / 1000.0,
                sample.program,
                stepper::records::actionWord(sample.action),
                sample.fileName,
                sample.fileSha256,
                QString::fromUtf8(QJsonDocument(projectNumbers).toJson(QJsonDocument::Compact)),
                stepper::records::outcomeWord(Outcome::Pass),
                stepper::records::outcomeWord(Outcome::Fail),
                sample.commands,
                sample.retries,
                sample.saveSent,
                sample.verified,
                sample.content,
                kOneInFailsFirst,
                kOneInFailsFirst,
                kOneInFailsFirst,
                kOneInFailsFirst,
                kOneInFailsFirst,
                kOneInFailsFirst,
                records,
            };
            // Values are bound by position, so their order must follow the question marks in
            // kFill: fifteen for the sample row, six times kOneInFailsFirst for the unit and
            // failure arithmetic, then the record count. With 20, i = 19 gives unit 19 failed, i =
            // 20 gives unit 19 passed, and i = 21 starts unit 20.
            for (const QVariant& v : values) q.addBindValue(v);
            if (!q.exec()) problem = q.lastError().text();
            if (problem.isEmpty() && !db.commit()) problem = db.lastError().text();
            // Ends the failed transaction, so that the shared connection is not left inside it.
            if (!problem.isEmpty()) db.rollback();
        }
        fill.fillSeconds = msBetween(b0, monoNs()) / 1000;
        const std::int64_t a0 = monoNs();
        // Gives the planner statistics for the new rows at once; otherwise the timed queries could
        // be planned on old ones until autovacuum got to the table.
        if (problem.isEmpty() && !q.exec(QStringLiteral("ANALYZE stepper_records"))) problem = q.lastError().text();
        fill.analyzeSeconds = msBetween(a0, monoNs()) / 1000;
        if (problem.isEmpty() && q.exec(QStringLiteral("SELECT count(*), count(DISTINCT serial),"
                                                       " pg_total_relation_size('stepper_records') FROM stepper_records")) &&
            q.next()) {
            // Checks the SQL arithmetic against serialsOf: 21 records must show 20 distinct
            // serials.
            if (q.value(0).toInt() != records || q.value(1).toInt() != serials)
                problem = QStringLiteral("the server holds %1 records of %2 serials, %3 of %4 expected")
                              .arg(q.value(0).toInt())
                              .arg(q.value(1).toInt())
                              .arg(records)
                              .arg(serials);
            fill.tableMiB = q.value(2).toDouble() / (1024.0 * 1024.0);
        }
    }
    return fill;
}

// Fills the table, then runs two timed loops over serials drawn from one generator. Every serial
// drawn lies within those the fill wrote, so at least one record is expected each time; this needs
// records to be at least 1 and serialText to write numbers as kFill does, SN and eight digits
// padded with zeros.
ServerQueryFigures measureServerQueries(harness::PgServer& server, const QString& cliPath, const QString& dir,
                                        const Record& sample, int records, int runs) {
    ServerQueryFigures f;
    f.records = records;
    f.serials = serialsOf(records);
    const QString uri = server.uri();
    const ServerFill fill = fillServer(server, sample, records);
    f.fillSeconds = fill.fillSeconds;
    f.analyzeSeconds = fill.analyzeSeconds;
    f.tableMiB = fill.tableMiB;
    const QString& problem = fill.problem;
    if (!problem.isEmpty()) {
        f.failures << QStringLiteral("filling the server: %1").arg(problem);
        return f;
    }

    QString error;
    QSqlDatabase db = fillConnection(server, &error);
    // The records of a serial, as the server counts them.
    auto countOf = [&](const QString& serial) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT count(*) FROM stepper_records WHERE serial = ?"));
        q.addBindValue(serial);
        // A failed count gives -1, which the check for fewer than one expected record below turns
        // into a reported failure.
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    const QString errFile = QDir(dir).filePath(QStringLiteral("server-records.stderr"));
    // The fixed seed makes a repeated bench ask for the same serials in the same order. The second
    // loop draws on from where the first stopped.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, f.serials - 1);
    // Round -1 warms up: it is checked like the others but not timed, so 10 runs start 11
    // processes. A failed round is not repeated, and queryMs is then shorter than runs.
    for (int i = -1; i < runs; ++i) {
        const QString serial = serialText(pick(random));
        // Asked before the child is started, so that the bench's own query is not in the child's
        // time.
        const int expected = countOf(serial);
        const QStringList args{QStringLiteral("records"), QStringLiteral("--serial"), serial, QStringLiteral("--records"),
                               uri};
        const Child child = spawnChild(QStringList{cliPath} + args, errFile);
        if (child.pid < 0) {
            f.failures << child.error;
            continue;
        }
        QByteArray out;
        const bool ended = readToEnd(child.out, &out, 20000);
        // A child that has not finished its output in time is killed, so that reaping it does not
        // wait for it. It is reaped in either case and leaves no zombie.
        if (!ended) kill(static_cast<pid_t>(child.pid), SIGKILL);
        const Reaped r = reapChild(child.pid);
        if (!ended || !r.exitedOk()) {
            f.failures << QStringLiteral("stepper-cli %1: %2").arg(args.join(QLatin1Char(' ')), lastLine(errFile));
            continue;
        }
        const QList<QByteArray> lines = out.trimmed().split('\n');
        int found = 0;
        for (const QByteArray& l : lines) found += l.contains(serial.toUtf8());
        // Each record must be one line naming the serial, with no other line beside it. A unit
        // that failed first has two records, so it needs two lines, both with the serial; a
        // heading would make the line count 3 and fail the round.
        if (expected < 1 || found != expected || int(lines.size()) != found) {
            f.failures << QStringLiteral("records --serial %1: %2 lines, %3 records on the server")
                              .arg(serial)
                              .arg(lines.size())
                              .arg(expected);
            continue;
        }
        if (i >= 0) f.queryMs.push_back(msBetween(child.startNs, r.atNs));
    }
    // Where a process's time goes: the same in this process, warm.
    for (int i = -1; i < runs; ++i) {
        const QString serial = serialText(pick(random));
        const std::int64_t t0 = monoNs();
        // A new store each round, so that every round pays for an open of its own.
        RecordStore store;
        if (!store.open(uri, RecordStore::Mode::Read)) {
            f.failures << store.error();
            continue;
        }
        const std::int64_t t1 = monoNs();
        stepper::records::RecordFilter filter;
        filter.serial = serial;
        const stepper::records::Found found = store.find(filter);
        const std::int64_t t2 = monoNs();
        if (!found.error.isEmpty() || found.records.empty()) {
            f.failures << QStringLiteral("find %1: %2").arg(serial, found.error);
            continue;
        }
        // The first round carries what is done only once in a process, such as loading the
        // database driver if nothing has yet.
        if (i < 0) continue;
        f.openMs.push_back(msBetween(t0, t1));
        f.findMs.push_back(msBetween(t1, t2));
    }
    db.close();
    // Qt wants no handle on a connection left when it is removed, so this one is emptied first.
    // The queries in countOf ended with each call, and the lambda holds db by reference, not as a
    // copy.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kFillConnection));
    QFile::remove(errFile);
    return f;
}

}  // namespace bench
