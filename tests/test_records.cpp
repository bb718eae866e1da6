// The record store on real SQLite files: every field kept, the filters and
// their order, the newest pass of a serial, the JSON and CSV forms, files it
// must refuse, where the records are, two stores on one file, a full disk.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "records/columns.h"
#include "records/record_store.h"

using namespace stepper::records;

namespace {

// Runs the record store against real SQLite files in a temporary folder: records built here are
// written through one store and read back through another store, a raw connection or the JSON and
// CSV forms, and must agree. Before each test run init() names a fresh path, so tests share the
// folder but not their records. Raw goes around the store to shape or inspect files the store
// would not make that way. The program is also its own helper: main() looks at the arguments
// first, and with --open-for-write or --add-many and a path it does that one job and exits.
const char* const kOpenForWrite = "--open-for-write";
const char* const kAddMany = "--add-many";
// Added by each of the three processes of threeProcessesAddAtOnce(), so that file must end with 3
// * 150 = 450 records. The parent and its children agree on the number because they are the same
// program.
constexpr int kManyRecords = 150;

// Minutes after 08:00 UTC on a fixed day, so expected texts do not depend on the clock: at(20,
// 234) is 08:20:00.234, and at(-540) is 23:00 on the day before.
QDateTime at(int minute, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()).addSecs(60 * minute).addMSecs(ms);
}

// Every field set, none to its default; texts that need care in SQL, JSON
// and CSV.
Record full()
{
    Record r;
    r.id = newRecordId();
    // Milliseconds on both times: 234 shows a fraction that was cut off, and 5 one written without
    // its leading zeros, .5 for .005.
    r.startedAt = at(20, 234);
    r.endedAt = at(21, 5);
    // The comma and the double quotes make this field need quoting in CSV; the Chinese text shows
    // a wrong encoding.
    r.station = QStringLiteral("线 2, 工位 \"B\"");
    // The single quote would end the SQL text early if the value were pasted into the statement
    // instead of bound to it.
    r.operatorName = QStringLiteral("王工'); DROP TABLE records; --");
    r.program = QStringLiteral("stepper-cli 2.0.0");
    r.action = Action::Restore;
    r.port = QStringLiteral("/dev/ttyUSB3");
    r.serial = QStringLiteral("SN-0042");
    r.fileName = QStringLiteral("备份 12月.json");
    r.fileSha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    r.projects = {1, 2, 5, 15};
    r.outcome = Outcome::Cancelled;
    r.exitStatus = 5;
    r.commands = 112;
    r.retries = 3;
    r.saveSent = true;
    r.verified = true;
    // The text member is the prose shown for a record without codes: olderFileUpgradedInPlace()
    // resets the failure and expects differenceTexts() to give back just this string.
    r.differences = QJsonArray{QJsonObject{{"project", 3},
                                           {"segment", 2},
                                           {"field", "speed_rpm"},
                                           {"expected", 650},
                                           {"found", 603},
                                           {"text", QStringLiteral("工程 3 第 2 段 电机运行速度（RPM）：文件中 650，控制器中 603")}}};
    // Starts like a spreadsheet formula and runs over two lines. While the failure below is set,
    // the CSV shows words made from the codes instead, so a test of the prose in CSV resets the
    // failure first, as csvFields() does.
    r.message = QStringLiteral("=cmd|' /C calc'!A0\n第二行");
    // The spacing, the line break inside and the newline at the end would be lost if the content
    // were parsed and written anew; it has to come back byte for byte.
    r.content = QByteArray("{\"format\": \"stepper-backup\", \"version\": 1,\n \"projects\": []}\n");
    // This makes the record one with codes. The tests of older files reset it and empty stopped
    // and states, the fields those files have no columns for.
    r.failure = Failure::EchoDiffers;
    r.stopped = QJsonObject{{"project", 3}, {"segment", 2}, {"command", "set-run-distance"}};
    r.states = QJsonArray{QJsonObject{{"project", 1}, {"state", "saved"}}, QJsonObject{{"project", 3}, {"state", "stopped"}}};
    return r;
}

// A record as the filters see it.
Record unit(const QString& id, const QString& serial, const QString& station, Outcome outcome, int minute)
{
    // Ends one minute after it starts. The codes are left unset, so a test that counts failures by
    // kind sets the failure itself.
    Record r;
    r.id = id;
    r.serial = serial;
    r.station = station;
    r.outcome = outcome;
    r.action = Action::Station;
    r.startedAt = at(minute);
    r.endedAt = at(minute + 1);
    return r;
}

// Keeps the order of the records, so one comparison of id lists checks both which records were
// found and how they were sorted.
QStringList ids(const std::vector<Record>& records)
{
    QStringList out;
    for (const Record& r : records) out << r.id;
    return out;
}

// Every field, times as instants, content byte for byte.
void compareRecords(const Record& got, const Record& want)
{
    // The JSON covers the fields in one comparison, but it hides some differences: content appears
    // parsed, without its spacing, and a time appears as UTC text whatever its zone was. Hence the
    // checks of single fields after it. A failed QCOMPARE returns from this helper only; the
    // caller goes on, though the test is already marked as failed.
    QCOMPARE(QJsonDocument(recordToJson(got)).toJson(), QJsonDocument(recordToJson(want)).toJson());
    QCOMPARE(got.startedAt, want.startedAt);
    QCOMPARE(got.endedAt, want.endedAt);
    // QDateTime calls the same instant in two zones equal, so the comparisons above do not show
    // the zone; what is read back must be in UTC.
    QCOMPARE(got.startedAt.timeSpec(), Qt::UTC);
    QCOMPARE(got.content, want.content);
    QCOMPARE(got.projects, want.projects);
    QCOMPARE(got.differences, want.differences);
}

// Lines of RFC 4180 CSV back into fields.
QList<QStringList> parseCsv(const QString& text)
{
    // One pass over the characters with `quoted` as the only state: inside quotes commas and line
    // breaks are text, outside them a comma ends the field and CRLF ends the row. The line
    // "a,""b""",c gives the two fields a,"b" and c.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote character. This must be
            // tested before the closing quote, and ++i skips the second of the pair, which would
            // otherwise end the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            // Only CR and LF together end a row. A lone CR or LF outside quotes is taken as text,
            // so rows ended by LF alone run together and show as a wrong number of rows and
            // fields.
            row << field;
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) rows << (row << field);  // no CRLF at the end: shows as an extra row
    return rows;
}

// The first word of a column's declaration, its type; whether the
// declaration says the word given.
QString declaredType(const char* declaration) { return QString::fromLatin1(declaration).section(QLatin1Char(' '), 0, 0); }
bool declares(const char* declaration, const char* words) { return QLatin1String(declaration).contains(QLatin1String(words)); }

// The indexed columns of the table, by name.
QStringList indexedColumns()
{
    QStringList out;
    for (const Column& c : columns())
        if (c.index) out << QLatin1String(c.name);
    return out;
}

// A raw connection of our own to a file, for making files the store must refuse.
class Raw;
bool dropCodeColumns(Raw& raw);

