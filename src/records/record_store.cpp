#include "records/record_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <atomic>

namespace stepper::records {

namespace {

// "STPR": the application_id our records files carry in their header.
constexpr qint64 kApplicationId = 0x53545052;
// The layout of the records table; a newer program raises it.
constexpr int kSchemaVersion = 1;

const char* const kDriver = "QSQLITE";
// SQLite's code for a file that is no database.
const char* const kNotADatabase = "26";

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

QString newer(const QString& path, int version)
{
    return QCoreApplication::translate("Records", "%1 由较新的程序写入（版本 %2），请升级").arg(path).arg(version);
}

// What SQLite says, without Qt's words around it where it said anything.
QString why(const QSqlError& error)
{
    const QString said = error.databaseText().trimmed();
    return said.isEmpty() ? error.text().trimmed() : said;
}

const char* const kCreate[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE records ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " started_at TEXT NOT NULL,"  // timeText(): sorts as the times do
    " ended_at TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " operator TEXT NOT NULL,"
    " program TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " serial TEXT NOT NULL,"
    " file_name TEXT NOT NULL,"
    " file_sha256 TEXT NOT NULL,"
    " projects TEXT NOT NULL,"  // a JSON array of numbers
    " outcome TEXT NOT NULL,"
    " exit_status INTEGER NOT NULL,"
    " commands INTEGER NOT NULL,"
    " retries INTEGER NOT NULL,"
    " save_sent INTEGER NOT NULL,"
    " verified INTEGER NOT NULL,"
    " differences TEXT NOT NULL,"  // a JSON array
    " message TEXT NOT NULL,"
    " content BLOB)",
    "CREATE INDEX records_serial ON records (serial, started_at)",
    "CREATE INDEX records_started ON records (started_at)",
    "PRAGMA application_id = 1398034514",  // kApplicationId
};

const char* const kInsert =
    "INSERT INTO records (id, started_at, ended_at, station, operator, program, action, port, serial,"
    " file_name, file_sha256, projects, outcome, exit_status, commands, retries, save_sent, verified,"
    " differences, message, content)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

const char* const kSelect =
    "SELECT id, started_at, ended_at, station, operator, program, action, port, serial,"
    " file_name, file_sha256, projects, outcome, exit_status, commands, retries, save_sent, verified,"
    " differences, message, content FROM records";

// A text bound as such even when null: the columns are NOT NULL.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s); }

QString projectsJson(const QList<int>& projects)
{
    QJsonArray array;
    for (int p : projects) array.append(p);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonArray jsonArray(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// A row of kSelect; nothing when its words are none of ours.
std::optional<Record> recordFrom(const QSqlQuery& q)
{
    const auto action = actionFromWord(q.value(6).toString());
    const auto outcome = outcomeFromWord(q.value(12).toString());
    if (!action || !outcome) return std::nullopt;
    Record r;
    r.id = q.value(0).toString();
    r.startedAt = timeFromText(q.value(1).toString());
    r.endedAt = timeFromText(q.value(2).toString());
    r.station = q.value(3).toString();
    r.operatorName = q.value(4).toString();
    r.program = q.value(5).toString();
    r.action = *action;
    r.port = q.value(7).toString();
    r.serial = q.value(8).toString();
    r.fileName = q.value(9).toString();
    r.fileSha256 = q.value(10).toString();
    for (const QJsonValue& p : jsonArray(q.value(11).toString())) r.projects.append(p.toInt());
    r.outcome = *outcome;
    r.exitStatus = q.value(13).toInt();
    r.commands = q.value(14).toInt();
    r.retries = q.value(15).toInt();
    r.saveSent = q.value(16).toBool();
    r.verified = q.value(17).toBool();
    r.differences = jsonArray(q.value(18).toString());
    r.message = q.value(19).toString();
    r.content = q.value(20).toByteArray();
    return r;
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

std::atomic<int> g_connections{0};

}  // namespace

RecordStore::RecordStore() = default;

RecordStore::~RecordStore() { close(); }

void RecordStore::close()
{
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
                // Under the write lock a new file gets its tables, once,
                // however many open it at once. A read-only file opens
                // read-only and, in WAL mode, even takes the lock: only a
                // write shows it, so an existing file gets one that changes
                // nothing, rolled back.
                if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    error_ = cannotWrite(path, why(q.lastError()));
                } else {
                    const Look inside = look(db);
                    const bool fresh = inside.kind == Look::Kind::Empty;
                    error_ = refusal(inside, path, true);
                    if (error_.isEmpty() && fresh) {
                        for (const char* statement : kCreate)
                            if (error_.isEmpty() && !q.exec(QLatin1String(statement)))
                                error_ = cannotWrite(path, why(q.lastError()));
                        if (error_.isEmpty()) {
                            q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
                            q.addBindValue(kSchemaVersion);
                            if (!q.exec()) error_ = cannotWrite(path, why(q.lastError()));
                        }
                        if (error_.isEmpty() && look(db).kind != Look::Kind::Ours) error_ = notRecords(path);
                    } else if (error_.isEmpty() &&
                               !q.exec(QStringLiteral("UPDATE schema_version SET version = version"))) {
                        error_ = cannotWrite(path, why(q.lastError()));
                    }
                    if (error_.isEmpty() && fresh && !q.exec(QStringLiteral("COMMIT")))
                        error_ = cannotWrite(path, why(q.lastError()));
                    if (!error_.isEmpty() || !fresh) q.exec(QStringLiteral("ROLLBACK"));
                }
            }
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
    if (!open_) return {cannotWrite(path_, QCoreApplication::translate("Records", "生产记录未打开"))};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // The write lock first, so that another writer is waited for here
    // (busy_timeout) rather than met halfway.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return {cannotWrite(path_, why(q.lastError()))};
    q.prepare(QLatin1String(kInsert));
    for (const QVariant& v : {text(r.id), text(timeText(r.startedAt)), text(timeText(r.endedAt)), text(r.station),
                              text(r.operatorName), text(r.program), text(actionWord(r.action)), text(r.port),
                              text(r.serial), text(r.fileName), text(r.fileSha256), text(projectsJson(r.projects)),
                              text(outcomeWord(r.outcome)), QVariant(r.exitStatus), QVariant(r.commands),
                              QVariant(r.retries), QVariant(r.saveSent ? 1 : 0), QVariant(r.verified ? 1 : 0),
                              text(QString::fromUtf8(QJsonDocument(r.differences).toJson(QJsonDocument::Compact))),
                              text(r.message), QVariant(r.content)})
        q.addBindValue(v);
    if (!q.exec() || !q.exec(QStringLiteral("COMMIT"))) {
        const QString error = cannotWrite(path_, why(q.lastError()));
        q.exec(QStringLiteral("ROLLBACK"));
        return {error};
    }
    return {};
}

Found RecordStore::find(const RecordFilter& filter) const
{
    Found found;
    if (!open_) {
        found.error = cannotRead(path_, QCoreApplication::translate("Records", "生产记录未打开"));
        return found;
    }
    QString sql = QLatin1String(kSelect) + QLatin1String(" WHERE 1 = 1");
    QVariantList values;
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
        sql += QLatin1String(" AND started_at >= ?");
        values << timeText(filter.since);
    }
    if (filter.until.isValid()) {
        sql += QLatin1String(" AND started_at < ?");
        values << timeText(filter.until);
    }
    sql += QLatin1String(" ORDER BY started_at DESC, rowid DESC");
    if (filter.limit > 0) {
        sql += QLatin1String(" LIMIT ?");
        values << filter.limit;
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        found.error = cannotRead(path_, why(q.lastError()));
        return found;
    }
    while (q.next()) {
        if (auto r = recordFrom(q)) {
            found.records.push_back(std::move(*r));
        } else if (found.error.isEmpty()) {
            found.error = cannotRead(
                path_, QCoreApplication::translate("Records", "记录 %1 有本程序不认识的内容").arg(q.value(0).toString()));
        }
    }
    if (q.lastError().isValid()) found.error = cannotRead(path_, why(q.lastError()));
    return found;
}

std::optional<Record> RecordStore::byId(const QString& id) const
{
    if (!open_) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kSelect) + QLatin1String(" WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return std::nullopt;
    return recordFrom(q);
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

RecordsPlace recordsPlace(const QString& given)
{
    if (!given.isEmpty()) return {RecordsPlace::From::Given, given};
    const QString fromEnvironment = qEnvironmentVariable("STEPPER_RECORDS");
    if (!fromEnvironment.isEmpty()) return {RecordsPlace::From::Environment, fromEnvironment};
    // One file for the window and the command line alike, whose application
    // names differ: our folder in the generic data location.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {RecordsPlace::From::Default, data + QLatin1String("/stepper/records.sqlite")};
}

}  // namespace stepper::records
