// Records a whole line shares, on a PostgreSQL server the test starts: each
// record reaches the server exactly once whoever adds it and however often
// it is sent, waits in the machine's file while the server is down and goes
// once it is back, survives a process killed right after its commit; a URI
// with a password is refused without repeating it, a password comes from
// PGPASSWORD or a password file only; stepper-cli records --sync, records,
// restore --serial and two station processes on one server.
#include <QDirIterator>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <set>

#include "cli_process.h"
#include "model/project_file.h"
#include "pg_server.h"
#include "records/columns.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim.h"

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
    r.startedAt = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC).addSecs(60 * minute).addMSecs(345);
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

    // The first store to reach an empty server makes its tables, of this
    // program's version, with the indexes a line's queries need: by serial
    // number, by start, by station.
    void serverTablesMadeByTheTool()
    {
        QVERIFY(!server_.value(QStringLiteral("SELECT to_regclass('stepper_records') IS NOT NULL")).toBool());
        RecordStore store;
        QVERIFY2(store.open(server_.uri(), RecordStore::Mode::Read), qPrintable(store.error()));
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_schema_version")).toInt(), 1);
        QCOMPARE(server_.value(QStringLiteral("SELECT max(version) FROM stepper_schema_version")).toInt(), 1);
        for (const char* column : {"serial", "started_at", "station"})
            QVERIFY2(server_.value(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'stepper_records'"
                                                  " AND indexdef LIKE '%(") + QLatin1String(column) + QStringLiteral("%'"))
                             .toInt() > 0,
                     column);
        // A second store finds them made.
        RecordStore second;
        QVERIFY2(second.open(server_.uri(), RecordStore::Mode::Read), qPrintable(second.error()));
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_schema_version")).toInt(), 1);
        QVERIFY(store.find({}).records.empty());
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

    // A password in the URI: refused, said where it goes, never repeated;
    // nothing is written, here or on the server.
    void passwordInUriRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("user:password@") << QStringLiteral("postgresql://postgres:s3cr3t-pw@127.0.0.1:%1/postgres");
        QTest::newRow("password parameter") << QStringLiteral("postgres://postgres@127.0.0.1:%1/postgres?password=s3cr3t-pw");
    }
    void passwordInUriRefused()
    {
        QFETCH(QString, uri);
        uri = uri.arg(server_.port());
        const QString data = dir_.filePath(QStringLiteral("password-machine"));
        for (const auto mode : {RecordStore::Mode::Write, RecordStore::Mode::Read}) {
            RecordStore store;
            QVERIFY(!store.open(uri, mode));
            QVERIFY2(store.error().contains(QLatin1String("PGPASSWORD")) && store.error().contains(QLatin1String("~/.pgpass")),
                     qPrintable(store.error()));
            QVERIFY2(!store.error().contains(QLatin1String("s3cr3t")), qPrintable(store.error()));
            QVERIFY(!store.path().contains(QLatin1String("s3cr3t")));
            QVERIFY(!store.add(unitRecord(QStringLiteral("P1"), 0)));
        }
        for (const QStringList& args : {QStringList{QStringLiteral("records")}, QStringList{QStringLiteral("records"), QStringLiteral("--sync")}}) {
            const Cli r = runCli(Call(args + QStringList{QStringLiteral("--records"), uri}, {}, {}, {}, onMachine(data)));
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.errText().contains(QLatin1String("PGPASSWORD")), r.err.constData());
            QVERIFY2(!r.err.contains("s3cr3t") && !r.out.contains("s3cr3t"), r.err.constData());
        }
        QVERIFY(!QFileInfo::exists(data));
        QCOMPARE(server_.value(QStringLiteral("SELECT count(*) FROM stepper_records WHERE serial = 'P1'")).toInt(), 0);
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
        QVERIFY(server_.value(QStringLiteral("UPDATE stepper_schema_version SET version = 9 RETURNING version")).isValid());
        RecordStore reader;
        const bool opened = reader.open(server_.uri(), RecordStore::Mode::Read);
        RecordStore writer;
        QVERIFY(writer.open(server_.uri(), RecordStore::Mode::Write));
        QSignalSpy failures(writer.shipper(), &Shipper::failed);
        const Record r = unitRecord(QStringLiteral("NEWER"), 0);
        QVERIFY(writer.add(r));
        const bool said = Sim::waitFor([&] { return !failures.isEmpty(); }, 20000);
        server_.value(QStringLiteral("UPDATE stepper_schema_version SET version = 1 RETURNING version"));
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

private:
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