// One connection that lives as long as the object. Qt keeps connections in a registry by name, so
// each Raw registers under a name of its own. A file that cannot be opened is not reported at
// once: exec() then gives false, value() an invalid value and rows() an empty list. Used as a
// temporary, as in Raw(path_).value(...), it is closed again by the end of the statement.
class Raw {
public:
    explicit Raw(const QString& path)
    {
        // The handle stays local, because Qt wants no QSqlDatabase object left when the connection
        // is removed; the other methods fetch the connection by its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        ok_ = db.open();
    }
    ~Raw()
    {
        // The temporary handle is gone at the end of this statement, before removeDatabase() runs.
        // Passing false keeps database() from trying to open a connection that is not open.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return ok_ && q.exec(sql);
    }
    QVariant value(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // The first column of the first row; an invalid QVariant when the file is not open, the
        // statement fails or there is no row.
        return ok_ && q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // Every row of a query, each field by its name.
    QList<QSqlRecord> rows(const QString& sql)
    {
        QList<QSqlRecord> out;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // A failed statement gives the same empty list as one without rows; callers notice it
        // through the size or the names they expect.
        if (ok_ && q.exec(sql))
            while (q.next()) out << q.record();
        return out;
    }

private:
    // The object's address is unique among the Raw objects alive at one time. It may come back for
    // a later one, and by then the destructor has removed the old connection.
    QString name_ = QStringLiteral("raw-%1").arg(quintptr(this));
    bool ok_ = false;
};

// A file of this layout made one of before codes were kept: the code
// columns and their index gone, as a version 2 file has none.
bool dropCodeColumns(Raw& raw)
{
    // The index goes first, since SQLite refuses to drop a column that an index still uses. It is
    // recognised by the failure column's name in its CREATE statement.
    for (const Index& index : indexes(Store::File))
        if (index.create.contains(QLatin1String(failureColumn().name)) && !raw.exec(QStringLiteral("DROP INDEX ") + index.name))
            return false;
    // The code columns are the last ones of the table, from kFirstCodeColumn to the end, so
    // dropping them leaves the older columns in their order.
    for (std::size_t i = kFirstCodeColumn; i < kColumnCount; ++i)
        if (!raw.exec(QStringLiteral("ALTER TABLE records DROP COLUMN ") + QLatin1String(columns()[i].name))) return false;
    return true;
}

// Opens path for writing as a user that owns none of the files: in this
// process, or as nobody when this one is root (root writes anything).
// The error, empty when it opened.
QString openForWriteAsUser(const QString& path)
{
    if (::geteuid() != 0) {
        RecordStore store;
        return store.open(path, RecordStore::Mode::Write) ? QString() : store.error();
    }
    QProcess child;
    // The child is this same program with --open-for-write, which main() answers with status 0, or
    // with the store's error on standard output and status 1. Clearing the supplementary groups
    // matters: root's groups could otherwise still give access to the file.
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                            QLatin1String(kOpenForWrite), path});
    // A child that could not run comes back as a text in parentheses. The caller looks for the
    // store's own words, so this fails the test and shows the cause instead of passing for a
    // refusal.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("(setpriv did not run: %1)").arg(child.errorString());
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // An empty result means that the file opened, so a child that failed without a word gets a
    // text put in for it.
    return child.exitCode() == 0 ? QString() : said.isEmpty() ? QStringLiteral("(no error said)") : said;
}

// A records file of `count` records added by the store, each with a
// content of about a page, as a unit's project read back is: the table
// and its indexes are trees of more than one page.
bool buildRecords(const QString& path, int count)
{
    RecordStore store;
    if (!store.open(path, RecordStore::Mode::Write)) return false;
    for (int i = 0; i < count; ++i) {
        // The serials are padded to six digits, SN-000000, SN-000001 and so on, so they sort as
        // text in the order they were added. The start times rise with them, one minute each.
        Record r = unit(newRecordId(), QStringLiteral("SN-%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("l"),
                        Outcome::Pass, i);
        r.content = QByteArray(3000, char('a' + i % 26));
        if (!store.add(r)) return false;
    }
    return true;
}

// Page `page` (from 1) of a closed SQLite file, overwritten with garbage.
bool damagePage(const QString& path, qint64 page, qint64 pageSize)
{
    QFile f(path);
    // Pages count from 1, so with pages of 4096 bytes page 2 starts at byte 4096. ReadWrite keeps
    // the rest of the file, where WriteOnly alone would truncate it.
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize)) return false;
    QByteArray garbage(int(pageSize), '\0');
    // A fixed pattern, the same on each run. Its first byte is 0xa5, none of the b-tree page types
    // of SQLite's file format (2, 5, 10 and 13), so a read of the page as part of a tree fails.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char(0xa5 ^ (i * 7));
    return f.write(garbage) == pageSize;
}

}  // namespace

