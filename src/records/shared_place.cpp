#include "records/shared_place.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <optional>

#include "records/columns.h"
#include "records/libpq.h"

namespace stepper::records {

namespace {

const char* const kDriver = "QPSQL";
// libpq's port when the URI names none.
constexpr int kDefaultPort = 5432;
// libpq takes a shorter connect_timeout as this one.
constexpr int kLeastConnectTimeout = 2;
// What this program adds unless the URI says otherwise: TCP asks a quiet
// link whether its far end is still there, so that a pulled cable is seen.
const std::pair<const char*, const char*> kLinkChecks[] = {
    {"keepalives", "1"}, {"keepalives_idle", "5"}, {"keepalives_interval", "2"}, {"keepalives_count", "3"}};
// The keywords whose values are secrets, which no URI may carry.
const char* const kSecrets[] = {"password", "sslpassword"};
// The keywords the shown URI has before its query.
const char* const kAddress[] = {"user", "host", "port", "dbname"};
// The layout of the server's tables; a newer program raises it. 2: what
// happened as codes (failure, stopped, states).
constexpr int kServerSchemaVersion = 2;
// Taken while the server is set up, so that two at once make the tables once.
constexpr qint64 kSchemaLock = 0x53545052;

QMutex g_passwordsLock;
QHash<QString, QString> g_passwords;  // by target; never written anywhere

// Returns a copy taken under the lock, empty when no password was typed in for the target.
QString serverPassword(const QString& target)
{
    QMutexLocker lock(&g_passwordsLock);
    return g_passwords.value(target);
}

QString cannotOpen(const QString& shown, const QString& why)
{
    return QCoreApplication::translate("Records", "无法打开生产记录 %1：%2").arg(shown, why);
}

QString notAPlace(const QString& shown)
{
    return QCoreApplication::translate("Records", "共享生产记录的地址应为 postgresql://用户@主机:端口/数据库：%1").arg(shown);
}

bool isSecret(const QString& keyword)
{
    return std::any_of(std::begin(kSecrets), std::end(kSecrets), [&](const char* k) { return keyword == QLatin1String(k); });
}

bool isAddress(const QString& keyword)
{
    return std::any_of(std::begin(kAddress), std::end(kAddress), [&](const char* k) { return keyword == QLatin1String(k); });
}

// A password set inside another value ("x\tpassword=…"), as libpq would
// read it were the value split.
const QRegularExpression& passwordSetting()
{
    static const QRegularExpression setting(QStringLiteral("password\\s*="), QRegularExpression::CaseInsensitiveOption);
    return setting;
}

QString valueOf(const Keywords& keywords, const char* keyword)
{
    for (const auto& [k, v] : keywords)
        if (k == QLatin1String(keyword)) return v;
    return {};
}

void setValue(Keywords& keywords, const char* keyword, const QString& value)
{
    for (auto& [k, v] : keywords)
        if (k == QLatin1String(keyword)) {
            v = value;
            return;
        }
    keywords.emplace_back(QLatin1String(keyword), value);
}

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The URI as libpq read it: user, hosts and database, and (`withQuery`)
// the other parameters. A host that is a socket folder goes in the query.
// Nothing that carries a password is in it.
QString shownOf(const Keywords& given, bool withQuery)
{
    const auto clean = [](const QString& value) {
        return value.contains(passwordSetting()) ? QStringLiteral("…") : value;
    };
    QString shown = QStringLiteral("postgresql://");
    if (const QString user = valueOf(given, "user"); !user.isEmpty()) shown += encoded(clean(user)) + QLatin1Char('@');
    const QStringList hosts = valueOf(given, "host").split(QLatin1Char(','));
    const QStringList ports = valueOf(given, "port").split(QLatin1Char(','));
    const bool sockets = std::any_of(hosts.begin(), hosts.end(), [](const QString& h) { return h.startsWith(QLatin1Char('/')); });
    QStringList query;
    if (!sockets) {
        QStringList authority;
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            const QString host = clean(hosts[i]);
            QString one = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : encoded(host);
            const QString port = ports.size() == 1 ? ports.front() : ports.value(i);
            if (!port.isEmpty()) one += QLatin1Char(':') + encoded(clean(port));
            authority << one;
        }
        shown += authority.join(QLatin1Char(','));
    } else if (withQuery) {
        query << QStringLiteral("host=") + encoded(valueOf(given, "host"));
        if (const QString port = valueOf(given, "port"); !port.isEmpty()) query << QStringLiteral("port=") + encoded(port);
    }
    if (const QString database = valueOf(given, "dbname"); !database.isEmpty())
        shown += QLatin1Char('/') + encoded(clean(database));
    if (!withQuery) return shown;
    for (const auto& [keyword, value] : given)
        if (!isAddress(keyword) && !isSecret(keyword)) query << keyword + QLatin1Char('=') + encoded(value);
    if (!query.isEmpty()) shown += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return shown;
}

// The keywords as QPSQL's connect options: key='value', with libpq's
// escapes, a ';' between (QPSQL makes it a space).
QString connectOptions(const Keywords& keywords)
{
    QStringList options;
    for (auto [keyword, value] : keywords) {
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('\''), QLatin1String("\\'"));
        options << keyword + QLatin1String("='") + value + QLatin1Char('\'');
    }
    return options.join(QLatin1Char(';'));
}

