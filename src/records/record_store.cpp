#include "records/record_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <vector>

#include "records/columns.h"
#include "records/server_watch.h"
#include "records/shared_place.h"

namespace stepper::records {

namespace {

// "STPR": the application_id our records files carry in their header.
constexpr qint64 kApplicationId = 0x53545052;
// The layout of the records table; a newer program raises it. 2: the
// outbox of records waiting for a shared store's server. 3: what happened
// as codes (failure, stopped, states), its prose no longer kept.
constexpr int kSchemaVersion = 3;
// The page cache of a store opened for writing, in KiB.
constexpr int kWriterCacheKiB = 256;
// A shared store's records travel in batches of this many, a transaction each.
constexpr int kShipBatch = 200;

const char* const kDriver = "QSQLITE";
// SQLite's code for a file that is no database.
const char* const kNotADatabase = "26";
// SQLite's code for a page that is not what it should be: the file is damaged.
constexpr int kCorrupt = 11;
// The low byte of an extended SQLite code is its primary code.
constexpr int kPrimaryCode = 0xff;
// The tables a file of this layout has.
const char* const kTables[] = {"schema_version", "records", "outbox"};
// A trial record's content spans this many pages, so that adding it takes
// new pages as a real record's content does.
constexpr int kTrialPages = 2;

QString cannotOpen(const QString& path, const QString& why)
{
    return QCoreApplication::translate("Records", "无法打开生产记录 %1：%2").arg(path, why);
}

QString cannotWrite(const QString& path, const QString& why)
{
    return QCoreApplication::translate("Records", "无法写入生产记录 %1：%2").arg(path, why);
}

QString cannotRead(const QString& path, const QString& why)
{
    return QCoreApplication::translate("Records", "无法读取生产记录 %1：%2").arg(path, why);
}

QString notRecords(const QString& path)
{
    return QCoreApplication::translate("Records", "%1 不是生产记录文件").arg(path);
}

QString damaged(const QString& path, const QString& why)
{
    return QCoreApplication::translate("Records", "生产记录 %1 已损坏，无法再添加记录（%2）；请保留此文件，另选生产记录文件")
        .arg(path, why);
}

QString newer(const QString& path, int version)
{
    return QCoreApplication::translate("Records", "%1 由较新的程序写入（版本 %2），请升级").arg(path).arg(version);
}

QString unknownContent(const QString& id)
{
    return QCoreApplication::translate("Records", "记录 %1 有本程序不认识的内容").arg(id);
}

// What SQLite says, without Qt's words around it where it said anything.
QString why(const QSqlError& error)
{
    const QString said = error.databaseText().trimmed();
    return said.isEmpty() ? error.text().trimmed() : said;
}

// A record of a shared store, committed here, until its server has it.
const char* const kOutbox = "CREATE TABLE outbox (id TEXT PRIMARY KEY NOT NULL, target TEXT NOT NULL)";
const char* const kOutboxInsert = "INSERT INTO outbox (id, target) VALUES (?, ?)";

// What makes a file of this layout, from nothing.
QStringList fileSchemaStatements()
{
    QStringList statements{QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                           createTable(Store::File)};
    for (const Index& index : indexes(Store::File)) statements << index.create;
    statements << QLatin1String(kOutbox)
               << QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId);
    return statements;
}

// What makes a file of version n - 1 one of version n.
QStringList upgradeTo(int version)
{
    switch (version) {
    case 2: return {QLatin1String(kOutbox)};
    case 3: return addCodeColumns(Store::File);
    }
    return {};
}

// `text` n times, a comma between: "?, ?, ?".
QString repeated(const QString& text, std::size_t n)
{
    return QStringList(qsizetype(n), text).join(QLatin1String(", "));
}

// Where find() asks, and how each orders: newest first; of one start, the
// one added last first. The server's order names its table's column: the
// select gives a text of the same name.
struct Dialect {
    Store store;
    const char* time;  // a bound time text as the start column compares with it
    const char* order;
};
const Dialect kFile{Store::File, "?", " ORDER BY started_at DESC, rowid DESC"};
const Dialect kServer{Store::Server, "CAST(? AS timestamptz)",
                      " ORDER BY stepper_records.started_at DESC NULLS LAST, seq DESC"};

// A text bound as such even when null: the columns are NOT NULL.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s); }

// The WHERE of a filter, its values appended to values.
QString whereOf(const RecordFilter& filter, const Dialect& dialect, QVariantList& values)
{
    QString sql = QStringLiteral(" WHERE 1 = 1");
    if (!filter.serial.isEmpty()) {
        sql += QLatin1String(" AND serial = ?");
        values << filter.serial;
    }
    if (!filter.station.isEmpty()) {
        sql += QLatin1String(" AND station = ?");
        values << filter.station;
    }
    if (filter.outcome) {
        sql += QLatin1String(" AND outcome = ?");
        values << outcomeWord(*filter.outcome);
    }
    if (filter.since.isValid()) {
        sql += QLatin1String(" AND started_at >= ") + QLatin1String(dialect.time);
        values << timeText(filter.since);
    }
    if (filter.until.isValid()) {
        sql += QLatin1String(" AND started_at < ") + QLatin1String(dialect.time);
        values << timeText(filter.until);
    }
    return sql;
}


// Adds the record's row and, given a target, its place in the outbox, in
// the transaction the caller holds.
bool addRow(QSqlQuery& q, const Record& r, const std::optional<QString>& outboxTarget)
{
    static const QString insert = insertRecords(Store::File, 1);
    q.prepare(insert);
    for (const QVariant& v : boundValues(Store::File, r)) q.addBindValue(v);
    if (!q.exec()) return false;
    if (!outboxTarget) return true;
    q.prepare(QLatin1String(kOutboxInsert));
    q.addBindValue(text(r.id));
    q.addBindValue(text(*outboxTarget));
    return q.exec();
}

// The statements that make the indexes a file lacks.
QStringList missingIndexes(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    QStringList present, missing;
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    while (q.next()) present << q.value(0).toString();
    for (const Index& index : indexes(Store::File))
        if (!present.contains(index.name)) missing << index.create;
    return missing;
}

// The record columns a file's table lacks: it is of before them, and
// opened for reading only.
QStringList absentColumns(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    QStringList present, absent;
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tableName(Store::File)));
    while (q.next()) present << q.value(1).toString();
    for (const Column& c : columns())
        if (!present.contains(QLatin1String(c.name))) absent << QLatin1String(c.name);
    return absent;
}

