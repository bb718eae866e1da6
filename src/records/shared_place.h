#pragma once
// A shared store: the records of a whole line in one PostgreSQL database,
// named by a libpq URI, postgresql://USER@HOST:PORT/DB?sslmode=require,
// read by libpq's own parser: what libpq takes works (a Unix socket folder
// in host=, several hosts, service=). The password never comes from the
// URI: libpq reads PGPASSWORD or ~/.pgpass itself, and a URI that carries
// one, in any spelling, is refused.
//
// The server's tables are made, and later upgraded, by this program run
// once by the database's owner (initServer(), stepper-cli records
// --init-server): a schema version table, the records keyed by their UUID,
// indexes on the serial number, the start and the station. Stations log in
// as members of a group role that may add records and read them, nothing
// else; a station never makes the tables.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <variant>

#include "records/server_watch.h"

namespace stepper::records {

struct SharedPlace {
    // libpq's keywords as the URI gives them, with this program's time-outs
    // where it gives none; never a password.
    Keywords keywords;
    // Every call to the server is cut after this many seconds: the URI's
    // connect_timeout, else kServerDeadlineSeconds.
    int deadlineSeconds = kServerDeadlineSeconds;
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

// The group role of a line's stations: its members may add records and
// read them, and nothing else.
inline constexpr const char* kStationRole = "stepper_station";

// Whether openServer() checks the tables: those of records do; setting the
// server up finds none on an empty database.
enum class Tables { Check, Unchecked };

// Opens a connection of that name to the server, in this thread, and checks
// its tables: there, and of a version this program reads; each call within
// the place's deadline (see server_watch.h). The error, empty when it is
// ready; a failed connection is closed and removed.
QString openServer(const SharedPlace& place, const QString& connection, Tables tables = Tables::Check);

// What initServer() found and did.
struct ServerSetUp {
    int version = 0;          // of the tables, as they are now
    bool tablesMade = false;  // false: they were there, and every row is kept
    int upgradedFrom = 0;     // the version they were of, when they were older: their rows are kept
    bool roleMade = false;    // false: kStationRole was there; its rights are set anew
};

// Sets up the server of `place` for a line, run by the database's owner:
// makes the tables when there are none, and kStationRole, which may insert
// and select records and read the schema version; no one else but the
// owner may do anything with the tables, nor make any in their schema.
// Run again, it changes no row and sets the rights anew. Why not, in the
// user's language.
std::variant<ServerSetUp, QString> initServer(const SharedPlace& place);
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
