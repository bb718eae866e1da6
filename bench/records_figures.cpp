/*
 * Builds SQLite record files and times two things on them: adding single records through
 * RecordStore, and running stepper-cli as a whole process to look up one serial. The bulk builder
 * lets RecordStore create the tables, then fills them over its own connection and counts the
 * records of each serial. The query measurement checks every answer against those counts, so a
 * wrong answer becomes a failure and not a timing. Builder and queries both form serials with
 * serialText, which is how a lookup names a serial that was stored.
 */
#include "records_figures.h"

#include "bench_project.h"
#include "model/project_file.h"

#include <QTimeZone>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <signal.h>

#include <random>

#include "bench_support.h"
#include "records/record_store.h"

namespace bench {

// Id and serial stay unset here, because the code that multiplies the sample gives each record its
// own. The 2900 ms between start and end is read back by buildRecords and measureCommits as the
// length of a passing unit, and the JSON in content sets the size that measureCommits reports.
stepper::records::Record stationUnitSample(const QDateTime& startedAt, const QString& program) {
    stepper::records::Record sample;
    sample.startedAt = startedAt;
    sample.endedAt = startedAt.addMSecs(2900);
    sample.program = program;
    sample.action = stepper::records::Action::Station;
    sample.fileName = QStringLiteral("bench-15-segments.json");
    sample.fileSha256 = QStringLiteral("0f").repeated(32);
    sample.projects = {1};
    sample.outcome = stepper::records::Outcome::Pass;
    sample.commands = 111;
    sample.saveSent = sample.verified = true;
    sample.content = stepper::projectToJson(benchProject(1));
    return sample;
}

namespace {

using stepper::records::Outcome;
using stepper::records::Record;
using stepper::records::RecordStore;

// The columns of the records table, as RecordStore made them.
const char* const kBulkInsert =
    "INSERT INTO records (id, started_at, ended_at, station, operator, program, action, port, serial,"
    " file_name, file_sha256, projects, outcome, exit_status, commands, retries, save_sent, verified,"
    " differences, message, content, failure)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Qt keeps connections in one process-wide table by name. buildRecords and measureCommits both use
// this name, so each has to remove it before the other adds it again.
const char* const kBulkConnection = "station-bench-bulk";

}  // namespace

// Builds a records file of `count` records like `sample`: the store makes
// the file and its tables, then the rows go in on one connection of our own,
// in one transaction, the rollback journal and no syncs while they do; the
// file is put back in WAL mode as the store keeps it. The records each
// serial has, in `perUnit`.
QString buildRecords(const QString& path, const Record& sample, int count, std::vector<std::uint8_t>* perUnit) {
    {
        // The store lives only in this block, so it is gone before the bulk connection opens.
        // SQLite can leave WAL mode only while no other connection has the file open.
        RecordStore store;
        if (!store.open(path, RecordStore::Mode::Write)) return store.error();
    }
    QString problem;
    {
        // db and q must be destroyed before removeDatabase is called below, which is why they have
        // a block of their own. Qt warns that a connection is still in use when a copy of it
        // outlives that call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kBulkConnection));
        db.setDatabaseName(path);
        if (!db.open()) return db.lastError().text();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        q.exec(QStringLiteral("PRAGMA cache_size = -1048576"));  // 1 GiB: the indexes stay in memory
        if (!q.exec(QStringLiteral("BEGIN"))) problem = q.lastError().text();
        // Prepared once and bound anew for each row, so the SQL is not parsed again for every
        // record.
        q.prepare(QLatin1String(kBulkInsert));
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc());
        const qint64 unitMs = sample.startedAt.msecsTo(sample.endedAt);
        QJsonArray projectNumbers;
        for (int p : sample.projects) projectNumbers.append(p);
        const QString projects = QString::fromUtf8(QJsonDocument(projectNumbers).toJson(QJsonDocument::Compact));
        const QString noDifferences = QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Compact));
        const QString pass = stepper::records::outcomeWord(Outcome::Pass);
        const QString fail = stepper::records::outcomeWord(Outcome::Fail);
        const QString action = stepper::records::actionWord(sample.action);
        int unit = 0;
        bool failedFirst = false;
        for (int i = 0; i < count && problem.isEmpty(); ++i) {
            // With one in 20, units 0 to 18 pass at once. Unit 19 gives 19 % 20 == 19 and fails,
            // failedFirst then holds the unit number, and the next record passes the same unit. So
            // 21 records cover 20 serials, and a million records cover 952381. A count that stops
            // right after a failure, such as 20, leaves that last serial without a pass.
            const bool fails = unit % kOneInFailsFirst == kOneInFailsFirst - 1 && !failedFirst;
            // Time follows the record index and not the unit, so a repeated unit takes a slot of
            // its own. The product is 64-bit because kUnitEveryMs is qint64: a million records
            // reach 2e10 ms, beyond an int. unitsOfTheWeek in figures-bench counts by the same
            // start and spacing, so change them together.
            const QDateTime started = base.addMSecs(i * kUnitEveryMs);
            // Bound by position: the order must stay that of the 22 columns in kBulkInsert.
            const QVariantList values{
                stepper::records::newRecordId(),
                stepper::records::timeText(started),
                stepper::records::timeText(started.addMSecs(fails ? 1000 : unitMs)),
                QStringLiteral("line-%1").arg(i % 4 + 1),
                QStringLiteral("operator-%1").arg(i % 7 + 1),
                sample.program,
                action,
                QStringLiteral("/dev/ttyUSB%1").arg(i % 8),
                serialText(unit),
                sample.fileName,
                sample.fileSha256,
                projects,
                fails ? fail : pass,
                fails ? 3 : 0,
                fails ? 1 : sample.commands,
                fails ? 2 : sample.retries,
                fails ? 0 : int(sample.saveSent),
                fails ? 0 : int(sample.verified),
                noDifferences,
                QString(QLatin1String("")),  // what happened is in the codes, not in words
                fails ? QByteArray() : sample.content,
                fails ? stepper::records::failureWord(stepper::records::Failure::NoReply)
                      : stepper::records::failureWord(stepper::records::Failure::None),
            };
            for (int k = 0; k < values.size(); ++k) q.bindValue(k, values[k]);
            if (!q.exec()) problem = q.lastError().text();
            // unit grows by at most one per record, so a new serial is always the next element and
            // one push_back is enough. This needs perUnit to be empty when the function is called.
            if (perUnit->size() <= std::size_t(unit)) perUnit->push_back(0);
            ++(*perUnit)[std::size_t(unit)];
            if (fails) {
                failedFirst = true;
            } else {
                failedFirst = false;
                ++unit;
            }
        }
        // The commit has to come before the return to WAL, which SQLite refuses inside a
        // transaction. After an earlier problem neither runs, and closing the connection rolls the
        // open transaction back.
        if (problem.isEmpty() && !q.exec(QStringLiteral("COMMIT"))) problem = q.lastError().text();
        if (problem.isEmpty() && !q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) problem = q.lastError().text();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kBulkConnection));
    return problem;
}

