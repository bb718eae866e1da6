// Records a whole line shares, on a PostgreSQL server the test starts: each
// record reaches the server exactly once whoever adds it and however often
// it is sent, waits in the machine's file while the server is down and goes
// once it is back, survives a process killed right after its commit; a URI
// with a password is refused without repeating it, a password comes from
// PGPASSWORD or a password file only; stepper-cli records --sync, records,
// restore --serial and two station processes on one server. The tables are
// made by the database's owner with records --init-server, never by a
// station, whose login may add records and read them and nothing else.
#include <QDirIterator>
#include <QTimeZone>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <set>
#include <signal.h>

#include "cli_process.h"
#include "model/project_file.h"
#include "pg_server.h"
#include "records/columns.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim.h"
#include "stall_proxy.h"

using namespace harness;
using namespace stepper;
using namespace stepper::records;

namespace {

const char* const kAddMany = "--add-many";
const char* const kAddAndDie = "--add-and-die";
constexpr int kManyRecords = 40;

Record unitRecord(const QString& serial, int minute, Outcome outcome = Outcome::Pass)
{
    Record r;
    r.id = newRecordId();
    r.serial = serial;
    r.station = QStringLiteral("line 2");
    r.action = Action::Station;
    r.outcome = outcome;
    r.startedAt = QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()).addSecs(60 * minute).addMSecs(345);
    r.endedAt = r.startedAt.addSecs(30);
    r.projects = {3};
    r.verified = true;
    r.saveSent = true;
    r.message = QStringLiteral("合格, \"quoted\"");
    r.content = projectToJson(sampleProject(3, 6));
    return r;
}

// Runs the event loop until the store has nothing waiting.
bool allShipped(const RecordStore& store, int ms = 60000)
{
    return Sim::waitFor([&] { return store.pending() == 0; }, ms);
}

// The environment of a stepper-cli run on another machine: a data folder
// (and so a records file) of its own.
std::function<void()> onMachine(const QString& dataFolder)
{
    const QByteArray folder = dataFolder.toLocal8Bit();
    return [folder] { ::setenv("XDG_DATA_HOME", folder.constData(), 1); };
}

// stepper-cli station as a process of its own on its own machine, on one
// simulated controller that the test plugs in; its output read as it comes.
struct StationProcess {
    Sim sim;
    QString link;
    QProcess process;
    QStringList out, err;

    StationProcess(const QTemporaryDir& dir, const QString& name, const QStringList& args)
        : sim({QStringLiteral("--unplugged"), QStringLiteral("--link"), dir.filePath(name)}), link(dir.filePath(name))
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) out << QString::fromUtf8(process.readLine()).trimmed();
        });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            err << QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        });
        process.setChildProcessModifier(onMachine(dir.filePath(name + QStringLiteral("-machine"))));
        process.start(cliPath(), QStringList{QStringLiteral("station"), QStringLiteral("--port"), link,
                                             QStringLiteral("--station"), name, QStringLiteral("--json")} + args);
    }
    ~StationProcess()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }
    // How often the station has said this line, alone or of its port.
    int said(const QString& line) const
    {
        return int(err.count(line) + err.count(link + QStringLiteral(": ") + line));
    }
    bool says(const QString& line, int times = 1)
    {
        if (Sim::waitFor([&] { return said(line) >= times; }, 20000)) return true;
        qWarning().noquote() << err.join(QLatin1Char('\n'));
        return false;
    }
    // Plugs the controller in, waits for its unit's line, takes it off and,
    // unless it was the last, waits until the station waits for the next.
    bool unit(bool last)
    {
        const int before = int(out.size());
        const int waited = said(QStringLiteral("等待控制器"));
        return sim.control(QStringLiteral("reset")) && sim.control(QStringLiteral("plug")) &&
               Sim::waitFor([&] { return out.size() > before; }, 30000) && sim.control(QStringLiteral("unplug")) &&
               (last || says(QStringLiteral("等待控制器"), waited + 1));
    }
    QString lastId() const { return QJsonDocument::fromJson(out.last().toUtf8()).object().value("id").toString(); }
};

}  // namespace

class TestSharedRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(server_.running(), qPrintable(server_.said()));
        // Nothing the developer's environment names.
        qunsetenv("STEPPER_RECORDS");
    }
    void cleanupTestCase() { QVERIFY(server_.stop()); }
    // A test that failed with the server stopped leaves it running for the next.
    void cleanup() { QVERIFY2(server_.start(), qPrintable(server_.said())); }

    // A station never makes the server's tables: on an empty database its
    // store says to run --init-server, and its record waits in the outbox
    // with that as the shipper's reason. The owner's --init-server makes
    // them, of this program's version, with the indexes a line's queries
    // need (by serial number, by start, by station), and the station role,
    // which cannot log in itself; the record then goes.
    void serverTablesMadeByInitServerOnly()
    {
        const QString tables = QStringLiteral("SELECT to_regclass('stepper_records') IS NOT NULL");
        QVERIFY(!server_.value(tables).toBool());
        {
            RecordStore reader;
            QVERIFY(!reader.open(server_.uri(), RecordStore::Mode::Read));
            QVERIFY2(reader.error().contains(QLatin1String("--init-server")), qPrintable(reader.error()));
        }
        RecordStore station;
        QVERIFY2(station.open(server_.uri(), RecordStore::Mode::Write), qPrintable(station.error()));
        QSignalSpy failures(station.shipper(), &Shipper::failed);
        const Record early = unitRecord(QStringLiteral("EARLY"), 0);
        QVERIFY(station.add(early));
        QVERIFY(Sim::waitFor([&] { return !failures.isEmpty(); }, 20000));
        const QString why = failures.first().at(0).toString();
        QVERIFY2(why.contains(QLatin1String("stepper-cli records --init-server")), qPrintable(why));
        QCOMPARE(station.pending(), 1);
        QVERIFY(!server_.value(tables).toBool());

        const Cli init = runCli({QStringLiteral("records"), QStringLiteral("--init-server"), server_.uri()});
        QVERIFY2(init.exitCode == 0, init.err.constData());
        QVERIFY2(init.errText().contains(QStringLiteral("已建立角色 stepper_station")), init.err.constData());
        QVERIFY2(init.errText().contains(QLatin1String("CREATE ROLE st1 LOGIN IN ROLE stepper_station")), init.err.constData());
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_schema_version")).toInt(), 1);
        QCOMPARE(server_.value(QStringLiteral("SELECT max(version) FROM stepper_schema_version")).toInt(), 2);
        for (const char* column : {"serial", "started_at", "station"})
            QVERIFY2(server_.value(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'stepper_records'"
                                                  " AND indexdef LIKE '%(") + QLatin1String(column) + QStringLiteral("%'"))
                             .toInt() > 0,
                     column);
        QCOMPARE(server_.value(QStringLiteral("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'stepper_station'")).toBool(), false);

        station.shipper()->wake();
        QVERIFY(allShipped(station));
        const auto shipped = station.byId(early.id);
        QVERIFY(shipped);
        QCOMPARE(shipped->serial, QStringLiteral("EARLY"));
    }

    // A station's login, a member of the station role, through a
    // connection of its own: it reads, and every change of what is there
    // is refused by the server, rows and tables as they were.
    void stationLoginOnlyAddsAndReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("update") << "UPDATE stepper_records SET outcome = 'pass'";
        QTest::newRow("delete") << "DELETE FROM stepper_records";
        QTest::newRow("truncate") << "TRUNCATE stepper_records";
        QTest::newRow("drop") << "DROP TABLE stepper_records";
        QTest::newRow("alter") << "ALTER TABLE stepper_records DROP COLUMN message";
        QTest::newRow("index") << "CREATE INDEX stepper_records_message ON stepper_records (message)";
        QTest::newRow("upsert") << "INSERT INTO stepper_records (id, station, operator, program, action, port, serial,"
                                   " file_name, file_sha256, projects, outcome, exit_status, commands, retries, save_sent,"
                                   " verified, differences, message) SELECT id, station, operator, program, action, port,"
                                   " serial, file_name, file_sha256, projects, 'pass', 0, commands, retries, save_sent,"
                                   " verified, differences, message FROM stepper_records"
                                   " ON CONFLICT (id) DO UPDATE SET outcome = 'pass'";
        QTest::newRow("version update") << "UPDATE stepper_schema_version SET version = 9";
        QTest::newRow("version insert") << "INSERT INTO stepper_schema_version (version) VALUES (9)";
        QTest::newRow("version delete") << "DELETE FROM stepper_schema_version";
        QTest::newRow("version drop") << "DROP TABLE stepper_schema_version";
        QTest::newRow("a table of its own") << "CREATE TABLE stepper_mine (id text)";
    }
    void stationLoginOnlyAddsAndReads()
    {
        QFETCH(QString, sql);
        QVERIFY(stationLogin(QStringLiteral("st_refused")));
        const QString before = everyRow();
        QVERIFY(!before.isEmpty());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("as-station"));
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(server_.port());
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("st_refused"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM stepper_records")) && q.next(), qPrintable(q.lastError().text()));
            QVERIFY(q.value(0).toInt() > 0);
            QVERIFY(!q.exec(sql));
            const QString refused = q.lastError().databaseText();
            QVERIFY2(refused.contains(QLatin1String("permission denied")) || refused.contains(QLatin1String("must be owner")),
                     qPrintable(refused));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("as-station"));
        QCOMPARE(everyRow(), before);
        QCOMPARE(server_.value(QStringLiteral("SELECT to_regclass('stepper_mine') IS NULL")).toBool(), true);
    }

    // Two stations, each logged in as a member of the station role, ship
    // through an outage as before: their records wait while the server is
    // down and arrive once each when it is back; a record sent again (the
    // file had not heard back) is taken as a no-op, which needs no right
    // but to insert.
    void stationLoginsShipThroughAnOutage()
    {
        QStringList ids;
        std::vector<std::unique_ptr<RecordStore>> stations;
        for (const QString& login : {QStringLiteral("st_a"), QStringLiteral("st_b")}) {
            QVERIFY(stationLogin(login));
            auto store = std::make_unique<RecordStore>();
            QVERIFY2(store->open(QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(login).arg(server_.port()),
                                 RecordStore::Mode::Write),
                     qPrintable(store->error()));
            const Record r = unitRecord(QStringLiteral("ROLE-") + login, 0);
            QVERIFY(store->add(r));
            ids << r.id;
            QVERIFY(allShipped(*store));
            stations.push_back(std::move(store));
        }
        QVERIFY(server_.stop());
        for (int i = 1; i <= 2; ++i)
            for (const auto& store : stations) {
                const Record r = unitRecord(QStringLiteral("ROLE-DOWN-%1").arg(i), i);
                QVERIFY(store->add(r));
                ids << r.id;
            }
        for (const auto& store : stations) QCOMPARE(store->pending(), 2);
        QVERIFY(server_.start());
        for (const auto& store : stations) {
            store->shipper()->wake();
            QVERIFY(allShipped(*store));
        }
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);

        // Sent again by st_a: the outbox row back, as a process that died
        // between the server's commit and the file's would leave it.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outbox"));
            db.setDatabaseName(localRecordsPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO outbox (id, target) VALUES (?, ?)"));
            q.addBindValue(ids.front());
            q.addBindValue(QStringLiteral("st_a@127.0.0.1:%1/postgres").arg(server_.port()));
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outbox"));
        RecordStore again;
        QVERIFY(again.open(QStringLiteral("postgresql://st_a@127.0.0.1:%1/postgres").arg(server_.port()), RecordStore::Mode::Read));
        const Shipped round = again.sync();
        QCOMPARE(round.error, QString());
        QCOMPARE(round.shipped, 1);
        QCOMPARE(round.left, 0);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(ids.front())).toInt(), 1);
        RecordFilter mine;
        mine.serial = QStringLiteral("ROLE-DOWN-2");
        QCOMPARE(int(again.find(mine).records.size()), 2);
    }

    // The server's records table has the table's columns, in its order
    // among the server's own, each of its type and NOT NULL as declared;
    // an index led by each indexed column and no other.
    void serverTablesFollowTheColumns()
    {
        RecordStore store;
        QVERIFY2(store.open(server_.uri(), RecordStore::Mode::Read), qPrintable(store.error()));
        const auto listed = [&](const QString& sql) {
            return server_.value(sql).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
        };
        QStringList names;
        for (const Column& c : columns()) names << QLatin1String(c.name);
        QStringList inOrder;
        for (const QString& name : listed(QStringLiteral("SELECT string_agg(column_name, '|' ORDER BY ordinal_position)"
                                                         " FROM information_schema.columns WHERE table_name = 'stepper_records'")))
            if (names.contains(name)) inOrder << name;
        QCOMPARE(inOrder, names);
        for (const Column& c : columns()) {
            const QString declared = QString::fromLatin1(c.serverType);
            const QString type = server_.value(QStringLiteral("SELECT format_type(CAST('%1' AS regtype), NULL)")
                                                   .arg(declared.section(QLatin1Char(' '), 0, 0)))
                                     .toString();
            const bool nullable = !declared.contains(QLatin1String("NOT NULL")) && !declared.contains(QLatin1String("PRIMARY KEY"));
            QCOMPARE(server_.value(QStringLiteral("SELECT data_type || '|' || is_nullable FROM information_schema.columns"
                                                  " WHERE table_name = 'stepper_records' AND column_name = '%1'")
                                       .arg(QLatin1String(c.name)))
                         .toString(),
                     type + QLatin1Char('|') + QLatin1String(nullable ? "YES" : "NO"));
        }
        QStringList leading;
        for (const QString& definition : listed(QStringLiteral("SELECT string_agg(indexdef, '|') FROM pg_indexes"
                                                               " WHERE tablename = 'stepper_records' AND indexname NOT LIKE '%_pkey'")))
            leading << definition.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).section(QLatin1String(", "), 0, 0);
        leading.sort();
        QStringList indexed;
        for (const Column& c : columns())
            if (c.index) indexed << QLatin1String(c.name);
        indexed.sort();
        QCOMPARE(leading, indexed);
    }

    // An index the server lacks is made by the first store that opens it
    // with a login that may; a login that may not uses the server without it.
    void missingIndexMadeWhereAllowed()
    {
        QVERIFY(server_.value(QStringLiteral("CREATE ROLE clerk LOGIN")).isValid());
        QVERIFY(server_.value(QStringLiteral("GRANT SELECT, INSERT ON stepper_records, stepper_schema_version TO clerk")).isValid());
        const QString clerkUri = QStringLiteral("postgresql://clerk@127.0.0.1:%1/postgres").arg(server_.port());
        for (const Index& index : indexes(Store::Server)) {
            const auto hasIndex = [&] {
                return server_.value(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = '%1'").arg(index.name)).toInt() == 1;
            };
            QVERIFY(server_.value(QStringLiteral("DROP INDEX %1").arg(index.name)).isValid());
            {
                RecordStore clerk;
                QVERIFY2(clerk.open(clerkUri, RecordStore::Mode::Read), qPrintable(clerk.error()));
                QVERIFY(clerk.find({}).error.isEmpty());
            }
            QVERIFY2(!hasIndex(), qPrintable(index.name));
            RecordStore owner;
            QVERIFY2(owner.open(server_.uri(), RecordStore::Mode::Read), qPrintable(owner.error()));
            QVERIFY2(hasIndex(), qPrintable(index.name));
        }
    }

    // A password in the URI, in any spelling libpq would read: refused,
    // said where it goes, never repeated, nor anything of the URI's query;
    // nothing is written, here or on the server. A keyword libpq does not
    // know (PASSWORD) makes the URI one it cannot read, refused as such.
    void passwordInUriRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("says");
        const QString where = QStringLiteral("PGPASSWORD");
        QTest::newRow("user:password@") << QStringLiteral("postgresql://postgres:s3cr3t-pw@127.0.0.1:%1/postgres") << where;
        QTest::newRow("password parameter") << QStringLiteral("postgres://postgres@127.0.0.1:%1/postgres?password=s3cr3t-pw") << where;
        QTest::newRow("percent-encoded keyword")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?%70assword=s3cr3t-pw") << where;
        QTest::newRow("tab-split value, encoded")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?application_name=x%09password%3Ds3cr3t-pw") << where;
        QTest::newRow("space-split value")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?application_name=x%20password%20%3D%20s3cr3t-pw") << where;
        QTest::newRow("in the user name")
            << QStringLiteral("postgresql://x%20password=s3cr3t-pw@127.0.0.1:%1/postgres") << where;
        QTest::newRow("key's password") << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?sslpassword=s3cr3t-pw") << where;
        const QString unreadable = QStringLiteral("postgresql://用户@主机:端口/数据库");
        QTest::newRow("PASSWORD") << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?PASSWORD=s3cr3t-pw") << unreadable;
        // libpq takes no bare '=' in a value.
        QTest::newRow("tab-split value")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?application_name=x%09password=s3cr3t-pw") << unreadable;
    }
    void passwordInUriRefused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, says);
        uri = uri.arg(server_.port());
        const QString data = dir_.filePath(QStringLiteral("password-machine"));
        for (const auto mode : {RecordStore::Mode::Write, RecordStore::Mode::Read}) {
            RecordStore store;
            QVERIFY(!store.open(uri, mode));
            QVERIFY2(store.error().contains(says), qPrintable(store.error()));
            if (says == QLatin1String("PGPASSWORD"))
                QVERIFY2(store.error().contains(QLatin1String("~/.pgpass")), qPrintable(store.error()));
            for (const char* hidden : {"s3cr3t", "?", "application_name"})
                QVERIFY2(!store.error().contains(QLatin1String(hidden)), qPrintable(store.error()));
            QVERIFY(!store.path().contains(QLatin1String("s3cr3t")));
            QVERIFY(!store.add(unitRecord(QStringLiteral("P1"), 0)));
        }
        for (const QStringList& args : {QStringList{QStringLiteral("records")}, QStringList{QStringLiteral("records"), QStringLiteral("--sync")}}) {
            const Cli r = runCli(Call(args + QStringList{QStringLiteral("--records"), uri}, {}, {}, {}, onMachine(data)));
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.errText().contains(says), r.err.constData());
            QVERIFY2(!r.err.contains("s3cr3t") && !r.out.contains("s3cr3t") && !r.err.contains("application_name"),
                     r.err.constData());
        }
        QVERIFY(!QFileInfo::exists(data));
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE serial = 'P1'")).toInt(), 0);
    }

    // What libpq reads reaches the server: the socket in a folder, several
    // hosts of which the first is not there, a service from a service file,
    // a password file's place (no secret), a value with spaces in it. Each
    // opens, and what is shown of it names the same server.
    void uriAsLibpqReadsIt_data()
    {
        const QString serviceFile = dir_.filePath(QStringLiteral("pg_service.conf"));
        QFile f(serviceFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[line4]\nhost=127.0.0.1\nport=%1\ndbname=postgres\nuser=postgres\n").arg(server_.port()).toUtf8());
        f.close();
        qputenv("PGSERVICEFILE", serviceFile.toLocal8Bit());
        const QString port = QString::number(server_.port());
        const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(server_.socketFolder()));
        QTest::addColumn<QString>("uri");
        QTest::newRow("socket folder") << QStringLiteral("postgresql:///postgres?host=%1&port=%2&user=postgres").arg(folder, port);
        QTest::newRow("several hosts") << QStringLiteral("postgresql://postgres@127.0.0.1:1,127.0.0.1:%1/postgres").arg(port);
        QTest::newRow("service") << QStringLiteral("postgresql://?service=line4");
        QTest::newRow("password file")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?passfile=%2").arg(port, dir_.filePath(QStringLiteral("no-pgpass")));
        QTest::newRow("spaces in a value")
            << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?application_name=line%204%20station&options=-c%20work_mem%3D8MB").arg(port);
    }
    void uriAsLibpqReadsIt()
    {
        QFETCH(QString, uri);
        RecordStore store;
        const bool opened = store.open(uri, RecordStore::Mode::Read);
        QVERIFY2(opened, qPrintable(store.error()));
        QCOMPARE(store.find({}).error, QString());
        RecordStore again;
        QVERIFY2(again.open(store.path(), RecordStore::Mode::Read), qPrintable(store.path()));
        QCOMPARE(again.path(), store.path());
    }

    // A role that needs a password gets it from PGPASSWORD or a password
    // file, as libpq reads them, and nowhere else: without one it is
    // refused, with one its records reach the server, and the password is
    // in no file of this machine's records.
    void passwordFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("PGPASSWORD") << "PGPASSWORD";
        QTest::newRow("password file") << "PGPASSFILE";
        QTest::newRow("typed in a window") << "typed";
    }
    void passwordFromTheEnvironment()
    {
        QFETCH(QString, from);
        const QByteArray password = "pw-of-line-4";
        if (server_.value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'line'")).toInt() == 0) {
            QVERIFY(server_.value(QStringLiteral("CREATE ROLE line LOGIN PASSWORD '%1'").arg(QLatin1String(password))).isValid());
            QVERIFY(server_.value(QStringLiteral("GRANT SELECT, INSERT ON stepper_records, stepper_schema_version TO line")).isValid());
            QVERIFY(server_.authenticateFirst(QStringLiteral("host all line 127.0.0.1/32 scram-sha-256")));
        }
        const QString uri = QStringLiteral("postgresql://line@127.0.0.1:%1/postgres").arg(server_.port());
        const QString data = dir_.filePath(QStringLiteral("machine-") + from);
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qunsetenv("PGPASSWORD");
        const QString passFile = dir_.filePath(QStringLiteral("pgpass-empty"));
        qputenv("PGPASSFILE", passFile.toLocal8Bit());  // not the developer's own
        {
            RecordStore refused;
            QVERIFY(!refused.open(uri, RecordStore::Mode::Read));
            QVERIFY2(refused.error().contains(QLatin1String("password")), qPrintable(refused.error()));  // libpq: no password supplied
        }
        const QString target = std::get<SharedPlace>(sharedPlace(uri)).target;
        if (from == QLatin1String("PGPASSWORD")) {
            qputenv("PGPASSWORD", password);
        } else if (from == QLatin1String("typed")) {
            setServerPassword(target, QString::fromLatin1(password));
        } else {
            const QString file = dir_.filePath(QStringLiteral("pgpass"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("127.0.0.1:%1:postgres:line:").arg(server_.port()).toUtf8() + password + '\n');
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            qputenv("PGPASSFILE", file.toLocal8Bit());
        }
        Record r = unitRecord(QStringLiteral("PW-") + from, 0);
        bool opened = false, shipped = false;
        {
            RecordStore store;
            opened = store.open(uri, RecordStore::Mode::Write) && store.add(r);
            shipped = opened && allShipped(store);
        }
        qunsetenv("PGPASSWORD");
        qunsetenv("PGPASSFILE");
        setServerPassword(target, QString());
        qputenv("XDG_DATA_HOME", savedData);
        QVERIFY(opened);
        QVERIFY(shipped);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(r.id)).toInt(), 1);
        QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
        int looked = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(password), qPrintable(f.fileName()));
            ++looked;
        }
        QVERIFY(looked > 0);
    }

    // The URI's parameters reach libpq as they are: a server without SSL
    // refuses sslmode=require and takes sslmode=disable. A URI without a
    // database is refused before any connection.
    void uriParameters_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("says");
        QTest::newRow("sslmode=require") << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?sslmode=require") << false << "SSL";
        QTest::newRow("sslmode=disable") << QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?sslmode=disable") << true << "";
        QTest::newRow("no database") << QStringLiteral("postgresql://postgres@127.0.0.1:%1") << false << "postgresql://用户@主机:端口/数据库";
    }
    void uriParameters()
    {
        QFETCH(QString, uri);
        QFETCH(bool, opens);
        QFETCH(QString, says);
        RecordStore store;
        QCOMPARE(store.open(uri.arg(server_.port()), RecordStore::Mode::Read), opens);
        QVERIFY2(store.error().contains(says), qPrintable(store.error()));
        if (opens) QVERIFY(store.find({}).error.isEmpty());
    }

    // Two stores in this process on one outbox and another process with a
    // file of its own, all adding at once: each record on the server once,
    // every field as it was kept, read back through the store.
    void eachRecordReachesTheServerOnce()
    {
        RecordStore first, second;
        QVERIFY2(first.open(server_.uri(), RecordStore::Mode::Write), qPrintable(first.error()));
        QVERIFY2(second.open(server_.uri(), RecordStore::Mode::Write), qPrintable(second.error()));
        QVERIFY(first.shared() && first.shipper());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setChildProcessModifier(onMachine(dir_.filePath(QStringLiteral("other-machine"))));
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kAddMany), server_.uri()});
        std::set<QString> added;
        std::vector<Record> kept;
        for (int i = 0; i < kManyRecords; ++i) {
            const Record r = unitRecord(QStringLiteral("ONCE-%1").arg(i), i, i % 3 ? Outcome::Pass : Outcome::Fail);
            RecordStore& store = i % 2 ? second : first;
            const Added a = store.add(r);
            QVERIFY2(a, qPrintable(a.error));
            added.insert(r.id);
            kept.push_back(r);
        }
        QVERIFY(Sim::waitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(allShipped(first));
        QVERIFY(allShipped(second));

        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE serial LIKE 'ONCE-%'")).toInt(), kManyRecords);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE serial LIKE 'CHILD-%'")).toInt(), kManyRecords);
        RecordFilter filter;
        filter.station = QStringLiteral("line 2");
        const Found found = first.find(filter);
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        std::set<QString> onServer;
        for (const Record& r : found.records)
            if (r.serial.startsWith(QLatin1String("ONCE-"))) onServer.insert(r.id);
        QCOMPARE(onServer, added);
        // Every field as kept, the times to the millisecond in UTC.
        for (const Record& want : {kept.front(), kept.back()}) {
            const auto got = second.byId(want.id);
            QVERIFY(got);
            QCOMPARE(QJsonDocument(recordToJson(*got)).toJson(), QJsonDocument(recordToJson(want)).toJson());
            QCOMPARE(got->startedAt, want.startedAt);
            QCOMPARE(got->content, want.content);
        }
        // Newest first, filters on the server as on a file.
        RecordFilter failed;
        failed.outcome = Outcome::Fail;
        failed.since = kept.front().startedAt;
        failed.until = kept[10].startedAt;
        failed.serial = QString();
        QStringList serials;
        for (const Record& r : first.find(failed).records)
            if (r.serial.startsWith(QLatin1String("ONCE-"))) serials << r.serial;
        QCOMPARE(serials, (QStringList{"ONCE-9", "ONCE-6", "ONCE-3", "ONCE-0"}));
        const auto last = first.lastPass(QStringLiteral("ONCE-4"));
        QVERIFY(last);
        QCOMPARE(last->id, kept[4].id);
    }

    // A record sent again after the server committed it (the process died
    // before the file heard back): the server keeps the one it has, and
    // the record stops waiting.
    void resentRecordIsANoOp()
    {
        RecordStore store;
        QVERIFY(store.open(server_.uri(), RecordStore::Mode::Write));
        Record r = unitRecord(QStringLiteral("RESENT"), 0);
        QVERIFY(store.add(r));
        QVERIFY(allShipped(store));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outbox"));
            db.setDatabaseName(localRecordsPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO outbox (id, target) VALUES (?, ?)"));
            q.addBindValue(r.id);
            q.addBindValue(QStringLiteral("postgres@127.0.0.1:%1/postgres").arg(server_.port()));
            QVERIFY(q.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outbox"));
        RecordStore again;
        QVERIFY(again.open(server_.uri(), RecordStore::Mode::Read));
        QCOMPARE(again.pending(), 1);
        const Shipped round = again.sync();
        QCOMPARE(round.error, QString());
        QCOMPARE(round.shipped, 1);
        QCOMPARE(round.left, 0);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(r.id)).toInt(), 1);
    }

    // The server stopped while records are added: they wait, counted, and
    // the shipper retries at longer and longer intervals; the server back,
    // every one of them arrives once and nothing waits.
    void serverDownThenBack()
    {
        RecordStore store;
        QVERIFY2(store.open(server_.uri(), RecordStore::Mode::Write), qPrintable(store.error()));
        QVERIFY(allShipped(store));
        QSignalSpy pending(store.shipper(), &Shipper::pendingChanged);
        QSignalSpy failures(store.shipper(), &Shipper::failed);
        QVERIFY(server_.stop());
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            const Record r = unitRecord(QStringLiteral("DOWN-%1").arg(i), i);
            QVERIFY(store.add(r));  // the line goes on without its server
            ids << r.id;
            QCOMPARE(store.pending(), i + 1);  // counted at once
            QVERIFY(Sim::waitFor([&] { return !pending.isEmpty() && pending.last().at(0).toInt() == i + 1; }, 10000));
        }
        // Reading needs the server, and says so.
        const Found found = store.find({});
        QVERIFY(!found.error.isEmpty());
        QVERIFY2(found.error.contains(server_.uri()), qPrintable(found.error));
        QVERIFY(Sim::waitFor([&] { return failures.size() >= 2; }, 20000));
        QCOMPARE(failures.first().at(1).toInt(), Shipper::kFirstRetryMs);
        for (int i = 1; i < failures.size(); ++i)
            QCOMPARE(failures.at(i).at(1).toInt(), std::min(2 * failures.at(i - 1).at(1).toInt(), Shipper::kLongestRetryMs));

        QVERIFY(server_.start());
        QVERIFY(allShipped(store));
        QVERIFY(Sim::waitFor([&] { return pending.last().at(0).toInt() == 0; }, 10000));
        QList<int> counts;
        for (const QList<QVariant>& signal : pending) counts << signal.at(0).toInt();
        QCOMPARE(counts, (QList<int>{1, 2, 3, 0}));
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
        QCOMPARE(store.find({}).error, QString());
    }

    // A process killed right after its record was committed, the server
    // down: the record waits in the file, and the next store to start ships it.
    void killedAfterCommitShippedAtNextStart()
    {
        QVERIFY(server_.stop());
        const QString data = dir_.filePath(QStringLiteral("killed-machine"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setChildProcessModifier(onMachine(data));
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kAddAndDie), server_.uri()});
        QVERIFY(Sim::waitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString id = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(id.size(), 36);

        QVERIFY(server_.start());
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        {
            RecordStore store;
            const bool opened = store.open(server_.uri(), RecordStore::Mode::Write);
            qputenv("XDG_DATA_HOME", saved);
            QVERIFY2(opened, qPrintable(store.error()));
            QVERIFY(allShipped(store));
            const auto shipped = store.byId(id);
            QVERIFY(shipped);
            QCOMPARE(shipped->serial, QStringLiteral("KILLED"));
        }
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
    }

    // A server whose tables a newer program made: reading is refused with
    // the version; records written meanwhile wait, none lost.
    void newerServerRefused()
    {
        const int present = server_.value(QStringLiteral("SELECT max(version) FROM stepper_schema_version")).toInt();
        QVERIFY(server_.value(QStringLiteral("UPDATE stepper_schema_version SET version = 9 RETURNING version")).isValid());
        RecordStore reader;
        const bool opened = reader.open(server_.uri(), RecordStore::Mode::Read);
        RecordStore writer;
        QVERIFY(writer.open(server_.uri(), RecordStore::Mode::Write));
        QSignalSpy failures(writer.shipper(), &Shipper::failed);
        const Record r = unitRecord(QStringLiteral("NEWER"), 0);
        QVERIFY(writer.add(r));
        const bool said = Sim::waitFor([&] { return !failures.isEmpty(); }, 20000);
        server_.value(QStringLiteral("UPDATE stepper_schema_version SET version = %1 RETURNING version").arg(present));
        QVERIFY(!opened);
        QVERIFY2(reader.error().contains(QStringLiteral("较新的程序建立（版本 9）")), qPrintable(reader.error()));
        QVERIFY(said);
        QVERIFY2(failures.first().at(0).toString().contains(QStringLiteral("版本 9")), qPrintable(failures.first().at(0).toString()));
        QCOMPARE(writer.pending(), 1);
        writer.shipper()->wake();  // not before the retry's time
        QVERIFY(allShipped(writer));
        const auto shipped = writer.byId(r.id);
        QVERIFY(shipped);
        QCOMPARE(shipped->serial, QStringLiteral("NEWER"));
    }

    // A server that takes the bytes and never answers, behind a proxy that
    // stalls: the shipper's call is cut at its deadline and said, the
    // records added meanwhile are counted, and once the proxy forwards
    // again the shipper, on a new connection, ships every one of them once.
    void hungServerCutAtDeadline()
    {
        StallProxy proxy(server_.port());
        QVERIFY(proxy.port() > 0);
        const QString uri = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?connect_timeout=2").arg(proxy.port());
        RecordStore store;
        QVERIFY2(store.open(uri, RecordStore::Mode::Write), qPrintable(store.error()));
        QSignalSpy failures(store.shipper(), &Shipper::failed);
        QStringList ids;
        const Record first = unitRecord(QStringLiteral("HUNG-0"), 0);
        QVERIFY(store.add(first));
        ids << first.id;
        QVERIFY(allShipped(store));
        proxy.stall();
        for (int i = 1; i <= 2; ++i) {
            const Record r = unitRecord(QStringLiteral("HUNG-%1").arg(i), i);
            QVERIFY(store.add(r));
            ids << r.id;
            QCOMPARE(store.pending(), i);
        }
        QVERIFY(Sim::waitFor([&] { return !failures.isEmpty(); }, 60000));
        QVERIFY2(failures.first().at(0).toString().contains(QStringLiteral("服务器在 2 秒内没有回答")),
                 qPrintable(failures.first().at(0).toString()));
        QCOMPARE(store.pending(), 2);
        const int connections = proxy.accepted();
        proxy.flow();
        QVERIFY(allShipped(store));
        QVERIFY(proxy.accepted() > connections);
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
    }

    // stepper-cli station while its shipper waits on a hung server (its
    // deadline far off): the first Ctrl-C ends it, the unit's record left
    // in the outbox. records --sync there gives up at its own deadline
    // with status 1 and says why and what waits; once the server answers
    // again it ships the record.
    void hungServerStationEndsOnFirstInterrupt()
    {
        StallProxy proxy(server_.port());
        const QString file = dir_.filePath(QStringLiteral("hung.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        const QString uri = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(proxy.port());
        const QString farOff = QStringLiteral("?connect_timeout=300");
        StationProcess station(dir_, QStringLiteral("station-H"), {file, QStringLiteral("--records"), uri + farOff});
        QVERIFY(station.says(QStringLiteral("等待控制器")));
        QVERIFY(station.unit(false));
        const QString shipped = station.lastId();
        const auto onServer = [&](const QString& id) {
            return server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt();
        };
        QVERIFY(Sim::waitFor([&] { return onServer(shipped) == 1; }, 30000));
        proxy.stall();
        QVERIFY(station.unit(false));
        const QString held = station.lastId();
        // The shipper's batch waits in the proxy.
        QVERIFY(Sim::waitFor([&] { return proxy.held() > 0; }, 30000));
        QVERIFY(::kill(pid_t(station.process.processId()), SIGINT) == 0);
        QVERIFY2(Sim::waitFor([&] { return station.process.state() == QProcess::NotRunning; }, 30000),
                 qPrintable(station.err.join(QLatin1Char('\n'))));
        QCOMPARE(station.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.process.exitCode(), 0);
        QCOMPARE(onServer(held), 0);

        const auto machine = onMachine(dir_.filePath(QStringLiteral("station-H-machine")));
        const QStringList sync{QStringLiteral("records"), QStringLiteral("--sync"), QStringLiteral("--records"),
                               uri + QStringLiteral("?connect_timeout=2")};
        const Cli hung = runCli(Call(sync, {}, {}, {}, machine));
        QCOMPARE(hung.exitCode, 1);
        QVERIFY2(hung.errText().contains(QStringLiteral("服务器在 2 秒内没有回答")), hung.err.constData());
        QVERIFY2(hung.errText().contains(QStringLiteral("记录待上传：1")), hung.err.constData());
        proxy.flow();
        const Cli up = runCli(Call(sync, {}, {}, {}, machine));
        QCOMPARE(up.exitCode, 0);
        QCOMPARE(onServer(held), 1);
    }

    // A station asking serial numbers of a line's server asks it in a
    // thread of its own: a number that passed on another machine is refused
    // once the server answers, and while the server hangs the ports go on
    // and the first Ctrl-C ends the station.
    void serialCheckedOffTheLoop()
    {
        const QString data = dir_.filePath(QStringLiteral("serial-elsewhere"));
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        {
            RecordStore elsewhere;
            QVERIFY2(elsewhere.open(server_.uri(), RecordStore::Mode::Write), qPrintable(elsewhere.error()));
            QVERIFY(elsewhere.add(unitRecord(QStringLiteral("SN-OLD"), 1)));
            QVERIFY(allShipped(elsewhere));
        }
        qputenv("XDG_DATA_HOME", saved);

        StallProxy proxy(server_.port());
        const QString file = dir_.filePath(QStringLiteral("serials.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        const QString uri = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?connect_timeout=300").arg(proxy.port());
        StationProcess station(dir_, QStringLiteral("station-S"), {file, QStringLiteral("--serials"), QStringLiteral("--records"), uri});
        QVERIFY(station.says(QStringLiteral("等待控制器")));
        QVERIFY(station.sim.control(QStringLiteral("plug")));
        QVERIFY(station.says(QStringLiteral("序列号")));
        station.process.write("SN-OLD\n");
        const auto saysPart = [&](const QString& part) {
            return Sim::waitFor([&] { return station.err.join(QLatin1Char('\n')).contains(part); }, 30000);
        };
        QVERIFY2(saysPart(QStringLiteral("序列号 SN-OLD 已于")), qPrintable(station.err.join(QLatin1Char('\n'))));
        QVERIFY(station.err.join(QLatin1Char('\n')).contains(QStringLiteral("在工位 line 2 合格")));

        proxy.stall();
        station.process.write("SN-NEW\n");
        QVERIFY(station.says(QStringLiteral("正在向服务器核对序列号 SN-NEW…")));
        // The port goes on meanwhile: the controller taken off is seen.
        QVERIFY(station.sim.control(QStringLiteral("unplug")));
        QVERIFY(station.says(QStringLiteral("等待控制器"), 2));
        QVERIFY(::kill(pid_t(station.process.processId()), SIGINT) == 0);
        QVERIFY2(Sim::waitFor([&] { return station.process.state() == QProcess::NotRunning; }, 30000),
                 qPrintable(station.err.join(QLatin1Char('\n'))));
        QCOMPARE(station.process.exitStatus(), QProcess::NormalExit);
        // No unit took a number that was never checked.
        QVERIFY(station.out.isEmpty());
        QCOMPARE(station.said(QStringLiteral("写入中")), 0);
    }

    // write, clear and restore on a server that refuses the role: the
    // controller is written, and the command says on standard error, in
    // --json and by its status that the record did not reach the server;
    // it waits in this machine's outbox.
    void refusedRecordSaid_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("json");
        const QString file = dir_.filePath(QStringLiteral("refused.json"));
        const QString backup = dir_.filePath(QStringLiteral("refused-backup.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        QVERIFY(!writeFileAtomically(backup, backupToJson({sampleProject(1, 1), sampleProject(2, 1)})));
        QTest::newRow("write") << QStringList{QStringLiteral("write"), file} << false;
        QTest::newRow("write --json") << QStringList{QStringLiteral("write"), file} << true;
        QTest::newRow("clear --json") << QStringList{QStringLiteral("clear"), QStringLiteral("--project"), QStringLiteral("2")} << true;
        QTest::newRow("restore") << QStringList{QStringLiteral("restore"), backup} << false;
    }
    void refusedRecordSaid()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, json);
        if (server_.value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'outsider'")).toInt() == 0)
            QVERIFY(server_.value(QStringLiteral("CREATE ROLE outsider NOLOGIN")).isValid());
        const QString uri = QStringLiteral("postgresql://outsider@127.0.0.1:%1/postgres").arg(server_.port());
        const auto machine = onMachine(dir_.filePath(QStringLiteral("refused-") + QString::fromLatin1(QTest::currentDataTag())));
        Sim sim;
        QStringList args = command + QStringList{QStringLiteral("--port"), sim.device(), QStringLiteral("--records"), uri};
        if (json) args << QStringLiteral("--json");
        const Cli r = runCli(Call(args, {}, {}, {}, machine));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("记录未上传到服务器，留在本机（记录待上传：1）")), r.err.constData());
        QVERIFY2(r.errText().contains(QLatin1String("outsider")), r.err.constData());
        if (json) {
            const QList<QByteArray> lines = r.out.trimmed().split('\n');
            const QJsonObject port = QJsonDocument::fromJson(lines.first()).object();
            QCOMPARE(port.value("exit_status").toInt(), 0);
            const QJsonObject records = QJsonDocument::fromJson(lines.last()).object();
            QCOMPARE(records.value("outcome").toString(), QStringLiteral("records-not-shipped"));
            QCOMPARE(records.value("records_pending").toInt(), 1);
            QCOMPARE(records.value("exit_status").toInt(), 1);
            QVERIFY(records.value("message").toString().contains(QLatin1String("outsider")));
        }
        const Cli sync = runCli(Call({QStringLiteral("records"), QStringLiteral("--sync"), QStringLiteral("--records"), uri}, {}, {}, {}, machine));
        QCOMPARE(sync.exitCode, 1);
        QVERIFY2(sync.errText().contains(QStringLiteral("记录待上传：1")), sync.err.constData());
    }

    // records --sync: with the server down it says what waits and fails;
    // once the server is back it ships and succeeds. A file is no place to sync.
    void syncFromTheCommandLine()
    {
        const QString data = dir_.filePath(QStringLiteral("sync-machine"));
        QVERIFY(server_.stop());
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        QStringList ids;
        {
            RecordStore store;
            const bool opened = store.open(server_.uri(), RecordStore::Mode::Write);
            for (int i = 0; opened && i < 2; ++i) {
                const Record r = unitRecord(QStringLiteral("SYNC-%1").arg(i), i);
                if (store.add(r)) ids << r.id;
            }
        }
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(ids.size(), 2);
        const QStringList sync{QStringLiteral("records"), QStringLiteral("--sync"), QStringLiteral("--records"), server_.uri()};
        const Cli down = runCli(Call(sync, {}, {}, {}, onMachine(data)));
        QVERIFY(down.exited);
        QVERIFY(down.exitCode != 0);
        QVERIFY2(down.errText().contains(QStringLiteral("记录待上传：2")), down.err.constData());

        QVERIFY(server_.start());
        // The list is the server's; it says what has not reached it yet.
        const Cli listed = runCli(Call({QStringLiteral("records"), QStringLiteral("--serial"), QStringLiteral("SYNC-0"),
                                        QStringLiteral("--records"), server_.uri()}, {}, {}, {}, onMachine(data)));
        QCOMPARE(listed.exitCode, 0);
        QVERIFY(listed.out.isEmpty());
        QVERIFY2(listed.errText().contains(QStringLiteral("记录待上传：2")), listed.err.constData());
        const Cli up = runCli(Call(sync, {}, {}, {}, onMachine(data)));
        QCOMPARE(up.exitCode, 0);
        QVERIFY2(up.errText().contains(QStringLiteral("已上传 2 条记录")), up.err.constData());
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
        const Cli again = runCli(Call(sync, {}, {}, {}, onMachine(data)));
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.errText().contains(QStringLiteral("已上传 0 条记录")), again.err.constData());

        const Cli file = runCli(Call({QStringLiteral("records"), QStringLiteral("--sync"), QStringLiteral("--records"),
                                      dir_.filePath(QStringLiteral("plain.sqlite"))}));
        QCOMPARE(file.exitCode, 1);
        QVERIFY2(file.errText().contains(QLatin1String("postgresql://")), file.err.constData());
    }

    // A unit written on one station, brought back on another machine from
    // the server: records --serial lists it there, restore --serial writes
    // what it held, and the restore is itself on the server when it exits.
    void restoreFromAnotherMachine()
    {
        const Record unit = unitRecord(QStringLiteral("SN-7001"), 5);
        {
            RecordStore station;
            QVERIFY(station.open(server_.uri(), RecordStore::Mode::Write));
            QVERIFY(station.add(unit));
            QVERIFY(allShipped(station));
        }
        const auto elsewhere = onMachine(dir_.filePath(QStringLiteral("repair-bench")));
        const QStringList on{QStringLiteral("--records"), server_.uri()};
        const auto listed = [&] {
            const Cli r = runCli(Call(QStringList{QStringLiteral("records"), QStringLiteral("--serial"), unit.serial,
                                                  QStringLiteral("--json")} + on, {}, {}, {}, elsewhere));
            std::vector<QJsonObject> out;
            for (const QByteArray& line : r.out.split('\n'))
                if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
            return out;
        };
        const auto before = listed();
        QCOMPARE(int(before.size()), 1);
        QCOMPARE(before[0].value("id").toString(), unit.id);

        Sim sim;
        const Cli restored = runCli(Call(QStringList{QStringLiteral("restore"), QStringLiteral("--port"), sim.device(),
                                                     QStringLiteral("--serial"), unit.serial} + on, {}, {}, {}, elsewhere));
        QVERIFY2(restored.exitCode == 0, restored.err.constData());
        const QString held = dir_.filePath(QStringLiteral("held.json"));
        QCOMPARE(runCli({QStringLiteral("read"), QStringLiteral("--port"), sim.device(), QStringLiteral("--project"),
                         QStringLiteral("3"), QStringLiteral("--output"), held}).exitCode, 0);
        const auto now = projectFromJson(std::get<QByteArray>(readFile(held)));
        QVERIFY(std::holds_alternative<Project>(now));
        QVERIFY(std::get<Project>(now).sameSettings(sampleProject(3, 6)));

        const auto after = listed();
        QCOMPARE(int(after.size()), 2);
        QCOMPARE(after[0].value("action").toString(), QStringLiteral("restore"));
        QCOMPARE(after[0].value("outcome").toString(), QStringLiteral("pass"));
    }

    // A station on a server that takes each record at once: nothing ever
    // waits as a round leaves it, so 记录待上传 is never said, unit after
    // unit; every unit is on the server when the station has ended.
    void stationSaysPendingOnlyWhenItChanges()
    {
        const QString file = dir_.filePath(QStringLiteral("healthy.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        StationProcess station(dir_, QStringLiteral("station-C"),
                               {file, QStringLiteral("--units"), QStringLiteral("3"), QStringLiteral("--records"), server_.uri()});
        QVERIFY(station.says(QStringLiteral("等待控制器")));
        QStringList ids;
        for (int unit = 1; unit <= 3; ++unit) {
            QVERIFY(station.unit(unit == 3));
            ids << station.lastId();
        }
        QVERIFY(Sim::waitFor([&] { return station.process.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(station.process.exitCode(), 0);
        for (const QString& line : station.err) QVERIFY2(!line.contains(QStringLiteral("记录待上传")), qPrintable(line));
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
    }

    // Two stations, each a stepper-cli process on a machine of its own, one
    // server that goes down and comes back between their units: each says
    // what waits, every unit is on the server once, read from a third machine.
    void twoStationProcessesOneServer()
    {
        const QString file = dir_.filePath(QStringLiteral("line.json"));
        QVERIFY(!writeFileAtomically(file, projectToJson(sampleProject(3, 6))));
        const QStringList args{file, QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--records"), server_.uri()};
        StationProcess a(dir_, QStringLiteral("station-A"), args), b(dir_, QStringLiteral("station-B"), args);
        for (StationProcess* s : {&a, &b}) QVERIFY(s->says(QStringLiteral("等待控制器")));
        QStringList ids;
        QVERIFY(server_.stop());
        for (StationProcess* s : {&a, &b}) {
            QVERIFY(s->unit(false));
            ids << s->lastId();
            QVERIFY(s->says(QStringLiteral("记录待上传：1")));
        }
        QVERIFY(server_.start());
        for (StationProcess* s : {&a, &b}) QVERIFY(s->says(QStringLiteral("记录待上传：0")));
        for (StationProcess* s : {&a, &b}) {
            QVERIFY(s->unit(true));
            ids << s->lastId();
        }
        for (StationProcess* s : {&a, &b}) {
            QVERIFY(Sim::waitFor([&] { return s->process.state() == QProcess::NotRunning; }, 30000));
            QCOMPARE(s->process.exitCode(), 0);
            // Said as the number changed: not again for the unit shipped at once.
            QStringList pending;
            for (const QString& line : s->err)
                if (line.startsWith(QStringLiteral("记录待上传："))) pending << line;
            QCOMPARE(pending, (QStringList{QStringLiteral("记录待上传：1"), QStringLiteral("记录待上传：0")}));
        }
        for (const QString& id : ids)
            QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE id = '%1'").arg(id)).toInt(), 1);
        const auto elsewhere = onMachine(dir_.filePath(QStringLiteral("office")));
        for (const QString& station : {QStringLiteral("station-A"), QStringLiteral("station-B")}) {
            const Cli r = runCli(Call({QStringLiteral("records"), QStringLiteral("--station"), station, QStringLiteral("--csv"),
                                       QStringLiteral("--records"), server_.uri()}, {}, {}, {}, elsewhere));
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.out.count("\r\n"), 3);  // the header and two units
        }
    }

    // A server of version 1, from before codes were kept: a station's
    // records wait, none lost, and it says to run --init-server; the
    // owner's --init-server brings it to this version in place, every row
    // kept and read as its writer said it. Failures are then counted by
    // kind on the server, and records --json carries the codes.
    void version1ServerUpgradedByInitServer()
    {
        QVERIFY(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records")).toInt() > 0);
        // Its index goes with the failure's column.
        QStringList drops;
        for (std::size_t i = kFirstCodeColumn; i < kColumnCount; ++i)
            drops << QStringLiteral("DROP COLUMN ") + QLatin1String(columns()[i].name);
        server_.value(QStringLiteral("ALTER TABLE stepper_records ") + drops.join(QLatin1String(", ")));
        QVERIFY(server_.value(QStringLiteral("UPDATE stepper_schema_version SET version = 1 RETURNING version")).isValid());
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM information_schema.columns"
                                              " WHERE table_name = 'stepper_records' AND column_name = 'failure'")).toInt(), 0);
        const QString before = everyRow();
        const QString oldId = server_.value(QStringLiteral("SELECT id FROM stepper_records ORDER BY seq LIMIT 1")).toString();
        const QString oldMessage = server_.value(QStringLiteral("SELECT message FROM stepper_records ORDER BY seq LIMIT 1")).toString();

        RecordStore station;
        QVERIFY2(station.open(server_.uri(), RecordStore::Mode::Write), qPrintable(station.error()));
        QSignalSpy failures(station.shipper(), &Shipper::failed);
        Record coded = unitRecord(QStringLiteral("CODED"), 0, Outcome::Fail);
        coded.message.clear();
        coded.failure = Failure::EchoDiffers;
        coded.stopped = QJsonObject{{"project", 3}, {"segment", 2}, {"command", "set-run-distance"}};
        QVERIFY(station.add(coded));
        QVERIFY(Sim::waitFor([&] { return !failures.isEmpty(); }, 20000));
        const QString why = failures.first().at(0).toString();
        QVERIFY2(why.contains(QLatin1String("--init-server")) && why.contains(QStringLiteral("版本 1")), qPrintable(why));
        QCOMPARE(station.pending(), 1);
        QCOMPARE(everyRow(), before);

        const Cli init = runCli({QStringLiteral("records"), QStringLiteral("--init-server"), server_.uri()});
        QVERIFY2(init.exitCode == 0, init.err.constData());
        QVERIFY2(init.errText().contains(QStringLiteral("已从版本 1 升级到版本 2，其中的记录都保留")), init.err.constData());
        QCOMPARE(server_.value(QStringLiteral("SELECT max(version) FROM stepper_schema_version")).toInt(), 2);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'stepper_records'"
                                              " AND indexdef LIKE '%(failure%'")).toInt(), 1);
        station.shipper()->wake();
        QVERIFY(allShipped(station));
        const auto old = station.byId(oldId);
        QVERIFY(old);
        QVERIFY(!old->failure);
        QCOMPARE(recordText(*old), oldMessage);

        const Counted counted = station.failureCounts({});
        QVERIFY2(counted.error.isEmpty(), qPrintable(counted.error));
        QCOMPARE(counted.counts, (std::map<Failure, int>{{Failure::EchoDiffers, 1}}));
        QCOMPARE(counted.uncoded, server_.value(QStringLiteral("SELECT count(*) FROM stepper_records")).toInt() - 1);

        const Cli listed = runCli({QStringLiteral("records"), QStringLiteral("--records"), server_.uri(),
                                   QStringLiteral("--serial"), QStringLiteral("CODED"), QStringLiteral("--json")});
        QVERIFY2(listed.exitCode == 0, listed.err.constData());
        const QJsonObject json = QJsonDocument::fromJson(listed.out.split('\n').value(0)).object();
        QCOMPARE(json.value("failure").toString(), QStringLiteral("echo-differs"));
        QCOMPARE(json.value("stopped").toObject(), coded.stopped);
    }

    // --init-server run again, twice, on a server with the records of every
    // test before: every row as it was, and a right given to the station
    // role by hand meanwhile taken back.
    void initServerAgainKeepsEveryRow()
    {
        const QString before = everyRow();
        QVERIFY(!before.isEmpty());
        QVERIFY(server_.value(QStringLiteral("GRANT UPDATE, DELETE ON stepper_records TO stepper_station")).isValid());
        for (int run = 0; run < 2; ++run) {
            const Cli init = runCli({QStringLiteral("records"), QStringLiteral("--init-server"), server_.uri()});
            QVERIFY2(init.exitCode == 0, init.err.constData());
            QVERIFY2(init.errText().contains(QStringLiteral("已有生产记录的表（版本 2），其中的记录未改动")), init.err.constData());
            QVERIFY2(init.errText().contains(QStringLiteral("角色 stepper_station 已存在")), init.err.constData());
        }
        QCOMPARE(everyRow(), before);
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_schema_version")).toInt(), 1);
        for (const char* right : {"UPDATE", "DELETE", "TRUNCATE"})
            QVERIFY2(!server_.value(QStringLiteral("SELECT has_table_privilege('stepper_station', 'stepper_records', '%1')")
                                        .arg(QLatin1String(right)))
                          .toBool(),
                     right);
    }

    // The owner of a line's database, no superuser, sets it up: its
    // stations then add and read records there, and may make nothing in
    // its schema.
    void initServerByTheDatabasesOwner()
    {
        QVERIFY(server_.value(QStringLiteral("CREATE ROLE line5_owner LOGIN CREATEROLE")).isValid());
        QVERIFY(server_.value(QStringLiteral("CREATE DATABASE line5 OWNER line5_owner")).isValid());
        const QString at = QStringLiteral("@127.0.0.1:%1/line5").arg(server_.port());
        const Cli init = runCli({QStringLiteral("records"), QStringLiteral("--init-server"), QStringLiteral("postgresql://line5_owner") + at});
        QVERIFY2(init.exitCode == 0, init.err.constData());
        QVERIFY2(init.errText().contains(QStringLiteral("建立生产记录的表（版本 2）")), init.err.constData());
        QVERIFY2(init.errText().contains(QStringLiteral("角色 stepper_station 已存在")), init.err.constData());
        QVERIFY(stationLogin(QStringLiteral("st_line5")));
        const QString station = QStringLiteral("postgresql://st_line5") + at;
        Record r = unitRecord(QStringLiteral("LINE5"), 0);
        {
            RecordStore store;
            QVERIFY2(store.open(station, RecordStore::Mode::Write), qPrintable(store.error()));
            QVERIFY(store.add(r));
            QVERIFY(allShipped(store));
            const auto shipped = store.byId(r.id);
            QVERIFY(shipped);
            QCOMPARE(shipped->serial, r.serial);
        }
        const QString data = dir_.filePath(QStringLiteral("line5-machine"));
        const Cli listed = runCli(Call({QStringLiteral("records"), QStringLiteral("--records"), station}, {}, {}, {}, onMachine(data)));
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains("LINE5"), listed.out.constData());
        QVERIFY(!server_.value(QStringLiteral("SELECT has_database_privilege('st_line5', 'line5', 'CREATE')")).toBool());
    }