// What a file holds, by its header and tables.
struct Look {
    enum class Kind { Empty, Ours, Foreign, NotDatabase, Failed } kind;
    int version = 0;
    QString error;
};

Look look(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        const QSqlError e = q.lastError();
        if (e.nativeErrorCode() == QLatin1String(kNotADatabase)) return {Look::Kind::NotDatabase, 0, why(e)};
        return {Look::Kind::Failed, 0, why(e)};
    }
    const qint64 applicationId = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
        return {Look::Kind::Failed, 0, why(q.lastError())};
    const qint64 objects = q.value(0).toLongLong();
    if (applicationId == 0 && objects == 0) return {Look::Kind::Empty, 0, {}};
    if (applicationId != kApplicationId) return {Look::Kind::Foreign, 0, {}};
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next() || q.value(0).isNull())
        return {Look::Kind::Foreign, 0, {}};
    return {Look::Kind::Ours, q.value(0).toInt(), {}};
}

// The error for a file that is not one we can use, empty when it is.
QString refusal(const Look& l, const QString& path, bool emptyWillDo)
{
    switch (l.kind) {
    case Look::Kind::Empty: return emptyWillDo ? QString() : notRecords(path);
    case Look::Kind::Ours: return l.version > kSchemaVersion ? newer(path, l.version) : QString();
    case Look::Kind::Foreign:
    case Look::Kind::NotDatabase: return notRecords(path);
    case Look::Kind::Failed: return cannotOpen(path, l.error);
    }
    return notRecords(path);
}

