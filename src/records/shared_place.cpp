#include "records/shared_place.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <optional>

#include "records/columns.h"

namespace stepper::records {

namespace {

const char* const kDriver = "QPSQL";
// A server that does not answer (a cable pulled) is given up on after this
// many seconds rather than TCP's minutes, unless the URI says otherwise.
const char* const kConnectTimeout = "10";
// The layout of the server's tables; a newer program raises it.
constexpr int kServerSchemaVersion = 1;
// Taken while the tables are made, so that stations starting at once make them once.
constexpr qint64 kSchemaLock = 0x53545052;

QMutex g_passwordsLock;
QHash<QString, QString> g_passwords;  // by target; never written anywhere

QString serverPassword(const QString& target)
{
    QMutexLocker lock(&g_passwordsLock);
    return g_passwords.value(target);
}

QString cannotOpen(const QString& shown, const QString& why)
{
    return QCoreApplication::translate("Records", "无法打开生产记录 %1：%2").arg(shown, why);
}

// The schema version the server's tables have, 0 when there are none;
// nothing when it could not be read.
std::optional<int> serverVersion(QSqlQuery& q, QString* error)
{
    if (!q.exec(QStringLiteral("SELECT to_regclass('stepper_schema_version') IS NOT NULL")) || !q.next()) {
        *error = serverWhy(q.lastError());
        return std::nullopt;
    }
    if (!q.value(0).toBool()) return 0;
    if (!q.exec(QStringLiteral("SELECT max(version) FROM stepper_schema_version")) || !q.next()) {
        *error = serverWhy(q.lastError());
        return std::nullopt;
    }
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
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

// Makes the tables when there are none; the error, empty when they are ours.
QString readyTables(QSqlDatabase& db, const QString& shown)
{
    QSqlQuery q(db);
    QString why;
    auto version = serverVersion(q, &why);
    if (version && *version == 0) {
        // Made under a lock, once, however many stations start at once.
        if (!db.transaction()) return cannotOpen(shown, serverWhy(db.lastError()));
        bool ok = q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock));
        version = ok ? serverVersion(q, &why) : std::nullopt;
        if (!ok) why = serverWhy(q.lastError());
        if (version && *version == 0) {
            for (const QString& statement : serverSchemaStatements())
                if (ok && !q.exec(statement)) ok = false;
            if (ok) {
                q.prepare(QStringLiteral("INSERT INTO stepper_schema_version (version) VALUES (?)"));
                q.addBindValue(kServerSchemaVersion);
                ok = q.exec();
            }
            if (!ok) why = serverWhy(q.lastError());
            version = kServerSchemaVersion;
        }
        if (ok && !db.commit()) {
            ok = false;
            why = serverWhy(db.lastError());
        }
        if (!ok) {
            db.rollback();
            return cannotOpen(shown, why);
        }
    }
    if (!version) return cannotOpen(shown, why);
    if (*version > kServerSchemaVersion)
        return QCoreApplication::translate("Records", "共享生产记录 %1 由较新的程序建立（版本 %2），请升级")
            .arg(shown)
            .arg(*version);
    addMissingIndexes(q);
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

bool isSharedPlace(const QString& place)
{
    return place.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           place.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::variant<SharedPlace, QString> sharedPlace(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    QUrlQuery query(url);
    const bool password = !url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password"));
    query.removeAllQueryItems(QStringLiteral("password"));
    QUrl withoutPassword = url;
    withoutPassword.setPassword(QString());
    withoutPassword.setQuery(query);
    const QString shown = withoutPassword.toString();
    if (password)
        return QCoreApplication::translate(
                   "Records", "共享生产记录的地址 %1 不能带密码：请把密码放在环境变量 PGPASSWORD 或文件 ~/.pgpass 中")
            .arg(shown);
    const QString database = url.path(QUrl::FullyDecoded).mid(1);
    if (!url.isValid() || url.host().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/')))
        return QCoreApplication::translate("Records", "共享生产记录的地址应为 postgresql://用户@主机:端口/数据库：%1")
            .arg(shown);
    SharedPlace place;
    place.user = url.userName(QUrl::FullyDecoded);
    place.host = url.host(QUrl::FullyDecoded);
    place.port = url.port(5432);
    place.database = database;
    QStringList options;
    bool timeout = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key.contains(QLatin1Char(' ')) || value.contains(QLatin1Char(' ')) || key.contains(QLatin1Char(';')) ||
            value.contains(QLatin1Char(';')) || key.isEmpty())
            return QCoreApplication::translate("Records", "共享生产记录的地址有无法使用的参数 %1：%2").arg(key, shown);
        timeout = timeout || key == QLatin1String("connect_timeout");
        options << key + QLatin1Char('=') + value;
    }
    if (!timeout) options << QStringLiteral("connect_timeout=") + QLatin1String(kConnectTimeout);
    place.options = options.join(QLatin1Char(';'));
    place.shown = shown;
    place.target = QStringLiteral("%1@%2:%3/%4").arg(place.user, place.host).arg(place.port).arg(place.database);
    return place;
}

QString openServer(const SharedPlace& place, const QString& connection)
{
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(kDriver)))
        return cannotOpen(place.shown,
                          QCoreApplication::translate("Records", "缺少 Qt 的 PostgreSQL 驱动（软件包 libqt6sql6-psql）"));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver), connection);
        db.setHostName(place.host);
        db.setPort(place.port);
        db.setDatabaseName(place.database);
        db.setUserName(place.user);
        db.setConnectOptions(place.options);
        if (const QString password = serverPassword(place.target); !password.isEmpty()) db.setPassword(password);
        if (!db.open()) {
            error = cannotOpen(place.shown, serverWhy(db.lastError()));
        } else {
            QSqlQuery q(db);
            // Times go both ways as UTC texts.
            if (!q.exec(QStringLiteral("SET TIME ZONE 'UTC'")))
                error = cannotOpen(place.shown, serverWhy(q.lastError()));
            else
                error = readyTables(db, place.shown);
        }
    }
    if (!error.isEmpty()) closeServer(connection);
    return error;
}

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
}

QString serverWhy(const QSqlError& error)
{
    const QString said = error.databaseText().trimmed();
    return said.isEmpty() ? error.text().trimmed() : said;
}

}  // namespace stepper::records
