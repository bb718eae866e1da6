/*
 * Stores, reads back and exports records by walking one table of columns, whose entries join a
 * name, a form and SQL types to a getter and a setter. On the way out, boundValues() calls the
 * getter and stored() converts the value for the local file or the server. On the way back,
 * RowReader passes what the row holds through fromStored() to the setter. The insert's names,
 * placeholders and bound values match only because they follow the same table order. Some entries
 * are also fetched by fixed position, so a new or moved entry can shift them.
 */
#include "records/columns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>

namespace stepper::records {

namespace {

// In each entry the last string before the getter is the index suffix, null for a column without
// an index. The getter yields the value in the column's form, not in a store's; stored() does that
// step. The setter expects the same form back and returns false when it cannot accept the value,
// which makes RowReader::record() give up the row.
constexpr std::array<Column, kColumnCount> kColumns{{
    {"id", "the record's UUID, made when the unit ends", Form::Text, "TEXT PRIMARY KEY NOT NULL", "text PRIMARY KEY",
     "id", "id", nullptr, [](const Record& r) { return QVariant(r.id); },
     [](Record& r, const QVariant& v) { r.id = v.toString(); return true; }},
    {"started_at", "when it started", Form::Time, "TEXT NOT NULL", "timestamptz", "started_at", "started_at",
     "started", [](const Record& r) { return QVariant(r.startedAt); },
     [](Record& r, const QVariant& v) { r.startedAt = v.toDateTime(); return true; }},
    {"ended_at", "when it ended", Form::Time, "TEXT NOT NULL", "timestamptz", "ended_at", "ended_at", nullptr,
     [](const Record& r) { return QVariant(r.endedAt); },
     [](Record& r, const QVariant& v) { r.endedAt = v.toDateTime(); return true; }},
    {"station", "the station, or machine, it happened at", Form::Text, "TEXT NOT NULL", "text NOT NULL", "station",
     "station", "station", [](const Record& r) { return QVariant(r.station); },
     [](Record& r, const QVariant& v) { r.station = v.toString(); return true; }},
    {"operator", "who was at it", Form::Text, "TEXT NOT NULL", "text NOT NULL", "operator", "operator", nullptr,
     [](const Record& r) { return QVariant(r.operatorName); },
     [](Record& r, const QVariant& v) { r.operatorName = v.toString(); return true; }},
    {"program", "the program and its version", Form::Text, "TEXT NOT NULL", "text NOT NULL", "program", "program",
     nullptr, [](const Record& r) { return QVariant(r.program); },
     [](Record& r, const QVariant& v) { r.program = v.toString(); return true; }},
    {"action", "what was done: actionWord()", Form::Text, "TEXT NOT NULL", "text NOT NULL", "action", "action",
     nullptr, [](const Record& r) { return QVariant(actionWord(r.action)); },
     [](Record& r, const QVariant& v) {
         // A word that names no action leaves r.action as it was, so the false returned here is
         // the only sign that the row was not understood.
         const auto action = actionFromWord(v.toString());
         if (action) r.action = *action;
         return action.has_value();
     }},
    {"port", "the controller's port", Form::Text, "TEXT NOT NULL", "text NOT NULL", "port", "port", nullptr,
     [](const Record& r) { return QVariant(r.port); },
     [](Record& r, const QVariant& v) { r.port = v.toString(); return true; }},
    {"serial", "the controller's serial number", Form::Text, "TEXT NOT NULL", "text NOT NULL", "serial", "serial",
     "serial", [](const Record& r) { return QVariant(r.serial); },
     [](Record& r, const QVariant& v) { r.serial = v.toString(); return true; }},
    {"file_name", "the project or backup file written", Form::Text, "TEXT NOT NULL", "text NOT NULL", "file_name",
     "file_name", nullptr, [](const Record& r) { return QVariant(r.fileName); },
     [](Record& r, const QVariant& v) { r.fileName = v.toString(); return true; }},
    {"file_sha256", "that file's SHA-256", Form::Text, "TEXT NOT NULL", "text NOT NULL", "file_sha256",
     "file_sha256", nullptr, [](const Record& r) { return QVariant(r.fileSha256); },
     [](Record& r, const QVariant& v) { r.fileSha256 = v.toString(); return true; }},
    {"projects", "the project numbers the file holds", Form::Numbers, "TEXT NOT NULL", "jsonb NOT NULL", "projects",
     "projects", nullptr, [](const Record& r) { return QVariant::fromValue(r.projects); },
     [](Record& r, const QVariant& v) { r.projects = v.value<QList<int>>(); return true; }},
    {"outcome", "how it ended: outcomeWord()", Form::Text, "TEXT NOT NULL", "text NOT NULL", "outcome", "outcome",
     nullptr, [](const Record& r) { return QVariant(outcomeWord(r.outcome)); },
     [](Record& r, const QVariant& v) {
         // Refuses an unknown word in the same way as the action column, so a row with a foreign
         // outcome is not read as some default one.
         const auto outcome = outcomeFromWord(v.toString());
         if (outcome) r.outcome = *outcome;
         return outcome.has_value();
     }},
    {"exit_status", "the command line's exit status for it", Form::Number, "INTEGER NOT NULL", "integer NOT NULL",
     "exit_status", "exit_status", nullptr, [](const Record& r) { return QVariant(r.exitStatus); },
     [](Record& r, const QVariant& v) { r.exitStatus = v.toInt(); return true; }},
    {"commands", "the commands sent", Form::Number, "INTEGER NOT NULL", "integer NOT NULL", "commands", "commands",
     nullptr, [](const Record& r) { return QVariant(r.commands); },
     [](Record& r, const QVariant& v) { r.commands = v.toInt(); return true; }},
    {"retries", "the commands sent again", Form::Number, "INTEGER NOT NULL", "integer NOT NULL", "retries",
     "retries", nullptr, [](const Record& r) { return QVariant(r.retries); },
     [](Record& r, const QVariant& v) { r.retries = v.toInt(); return true; }},
    {"save_sent", "whether the save command was sent", Form::Flag, "INTEGER NOT NULL", "boolean NOT NULL",
     "save_sent", "save_sent", nullptr, [](const Record& r) { return QVariant(r.saveSent); },
     [](Record& r, const QVariant& v) { r.saveSent = v.toBool(); return true; }},
    {"verified", "whether the read-back showed the controller holds it", Form::Flag, "INTEGER NOT NULL",
     "boolean NOT NULL", "verified", "verified", nullptr, [](const Record& r) { return QVariant(r.verified); },
     [](Record& r, const QVariant& v) { r.verified = v.toBool(); return true; }},
    {"differences", "what the read-back found otherwise: differencesJson()", Form::Json, "TEXT NOT NULL",
     "jsonb NOT NULL", "differences", "differences", nullptr, [](const Record& r) { return QVariant(r.differences); },
     [](Record& r, const QVariant& v) { r.differences = v.toJsonArray(); return true; }},
    {"message", "what was said at its end", Form::Text, "TEXT NOT NULL", "text NOT NULL", "message", "message",
     nullptr, [](const Record& r) { return QVariant(r.message); },
     [](Record& r, const QVariant& v) { r.message = v.toString(); return true; }},
    {"content", "the project or backup JSON as the verify read it back", Form::Content, "BLOB", "bytea", "content",
     nullptr, nullptr, [](const Record& r) { return QVariant(r.content); },
     [](Record& r, const QVariant& v) { r.content = v.toByteArray(); return true; }},
    // The codes of what happened; rows of before have none ('').
    {"failure", "why it did not pass: failureWord(); empty in a record from before codes were kept", Form::Text,
     "TEXT NOT NULL DEFAULT ''", "text NOT NULL DEFAULT ''", "failure", "failure", "failure",
     [](const Record& r) { return QVariant(r.failure ? failureWord(*r.failure) : QString()); },
     [](Record& r, const QVariant& v) {
         // Three cases are kept apart: an empty text is a valid record without a code, a known
         // word sets the code, and any other word refuses the row. The reset comes first so that
         // the empty case leaves no earlier code behind.
         r.failure.reset();
         if (v.toString().isEmpty()) return true;
         r.failure = failureFromWord(v.toString());
         return r.failure.has_value();
     }},
    {"stopped", "where it stopped: {project, segment, command}, or {}", Form::Object, "TEXT NOT NULL DEFAULT '{}'",
     "jsonb NOT NULL DEFAULT '{}'", "stopped", "stopped", nullptr, [](const Record& r) { return QVariant(r.stopped); },
     [](Record& r, const QVariant& v) { r.stopped = v.toJsonObject(); return true; }},
    {"states", "each project's state: [{project, state}]", Form::Json, "TEXT NOT NULL DEFAULT '[]'",
     "jsonb NOT NULL DEFAULT '[]'", "states", "states", nullptr, [](const Record& r) { return QVariant(r.states); },
     [](Record& r, const QVariant& v) { r.states = v.toJsonArray(); return true; }},
}};

const char* const kFileTable = "records";
const char* const kServerTable = "stepper_records";
// A server time as the file keeps it: timeText()'s form.
const char* const kServerTimeText = "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'";

// A text bound as such even when null: the columns are NOT NULL.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s); }

QString compactJson(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonArray numbersJson(const QList<int>& numbers)
{
    QJsonArray array;
    for (int n : numbers) array.append(n);
    return array;
}

// Text that does not parse, or whose top level is of the other kind, gives an empty array or
// object here and no error. An empty text therefore reads as [] or {}.
QJsonArray jsonArray(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }
QJsonObject jsonObject(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Embeds content in a larger JSON value without losing what is not JSON: empty content becomes
// null, content that parses becomes a nested array or object, and anything else is carried as a
// plain string.
QJsonValue contentValue(const QByteArray& content)
{
    if (content.isEmpty()) return QJsonValue::Null;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) return QString::fromUtf8(content);
    if (doc.isArray()) return doc.array();
    return doc.object();
}

// What a store keeps of a value of the column's form.
QVariant stored(Store store, Form form, const QVariant& v)
{
    switch (form) {
    // The forms kept as text go through text() because a null QString would be bound as NULL,
    // which the NOT NULL columns refuse. An unset message is thus stored as ''.
    case Form::Text: return text(v.toString());
    case Form::Time: return text(timeText(v.toDateTime()));
    case Form::Number: return v.toInt();
    // The file's column is declared INTEGER and takes 1 or 0, while the server's is boolean and
    // needs a real bool.
    case Form::Flag: return store == Store::Server ? QVariant(v.toBool()) : QVariant(v.toBool() ? 1 : 0);
    case Form::Numbers: return text(compactJson(numbersJson(v.value<QList<int>>())));
    case Form::Json: return text(compactJson(v.toJsonArray()));
    case Form::Object: return text(compactJson(v.toJsonObject()));
    // Passed on without text(): the content column is declared without NOT NULL in both stores, so
    // a null is allowed.
    case Form::Content: return v;
    }
    // Reached only by a form outside the cases above. The switch has no default, so compilers that
    // check enum switches can point out a form added later.
    return v;
}

// The value of the column's form a store's row gives back, as
// selectRecords() reads it: the server's times and JSON as texts.
QVariant fromStored(Form form, const QVariant& v)
{
    switch (form) {
    case Form::Text: return v.toString();
    case Form::Time: return timeFromText(v.toString());
    case Form::Number: return v.toInt();
    case Form::Flag: return v.toBool();
    case Form::Numbers: {
        QList<int> numbers;
        // An element that is no integer becomes 0 and is not skipped, so the list keeps its
        // length.
        for (const QJsonValue& n : jsonArray(v.toString())) numbers.append(n.toInt());
        return QVariant::fromValue(numbers);
    }
    case Form::Json: return jsonArray(v.toString());
    case Form::Object: return jsonObject(v.toString());
    case Form::Content: return v.toByteArray();
    }
    return v;
}

// A column's expression in a store's select, and its placeholder in its
// insert: the server's times and JSON travel as texts.
QString selected(Store store, const Column& c)
{
    const QString name = QLatin1String(c.name);
    if (store == Store::File) return name;
    switch (c.form) {
    // The AS keeps the column's own name on the expression, which RowReader needs to find it. The
    // Z in the format is a literal and to_char() writes a timestamptz in the session's time zone,
    // so the text is true only in a session that runs in UTC.
    case Form::Time: return QStringLiteral("to_char(%1, %2) AS %1").arg(name, QLatin1String(kServerTimeText));
    case Form::Numbers:
    case Form::Json:
    case Form::Object: return QStringLiteral("%1::text AS %1").arg(name);
    default: return name;
    }
}

QString placeholder(Store store, const Column& c)
{
    if (store == Store::File) return QStringLiteral("?");
    switch (c.form) {
    // An empty text cannot be cast to a timestamp and would fail the whole insert. NULLIF turns it
    // into NULL first, which the server's time columns accept because they are declared without
    // NOT NULL.
    case Form::Time: return QStringLiteral("CAST(NULLIF(?, '') AS timestamptz)");
    case Form::Numbers:
    case Form::Json:
    case Form::Object: return QStringLiteral("CAST(? AS jsonb)");
    default: return QStringLiteral("?");
    }
}

QString names()
{
    QStringList out;
    for (const Column& c : kColumns) out << QLatin1String(c.name);
    return out.join(QLatin1String(", "));
}

// The start time follows the indexed column, so rows with an equal station or serial lie in time
// order within the index. The start column itself is named once, not twice. It is recognised by
// address, so c must refer to the entry in kColumns and not to a copy.
QString indexKeys(const Column& c)
{
    const Column& start = startColumn();
    if (&c == &start) return QLatin1String(start.name);
    return QLatin1String(c.name) + QLatin1String(", ") + QLatin1String(start.name);
}

}  // namespace

const std::array<Column, kColumnCount>& columns() { return kColumns; }

// Found by position, as the entry right after the id; indexKeys() builds each index on it.
const Column& startColumn() { return kColumns[1]; }

QString tableName(Store store) { return QLatin1String(store == Store::File ? kFileTable : kServerTable); }

// Has no IF NOT EXISTS, so it fails on a table that is already there, unlike the statements from
// indexes(). On the server it adds two columns that are not in kColumns, seq and arrived_at.
// insertRecords() does not name them, so the database fills them itself.
QString createTable(Store store)
{
    QStringList declared;
    for (const Column& c : kColumns) {
        declared << QLatin1String(c.name) + QLatin1Char(' ') +
                        QLatin1String(store == Store::File ? c.fileType : c.serverType);
        // Right after the key, where servers of every version have it.
        if (store == Store::Server && &c == &kColumns.front())
            declared << QStringLiteral("seq bigint GENERATED ALWAYS AS IDENTITY");
    }
    if (store == Store::Server) declared << QStringLiteral("arrived_at timestamptz NOT NULL DEFAULT now()");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(tableName(store), declared.join(QLatin1String(", ")));
}

std::vector<Index> indexes(Store store)
{
    std::vector<Index> out;
    for (const Column& c : kColumns) {
        if (!c.index) continue;
        // The table name goes in front because index names share one namespace across tables. For
        // the file's station column this gives records_station on (station, started_at).
        const QString name = tableName(store) + QLatin1Char('_') + QLatin1String(c.index);
        out.push_back({name, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                 .arg(name, tableName(store), indexKeys(c))});
    }
    return out;
}

// Gives one statement for each column from kFirstCodeColumn to the end of the table, so columns
// placed after that point count as added later too. Their NOT NULL needs the DEFAULT beside it, or
// rows already in the table would have no value to take. The statements fail when the column
// exists, so they suit only a table that lacks it.
QStringList addCodeColumns(Store store)
{
    QStringList out;
    for (std::size_t i = kFirstCodeColumn; i < kColumnCount; ++i) {
        const Column& c = kColumns[i];
        out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(tableName(store), QLatin1String(c.name),
                        QLatin1String(store == Store::File ? c.fileType : c.serverType));
    }
    return out;
}

const Column& failureColumn() { return kColumns[kFirstCodeColumn]; }

// A position counted by hand from zero: an entry put in before the message column moves it, and
// this number must follow.
const Column& messageColumn() { return kColumns[19]; }

// Lets a table that lacks some columns be read like a full one: each name in absent is replaced by
// a constant under that name, so the result has the same columns either way. The statement neither
// filters nor sorts.
QString selectRecords(Store store, const QStringList& absent)
{
    QStringList expressions;
    for (const Column& c : kColumns) {
        const QString name = QLatin1String(c.name);
        if (!absent.contains(name)) {
            expressions << selected(store, c);
            continue;
        }
        // As its rows take it when the column is added: its declaration's default.
        const QString type = QLatin1String(store == Store::File ? c.fileType : c.serverType);
        // Takes what follows the first " DEFAULT " in the declaration. "TEXT NOT NULL DEFAULT
        // '{}'" gives '{}' with its quotes, ready for use as an SQL literal, while "BLOB" gives an
        // empty string and so NULL. The default must therefore stay last in a declaration.
        const QString value = type.section(QStringLiteral(" DEFAULT "), 1);
        expressions << QStringLiteral("%1 AS %2").arg(value.isEmpty() ? QStringLiteral("NULL") : value, name);
    }
    return QStringLiteral("SELECT %1 FROM %2").arg(expressions.join(QLatin1String(", ")), tableName(store));
}

// Builds one statement for count rows, so the caller binds the boundValues() of each record one
// after another. For two rows the VALUES part is two bracketed groups. A count of 0 leaves VALUES
// with nothing behind it, which is not valid SQL, and the database's limit on bound parameters
// caps it from above.
QString insertRecords(Store store, std::size_t count)
{
    QStringList placeholders;
    for (const Column& c : kColumns) placeholders << placeholder(store, c);
    const QString row = QLatin1Char('(') + placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(tableName(store), names(), QStringList(qsizetype(count), row).join(QLatin1String(", ")));
}

QVariantList boundValues(Store store, const Record& record)
{
    QVariantList values;
    values.reserve(qsizetype(kColumnCount));
    for (const Column& c : kColumns) values << stored(store, c.form, c.get(record));
    return values;
}

// Looks the positions up once by name, so rows can be read without a search for each value and the
// order in the select does not matter. The query must already have been executed, because an
// inactive one has an empty record. A missing column gets -1, for which the query returns an
// invalid value.
RowReader::RowReader(const QSqlQuery& query) : query_(query)
{
    const QSqlRecord fields = query.record();
    for (std::size_t i = 0; i < kColumnCount; ++i) at_[i] = fields.indexOf(QLatin1String(kColumns[i].name));
}

std::optional<Record> RowReader::record() const
{
    Record r;
    bool ours = true;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        const Column& c = kColumns[i];
        // The setter stands before the && so that it runs for each column, and one refusal keeps
        // ours false to the end.
        ours = c.set(r, fromStored(c.form, query_.value(at_[i]))) && ours;
    }
    if (!ours) return std::nullopt;
    return r;
}

// Reads the id column alone, so a row that record() refuses can still be named.
QString RowReader::id() const { return query_.value(at_[0]).toString(); }

// Numbers, flags and JSON forms stay typed, nested values here, whereas stored() flattens lists
// and objects to text for a database column.
QJsonValue jsonValue(const Column& c, const Record& record)
{
    const QVariant v = c.get(record);
    switch (c.form) {
    case Form::Text: return v.toString();
    case Form::Time: return timeText(v.toDateTime());
    case Form::Number: return v.toInt();
    case Form::Flag: return v.toBool();
    case Form::Numbers: return numbersJson(v.value<QList<int>>());
    case Form::Json: return v.toJsonArray();
    case Form::Object: return v.toJsonObject();
    case Form::Content: return contentValue(v.toByteArray());
    }
    return {};
}

// Returns the bare text of one field without quoting. The JSON forms contain commas and quotes, so
// whoever joins the fields has to escape them. Times go through localTimeText(), unlike the
// timeText() used for storage and JSON.
QString csvText(const Column& c, const Record& record)
{
    const QVariant v = c.get(record);
    switch (c.form) {
    case Form::Text: return v.toString();
    case Form::Time: return localTimeText(v.toDateTime());
    case Form::Number: return QString::number(v.toInt());
    case Form::Flag: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Form::Numbers: {
        QStringList numbers;
        for (int n : v.value<QList<int>>()) numbers << QString::number(n);
        // Joined by blanks, so projects 1, 2 and 5 become "1 2 5" with no comma inside the field.
        return numbers.join(QLatin1Char(' '));
    }
    case Form::Json: return compactJson(v.toJsonArray());
    case Form::Object: return compactJson(v.toJsonObject());
    // Bytes that are not valid UTF-8 turn into replacement characters, so this text cannot serve
    // to restore such content exactly.
    case Form::Content: return QString::fromUtf8(v.toByteArray());
    }
    return {};
}

}  // namespace stepper::records