bool isCorrupt(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number && (code & kPrimaryCode) == kCorrupt;
}

// What keeps a records file opened for writing from taking a record, in
// the user's language; empty when nothing does. Called under the write lock.
//
// What an add reads is checked, not the whole file (PRAGMA quick_check
// reads every page, the records' contents too): the layout's tables and
// indexes; each index whole, only keys, as a new record's id and serial
// land anywhere in theirs; and a trial record like a real one, added and
// rolled back, which walks the table's newest pages, splits them if need
// be and takes free pages for its content. A damaged page there is
// refused now, before any controller is written, rather than at the unit's
// end.
QString appendProblem(const QSqlDatabase& db, const QString& path)
{
    QSqlQuery q(db);
    const auto failed = [&](const QSqlError& e) { return isCorrupt(e) ? damaged(path, why(e)) : cannotWrite(path, why(e)); };
    QStringList tables, indexes;
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master"))) return failed(q.lastError());
    while (q.next()) (q.value(0).toString() == QLatin1String("table") ? tables : indexes) << q.value(1).toString();
    if (q.lastError().isValid()) return failed(q.lastError());
    for (const char* table : kTables)
        if (!tables.contains(QLatin1String(table)))
            return damaged(path, QCoreApplication::translate("Records", "缺少表 %1").arg(QLatin1String(table)));
    for (const Index& index : records::indexes(Store::File))
        if (!indexes.contains(index.name))
            return damaged(path, QCoreApplication::translate("Records", "缺少索引 %1").arg(index.name));
    // Every index of the tables an add writes, those SQLite makes for the
    // primary keys among them: read through, never the table's rows.
    if (!q.exec(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"
                               " AND tbl_name IN ('records', 'outbox')")))
        return failed(q.lastError());
    std::vector<std::pair<QString, QString>> scans;
    while (q.next()) scans.emplace_back(q.value(0).toString(), q.value(1).toString());
    for (const auto& [index, table] : scans) {
        // A count of the index's first column: count(*) would count the
        // smallest index whichever is named.
        if (!q.exec(QStringLiteral("SELECT name FROM pragma_index_info('%1') WHERE seqno = 0").arg(index)) || !q.next())
            return failed(q.lastError());
        const QString column = q.value(0).toString();
        if (!q.exec(QStringLiteral("SELECT count(\"%1\") FROM \"%2\" INDEXED BY \"%3\"").arg(column, table, index)) ||
            !q.next())
            return failed(q.lastError());
    }
    if (!q.exec(QStringLiteral("PRAGMA page_size")) || !q.next()) return failed(q.lastError());
    Record trial;
    trial.id = newRecordId();
    trial.startedAt = trial.endedAt = QDateTime::currentDateTimeUtc();
    trial.content = QByteArray(kTrialPages * q.value(0).toInt(), ' ');
    if (!addRow(q, trial, QString())) return failed(q.lastError());
    return {};
}

std::atomic<int> g_connections{0};

}  // namespace

RecordStore::RecordStore() = default;

RecordStore::~RecordStore() { close(); }