// Zero padding gives serials below 100000000 one length, so none is contained in another.
// measureQueries relies on this when it looks for the serial as a substring of each output line.
QString serialText(int unit) { return QStringLiteral("SN%1").arg(unit, 8, 10, QLatin1Char('0')); }

QString filesystemOf(const QString& path) {
    QProcess df;
    df.start(QStringLiteral("df"), {QStringLiteral("-T"), path});
    if (!df.waitForFinished(5000)) return QStringLiteral("unknown");
    const QStringList lines = QString::fromLocal8Bit(df.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    // The last line is the data row, below df's heading. split returns at least one element even
    // for empty output, so last() is valid before the sizes are checked.
    const QStringList fields = lines.last().simplified().split(QLatin1Char(' '));
    if (lines.size() < 2 || fields.size() < 7) return QStringLiteral("unknown");
    return QStringLiteral("%1 (%2, mounted on %3)").arg(fields[1], fields[0], fields[6]);
}

CommitFigures measureCommits(const QString& dir, const Record& sample, int adds) {
    CommitFigures f;
    f.recordBytes = sample.content.size();
    const QString path = QDir(dir).filePath(QStringLiteral("commits.sqlite"));
    RecordStore store;
    if (!store.open(path, RecordStore::Mode::Write)) {
        f.failures << store.error();
        return f;
    }
    {
        // A second connection, used just to ask the SQLite library for its version. If that fails
        // the version stays empty and the measurement goes on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kBulkConnection));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next())
            f.sqliteVersion = q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kBulkConnection));
    const QDateTime base = QDateTime::currentDateTimeUtc();
    // The five warm-up adds run from -5 to -1, and i + 5 keeps serials and start times counting
    // from zero. With adds = 10 the file gets 15 records and addMs gets 10 values.
    for (int i = -5; i < adds; ++i) {
        Record r = sample;
        r.id = stepper::records::newRecordId();
        r.serial = serialText(i + 5);
        r.startedAt = base.addSecs(3 * (i + 5));
        r.endedAt = r.startedAt.addMSecs(sample.startedAt.msecsTo(sample.endedAt));
        const std::int64_t t0 = monoNs();
        const stepper::records::Added added = store.add(r);
        const std::int64_t t1 = monoNs();
        if (!added) {
            f.failures << QStringLiteral("record %1: %2").arg(i + 5).arg(added.error);
            break;
        }
        if (i >= 0) f.addMs.push_back(msBetween(t0, t1));
    }
    stepper::records::RecordFilter all;
    // The warm-up records count too, so this holds only if commits.sqlite had no records before
    // the call.
    if (store.find(all).records.size() != std::size_t(adds + 5))
        f.failures << QStringLiteral("the file does not hold the %1 records added").arg(adds + 5);
    return f;
}