// Qt Test calls the private slots as tests, one that has a _data method once for each of its rows,
// with init() before each call. A test may count on path_ naming no file yet, and should not count
// on anything an earlier test left behind.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        // Counts up for data rows too: records-1.sqlite, records-2.sqlite and so on. Only the name
        // is made here, because some tests need the file to be missing at first.
        path_ = dir_.filePath(QStringLiteral("records-%1.sqlite").arg(++files_));
    }

    void everyFieldRoundTrips()
    {
        const Record record = full();
        Record bare;  // null texts, no projects, no differences, no content
        bare.id = newRecordId();
        bare.startedAt = at(1);
        // A time given with an offset is kept as the same instant in UTC.
        Record offset = full();
        offset.id = newRecordId();
        // 02:20:01.234 on the 16th, eight hours ahead of UTC, is 18:20:01.234 on the 15th, so the
        // date has to change along with the hour.
        offset.startedAt = QDateTime(QDate(2026, 12, 16), QTime(2, 20, 1, 234), QTimeZone(8 * 3600));
        {
            RecordStore store;
            QVERIFY2(store.open(path_, RecordStore::Mode::Write), qPrintable(store.error()));
            QCOMPARE(store.path(), path_);
            for (const Record& r : {record, bare, offset}) QVERIFY2(store.add(r), qPrintable(store.add(r).error));
        }
        RecordStore store;  // read from the file, not from anything kept
        QVERIFY2(store.open(path_, RecordStore::Mode::Read), qPrintable(store.error()));
        for (const Record& want : {record, bare, offset}) {
            const auto got = store.byId(want.id);
            QVERIFY(got);
            compareRecords(*got, want);
        }
        // Spelled out in full here, since compareRecords() puts both sides through the same
        // recordToJson() and would not notice a wrong time format.
        QCOMPARE(recordToJson(*store.byId(offset.id)).value("started_at").toString(),
                 QStringLiteral("2026-12-15T18:20:01.234Z"));
        RecordFilter bySerial;
        bySerial.serial = record.serial;
        const Found found = store.find(bySerial);
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        // Both full records have this serial and the bare one has none. The one with the offset
        // starts at 18:20 UTC, ten hours after the other's 08:20, so it comes first.
        QCOMPARE(ids(found.records), (QStringList{offset.id, record.id}));
        compareRecords(found.records.back(), record);
        QVERIFY(!store.byId(newRecordId()));
    }

    void aRecordIsAddedOnce()
    {
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        Record first = full();
        QVERIFY(store.add(first));
        Record again = first;
        // The same id with another outcome, so the checks below can tell a refused record from one
        // that replaced the first: byId() must still say Cancelled.
        again.outcome = Outcome::Pass;
        const Added added = store.add(again);
        QVERIFY(!added);
        QVERIFY(added.error.contains(path_));
        QCOMPARE(store.byId(first.id)->outcome, Outcome::Cancelled);
        QCOMPARE(store.find({}).records.size(), std::size_t(1));
    }

    void filtersAndNewestFirst_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("station");
        QTest::addColumn<int>("outcome");  // -1: any
        QTest::addColumn<int>("since");    // minute, -1: none
        QTest::addColumn<int>("until");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        // -1 is a mark of this table alone: the test sets a filter only for values from 0 up, so
        // the store does not get to see it. A limit of 0 is passed on and means no limit.
        const int any = -1, pass = int(Outcome::Pass), fail = int(Outcome::Fail);
        QTest::newRow("all, newest start first") << "" << "" << any << any << any << 0
                                                 << QStringList{"f", "e", "d", "c", "b", "a"};
        QTest::newRow("serial") << "S1" << "" << any << any << any << 0 << QStringList{"e", "c", "a"};
        QTest::newRow("station") << "" << "line-2" << any << any << any << 0 << QStringList{"f", "d"};
        QTest::newRow("outcome") << "" << "" << fail << any << any << 0 << QStringList{"e", "b"};
        QTest::newRow("serial and outcome") << "S1" << "" << pass << any << any << 0 << QStringList{"c", "a"};
        // The records a to f start at minutes 0 to 50, ten apart, and d exactly at 30. Since 30
        // therefore takes d and until 30 leaves it out, so two ranges that meet at a time share no
        // record and miss none.
        QTest::newRow("since, inclusive") << "" << "" << any << 30 << any << 0 << QStringList{"f", "e", "d"};
        QTest::newRow("until, exclusive") << "" << "" << any << any << 30 << 0 << QStringList{"c", "b", "a"};
        QTest::newRow("since and until") << "" << "" << any << 20 << 40 << 0 << QStringList{"d", "c"};
        QTest::newRow("limit takes the newest") << "" << "" << any << any << any << 2 << QStringList{"f", "e"};
        // S1 has e, c and a. If the limit were applied before the filter, only f and e would be
        // looked at and e alone found.
        QTest::newRow("limit after the filter") << "S1" << "" << any << any << any << 2 << QStringList{"e", "c"};
        QTest::newRow("nothing matches") << "S9" << "" << any << any << any << 0 << QStringList{};
    }

    void filtersAndNewestFirst()
    {
        QFETCH(QString, serial);
        QFETCH(QString, station);
        QFETCH(int, outcome);
        QFETCH(int, since);
        QFETCH(int, until);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);

        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        // Added out of time order, so that the order found is by time.
        for (const Record& r : {unit("c", "S1", "line-1", Outcome::Pass, 20), unit("a", "S1", "line-1", Outcome::Pass, 0),
                                unit("f", "S3", "line-2", Outcome::Cancelled, 50),
                                unit("b", "S2", "line-1", Outcome::Fail, 10), unit("e", "S1", "line-1", Outcome::Fail, 40),
                                unit("d", "S2", "line-2", Outcome::Pass, 30)})
            QVERIFY(store.add(r));

        RecordFilter filter;
        filter.serial = serial;
        filter.station = station;
        // Outcome, since and until keep their defaults when the row has -1. Serial and station are
        // passed on even when empty, which means any.
        if (outcome >= 0) filter.outcome = Outcome(outcome);
        if (since >= 0) filter.since = at(since);
        if (until >= 0) filter.until = at(until);
        filter.limit = limit;
        const Found found = store.find(filter);
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QCOMPARE(ids(found.records), expected);
    }

    void sameStartNewerAddedFirst()
    {
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        // All three start at the same minute, so time cannot decide the order; the one added last
        // has to come first.
        for (const char* id : {"x", "y", "z"}) QVERIFY(store.add(unit(id, "S1", "line-1", Outcome::Pass, 5)));
        QCOMPARE(ids(store.find({}).records), (QStringList{"z", "y", "x"}));
    }

    void lastPassIsTheNewestPassOfThatSerial()
    {
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        // Later records of S1 exist, a failure at 30 and a cancellation at 40, but its newest pass
        // is at 20. The pass at 10 is added last of all, so going by the order of adding instead
        // of the start time would find the wrong one.
        for (const Record& r : {unit("old", "S1", "line-1", Outcome::Pass, 0), unit("new", "S1", "line-2", Outcome::Pass, 20),
                                unit("later-fail", "S1", "line-1", Outcome::Fail, 30),
                                unit("later-cancel", "S1", "line-1", Outcome::Cancelled, 40),
                                unit("other-serial", "S2", "line-1", Outcome::Pass, 50),
                                unit("between", "S1", "line-1", Outcome::Pass, 10)})
            QVERIFY(store.add(r));
        QCOMPARE(store.lastPass(QStringLiteral("S1"))->id, QStringLiteral("new"));
        QCOMPARE(store.lastPass(QStringLiteral("S2"))->id, QStringLiteral("other-serial"));
        QVERIFY(!store.lastPass(QStringLiteral("S3")));
        QVERIFY(!store.lastPass(QStringLiteral("s1")));  // a serial is matched exactly
    }

    void wordsReadBack()
    {
        // Gathered in sets, so the sizes checked below show that no two of the values tried share
        // a word.
        QSet<QString> actions, outcomes;
        for (Action a : {Action::Station, Action::Rework, Action::Write, Action::Restore, Action::Clear, Action::ClearAll}) {
            QCOMPARE(actionFromWord(actionWord(a)), a);
            actions << actionWord(a);
        }
        for (Outcome o : {Outcome::Pass, Outcome::Fail, Outcome::Cancelled}) {
            QCOMPARE(outcomeFromWord(outcomeWord(o)), o);
            outcomes << outcomeWord(o);
        }
        QCOMPARE(actions.size(), 6);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(actionWord(Action::ClearAll), QStringLiteral("clear-all"));
        // Near misses: another case, a blank for the hyphen, a longer form, and the empty text.
        // None of them may be taken for an action or an outcome.
        for (const char* word : {"", "Pass", "clear all", "passed"}) {
            QVERIFY(!actionFromWord(word));
            QVERIFY(!outcomeFromWord(word));
        }
    }

    void timeTextIsUtcWithMilliseconds()
    {
        // Seven milliseconds are written .007. The fixed width of each part is what lets the texts
        // sort as the times do.
        QCOMPARE(timeText(at(0, 7)), QStringLiteral("2026-12-15T08:00:00.007Z"));
        const QDateTime eastern(QDate(2026, 12, 16), QTime(2, 20, 1, 234), QTimeZone(8 * 3600));
        QCOMPARE(timeText(eastern), QStringLiteral("2026-12-15T18:20:01.234Z"));
        QCOMPARE(timeFromText(timeText(eastern)), eastern);
        QVERIFY(timeText(QDateTime()).isEmpty());
        // As texts they sort as the times do, which the store's order relies on.
        QVERIFY(timeText(at(0, 999)) < timeText(at(1)));
        // at(-540) is 23:00 on the evening before. The date stands first in the text, so it sorts
        // below 08:00 although 23 is the larger hour.
        QVERIFY(timeText(at(-60 * 9)) < timeText(at(0)));
    }

    // The JSON says what the record holds: the CSV's columns and the content.
    void jsonHoldsTheRecord()
    {
        const Record r = full();
        const QJsonObject json = recordToJson(r);
        QStringList columns = parseCsv(csvHeader()).value(0);
        columns << QStringLiteral("content");
        // QJsonObject gives its keys sorted, so the column names are sorted before the comparison;
        // this checks which keys there are, not their order.
        QCOMPARE(QStringList(json.keys()), [&] { columns.sort(); return columns; }());

        QCOMPARE(json.value("id").toString(), r.id);
        QCOMPARE(timeFromText(json.value("started_at").toString()), r.startedAt);
        QCOMPARE(timeFromText(json.value("ended_at").toString()), r.endedAt);
        QCOMPARE(json.value("operator").toString(), r.operatorName);
        QCOMPARE(actionFromWord(json.value("action").toString()), r.action);
        QCOMPARE(outcomeFromWord(json.value("outcome").toString()), r.outcome);
        QCOMPARE(json.value("projects").toArray(), (QJsonArray{1, 2, 5, 15}));
        QCOMPARE(json.value("exit_status").toInt(), r.exitStatus);
        QCOMPARE(json.value("save_sent").toBool(), true);
        QCOMPARE(json.value("differences").toArray(), r.differences);
        QCOMPARE(json.value("message").toString(), r.message);
        // The content is the JSON it holds, not a string of it.
        QCOMPARE(json.value("content").toObject(), QJsonDocument::fromJson(r.content).object());

        Record none = r;
        none.content.clear();
        QVERIFY(recordToJson(none).value("content").isNull());
        // Text that does not parse as JSON is given as a string, so it still shows in the output.
        // Empty content, just above, gives null instead.
        none.content = "not json";
        QCOMPARE(recordToJson(none).value("content").toString(), QStringLiteral("not json"));
    }

    // A file the store makes has the table's columns, in its order, each of
    // its type, NOT NULL and key as declared; and an index led by each
    // indexed column, no other of its own.
    void fileTablesFollowTheColumns()
    {
        {
            // Opening for writing is what makes the tables. The block closes the store before the
            // raw connection looks at the file.
            RecordStore store;
            QVERIFY2(store.open(path_, RecordStore::Mode::Write), qPrintable(store.error()));
        }
        Raw raw(path_);
        const QList<QSqlRecord> info = raw.rows(QStringLiteral("PRAGMA table_info(records)"));
        QCOMPARE(info.size(), qsizetype(columns().size()));
        // table_info lists the columns in the table's own order, so comparing by position checks
        // the order along with the names.
        for (std::size_t i = 0; i < columns().size(); ++i) {
            const Column& c = columns()[i];
            const QSqlRecord& got = info[qsizetype(i)];
            QCOMPARE(got.value("name").toString(), QLatin1String(c.name));
            QCOMPARE(got.value("type").toString(), declaredType(c.fileType));
            QCOMPARE(got.value("notnull").toBool(), declares(c.fileType, "NOT NULL"));
            // table_info gives a column's place in the primary key, 1 for a key of one column and
            // 0 for a column outside it, which toBool() turns into yes or no.
            QCOMPARE(got.value("pk").toBool(), declares(c.fileType, "PRIMARY KEY"));
        }
        QStringList leading;
        for (const QSqlRecord& index : raw.rows(QStringLiteral("PRAGMA index_list(records)"))) {
            // Origin c marks an index made by CREATE INDEX. The one SQLite makes by itself for the
            // primary key has another origin and is passed over.
            if (index.value("origin").toString() != QLatin1String("c")) continue;  // the key's own
            const QString name = index.value("name").toString();
            const QList<QSqlRecord> keys = raw.rows(QStringLiteral("PRAGMA index_info(%1)").arg(name));
            QVERIFY2(!keys.isEmpty(), qPrintable(name));
            // index_info lists the columns in index order, so the front one leads. Columns behind
            // it are not compared with the declarations here.
            leading << keys.front().value("name").toString();
        }
        // Sorted because the order of the indexes does not matter. They stay lists and not sets,
        // so a second index led by the same column would still show.
        leading.sort();
        QStringList indexed = indexedColumns();
        indexed.sort();
        QCOMPARE(leading, indexed);
    }

    // A file of this layout that lacks one of the indexes, as files that an
    // earlier program made lack the station's, gets it back when a store
    // opens it for writing, in the same version; a reader changes nothing.
    void missingIndexMadeOnWrite()
    {
        const Record kept = full();
        {
            RecordStore store;
            QVERIFY(store.open(path_, RecordStore::Mode::Write));
            QVERIFY(store.add(kept));
        }
        // Each call opens a connection of its own and closes it again, so it sees what is
        // committed to the file, and no connection of the test is left in the way of the next
        // store.
        const auto version = [&] { return Raw(path_).value(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(); };
        const auto hasIndex = [&](const QString& name) {
            return Raw(path_).value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(name)).toInt() == 1;
        };
        const int made = version();
        // One index is missing at a time: the store opened for writing at the end of a round puts
        // it back, so the next round starts with all of them in place.
        for (const Index& index : indexes(Store::File)) {
            QVERIFY(Raw(path_).exec(QStringLiteral("DROP INDEX %1").arg(index.name)));
            {
                RecordStore reader;
                QVERIFY2(reader.open(path_, RecordStore::Mode::Read), qPrintable(reader.error()));
                compareRecords(*reader.byId(kept.id), kept);
            }
            QVERIFY2(!hasIndex(index.name), qPrintable(index.name));
            RecordStore store;
            QVERIFY2(store.open(path_, RecordStore::Mode::Write), qPrintable(store.error()));
            // Looked up through another connection while the store is still open, so the index
            // must be committed by open() and not wait for the first record.
            QVERIFY2(hasIndex(index.name), qPrintable(index.name));
            QCOMPARE(version(), made);
            compareRecords(*store.byId(kept.id), kept);
        }
    }

    // The JSON has the table's keys and the CSV its headers, in its order;
    // each column of a record shows in the JSON at its key, in the CSV
    // under its header, and nowhere else.
    void formsFollowTheColumns()
    {
        QStringList headers, keys;
        for (const Column& c : columns()) {
            keys << QLatin1String(c.jsonKey);
            // csvHeader is null for a column that the CSV leaves out; a null pointer must not
            // reach QLatin1String as a header.
            if (c.csvHeader) headers << QLatin1String(c.csvHeader);
        }
        QCOMPARE(parseCsv(csvHeader()).value(0), headers);
        keys.sort();
        QCOMPARE(QStringList(recordToJson(full()).keys()), keys);

        const Record given = full();
        const Record blank;
        const QJsonObject blankJson = recordToJson(blank);
        const QStringList blankCsv = parseCsv(recordToCsv(blank)).value(0);
        for (const Column& c : columns()) {
            // A blank record with one field copied from the full one: whatever then differs from
            // the blank forms must belong to this column. A getter or setter that touched another
            // field would change the wrong key. This is also why full() sets each field to
            // something other than its default, as a default would change nothing and fail here.
            Record one = blank;
            QVERIFY(c.set(one, c.get(given)));
            const QJsonObject json = recordToJson(one);
            // Both sides are yes or no and must be equal, so the check fails in both directions:
            // when a foreign key changed, and when the column's own key did not. The loop over the
            // CSV fields below works the same way.
            for (const QString& key : json.keys())
                QVERIFY2((json.value(key) != blankJson.value(key)) == (key == QLatin1String(c.jsonKey)),
                         qPrintable(QLatin1String(c.name) + QLatin1String(" at ") + key));
            const QStringList csv = parseCsv(recordToCsv(one)).value(0);
            QCOMPARE(csv.size(), headers.size());
            // The failure makes a record one with codes, which the CSV's
            // message says in the reader's words.
            const auto saysIt = [&](const QString& header) {
                // The column is recognised by its address, so failureColumn() has to refer to the
                // element of columns() itself and not to a copy.
                return &c == &failureColumn() && header == QLatin1String(messageColumn().csvHeader);
            };
            for (qsizetype i = 0; i < headers.size(); ++i)
                QVERIFY2((csv[i] != blankCsv[i]) == ((c.csvHeader && headers[i] == QLatin1String(c.csvHeader)) || saysIt(headers[i])),
                         qPrintable(QLatin1String(c.name) + QLatin1String(" under ") + headers[i]));
        }
    }

    // Parsed as RFC 4180, a line gives back every field's text; one that
    // would start a formula only gets a ' in front.
    void csvFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("plain") << "完成，已校验" << false;
        QTest::newRow("comma") << "a,b" << false;
        QTest::newRow("quotes") << "say \"hi\"" << false;
        QTest::newRow("line breaks") << "one\r\ntwo\nthree" << false;
        // The equals sign is not the first character, so no guard is added: only the start of a
        // field decides.
        QTest::newRow("quote inside later") << "x=\"1\"" << false;
        QTest::newRow("equals") << "=SUM(A1:A9)" << true;
        QTest::newRow("plus") << "+1" << true;
        QTest::newRow("minus") << "-2+3" << true;
        QTest::newRow("at") << "@cmd" << true;
        // A tab or a carriage return in front counts as the start of a formula too, here and in
        // the next row; the line breaks further inside a text, above, do not.
        QTest::newRow("tab") << "\t=1" << true;
        QTest::newRow("carriage return") << "\r=1" << true;
        QTest::newRow("formula with a comma and quotes") << "=HYPERLINK(\"http://x\",\"y\")" << true;
        QTest::newRow("empty") << "" << false;
    }

    void csvFields()
    {
        QFETCH(QString, text);
        QFETCH(bool, guarded);

        const QStringList header = parseCsv(csvHeader()).value(0);
        // The places are looked up by header, so the test does not depend on the order of the
        // columns. indexOf() gives -1 for a missing one, which is ruled out before it is used as
        // an index.
        const int messageAt = header.indexOf(QStringLiteral("message"));
        const int stationAt = header.indexOf(QStringLiteral("station"));
        QVERIFY(messageAt >= 0 && stationAt >= 0);

        Record r = full();
        r.failure.reset();  // a record of before, whose CSV says its own prose
        r.message = text;
        // The same text goes into a second column, to show that quoting and guarding are not
        // particular to the message.
        r.station = text;
        const QString line = recordToCsv(r);
        QVERIFY(line.endsWith(QLatin1String("\r\n")));
        const QList<QStringList> rows = parseCsv(line);
        // Still one row when the text holds CRLF itself: without quotes around the field the row
        // would split there.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].size(), header.size());
        // A guarded text keeps all its characters behind the mark: =SUM(A1:A9) comes back as
        // '=SUM(A1:A9).
        const QString want = guarded ? QLatin1Char('\'') + text : text;
        QCOMPARE(rows[0][messageAt], want);
        QCOMPARE(rows[0][stationAt], want);
    }

    // Every other column is the JSON's value as text, the times the same
    // instants in the reader's zone; a file of header and rows parses to as
    // many rows.
    void csvAgreesWithJson()
    {
        Record r = full();
        r.message = QStringLiteral("plain");
        r.operatorName = QStringLiteral("王工");
        const QStringList header = parseCsv(csvHeader()).value(0);
        const QStringList row = parseCsv(recordToCsv(r)).value(0);
        const QJsonObject json = recordToJson(r);
        QCOMPARE(row.size(), header.size());
        for (int i = 0; i < header.size(); ++i) {
            // The CSV's header is used as the JSON's key, so this test needs a column to have the
            // same name in both forms.
            const QJsonValue v = json.value(header[i]);
            if (header[i].endsWith(QLatin1String("_at"))) {
                // Checked as exact text and then read back, because the local form has to carry
                // enough to give the same instant again, to the millisecond.
                QCOMPARE(row[i], localTimeText(timeFromText(v.toString())));
                QCOMPARE(timeFromText(row[i]), timeFromText(v.toString()));
                continue;
            }
            // The kind of the JSON value decides the text: true or false, whole digits, or compact
            // JSON for objects and arrays. The branch for projects must stand before the one for
            // arrays, since the CSV writes 1 2 5 15 there and not [1,2,5,15].
            QString want;
            if (v.isString()) want = v.toString();
            else if (v.isBool()) want = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            else if (v.isDouble()) want = QString::number(v.toInt());
            else if (header[i] == QLatin1String("projects")) want = QStringLiteral("1 2 5 15");
            else if (v.isObject()) want = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            else want = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
            // The CSV says what happened in the reader's words; the JSON has the codes.
            if (header[i] == QLatin1String("message")) want = recordText(r);
            QCOMPARE(row[i], want);
        }
        Record second = unit(QStringLiteral("u2"), QStringLiteral("S2"), QStringLiteral("=1"), Outcome::Fail, 3);
        second.message = QStringLiteral("two\nlines, \"quoted\"");
        // The header and two records make 3 rows; the line break inside the second record's
        // message must not make a fourth.
        QCOMPARE(parseCsv(csvHeader() + recordToCsv(full()) + recordToCsv(second)).size(), 3);
    }

    // A serial number is 1 to kMaxSerialLength printable characters: the
    // caller trims the blanks at its ends.
    void serialNumbers_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("says");  // empty: taken

        const QString longest(kMaxSerialLength, QLatin1Char('9'));
        QTest::newRow("plain") << "SN-0042" << "";
        QTest::newRow("one character") << "7" << "";
        QTest::newRow("blanks inside") << "A 17 B" << "";
        QTest::newRow("Chinese") << "批次三-0042" << "";
        QTest::newRow("longest") << longest << "";
        // U+1F600 takes two UTF-16 units, so this text has a size() of twice kMaxSerialLength and
        // is still taken: the limit counts characters, not units.
        QTest::newRow("astral characters count once") << QString::fromUcs4(U"\U0001F600").repeated(kMaxSerialLength) << "";
        QTest::newRow("empty") << "" << "序列号为空";
        QTest::newRow("one too long") << longest + QLatin1Char('9') << "序列号超过";
        // The expected text is only a part of the message. A control character is named by its
        // code point, since printed as it is it would not be seen.
        QTest::newRow("tab") << "SN\t42" << "U+0009";
        QTest::newRow("escape") << "SN\x1b[2J" << "U+001B";
        QTest::newRow("line break") << "SN\n42" << "U+000A";
        QTest::newRow("delete") << "SN\x7f" << "U+007F";
        // Half of a pair such as the character above takes, and no character by itself; it has no
        // valid form in UTF-8.
        QTest::newRow("a lone surrogate half") << QString(QChar(0xD800)) << "U+D800";
    }

    void serialNumbers()
    {
        QFETCH(QString, serial);
        QFETCH(QString, says);
        const QString problem = serialProblem(serial);
        if (says.isEmpty())
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        else
            QVERIFY2(problem.contains(says), qPrintable(problem));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("says");

        const int write = int(RecordStore::Mode::Write), read = int(RecordStore::Mode::Read);
        QTest::newRow("text file, write") << "text" << write << "不是生产记录文件";
        QTest::newRow("text file, read") << "text" << read << "不是生产记录文件";
        QTest::newRow("another program's database, write") << "foreign" << write << "不是生产记录文件";
        QTest::newRow("another program's database, read") << "foreign" << read << "不是生产记录文件";
        // To SQLite a file of no bytes is a valid, empty database, so the refusal has to come from
        // the store and not from the driver.
        QTest::newRow("empty database, read") << "empty" << read << "不是生产记录文件";
        QTest::newRow("newer schema, write") << "newer" << write << "由较新的程序写入（版本 7），请升级";
        QTest::newRow("newer schema, read") << "newer" << read << "由较新的程序写入（版本 7），请升级";
        // A file that is missing and a folder fail at opening, and are told apart in words from a
        // file that opens but holds something else.
        QTest::newRow("missing file, read") << "missing" << read << "无法打开生产记录";
        QTest::newRow("folder, read") << "folder" << read << "无法打开生产记录";
    }

    // The store refuses the file and leaves it as it was.
    void refusedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QString, says);

        const QByteArray text = "serial,outcome\nSN-1,pass\n";
        if (kind == QLatin1String("text")) {
            QFile f(path_);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        } else if (kind == QLatin1String("foreign")) {
            Raw raw(path_);
            // Made to resemble a records file: it has a schema_version table with a known version.
            // The other application id and the lack of a records table are what the store has to
            // go by.
            QVERIFY(raw.exec(QStringLiteral("PRAGMA application_id = 42")));
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER)")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO schema_version VALUES (1)")));
        } else if (kind == QLatin1String("empty")) {
            QFile f(path_);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("newer")) {
            {
                RecordStore store;
                QVERIFY(store.open(path_, RecordStore::Mode::Write));
            }
            Raw raw(path_);
            // A true records file in all but the number, which is raised above the present 3, so
            // nothing else can be the reason for the refusal.
            QVERIFY(raw.exec(QStringLiteral("UPDATE schema_version SET version = 7")));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path_));
        }
        // Taken before the store touches the file, and compared afterwards for the text file. The
        // foreign and the newer database are looked into by SQL instead.
        QByteArray before;
        if (QFileInfo(path_).isFile()) {
            QFile f(path_);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }

        RecordStore store;
        QVERIFY(!store.open(path_, RecordStore::Mode(mode)));
        QVERIFY2(store.error().contains(path_), qPrintable(store.error()));
        QVERIFY2(store.error().contains(says), qPrintable(store.error()));
        // A store that failed to open must say so on later calls as well: an empty list without an
        // error would read as a file with no records.
        QVERIFY(!store.add(full()));
        QVERIFY(!store.find({}).error.isEmpty());

        if (kind == QLatin1String("missing")) {
            QVERIFY(!QFile::exists(path_));  // reading makes no file
        } else if (kind == QLatin1String("text")) {
            QFile f(path_);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        } else if (kind == QLatin1String("foreign")) {
            Raw raw(path_);
            QCOMPARE(raw.value(QStringLiteral("PRAGMA application_id")).toInt(), 42);
            // The one object is the schema_version table made above, so the store has put no table
            // or index of its own into the file.
            QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), 1);
        } else if (kind == QLatin1String("newer")) {
            Raw raw(path_);
            QCOMPARE(raw.value(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(), 7);
        }
    }

    // A page overwritten in a file of many records. Opened for writing,
    // the store reads what an add will need and refuses the file when one
    // of those pages is damaged; one that only an old record's page holds
    // is left for the reader of that record to find.
    void damagedPages_data()
    {
        QTest::addColumn<QString>("tree");   // as dbstat names it
        QTest::addColumn<QString>("which");  // first, middle or last leaf, root, free
        QTest::addColumn<bool>("refused");

        QTest::newRow("id index, a middle leaf") << "sqlite_autoindex_records_1" << "middle" << true;
        QTest::newRow("id index, its root") << "sqlite_autoindex_records_1" << "root" << true;
        // A new serial can sort anywhere among the old ones, so any leaf of this index may be the
        // one that an add needs, the first included.
        QTest::newRow("serial index, the first leaf") << "records_serial" << "first" << true;
        QTest::newRow("start index, the last leaf") << "records_started" << "last" << true;
        // New rows go to the end of the table, so the next add needs its last leaf. A middle leaf
        // holds old records only, which is why the last row of this list expects the file to open.
        QTest::newRow("records table, the last leaf") << "records" << "last" << true;
        QTest::newRow("records table, its root") << "records" << "root" << true;
        QTest::newRow("outbox, its root") << "outbox" << "root" << true;
        QTest::newRow("the list of free pages") << "" << "free" << true;
        QTest::newRow("records table, an old record's leaf") << "records" << "middle" << false;
    }

    void damagedPages()
    {
        QFETCH(QString, tree);
        QFETCH(QString, which);
        QFETCH(bool, refused);
        // 200 records with about a page of content each give these trees several leaves, which the
        // checks below confirm before a page is chosen.
        QVERIFY(buildRecords(path_, 200));
        qint64 page = 0, pageSize = 0;
        {
            Raw raw(path_);
            pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
            if (which == QLatin1String("free")) {
                // Pages freed by a shipped outbox: the next record's content takes them.
                QVERIFY(raw.exec(QStringLiteral("INSERT INTO outbox SELECT id, zeroblob(2000) FROM records")));
                // Deleting the rows leaves their pages on the free list instead of shrinking the
                // file. Without them there would be no trunk page to damage.
                QVERIFY(raw.exec(QStringLiteral("DELETE FROM outbox")));
                QVERIFY(raw.value(QStringLiteral("PRAGMA freelist_count")).toInt() > 0);
            }
            // Moves the pages from the write-ahead log into the database file and empties the log.
            // Otherwise SQLite could read a newer copy of the page from the log and miss the
            // damage done to the main file.
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            // dbstat is SQLite's virtual table of the pages in each tree. Ordered by path, the
            // leaves come from left to right, which is the order of their keys.
            const QString leaves = QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' ORDER BY path").arg(tree);
            if (which == QLatin1String("root")) {
                page = raw.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(tree)).toLongLong();
                // A root that is the only page would be a leaf as well and would not test what the
                // row is about. The outbox is empty here, so one page is accepted for it.
                QVERIFY2(raw.value(QStringLiteral("SELECT count(*) FROM dbstat WHERE name = '%1'").arg(tree)).toInt() > 1 ||
                             tree == QLatin1String("outbox"),
                         "the tree should be more than its root");
            } else if (which == QLatin1String("first")) {
                page = raw.value(leaves + QStringLiteral(" LIMIT 1")).toLongLong();
            } else if (which == QLatin1String("last")) {
                page = raw.value(leaves + QStringLiteral(" DESC LIMIT 1")).toLongLong();
            } else if (which == QLatin1String("middle")) {
                const int count = raw.value(QStringLiteral("SELECT count(*) FROM (%1)").arg(leaves)).toInt();
                QVERIFY2(count >= 3, "the tree should have leaves on both sides of the middle");
                // With 3 leaves the offset is 1 and with 8 it is 4, so at least one leaf lies on
                // each side of the chosen one.
                page = raw.value(leaves + QStringLiteral(" LIMIT 1 OFFSET %1").arg(count / 2)).toLongLong();
            }
        }
        if (which == QLatin1String("free")) {
            // The first trunk page of the free list, as the file's header names it.
            QFile f(path_);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray header = f.read(100);
            // Bytes 32 to 35 of the 100-byte header hold this page number, most significant byte
            // first; 0 would mean that there are no free pages.
            page = qFromBigEndian<quint32>(header.constData() + 32);
        }
        // 0 means that the query found no page. Page 1 holds the file header and the root of the
        // schema table, and damage there would make another case: a file that is not recognised as
        // a database.
        QVERIFY(page > 1);
        QVERIFY(damagePage(path_, page, pageSize));

        RecordStore store;
        const bool opened = store.open(path_, RecordStore::Mode::Write);
        if (refused) {
            QVERIFY(!opened);
            QVERIFY2(store.error().contains(path_) && store.error().contains(QStringLiteral("已损坏")), qPrintable(store.error()));
        } else {
            QVERIFY2(opened, qPrintable(store.error()));
            // Opening is not enough: the add must succeed too, its new row going to the end of the
            // table and not to the damaged leaf.
            const Added added = store.add(unit(newRecordId(), QStringLiteral("SN-new"), QStringLiteral("l"), Outcome::Pass, 300));
            QVERIFY2(added, qPrintable(added.error));
        }
    }

    void readOnlyPlacesForWrite_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("read-only file") << true;
        QTest::newRow("new file in a read-only folder") << false;
    }

    // Writing is refused at open(), not at the first record; reading still works.
    void readOnlyPlacesForWrite()
    {
        QFETCH(bool, fileExists);
        const bool root = ::geteuid() == 0;
        const QString folder = path_ + QLatin1String(".d");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QLatin1String("/records.sqlite");
        Record kept = full();
        if (fileExists) {
            RecordStore store;
            QVERIFY(store.open(path, RecordStore::Mode::Write));
            QVERIFY(store.add(kept));
        }
        // As root the check runs as nobody, who owns neither file nor folder;
        // the folder must let nobody in, and for a read-only file also write.
        QFile::Permissions folderMode = QFile::ReadOwner | QFile::ExeOwner;
        if (root) {
            folderMode |= QFile::WriteOwner | QFile::ReadOther | QFile::ExeOther;
            // With a file in place the folder is writable, so the refusal can come only from the
            // file's own permissions. For a new file it is the folder that must refuse.
            if (fileExists) folderMode |= QFile::WriteOther;
            // QTemporaryDir makes its folder for the owner alone, so without this right to pass
            // through, the other user would fail one level too early and for the wrong reason.
            QVERIFY(QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeOther));
        } else if (fileExists) {
            folderMode |= QFile::WriteOwner;
        }
        QVERIFY(QFile::setPermissions(folder, folderMode));
        if (fileExists) QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));

        const QString error = openForWriteAsUser(path);
        // Given back before the first check that can return, so the temporary folder can be
        // removed even when the test fails.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(error.contains(QStringLiteral("无法写入生产记录 %1：").arg(path)), qPrintable(error));
        QVERIFY(error.size() > QStringLiteral("无法写入生产记录 %1：").arg(path).size());  // with the reason
        if (fileExists) {
            RecordStore store;
            QVERIFY(store.open(path, RecordStore::Mode::Read));
            QCOMPARE(store.byId(kept.id)->id, kept.id);
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // A file of the first layout (no outbox) is read as it is, and brought
    // up to the present one in place by the first store that writes to it;
    // its records stay, and none of them waits for any server.
    void olderFileUpgradedInPlace()
    {
        // A record of before: its writer's prose, no codes.
        Record kept = full();
        kept.failure.reset();
        kept.stopped = {};
        kept.states = {};
        {
            RecordStore store;
            QVERIFY(store.open(path_, RecordStore::Mode::Write));
            QVERIFY(store.add(kept));
        }
        {
            Raw raw(path_);
            // The file was made by the present store and is now taken back to the first layout: no
            // outbox, no code columns or index on them, and the number 1.
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE outbox")));
            QVERIFY(dropCodeColumns(raw));
            QVERIFY(raw.exec(QStringLiteral("UPDATE schema_version SET version = 1")));
        }
        const auto version = [&] { return Raw(path_).value(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(); };
        {
            RecordStore reader;
            QVERIFY2(reader.open(path_, RecordStore::Mode::Read), qPrintable(reader.error()));
            // Columns that the file lacks must read as unset. The kept record has those fields
            // unset too, so the whole record can be compared.
            compareRecords(*reader.byId(kept.id), kept);
            QCOMPARE(recordText(*reader.byId(kept.id)), kept.message);
            // The file has no failure column to count by; the query must still work and give the
            // record as uncoded.
            QCOMPARE(reader.failureCounts({}).uncoded, 1);
        }
        QCOMPARE(version(), 1);  // reading changes nothing
        RecordStore store;
        QVERIFY2(store.open(path_, RecordStore::Mode::Write), qPrintable(store.error()));
        // From 1 straight to 3 in one open(), which has to make both the outbox and the code
        // columns.
        QCOMPARE(version(), 3);
        compareRecords(*store.byId(kept.id), kept);
        QCOMPARE(recordText(*store.byId(kept.id)), kept.message);
        QCOMPARE(differenceTexts(*store.byId(kept.id)), QStringList(kept.differences[0].toObject().value("text").toString()));
        QVERIFY(store.add(unit(newRecordId(), QStringLiteral("S9"), QStringLiteral("l"), Outcome::Pass, 9)));
        QCOMPARE(store.find({}).records.size(), std::size_t(2));
        // Still empty after the add above as well: the test names no server for this store, so
        // nothing is queued for one.
        QCOMPARE(Raw(path_).value(QStringLiteral("SELECT count(*) FROM outbox")).toInt(), 0);
        QCOMPARE(store.pending(), 0);
    }

    // A file of version 2 (the outbox, no codes) written to: its rows kept
    // as they were, read as of before, counted apart from the failures of
    // the records with codes added after.
    void version2FileUpgradedInPlace()
    {
        Record old = full();
        old.failure.reset();
        old.stopped = {};
        old.states = {};
        {
            RecordStore store;
            QVERIFY(store.open(path_, RecordStore::Mode::Write));
            QVERIFY(store.add(old));
        }
        {
            Raw raw(path_);
            // Only the code columns go. The outbox stays, which is what sets this file apart from
            // the one of the first layout in the test before.
            QVERIFY(dropCodeColumns(raw));
            QVERIFY(raw.exec(QStringLiteral("UPDATE schema_version SET version = 2")));
        }
        RecordStore store;
        QVERIFY2(store.open(path_, RecordStore::Mode::Write), qPrintable(store.error()));
        QCOMPARE(Raw(path_).value(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(), 3);
        compareRecords(*store.byId(old.id), old);
        Record coded = unit(newRecordId(), QStringLiteral("S1"), QStringLiteral("l"), Outcome::Fail, 9);
        coded.failure = Failure::NoReply;
        QVERIFY(store.add(coded));
        const Counted counted = store.failureCounts({});
        QVERIFY2(counted.error.isEmpty(), qPrintable(counted.error));
        QCOMPARE(counted.uncoded, 1);
        // The old record appears in uncoded and under no kind, so the map holds the coded record's
        // entry alone.
        QCOMPARE(counted.counts, (std::map<Failure, int>{{Failure::NoReply, 1}}));
    }

    // Failures counted by kind in one query, within the filter; a kind no
    // record has is not counted.
    void failuresCountedByKind()
    {
        const std::vector<std::pair<Failure, QString>> made = {
            {Failure::NoReply, "a"}, {Failure::NoReply, "a"}, {Failure::EchoDiffers, "a"},
            {Failure::None, "a"},    {Failure::PortLost, "b"}, {Failure::NoReply, "b"}};
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        int minute = 0;
        for (const auto& [failure, station] : made) {
            Record r = unit(newRecordId(), QStringLiteral("S"), station,
                            failure == Failure::None ? Outcome::Pass : Outcome::Fail, ++minute);
            // Failure::None is a code of its own: the passing record is counted under None and not
            // as uncoded, which the last check of this test relies on.
            r.failure = failure;
            QVERIFY(store.add(r));
        }
        // Over both stations NoReply comes to 3, two at a and one at b. With the filter on a it
        // falls to 2, and PortLost, seen only at b, has no entry at all instead of a zero.
        QCOMPARE(store.failureCounts({}).counts,
                 (std::map<Failure, int>{{Failure::None, 1}, {Failure::NoReply, 3}, {Failure::EchoDiffers, 1}, {Failure::PortLost, 1}}));
        RecordFilter onA;
        onA.station = QStringLiteral("a");
        QCOMPARE(store.failureCounts(onA).counts,
                 (std::map<Failure, int>{{Failure::None, 1}, {Failure::NoReply, 2}, {Failure::EchoDiffers, 1}}));
        QCOMPARE(store.failureCounts(onA).uncoded, 0);
    }

    // A store opened for reading does not write.
    void readStoreDoesNotAdd()
    {
        {
            // Opening for reading makes no file, so a writing store has to make it first.
            RecordStore store;
            QVERIFY(store.open(path_, RecordStore::Mode::Write));
        }
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Read));
        const Added added = store.add(full());
        QVERIFY(!added);
        QVERIFY2(added.error.contains(QStringLiteral("无法写入生产记录 %1").arg(path_)), qPrintable(added.error));
        QVERIFY(store.find({}).records.empty());
    }

    void writeMakesTheFolder()
    {
        // Neither folder exists yet, so open() has to make more than one level.
        const QString path = dir_.filePath(QStringLiteral("a/b/records.sqlite"));
        RecordStore store;
        QVERIFY2(store.open(path, RecordStore::Mode::Write), qPrintable(store.error()));
        QVERIFY(store.add(full()));
        QVERIFY(QFile::exists(path));
    }

    void placePrecedence()
    {
        // The environment and the application name belong to the whole process and so to the tests
        // that follow; they are put aside here and put back further down.
        const QByteArray savedData = qgetenv("XDG_DATA_HOME"), savedRecords = qgetenv("STEPPER_RECORDS");
        const QString savedName = QCoreApplication::applicationName();
        const QString data = dir_.filePath(QStringLiteral("data"));
        const QString fromEnvironment = dir_.filePath(QStringLiteral("env.sqlite"));
        // Moves the default place into the temporary folder, away from the records of the user who
        // runs the tests.
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());

        // The sources are tried from the weakest up: the default with the variable unset, then the
        // variable, with a given path winning over each of them.
        qunsetenv("STEPPER_RECORDS");
        QCoreApplication::setApplicationName(QStringLiteral("stepper-cli"));
        const RecordsPlace cli = recordsPlace({});
        QCoreApplication::setApplicationName(QStringLiteral("stepper-setup"));
        const RecordsPlace window = recordsPlace({});
        QCOMPARE(cli.from, RecordsPlace::From::Default);
        QVERIFY2(cli.path.startsWith(data + QLatin1Char('/')), qPrintable(cli.path));
        QVERIFY(cli.path.endsWith(QLatin1String("/records.sqlite")));
        QCOMPARE(window.path, cli.path);  // both programs keep one record
        const RecordsPlace given = recordsPlace(QStringLiteral("given.sqlite"));
        QCOMPARE(given.from, RecordsPlace::From::Given);
        // A given path is kept as it was typed: a relative one is not made absolute here.
        QCOMPARE(given.path, QStringLiteral("given.sqlite"));

        qputenv("STEPPER_RECORDS", fromEnvironment.toLocal8Bit());
        const RecordsPlace env = recordsPlace({});
        QCOMPARE(env.from, RecordsPlace::From::Environment);
        QCOMPARE(env.path, fromEnvironment);
        QCOMPARE(recordsPlace(QStringLiteral("given.sqlite")).from, RecordsPlace::From::Given);

        // The default place works where it does not exist yet.
        qunsetenv("STEPPER_RECORDS");
        RecordStore store;
        // The result is kept and checked only after the environment is put back, since a failed
        // QVERIFY2 would return before that.
        const bool opened = store.open(recordsPlace({}).path, RecordStore::Mode::Write);

        QCoreApplication::setApplicationName(savedName);
        // qgetenv() gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing, so isNull() and not isEmpty() decides whether to unset it.
        savedData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedData);
        if (!savedRecords.isNull()) qputenv("STEPPER_RECORDS", savedRecords);
        QVERIFY2(opened, qPrintable(store.error()));
        QVERIFY(store.path().startsWith(data));
    }

    // Two stores, two connections, one file: each sees what the other added.
    void twoStoresOnOneFile()
    {
        RecordStore first, second;
        QVERIFY2(first.open(path_, RecordStore::Mode::Write), qPrintable(first.error()));
        QVERIFY2(second.open(path_, RecordStore::Mode::Write), qPrintable(second.error()));
        RecordStore reader;
        // Opened before the first add, so it has to find records that are newer than its own
        // connection.
        QVERIFY(reader.open(path_, RecordStore::Mode::Read));
        QStringList added;
        for (int i = 0; i < 10; ++i) {
            // The two writers take turns, the first with even i and the second with odd, and the
            // reader is asked after each add, so a record that shows late fails at once.
            RecordStore& store = i % 2 ? second : first;
            const Record r = unit(newRecordId(), QStringLiteral("S%1").arg(i), QStringLiteral("line-%1").arg(i % 2), Outcome::Pass, i);
            QVERIFY2(store.add(r), qPrintable(store.add(r).error));
            // Put in front because the start minute rises with i and find() gives the newest start
            // first.
            added.prepend(r.id);
            QCOMPARE(ids(reader.find({}).records), added);
        }
        QCOMPARE(ids(first.find({}).records), added);
        QCOMPARE(ids(second.find({}).records), added);
    }

    // Three processes adding at once: each waits for the others' writes,
    // none loses a record.
    void threeProcessesAddAtOnce()
    {
        {
            // Makes the file and its tables beforehand, so the three processes compete over adding
            // records and not over creating the layout.
            RecordStore store;
            QVERIFY(store.open(path_, RecordStore::Mode::Write));
        }
        QProcess a, b;
        for (QProcess* child : {&a, &b}) {
            // What a child prints goes straight to this program's output, so the error of a failed
            // add can be read there.
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(), {QLatin1String(kAddMany), path_});
        }
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        for (int i = 0; i < kManyRecords; ++i) {
            const Added added = store.add(unit(newRecordId(), QStringLiteral("parent"), QStringLiteral("l"), Outcome::Pass, i));
            QVERIFY2(added, qPrintable(added.error));
        }
        for (QProcess* child : {&a, &b}) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }
        const Found found = store.find({});
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QCOMPARE(int(found.records.size()), 3 * kManyRecords);
        RecordFilter parent;
        // The children use serials made of child- and their process id, so this counts the
        // parent's records alone, apart from the total above.
        parent.serial = QStringLiteral("parent");
        QCOMPARE(int(store.find(parent).records.size()), kManyRecords);
    }

    // The disk full (here a file-size limit, which holds for root too): add()
    // says so, keeps nothing of that record, and the store goes on once there
    // is room.
    void fullDisk()
    {
        RecordStore store;
        QVERIFY(store.open(path_, RecordStore::Mode::Write));
        QVERIFY(store.add(unit(QStringLiteral("before"), QStringLiteral("S1"), QStringLiteral("l"), Outcome::Pass, 0)));
        qint64 largest = 0;
        // The limit holds for each file by itself, so it is measured from the largest of the
        // database, its log and its shared-memory file. With 64 KiB on top small writes still fit,
        // while the content of 4 MiB below does not.
        for (const char* suffix : {"", "-wal", "-shm"}) largest = qMax(largest, QFileInfo(path_ + suffix).size());

        Record big = full();
        big.content = QByteArray(4 << 20, 'x');
        // A write past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored the write fails with an error instead, which SQLite can hand on to the store.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const rlimit saved = limit;
        // Only the soft limit is lowered. A process without privileges could not raise the hard
        // limit again afterwards.
        limit.rlim_cur = static_cast<rlim_t>(largest + 64 * 1024);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        const Added added = store.add(big);
        // Put back before any check can return; with the limit left on, later writes of this test
        // and of the ones after it would fail too.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QVERIFY(!added);
        const QString head = QStringLiteral("无法写入生产记录 %1：").arg(path_);
        QVERIFY2(added.error.startsWith(head) && added.error.size() > head.size(), qPrintable(added.error));
        QVERIFY(!store.byId(big.id));
        // The same connection as before the failure, so a transaction left open by the failed add
        // would show here.
        QVERIFY(store.add(unit(QStringLiteral("after"), QStringLiteral("S1"), QStringLiteral("l"), Outcome::Pass, 1)));
        RecordStore reader;
        QVERIFY(reader.open(path_, RecordStore::Mode::Read));
        QCOMPARE(ids(reader.find({}).records), (QStringList{"after", "before"}));
    }