void RecordStore::close()
{
    shipper_.reset();
    local_.reset();
    serverFailed();
    shared_.reset();
    if (!connection_.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    connection_.clear();
    open_ = false;
}

bool RecordStore::open(const QString& path, Mode mode)
{
    close();
    path_ = path;
    error_.clear();
    place_.clear();
    if (isSharedPlace(path)) return openShared(path, mode);
    place_ = path;
    const bool write = mode == Mode::Write;
    const bool exists = QFileInfo::exists(path);
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(kDriver))) {
        error_ = cannotOpen(path, QCoreApplication::translate("Records", "缺少 Qt 的 SQLite 驱动（软件包 libqt6sql6-sqlite）"));
        return false;
    }
    if (!write && !exists) {
        error_ = cannotOpen(path, QCoreApplication::translate("Records", "文件不存在"));
        return false;
    }
    if (write && !exists) QDir().mkpath(QFileInfo(path).absolutePath());

    connection_ = QStringLiteral("stepper-records-%1").arg(++g_connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver), connection_);
        db.setDatabaseName(path);
        if (!write) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error_ = (write && !exists ? cannotWrite : cannotOpen)(path, why(db.lastError()));
        } else {
            QSqlQuery q(db);
            // Another writer holds the file for a moment at most: wait for it.
            q.exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
            // A file that is no database opens; the first read tells.
            error_ = refusal(look(db), path, write);
            if (error_.isEmpty() && write) {
                // Committed records survive a power cut, not only a crash.
                q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
                q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
                // A page whose cells do not fit it is told as damaged when
                // it is read, not misread.
                q.exec(QStringLiteral("PRAGMA cell_size_check = ON"));
                // A writer appends: the pages an add touches are few, and a
                // small cache keeps a station's memory level over a shift
                // instead of growing with the file to SQLite's 2 MiB.
                q.exec(QStringLiteral("PRAGMA cache_size = %1").arg(-kWriterCacheKiB));
                // Under the write lock a new file gets its tables, once,
                // however many open it at once. A read-only file opens
                // read-only and, in WAL mode, even takes the lock: only a
                // write shows it.
                if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    error_ = cannotWrite(path, why(q.lastError()));
                } else {
                    const Look inside = look(db);
                    const bool fresh = inside.kind == Look::Kind::Empty;
                    // A file of an older layout is brought up to this one, in place.
                    const bool old = inside.kind == Look::Kind::Ours && inside.version < kSchemaVersion;
                    error_ = refusal(inside, path, true);
                    if (error_.isEmpty() && fresh) {
                        for (const QString& statement : fileSchemaStatements())
                            if (error_.isEmpty() && !q.exec(statement))
                                error_ = cannotWrite(path, why(q.lastError()));
                        if (error_.isEmpty()) {
                            q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
                            q.addBindValue(kSchemaVersion);
                            if (!q.exec()) error_ = cannotWrite(path, why(q.lastError()));
                        }
                        if (error_.isEmpty() && look(db).kind != Look::Kind::Ours) error_ = notRecords(path);
                    } else if (error_.isEmpty() && old) {
                        for (int v = inside.version + 1; v <= kSchemaVersion; ++v)
                            for (const QString& statement : upgradeTo(v))
                                if (error_.isEmpty() && !q.exec(statement))
                                    error_ = cannotWrite(path, why(q.lastError()));
                        q.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
                        q.addBindValue(kSchemaVersion);
                        if (error_.isEmpty() && !q.exec()) error_ = cannotWrite(path, why(q.lastError()));
                    }
                    // An index that a file of this layout lacks, as those an
                    // earlier program made lack the station's, is made here:
                    // no new version, the tables and records are as they were.
                    const QStringList missing = error_.isEmpty() ? missingIndexes(db) : QStringList();
                    for (const QString& statement : missing)
                        if (error_.isEmpty() && !q.exec(statement)) error_ = cannotWrite(path, why(q.lastError()));
                    const bool changed = fresh || old || !missing.isEmpty();
                    if (error_.isEmpty() && changed && !q.exec(QStringLiteral("COMMIT")))
                        error_ = cannotWrite(path, why(q.lastError()));
                    if (!error_.isEmpty() || !changed) q.exec(QStringLiteral("ROLLBACK"));
                }
                // The file takes a record: a trial one, rolled back, which
                // also shows a file that only opened read-only.
                if (error_.isEmpty()) {
                    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                        error_ = (isCorrupt(q.lastError()) ? damaged : cannotWrite)(path, why(q.lastError()));
                    } else {
                        error_ = appendProblem(db, path);
                        q.exec(QStringLiteral("ROLLBACK"));
                    }
                }
            }
            // A file of before opened for reading lacks the newer columns.
            if (error_.isEmpty()) absent_ = absentColumns(db);
        }
    }
    if (!error_.isEmpty()) {
        close();
        return false;
    }
    open_ = true;
    return true;
}

