#pragma once
// The records of a place: one SQLite file (WAL, synchronous FULL), a record
// a row, committed one transaction each. Several stores, in this program or
// others, may have the same file open; writers take turns.
//
// A records file carries our application_id and a schema_version table; a
// file written by a newer program is refused rather than misread.
//
// Opened on a shared store's URI (postgresql://USER@HOST:PORT/DB, see
// shared_place.h) the store keeps the records of a whole line: a record is
// committed to this machine's records file first (the default place), in
// its outbox, and a shipper copies it to the server in the background; the
// queries read the server. A store opened for reading only talks to the
// server.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "records/figures.h"
#include "records/record.h"
#include "records/shipper.h"

class QSqlQuery;

namespace stepper::records {

// What add() did: nothing to say, or why the record is not kept.
struct Added {
    QString error;
    explicit operator bool() const { return error.isEmpty(); }
};

// Which records find() gives: empty or invalid members do not filter.
// since and until bound the start: since <= started_at < until.
struct RecordFilter {
    QString serial, station;
    std::optional<Outcome> outcome;
    QDateTime since, until;
    int limit = 0;  // 0: all
};

// How many records failed in each way, as failureCounts() counts them.
struct Counted {
    std::map<Failure, int> counts;  // a kind that no record has is not in it
    int uncoded = 0;  // records from before failures were kept by kind
    QString error;
};

struct Found {
    std::vector<Record> records;
    QString error;
};

class RecordStore {
public:
    enum class Mode { Write, Read };

    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens (Write: makes, when missing) the records file at path, or the
    // shared store a postgresql:// URI names. False, with error() in the
    // user's language, when it cannot be opened, is no records file, was
    // written by a newer program, or (Write) cannot be written; a shared
    // store also when its URI carries a password, and (Read) when its
    // server cannot be reached. Writing to a shared store needs only this
    // machine's file: the server may be down.
    bool open(const QString& path, Mode mode);
    QString error() const { return error_; }
    // The file's path, or the shared store's URI.
    QString path() const { return path_; }
    // The place as open() was given it, for another store of the same
    // place in another thread.
    QString place() const { return place_; }
    // The name this store's server connection takes, for a caller that
    // cuts its calls from another thread (cutCalls()); one of its own
    // otherwise. Before the first query.
    void setServerConnectionName(const QString& name) { serverName_ = name; }
    bool shared() const { return shared_.has_value(); }

    // Keeps the record; committed when it returns without error (with a
    // shared store: in this machine's file, waiting to be shipped).
    Added add(const Record& record);
    // Newest start first.
    Found find(const RecordFilter& filter) const;
    std::optional<Record> byId(const QString& id) const;
    // The records of the filter counted by their failure, in one query
    // (GROUP BY failure): those that did not fail count under Failure::None.
    Counted failureCounts(const RecordFilter& filter) const;
    // The figures of a period (figures.h), each computed in the database.
    Figures figures(const FigureFilter& filter) const;
    // The newest passing record of a serial number.
    std::optional<Record> lastPass(const QString& serial) const;

    // A shared store's records that wait on this machine for its server;
    // 0 for a file. shipper() tells when the number changes.
    int pending() const;
    // The shipper of a shared store opened for writing; null otherwise.
    Shipper* shipper() const { return shipper_.get(); }
    // Ships what waits for a shared store's server now, in this thread.
    Shipped sync();

    // Of a records file, for the shipper: how many records wait for that
    // server (-1 when it cannot tell), and a round that ships them over
    // the server's connection of that name, in this thread.
    int waiting(const QString& target) const;
    Shipped shipTo(const QString& serverConnection, const QString& target);

private:
    void close();
    bool openShared(const QString& uri, Mode mode);
    Added insert(const Record& record, const QString& outboxTarget);
    // The shared store's connection for queries in this thread; empty when
    // its server cannot be reached (*error says why).
    QString server(QString* error) const;
    // The connection a query of this store runs on: the file's, or the
    // server's in this thread; empty when there is none (*error says why).
    QString queryConnection(QString* error) const;
    // Runs a query on that connection (on a server within the deadline,
    // its rows included), onRow for each row; why it failed, empty when it
    // did not.
    QString readRows(const QString& connection, const QString& sql, const QVariantList& values,
                     const std::function<void(const QSqlQuery&)>& onRow) const;
    // Forgets a server connection that failed, so that the next query opens a new one.
    void serverFailed() const;

    QString connection_;
    QString path_;
    QString error_;
    bool open_ = false;
    std::optional<SharedPlace> shared_;
    std::unique_ptr<RecordStore> local_;  // shared: the file records are committed to first
    std::unique_ptr<Shipper> shipper_;
    mutable QString server_;  // shared: the open connection for queries
    QString serverName_;      // the name it takes, when one was set
    QString place_;
    QStringList absent_;  // a file of before, opened for reading: the columns it lacks
};

// The records that wait in this machine's file for that shared store.
int waitingHere(const SharedPlace& place);

// This machine's records file in the data folder all of our programs share
// (under XDG_DATA_HOME where it is set); with a shared store, its outbox.
QString localRecordsPath();

// Where the records are: the place given (--records PLACE), else
// STEPPER_RECORDS, else localRecordsPath(). A place is a file's path or a
// shared store's URI.
struct RecordsPlace {
    enum class From { Given, Environment, Default } from;
    QString path;
};
RecordsPlace recordsPlace(const QString& given);

}  // namespace stepper::records
