#pragma once
// The records of a place: one SQLite file (WAL, synchronous FULL), a record
// a row, committed one transaction each. Several stores, in this program or
// others, may have the same file open; writers take turns.
//
// A records file carries our application_id and a schema_version table; a
// file written by a newer program is refused rather than misread.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "records/record.h"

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

    // Opens (Write: makes, when missing) the records file at path. False,
    // with error() in the user's language, when it cannot be opened, is no
    // records file, was written by a newer program, or (Write) cannot be
    // written.
    bool open(const QString& path, Mode mode);
    QString error() const { return error_; }
    QString path() const { return path_; }

    // Keeps the record; committed when it returns without error.
    Added add(const Record& record);
    // Newest start first.
    Found find(const RecordFilter& filter) const;
    std::optional<Record> byId(const QString& id) const;
    // The newest passing record of a serial number.
    std::optional<Record> lastPass(const QString& serial) const;

private:
    void close();

    QString connection_;
    QString path_;
    QString error_;
    bool open_ = false;
};

// Where the records are: the place given (--records PLACE), else
// STEPPER_RECORDS, else records.sqlite in the data folder all of our
// programs share (under XDG_DATA_HOME where it is set).
struct RecordsPlace {
    enum class From { Given, Environment, Default } from;
    QString path;
};
RecordsPlace recordsPlace(const QString& given);

}  // namespace stepper::records