Added RecordStore::add(const Record& r)
{
    if (!shared_) return insert(r, QString());
    if (!open_ || !local_) return {cannotWrite(path_, QCoreApplication::translate("Records", "生产记录未以写入方式打开"))};
    Added added = local_->insert(r, shared_->target);
    if (added && shipper_) shipper_->added();
    return added;
}

Added RecordStore::insert(const Record& r, const QString& outboxTarget)
{
    if (!open_) return {cannotWrite(path_, QCoreApplication::translate("Records", "生产记录未打开"))};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The write lock first, so that another writer is waited for here
    // (busy_timeout) rather than met halfway.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return {cannotWrite(path_, why(q.lastError()))};
    // In one transaction: a record is kept and waits, or neither.
    const bool ok = addRow(q, r, outboxTarget.isEmpty() ? std::nullopt : std::optional<QString>(outboxTarget));
    if (!ok || !q.exec(QStringLiteral("COMMIT"))) {
        const QString error = cannotWrite(path_, why(q.lastError()));
        q.exec(QStringLiteral("ROLLBACK"));
        return {error};
    }
    return {};
}

QString RecordStore::queryConnection(QString* error) const
{
    if (!open_) {
        *error = cannotRead(path_, QCoreApplication::translate("Records", "生产记录未打开"));
        return {};
    }
    return shared_ ? server(error) : connection_;
}

Found RecordStore::find(const RecordFilter& filter) const
{
    Found found;
    const QString connection = queryConnection(&found.error);
    if (connection.isEmpty()) return found;
    const Dialect& dialect = shared_ ? kServer : kFile;
    QVariantList values;
    QString sql = selectRecords(dialect.store, absent_) + whereOf(filter, dialect, values);
    sql += QLatin1String(dialect.order);
    if (filter.limit > 0) {
        sql += QLatin1String(" LIMIT ?");
        values << filter.limit;
    }
    std::optional<RowReader> row;
    const QString failed = readRows(connection, sql, values, [&](const QSqlQuery& q) {
        if (!row) row.emplace(q);
        if (auto r = row->record()) {
            found.records.push_back(std::move(*r));
        } else if (found.error.isEmpty()) {
            found.error = cannotRead(path_, unknownContent(row->id()));
        }
    });
    if (!failed.isEmpty()) found.error = failed;
    return found;
}

QString RecordStore::readRows(const QString& connection, const QString& sql, const QVariantList& values,
                              const std::function<void(const QSqlQuery&)>& onRow) const
{
    // On a server, the query and its rows within the deadline.
    std::optional<ServerCall> call;
    if (shared_) call.emplace(connection);
    const auto failed = [&](const QSqlError& e) {
        if (shared_) serverFailed();
        return cannotRead(path_, call ? call->why(e) : why(e));
    };
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return failed(q.lastError());
    while (q.next()) onRow(q);
    if (q.lastError().isValid()) return failed(q.lastError());
    return {};
}

Counted RecordStore::failureCounts(const RecordFilter& filter) const
{
    Counted counted;
    const QString connection = queryConnection(&counted.error);
    if (connection.isEmpty()) return counted;
    const Dialect& dialect = shared_ ? kServer : kFile;
    const QString failure = QLatin1String(failureColumn().name);
    QVariantList values;
    // A file of before has no kind to count by: all of its records are of before.
    const QString kind = absent_.contains(failure) ? QStringLiteral("''") : failure;
    const QString sql = QStringLiteral("SELECT %1, count(*) FROM %2").arg(kind, tableName(dialect.store)) +
                        whereOf(filter, dialect, values) + QStringLiteral(" GROUP BY %1").arg(kind);
    const QString failed = readRows(connection, sql, values, [&](const QSqlQuery& q) {
        const QString word = q.value(0).toString();
        const int n = q.value(1).toInt();
        if (word.isEmpty()) {
            counted.uncoded += n;
        } else if (const auto f = failureFromWord(word)) {
            counted.counts[*f] += n;
        } else if (counted.error.isEmpty()) {
            counted.error = cannotRead(path_, QCoreApplication::translate("Records", "本程序不认识的失败类型 %1").arg(word));
        }
    });
    if (!failed.isEmpty()) counted.error = failed;
    return counted;
}