// The schema version the server's tables have, 0 when there are none;
// nothing when it could not be read.
std::optional<int> serverVersion(QSqlQuery& q, QString* error)
{
    // to_regclass() gives NULL for a missing table instead of an error. That matters on the second
    // call, made inside a transaction, which PostgreSQL would abort on an error.
    if (!q.exec(QStringLiteral("SELECT to_regclass('stepper_schema_version') IS NOT NULL")) || !q.next()) {
        *error = serverWhy(q.lastError());
        return std::nullopt;
    }
    if (!q.value(0).toBool()) return 0;
    // max() over an empty table still returns one row, holding NULL, which is reported as 0 below.
    if (!q.exec(QStringLiteral("SELECT max(version) FROM stepper_schema_version")) || !q.next()) {
        *error = serverWhy(q.lastError());
        return std::nullopt;
    }
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

// The server's tables and, their version in them, this program's: in the
// transaction the caller holds. False, with *why, when one failed.
bool makeTables(QSqlQuery& q, QString* why)
{
    for (const QString& statement : serverSchemaStatements())
        if (!q.exec(statement)) {
            *why = serverWhy(q.lastError());
            return false;
        }
    q.prepare(QStringLiteral("INSERT INTO stepper_schema_version (version) VALUES (?)"));
    q.addBindValue(kServerSchemaVersion);
    if (!q.exec()) {
        *why = serverWhy(q.lastError());
        return false;
    }
    return true;
}

// What makes the tables of version n - 1 ones of version n, in the
// transaction the caller holds: only the owner may.
QStringList serverUpgradeTo(int version)
{
    if (version == 2) return addCodeColumns(Store::Server);
    return {};
}

QString newerServer(const QString& shown, int version)
{
    return QCoreApplication::translate("Records", "共享生产记录 %1 由较新的程序建立（版本 %2），请升级")
        .arg(shown)
        .arg(version);
}

// Makes the indexes the records table lacks, where this login may: a
// missing index slows the queries down and nothing else, so a login that
// may not goes on without it.
void addMissingIndexes(QSqlQuery& q)
{
    QStringList present;
    q.prepare(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ?"));
    q.addBindValue(tableName(Store::Server));
    if (!q.exec()) return;
    while (q.next()) present << q.value(0).toString();
    for (const Index& index : indexes(Store::Server))
        if (!present.contains(index.name)) q.exec(index.create);
}

// Whether the tables are there and of a version this program reads; the
// error, empty when they are. A station never makes them: its login may
// add records and nothing more.
QString readyTables(QSqlDatabase& db, const QString& shown)
{
    QSqlQuery q(db);
    QString why;
    const auto version = serverVersion(q, &why);
    if (!version) return cannotOpen(shown, why);
    if (*version == 0)
        return cannotOpen(shown, QCoreApplication::translate(
                                     "Records", "服务器上还没有生产记录的表：请数据库的所有者先运行一次 "
                                                "stepper-cli records --init-server postgresql://所有者@主机:端口/数据库"));
    if (*version > kServerSchemaVersion) return newerServer(shown, *version);
    // A station's login may not change the tables: records wait in this
    // machine's outbox until the owner brings them up to this version.
    if (*version < kServerSchemaVersion)
        return cannotOpen(shown, QCoreApplication::translate(
                                     "Records", "服务器上生产记录的表是旧版本（版本 %1）：请数据库的所有者运行一次 "
                                                "stepper-cli records --init-server postgresql://所有者@主机:端口/数据库")
                                     .arg(*version));
    addMissingIndexes(q);
    return {};
}

// What kStationRole (%1) and PUBLIC may do with the tables, set anew each
// time, so that a right given by hand meanwhile is taken back: the role
// reads the version and adds and reads records; PUBLIC nothing, not even
// on the tables' sequences; and no one but the schema's owner makes
// anything in the tables' schema.
const char* const kRights[] = {
    "REVOKE ALL ON stepper_schema_version, stepper_records FROM PUBLIC, %1",
    "GRANT SELECT ON stepper_schema_version TO %1",
    "GRANT SELECT, INSERT ON stepper_records TO %1",
    "DO $$DECLARE s regclass; BEGIN"
    " FOR s IN SELECT d.objid::regclass FROM pg_depend d JOIN pg_class c ON c.oid = d.objid"
    "  WHERE c.relkind = 'S' AND d.refobjid IN ('stepper_schema_version'::regclass, 'stepper_records'::regclass) LOOP"
    "  EXECUTE format('REVOKE ALL ON SEQUENCE %s FROM PUBLIC, %1', s);"
    " END LOOP; END$$",
    "DO $$DECLARE place regnamespace := (SELECT relnamespace FROM pg_class WHERE oid = 'stepper_records'::regclass);"
    " BEGIN"
    "  EXECUTE format('REVOKE CREATE ON SCHEMA %s FROM PUBLIC', place);"
    "  EXECUTE format('GRANT USAGE ON SCHEMA %s TO %1', place);"
    " END$$",
};

QString cannotSetUp(const QString& shown, const QString& why)
{
    return QCoreApplication::translate("Records", "无法设置共享生产记录 %1：%2").arg(shown, why);
}

// The tables when there are none, the role when there is none, and the
// rights, all in one transaction under the tables' lock: two owners at
// once, or a station starting meanwhile, find them whole or not at all.
QString setUpServer(QSqlDatabase db, const QString& shown, ServerSetUp* setUp)
{
    if (!db.transaction()) return cannotSetUp(shown, serverWhy(db.lastError()));
    QSqlQuery q(db);
    QString why;
    const auto step = [&](const QString& sql) {
        if (q.exec(sql)) return true;
        why = serverWhy(q.lastError());
        return false;
    };
    bool ok = step(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock));
    std::optional<int> version = ok ? serverVersion(q, &why) : std::nullopt;
    ok = ok && version;
    if (ok && *version > kServerSchemaVersion) {
        db.rollback();
        return newerServer(shown, *version);
    }
    if (ok && *version == 0) {
        ok = makeTables(q, &why);
        setUp->tablesMade = ok;
        version = kServerSchemaVersion;
    }
    if (ok && *version < kServerSchemaVersion) {
        setUp->upgradedFrom = *version;
        for (int v = *version + 1; v <= kServerSchemaVersion; ++v)
            for (const QString& statement : serverUpgradeTo(v)) ok = ok && step(statement);
        for (const Index& index : indexes(Store::Server)) ok = ok && step(index.create);
        q.prepare(QStringLiteral("UPDATE stepper_schema_version SET version = ?"));
        q.addBindValue(kServerSchemaVersion);
        if (ok && !q.exec()) {
            ok = false;
            why = serverWhy(q.lastError());
        }
        version = kServerSchemaVersion;
    }
    if (ok) {
        setUp->version = *version;
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"));
        q.addBindValue(QLatin1String(kStationRole));
        ok = q.exec() && q.next();
        if (!ok) why = serverWhy(q.lastError());
        setUp->roleMade = ok && q.value(0).toInt() == 0;
    }
    const QString role = QLatin1String(kStationRole);
    if (ok && setUp->roleMade) ok = step(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
    for (const char* statement : kRights)
        ok = ok && step(QString(QLatin1String(statement)).arg(role));
    if (ok && !db.commit()) {
        ok = false;
        why = serverWhy(db.lastError());
    }
    if (!ok) {
        db.rollback();
        return cannotSetUp(shown, why);
    }
    return {};
}

}  // namespace

QStringList serverSchemaStatements()
{
    QStringList statements{QStringLiteral("CREATE TABLE stepper_schema_version (version integer NOT NULL)"),
                           createTable(Store::Server)};
    for (const Index& index : indexes(Store::Server)) statements << index.create;
    return statements;
}

// Looks at the scheme only, in any letter case. A malformed URI with this scheme still counts as
// shared, and sharedPlace() then explains what is wrong with it.
bool isSharedPlace(const QString& place)
{
    return place.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           place.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::variant<SharedPlace, QString> sharedPlace(const QString& uri)
{
    // libpq's reasons for a URI it cannot read quote the URI: none is repeated.
    const QString scheme = uri.left(uri.indexOf(QLatin1String("://")) + 3);
    const Libpq* pq = libpq();
    if (!pq) return libpqMissing();
    char* unread = nullptr;
    PQconninfoOption* parsed = pq->conninfoParse(uri.toUtf8().constData(), &unread);
    if (!parsed) {
        pq->freemem(unread);
        return notAPlace(scheme + QStringLiteral("…"));
    }
    Keywords given;
    for (const PQconninfoOption* o = parsed; o->keyword; ++o)
        if (o->val) given.emplace_back(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    pq->conninfoFree(parsed);

    const bool password = std::any_of(given.begin(), given.end(), [](const auto& kv) {
        return isSecret(kv.first) || kv.second.contains(passwordSetting());
    });
    if (password)
        return QCoreApplication::translate(
                   "Records", "共享生产记录的地址 %1 不能带密码：请把密码放在环境变量 PGPASSWORD 或文件 ~/.pgpass 中")
            .arg(shownOf(given, false));
    for (const auto& [keyword, value] : given) {
        // QPSQL turns every ';' of its connect options into a space.
        const bool unusable = value.contains(QLatin1Char(';')) ||
                              std::any_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
        if (unusable)
            return QCoreApplication::translate("Records", "共享生产记录的地址有无法使用的参数 %1：%2")
                .arg(keyword, shownOf(given, false));
    }
    if (valueOf(given, "dbname").isEmpty() && valueOf(given, "service").isEmpty())
        return notAPlace(shownOf(given, false));

    SharedPlace place;
    place.shown = shownOf(given, true);
    const QString port = valueOf(given, "port");
    place.target = QStringLiteral("%1@%2:%3/%4")
                       .arg(valueOf(given, "user"), valueOf(given, "host"),
                            port.isEmpty() ? QString::number(kDefaultPort) : port, valueOf(given, "dbname"));
    if (const QString service = valueOf(given, "service"); !service.isEmpty())
        place.target += QStringLiteral("?service=") + service;
    bool ok = true;
    const int timeout = valueOf(given, "connect_timeout").toInt(&ok);
    if (ok && timeout > 0) place.deadlineSeconds = std::max(timeout, kLeastConnectTimeout);
    place.keywords = given;
    // libpq's connect time-out is the same deadline (and 0, wait for ever, is none).
    setValue(place.keywords, "connect_timeout", QString::number(place.deadlineSeconds));
    for (const auto& [keyword, value] : kLinkChecks)
        if (valueOf(given, keyword).isEmpty()) setValue(place.keywords, keyword, QLatin1String(value));
    if (valueOf(given, "tcp_user_timeout").isEmpty())
        setValue(place.keywords, "tcp_user_timeout", QString::number(place.deadlineSeconds * 1000));
    return place;
}

QString openServer(const SharedPlace& place, const QString& connection, Tables tables)
{
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(kDriver)))
        return cannotOpen(place.shown,
                          QCoreApplication::translate("Records", "缺少 Qt 的 PostgreSQL 驱动（软件包 libqt6sql6-psql）"));
    watchConnection(connection, place.deadlineSeconds);
    const QString password = serverPassword(place.target);
    // Qt's connect cannot be cut: a server that answers a connect of our
    // own first is asked. Qt's then waits libpq's connect_timeout at most.
    QString error = reachServer(connection, place.keywords, password);
    if (!error.isEmpty()) {
        forgetConnection(connection);
        return cannotOpen(place.shown, error);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver), connection);
        // Every keyword as connect options, each value quoted: a space or a
        // tab in one stays in it.
        db.setConnectOptions(connectOptions(place.keywords));
        if (!password.isEmpty()) db.setPassword(password);
        if (!db.open()) {
            error = cannotOpen(place.shown, serverWhy(db.lastError()));
        } else {
            ServerCall call(connection);
            QSqlQuery q(db);
            // Times go both ways as UTC texts.
            if (!q.exec(QStringLiteral("SET TIME ZONE 'UTC'")))
                error = cannotOpen(place.shown, call.why(q.lastError()));
            else if (tables == Tables::Check)
                error = readyTables(db, place.shown);
            if (call.cut()) error = cannotOpen(place.shown, call.deadlineText());
        }
    }
    if (!error.isEmpty()) closeServer(connection);
    return error;
}

std::variant<ServerSetUp, QString> initServer(const SharedPlace& place)
{
    const QString connection = QStringLiteral("stepper-init-server");
    if (const QString error = openServer(place, connection, Tables::Unchecked); !error.isEmpty()) return error;
    ServerSetUp setUp;
    QString error;
    {
        // The whole of it within the place's deadline.
        const ServerCall call(connection);
        error = setUpServer(QSqlDatabase::database(connection, false), place.shown, &setUp);
        if (call.cut()) error = cannotSetUp(place.shown, call.deadlineText());
    }
    closeServer(connection);
    if (!error.isEmpty()) return error;
    return setUp;
}

// Takes effect at the next openServer(); connections already open are not touched.
void setServerPassword(const QString& target, const QString& password)
{
    QMutexLocker lock(&g_passwordsLock);
    if (password.isEmpty())
        g_passwords.remove(target);
    else
        g_passwords.insert(target, password);
}

void closeServer(const QString& connection)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    forgetConnection(connection);
}

QString serverWhy(const QSqlError& error)
{
    const QString said = error.databaseText().trimmed();
    return said.isEmpty() ? error.text().trimmed() : said;
}

}  // namespace stepper::records
