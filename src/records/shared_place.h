#pragma once
// A shared store: the records of a whole line in one PostgreSQL database,
// named by a libpq URI, postgresql://USER@HOST:PORT/DB?sslmode=require.
// The password never comes from the URI: libpq reads PGPASSWORD or
// ~/.pgpass itself, and a URI that carries one is refused.
//
// The server's tables are made, and later upgraded, by this program: a
// schema version table, the records keyed by their UUID, indexes on the
// serial number, the start and the station.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <variant>

namespace stepper::records {

struct SharedPlace {
    QString user, host, database;
    int port = 5432;
    QString options;  // the URI's parameters as libpq connect options: "sslmode=require;connect_timeout=10"
    // The URI as it may be shown, without any parameter that is no one else's business.
    QString shown;
    // Which server and database a record waits for: user@host:port/database.
    QString target;
};

// What makes the server's tables on a database that has none: the schema
// version table, the records table and its indexes. openServer() runs
// them, under a lock, when it finds no tables.
QStringList serverSchemaStatements();

// Whether the place names a shared store (postgresql:// or postgres://)
// rather than a file.
bool isSharedPlace(const QString& place);

// The pieces of a shared store's URI, or why it cannot be used (in the
// user's language; it never repeats a password).
std::variant<SharedPlace, QString> sharedPlace(const QString& uri);

// Opens a connection of that name to the server, in this thread, and makes
// or checks its tables. The error, empty when it is ready; a failed
// connection is closed and removed.
QString openServer(const SharedPlace& place, const QString& connection);
// A password typed in for the server and user of `target` (a SharedPlace's
// target), kept in this process's memory only and used by every connection
// to it from then on, in any thread; an empty one forgets it. Without one
// libpq looks for a password itself (PGPASSWORD, ~/.pgpass).
void setServerPassword(const QString& target, const QString& password);
// Closes and removes the connection.
void closeServer(const QString& connection);

// The server's text of an error, without Qt's words around it.
QString serverWhy(const QSqlError& error);

}  // namespace stepper::records