std::optional<Record> RecordStore::byId(const QString& id) const
{
    if (!open_) return std::nullopt;
    QString connection = connection_;
    if (shared_) {
        QString error;
        connection = server(&error);
        if (connection.isEmpty()) return std::nullopt;
    }
    std::optional<ServerCall> call;
    if (shared_) call.emplace(connection);
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    q.prepare(selectRecords(shared_ ? Store::Server : Store::File, absent_) + QLatin1String(" WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        if (shared_) serverFailed();
        return std::nullopt;
    }
    if (!q.next()) {
        if (shared_ && q.lastError().isValid()) serverFailed();
        return std::nullopt;
    }
    return RowReader(q).record();
}

std::optional<Record> RecordStore::lastPass(const QString& serial) const
{
    RecordFilter filter;
    filter.serial = serial;
    filter.outcome = Outcome::Pass;
    filter.limit = 1;
    Found found = find(filter);
    if (found.records.empty()) return std::nullopt;
    return std::move(found.records.front());
}

bool RecordStore::openShared(const QString& uri, Mode mode)
{
    auto place = sharedPlace(uri);
    if (const QString* refused = std::get_if<QString>(&place)) {
        // Never the URI as given: it may carry a password.
        path_ = QStringLiteral("postgresql://");
        error_ = *refused;
        return false;
    }
    shared_ = std::get<SharedPlace>(std::move(place));
    path_ = shared_->shown;
    place_ = uri;  // no password: sharedPlace() refuses one
    if (mode == Mode::Write) {
        // What is written goes to this machine's file first: the server may be down.
        auto local = std::make_unique<RecordStore>();
        if (!local->open(localRecordsPath(), Mode::Write)) {
            error_ = local->error();
            close();
            return false;
        }
        local_ = std::move(local);
        shipper_ = std::make_unique<Shipper>(*shared_, localRecordsPath(), std::max(0, local_->waiting(shared_->target)));
    } else if (server(&error_).isEmpty()) {
        close();
        return false;
    }
    open_ = true;
    return true;
}

QString RecordStore::server(QString* error) const
{
    if (!server_.isEmpty()) return server_;
    const QString name = serverName_.isEmpty() ? QStringLiteral("stepper-records-%1").arg(++g_connections) : serverName_;
    *error = openServer(*shared_, name);
    if (!error->isEmpty()) return {};
    server_ = name;
    return server_;
}

void RecordStore::serverFailed() const
{
    if (!server_.isEmpty()) closeServer(server_);
    server_.clear();
}

int RecordStore::pending() const
{
    if (!shared_) return 0;
    if (shipper_) return shipper_->pending();
    return waitingHere(*shared_);
}

int waitingHere(const SharedPlace& place)
{
    RecordStore local;
    if (!QFileInfo::exists(localRecordsPath()) || !local.open(localRecordsPath(), RecordStore::Mode::Read)) return 0;
    return std::max(0, local.waiting(place.target));
}

Shipped RecordStore::sync()
{
    Shipped round;
    if (!open_ || !shared_) return round;
    // Nothing waits on a machine that has never written a record.
    std::unique_ptr<RecordStore> opened;
    RecordStore* local = local_.get();
    if (!local) {
        if (!QFileInfo::exists(localRecordsPath())) return round;
        opened = std::make_unique<RecordStore>();
        if (!opened->open(localRecordsPath(), Mode::Write)) {
            round.error = opened->error();
            round.left = -1;
            return round;
        }
        local = opened.get();
    }
    const QString connection = server(&round.error);
    if (connection.isEmpty()) {
        round.left = local->waiting(shared_->target);
        return round;
    }
    round = local->shipTo(connection, shared_->target);
    if (!round.error.isEmpty()) serverFailed();
    return round;
}

int RecordStore::waiting(const QString& target) const
{
    if (!open_) return -1;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM outbox WHERE target = ?"));
    q.addBindValue(target);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toInt();
}

namespace {

// One batch into the server's table, one transaction; false with *error
// when the server did not commit it.
bool shipBatch(QSqlDatabase& server, const QString& serverConnection, const std::vector<Record>& batch, QString* error)
{
    const ServerCall call(serverConnection);
    if (!server.transaction()) {
        *error = call.why(server.lastError());
        return false;
    }
    QSqlQuery s(server);
    // A resend of a record the server has is a no-op.
    bool ok = s.prepare(insertRecords(Store::Server, batch.size()) + QLatin1String(" ON CONFLICT (id) DO NOTHING"));
    for (const Record& r : batch)
        for (const QVariant& v : boundValues(Store::Server, r)) s.addBindValue(v);
    ok = ok && s.exec();
    if (!ok || !server.commit()) {
        *error = call.why(ok ? server.lastError() : s.lastError());
        server.rollback();
        return false;
    }
    return true;
}

}  // namespace

Shipped RecordStore::shipTo(const QString& serverConnection, const QString& target)
{
    Shipped round;
    QSqlDatabase server = QSqlDatabase::database(serverConnection, false);
    QSqlDatabase local = QSqlDatabase::database(connection_, false);
    for (;;) {
        // The oldest first, a batch at a time.
        QSqlQuery q(local);
        q.setForwardOnly(true);
        q.prepare(selectRecords(Store::File) +
                  QLatin1String(" WHERE id IN (SELECT id FROM outbox WHERE target = ?) ORDER BY rowid LIMIT ?"));
        q.addBindValue(target);
        q.addBindValue(kShipBatch);
        if (!q.exec()) {
            round.error = cannotRead(path_, why(q.lastError()));
            break;
        }
        std::vector<Record> batch;
        QString unreadable;
        const RowReader row(q);
        while (q.next()) {
            if (auto r = row.record())
                batch.push_back(std::move(*r));
            else if (unreadable.isEmpty())
                unreadable = row.id();
        }
        q.finish();
        if (batch.empty()) {
            // A record only a newer program reads stays for that program to ship.
            if (!unreadable.isEmpty())
                round.error = cannotRead(path_, unknownContent(unreadable));
            break;
        }
        // On the server, all of the batch or none of it, within the
        // deadline; then out of the outbox. A crash between the two sends
        // the batch again, which the server takes as a no-op.
        if (!shipBatch(server, serverConnection, batch, &round.error)) break;
        QSqlQuery d(local);
        bool gone = d.prepare(QStringLiteral("DELETE FROM outbox WHERE id IN (%1)").arg(repeated(QStringLiteral("?"), batch.size())));
        for (const Record& r : batch) d.addBindValue(r.id);
        if (!gone || !d.exec()) {
            round.error = cannotWrite(path_, why(d.lastError()));
            break;
        }
        round.shipped += int(batch.size());
    }
    round.left = waiting(target);
    return round;
}

QString localRecordsPath()
{
    // One file for the window and the command line alike, whose application
    // names differ: our folder in the generic data location.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1String("/stepper/records.sqlite");
}

RecordsPlace recordsPlace(const QString& given)
{
    if (!given.isEmpty()) return {RecordsPlace::From::Given, given};
    const QString fromEnvironment = qEnvironmentVariable("STEPPER_RECORDS");
    if (!fromEnvironment.isEmpty()) return {RecordsPlace::From::Environment, fromEnvironment};
    return {RecordsPlace::From::Default, localRecordsPath()};
}

}  // namespace stepper::records