private:
    // Removed with all it holds when the test object goes, at the end of main(), so no test
    // deletes its own files.
    QTemporaryDir dir_;
    QString path_;
    int files_ = 0;
};

int main(int argc, char** argv)
{
    // Made before the helper branches, which need it as much as the tests do: Qt loads its SQL
    // drivers as plugins through the application object.
    QCoreApplication app(argc, argv);
    // The child of openForWriteAsUser(): open, say why not.
    if (argc == 3 && qstrcmp(argv[1], kOpenForWrite) == 0) {
        RecordStore store;
        if (store.open(QString::fromLocal8Bit(argv[2]), RecordStore::Mode::Write)) return 0;
        // Printed on standard output because openForWriteAsUser() reads it there and returns it as
        // the error.
        QTextStream(stdout) << store.error() << Qt::endl;
        return 1;
    }
    // A child of threeProcessesAddAtOnce(): records of its own, one by one.
    if (argc == 3 && qstrcmp(argv[1], kAddMany) == 0) {
        RecordStore store;
        if (!store.open(QString::fromLocal8Bit(argv[2]), RecordStore::Mode::Write)) {
            QTextStream(stderr) << store.error() << Qt::endl;
            return 1;
        }
        // The process id gives each child a serial of its own, different from the parent's.
        const QString serial = QStringLiteral("child-%1").arg(QCoreApplication::applicationPid());
        for (int i = 0; i < kManyRecords; ++i) {
            const Added added = store.add(unit(newRecordId(), serial, QStringLiteral("l"), Outcome::Fail, i));
            // The first failed add ends the child with status 1, which the parent checks. Going on
            // would only show as a wrong total, without the reason.
            if (!added) {
                QTextStream(stderr) << added.error << Qt::endl;
                return 1;
            }
        }
        return 0;
    }
    TestRecords test;
    // QTEST_MAIN would do this too, but it brings a main() of its own, which leaves no place for
    // the helper branches above.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_records.moc"
