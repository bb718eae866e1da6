#pragma once
// The columns of a record, a row each: what the column holds and how each
// store, the JSON and the CSV keep it. Both stores' tables and indexes,
// their inserts and selects, the order values are bound in, the reading of
// a row, and the JSON and CSV forms are all made from this one table: a
// column is added here, or nowhere.
#include <QJsonValue>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

#include "records/record.h"

namespace stepper::records {

// How a column's value is kept.
enum class Form {
    Text,     // a text, in both stores text
    Time,     // an instant: timeText() in the file and the JSON, timestamptz on the server (null when
              // there is none), localTimeText() in the CSV
    Number,   // an integer
    Flag,     // true or false: 1 or 0 in the file, boolean on the server
    Numbers,  // numbers: a JSON array in the stores and the JSON, "1 2 5" in the CSV
    Json,     // a JSON array: its compact text in the file and the CSV, jsonb on the server
    Object,   // a JSON object, kept as an array is
    Content,  // bytes: in the JSON the JSON value they hold (null when none, a string when no JSON)
};

enum class Store { File, Server };

struct Column {
    const char* name;  // in both stores
    const char* meaning;
    Form form;
    const char* fileType;    // SQLite's declaration
    const char* serverType;  // PostgreSQL's
    const char* jsonKey;
    const char* csvHeader;  // null: not in the CSV
    // Null: not indexed. Else its index's name after the table's: "serial"
    // names records_serial in the file, stepper_records_serial on the server.
    const char* index;
    // The record's value, as the form has it: a QString (Text), QDateTime,
    // int, bool, QList<int>, QJsonArray, QByteArray.
    QVariant (*get)(const Record&);
    // Sets it from such a value; false when it is none of ours (a word this
    // program does not know).
    bool (*set)(Record&, const QVariant&);
};

constexpr std::size_t kColumnCount = 24;
const std::array<Column, kColumnCount>& columns();
// The columns from this one on came with the codes of what happened
// (a file's version 3, a server's 2): a store of before lacks them, and
// its rows read as having none.
constexpr std::size_t kFirstCodeColumn = 21;
// The statements that add them to a store's table of before, each with
// the value its rows of before take.
QStringList addCodeColumns(Store store);
// The column of the prose its writer said, where the CSV says what happened.
const Column& messageColumn();
// The column failures are counted by.
const Column& failureColumn();
// The column records are found by and ordered by: their start.
const Column& startColumn();


// The records table of a store: "records", "stepper_records".
QString tableName(Store store);
// The table as the store makes it. The server's has two columns of its own
// besides: seq, the order records arrived in, and arrived_at.
QString createTable(Store store);
// The indexes of the indexed columns, each on the column and then the start
// (the start's own on the start alone): find()'s filters, newest first.
// Made only where missing (IF NOT EXISTS).
struct Index {
    QString name, create;
};
std::vector<Index> indexes(Store store);

// "SELECT ... FROM table": every column under its own name, the server's
// times and JSON as the file's texts. The columns named absent (a file of
// before, opened for reading only) are selected as the value their rows
// would take.
QString selectRecords(Store store, const QStringList& absent = {});
// "INSERT INTO table (...) VALUES (?, ...), (?, ...)" of that many
// records: the file's takes one, the server's a batch.
QString insertRecords(Store store, std::size_t count);
// A record's values as insertRecords() binds them, in the table's order.
QVariantList boundValues(Store store, const Record& record);

// Reads records from the rows of a query of selectRecords(), each column
// found by its name once.
class RowReader {
public:
    explicit RowReader(const QSqlQuery& query);
    // The current row; nothing when a word of it is none of ours.
    std::optional<Record> record() const;
    // The current row's id, even of a row record() cannot read.
    QString id() const;

private:
    const QSqlQuery& query_;
    std::array<int, kColumnCount> at_{};
};

// A column of a record in the JSON and the CSV forms.
QJsonValue jsonValue(const Column& column, const Record& record);
QString csvText(const Column& column, const Record& record);

}  // namespace stepper::records