QueryFigures measureQueries(const QString& cliPath, const QString& dir, const Record& sample, int records, int runs) {
    QueryFigures f;
    f.records = records;
    const QString path = QDir(dir).filePath(QStringLiteral("million.sqlite"));
    std::vector<std::uint8_t> perUnit;
    const std::int64_t b0 = monoNs();
    const QString problem = buildRecords(path, sample, records, &perUnit);
    f.buildSeconds = msBetween(b0, monoNs()) / 1000;
    f.serials = static_cast<int>(perUnit.size());
    f.fileMiB = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    if (!problem.isEmpty()) {
        f.failures << QStringLiteral("building the records file: %1").arg(problem);
        QFile::remove(path);
        return f;
    }
    const QString errFile = QDir(dir).filePath(QStringLiteral("records.stderr"));
    // Runs one stepper-cli process to its end: spawn to reaped, ms, and its
    // output; -1 when it failed.
    auto runCli = [&](const QStringList& args, QByteArray* out) {
        const Child child = spawnChild(QStringList{cliPath} + args, errFile);
        if (child.pid < 0) {
            f.failures << child.error;
            return -1.0;
        }
        // The output is drained before the child is reaped, since a child blocked on a full pipe
        // would never exit. On time-out it is killed first, so that the wait in reapChild can end.
        const bool ended = readToEnd(child.out, out, 20000);
        if (!ended) kill(static_cast<pid_t>(child.pid), SIGKILL);
        const Reaped r = reapChild(child.pid);
        if (!ended || !r.exitedOk()) {
            f.failures << QStringLiteral("stepper-cli %1: %2").arg(args.join(QLatin1Char(' ')), lastLine(errFile));
            return -1.0;
        }
        return msBetween(child.startNs, r.atNs);
    };
    // The fixed seed makes repeated runs with the same record count ask for the same serials.
    // records must be at least 1, or the range below would be empty.
    std::mt19937 random(2);
    std::uniform_int_distribution<int> pick(0, f.serials - 1);
    for (int i = -1; i < runs; ++i) {
        const int unit = pick(random);
        const QString serial = serialText(unit);
        QByteArray out;
        const double ms = runCli({QStringLiteral("records"), QStringLiteral("--serial"), serial,
                                  QStringLiteral("--records"), path},
                                 &out);
        if (ms < 0) continue;
        const QList<QByteArray> lines = out.trimmed().split('\n');
        int found = 0;
        for (const QByteArray& l : lines) found += l.contains(serial.toUtf8());
        // Each line must name the serial and their number must match: one for unit 5, two for unit
        // 19. Empty output still splits into one empty line, which gives found = 0 and so counts
        // as a failure.
        if (found != perUnit[std::size_t(unit)] || lines.size() != found) {
            f.failures << QStringLiteral("records --serial %1: %2 lines, %3 records expected")
                              .arg(serial)
                              .arg(lines.size())
                              .arg(perUnit[std::size_t(unit)]);
            continue;
        }
        if (i >= 0) f.queryMs.push_back(ms);
    }
    // Timed the same way but without a lookup, which shows how much of a query's time is starting
    // and ending the process.
    for (int i = -1; i < runs; ++i) {
        QByteArray out;
        const double ms = runCli({QStringLiteral("--version")}, &out);
        if (ms >= 0 && i >= 0) f.versionMs.push_back(ms);
    }
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(errFile);
    return f;
}

}  // namespace bench