private:
    // A station's login, a member of the station role; the server trusts
    // the test's connections, so it needs no password.
    bool stationLogin(const QString& login)
    {
        if (server_.value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(login)).toInt() > 0)
            return true;
        return server_.value(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE stepper_station").arg(login)).isValid();
    }

    // Every row of the server's tables, as one text: what a change of any shows.
    QString everyRow()
    {
        return server_
            .value(QStringLiteral("SELECT (SELECT count(*) FROM stepper_records) || ' ' || (SELECT md5(string_agg(r::text, '|'"
                                  " ORDER BY r.seq)) FROM stepper_records r) || ' ' || (SELECT string_agg(v::text, '|')"
                                  " FROM stepper_schema_version v)"))
            .toString();
    }

    QTemporaryDir dir_;
    PgServer server_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A child of eachRecordReachesTheServerOnce(): records of its own.
    if (argc == 3 && qstrcmp(argv[1], kAddMany) == 0) {
        RecordStore store;
        if (!store.open(QString::fromLocal8Bit(argv[2]), RecordStore::Mode::Write)) {
            QTextStream(stderr) << store.error() << Qt::endl;
            return 1;
        }
        for (int i = 0; i < kManyRecords; ++i) {
            const Added added = store.add(unitRecord(QStringLiteral("CHILD-%1").arg(i), i));
            if (!added) {
                QTextStream(stderr) << added.error << Qt::endl;
                return 1;
            }
        }
        return Sim::waitFor([&] { return store.pending() == 0; }, 60000) ? 0 : 1;
    }
    // A child of killedAfterCommitShippedAtNextStart(): one record, then killed.
    if (argc == 3 && qstrcmp(argv[1], kAddAndDie) == 0) {
        RecordStore store;
        if (!store.open(QString::fromLocal8Bit(argv[2]), RecordStore::Mode::Write)) return 1;
        const Record r = unitRecord(QStringLiteral("KILLED"), 0);
        if (!store.add(r)) return 1;
        QTextStream(stdout) << r.id << Qt::endl;
        std::raise(SIGKILL);
    }
    TestSharedRecords test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_shared_records.moc"
