// stepper-cli's records end to end: a records file with a damaged page
// refused before any controller is written, restore --serial with a serial
// number no unit has, the date filters of `records` in two time zones, the
// times it shows and the bytes of its CSV. Simulated controllers on
// pseudo-terminals, real SQLite files, stepper-cli as a process.
#include <QFile>
#include <QTimeZone>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "cli_process.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim.h"

using namespace harness;
using namespace stepper;
using records::Record;
using records::RecordStore;

namespace {

const char* const kStop = "FF AA 0B";
const char* const kShanghai = "Asia/Shanghai";    // +08:00, no summer time
const char* const kNewYork = "America/New_York";  // -05:00 in winter

// stepper-cli in the time zone `zone` (a TZ name).
Cli runInZone(const QString& zone, const QStringList& args) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), zone);
    p.setProcessEnvironment(environment);
    p.start(cliPath(), args);
    if (!p.waitForStarted()) return {};
    p.closeWriteChannel();
    return finishCli(&p);
}

// A passing record of `serial`, started at `startedAt`, holding a backup of
// project 3 as a restore writes it back.
Record passed(const QString& id, const QString& serial, const QDateTime& startedAt) {
    Record r;
    r.id = id;
    r.serial = serial;
    r.action = records::Action::Station;
    r.outcome = records::Outcome::Pass;
    r.startedAt = startedAt;
    r.endedAt = startedAt.addSecs(15);
    r.content = backupToJson({sampleProject(3, 6)});
    return r;
}

bool keep(const QString& path, const std::vector<Record>& records) {
    RecordStore store;
    if (!store.open(path, RecordStore::Mode::Write)) return false;
    for (const Record& r : records)
        if (!store.add(r)) return false;
    return true;
}

// The records a `records --json` run listed, newest first.
std::vector<QJsonObject> listed(const Cli& r) {
    std::vector<QJsonObject> out;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    return out;
}

QStringList idsOf(const std::vector<QJsonObject>& records) {
    QStringList out;
    for (const QJsonObject& o : records) out << o.value("id").toString();
    return out;
}

// Nothing reached the controller before now: a stop sent now is the first
// frame it has.
bool nothingSent(Sim& sim) {
    if (runCli({QStringLiteral("stop"), QStringLiteral("--port"), sim.device()}).exitCode != 0) return false;
    if (!Sim::waitFor([&] { return !sim.received().isEmpty(); }, 5000)) return false;
    if (sim.received().size() == 1 && sim.received().first().startsWith(QLatin1String(kStop))) return true;
    qWarning() << sim.received();
    return false;
}

// Around the end of 2026: six starts on both sides of the boundaries of
// 2026-12-31 in Shanghai (16:00 UTC) and in New York (05:00 UTC).
struct Start {
    const char* id;
    const char* utc;
};
const Start kStarts[] = {
    {"A", "2026-12-30T15:59:59.999Z"},  // Shanghai 12-30 23:59:59.999
    {"B", "2026-12-30T16:00:00.000Z"},  // Shanghai 12-31 00:00, New York 12-30 11:00
    {"C", "2026-12-31T15:59:59.000Z"},  // Shanghai 12-31 23:59:59, New York 12-31 10:59:59
    {"D", "2026-12-31T16:00:00.000Z"},  // Shanghai 2027-01-01 00:00
    {"E", "2027-01-01T04:59:59.000Z"},  // New York 12-31 23:59:59
    {"F", "2027-01-01T05:00:00.000Z"},  // New York 2027-01-01 00:00
};

}  // namespace

class TestRecordsCli : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString projectFile_, around_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        projectFile_ = dir_.filePath(QStringLiteral("p3.json"));
        QVERIFY(!writeFileAtomically(projectFile_, projectToJson(sampleProject(3, 6))));
        around_ = dir_.filePath(QStringLiteral("around.sqlite"));
        std::vector<Record> starts;
        for (const Start& s : kStarts)
            starts.push_back(passed(QLatin1String(s.id), QStringLiteral("SN-%1").arg(QLatin1String(s.id)),
                                    records::timeFromText(QLatin1String(s.utc))));
        QVERIFY(keep(around_, starts));
    }

    // A page an add needs, overwritten in a copy of a file of many records:
    // each command that records refuses the file, says so and writes nothing.
    void damagedRecordsFileRefusedBeforeAnythingIsSent() {
        const QString path = dir_.filePath(QStringLiteral("damaged.sqlite"));
        std::vector<Record> many;
        for (int i = 0; i < 200; ++i)
            many.push_back(passed(records::newRecordId(), QStringLiteral("SN-%1").arg(i),
                                  QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()).addSecs(20 * i)));
        QVERIFY(keep(path, many));
        qint64 page = 0, pageSize = 0;
        {
            // The index of the records' ids, a leaf in its middle: where a new id may land.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
            pageSize = q.value(0).toLongLong();
            QVERIFY(q.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_autoindex_records_1'"
                                          " AND pagetype = 'leaf' ORDER BY path")));
            QList<qint64> leaves;
            while (q.next()) leaves << q.value(0).toLongLong();
            QVERIFY2(leaves.size() >= 3, "the index should have leaves on both sides of its middle");
            page = leaves.at(leaves.size() / 2);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize));
            QVERIFY(f.write(QByteArray(int(pageSize), char(0xa5))) == pageSize);
        }

        Sim sim;
        const QStringList records{QStringLiteral("--port"), sim.device(), QStringLiteral("--records"), path};
        for (const QStringList& command : {QStringList{QStringLiteral("write"), projectFile_},
                                           QStringList{QStringLiteral("station"), projectFile_, QStringLiteral("--units"), QStringLiteral("1")},
                                           QStringList{QStringLiteral("clear-all")}}) {
            const Cli r = runCli(command + records);
            QVERIFY2(r.exited && r.exitCode == 1, qPrintable(command.first() + QLatin1Char(' ') + r.errText()));
            QVERIFY2(r.errText().contains(path) && r.errText().contains(QStringLiteral("已损坏")), qPrintable(r.errText()));
        }
        QVERIFY(nothingSent(sim));
    }

    // restore --serial takes a serial number as a station does: blanks
    // around it go, and one that names no unit is refused before anything
    // is sent, never read as "any serial".
    void restoreSerialIsChecked_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("says");  // empty: restored

        QTest::newRow("empty") << "" << "序列号为空";
        QTest::newRow("blanks") << "   " << "序列号为空";
        QTest::newRow("a control character") << "SN-A\x01" << "不可打印";
        QTest::newRow("an escape inside") << "SN\x1b[2J" << "不可打印";
        QTest::newRow("too long") << QString(records::kMaxSerialLength + 1, QLatin1Char('7')) << "序列号超过";
        QTest::newRow("blanks around") << "  SN-A  " << "";
    }

    void restoreSerialIsChecked() {
        QFETCH(QString, serial);
        QFETCH(QString, says);
        const QString path = dir_.filePath(QStringLiteral("restore-%1.sqlite").arg(QTest::currentDataTag()));
        QVERIFY(keep(path, {passed(QStringLiteral("a"), QStringLiteral("SN-A"), QDateTime::currentDateTimeUtc())}));
        Sim sim;
        const Cli r = runCli({QStringLiteral("restore"), QStringLiteral("--port"), sim.device(), QStringLiteral("--serial"),
                              serial, QStringLiteral("--records"), path, QStringLiteral("--no-verify")});
        QVERIFY(r.exited);
        const std::vector<QJsonObject> after =
            listed(runCli({QStringLiteral("records"), QStringLiteral("--records"), path, QStringLiteral("--json")}));
        if (says.isEmpty()) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
            QCOMPARE(int(after.size()), 2);
            QCOMPARE(after[0].value("action").toString(), QStringLiteral("restore"));
            QCOMPARE(after[0].value("serial").toString(), QStringLiteral("SN-A"));
            return;
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("--serial")) && r.errText().contains(says), qPrintable(r.errText()));
        QCOMPARE(int(after.size()), 1);  // no restore recorded
        QVERIFY(nothingSent(sim));
    }

    // A restore from a unit's record, not read back, is recorded for that
    // serial number but is no pass: it holds nothing to restore from, and
    // the next restore --serial still finds the unit's verified pass.
    void unreadRestoreLeavesThePass() {
        const QString path = dir_.filePath(QStringLiteral("unread-restore.sqlite"));
        const QString serial = QStringLiteral("SN-U");
        QVERIFY(keep(path, {passed(QStringLiteral("verified-pass"), serial, QDateTime::currentDateTimeUtc().addSecs(-3600))}));
        Sim sim;
        const QStringList restore{QStringLiteral("restore"), QStringLiteral("--port"), sim.device(),
                                  QStringLiteral("--serial"), serial, QStringLiteral("--records"), path};
        const Cli unread = runCli(restore + QStringList{QStringLiteral("--no-verify")});
        QVERIFY2(unread.exited && unread.exitCode == 0, qPrintable(unread.errText()));
        const Cli again = runCli(restore);
        QVERIFY2(again.exited && again.exitCode == 0, qPrintable(again.errText()));
        const std::vector<QJsonObject> all =
            listed(runCli({QStringLiteral("records"), QStringLiteral("--records"), path, QStringLiteral("--json")}));
        QCOMPARE(int(all.size()), 3);
        QStringList outcomes, files;
        for (const QJsonObject& o : all) {
            outcomes << o.value("outcome").toString();
            files << o.value("file_name").toString();
        }
        QCOMPARE(outcomes, (QStringList{"pass", "unverified", "pass"}));
        // Both restores came from the unit's verified pass.
        QCOMPARE(files.mid(0, 2), (QStringList{"record verified-pass", "record verified-pass"}));
        const std::vector<QJsonObject> passes = listed(runCli({QStringLiteral("records"), QStringLiteral("--records"), path,
                                                               QStringLiteral("--outcome"), QStringLiteral("pass"),
                                                               QStringLiteral("--json")}));
        QCOMPARE(int(passes.size()), 2);
        QCOMPARE(passes[1].value("id").toString(), QStringLiteral("verified-pass"));
    }

    // --since and --until: a day is one of the reader's time zone, --until
    // takes the whole of it; a time is where its zone says, or the reader's.
    void dateFilters_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("ids");  // newest first

        const QString sh = QLatin1String(kShanghai), ny = QLatin1String(kNewYork);
        QTest::newRow("a day in Shanghai") << sh << QStringList{"--since", "2026-12-31", "--until", "2026-12-31"}
                                           << QStringList{"C", "B"};
        QTest::newRow("a day in New York") << ny << QStringList{"--since", "2026-12-31", "--until", "2026-12-31"}
                                           << QStringList{"E", "D", "C"};
        QTest::newRow("until a day, Shanghai") << sh << QStringList{"--until", "2026-12-31"} << QStringList{"C", "B", "A"};
        QTest::newRow("until a day, New York") << ny << QStringList{"--until", "2026-12-31"}
                                               << QStringList{"E", "D", "C", "B", "A"};
        QTest::newRow("since a day, New York") << ny << QStringList{"--since", "2027-01-01"} << QStringList{"F"};
        QTest::newRow("Z, Shanghai") << sh << QStringList{"--since", "2026-12-31T16:00:00Z"} << QStringList{"F", "E", "D"};
        QTest::newRow("Z, New York") << ny << QStringList{"--since", "2026-12-31T16:00:00Z"} << QStringList{"F", "E", "D"};
        QTest::newRow("an offset east") << ny << QStringList{"--until", "2027-01-01T00:00:00+08:00"}
                                        << QStringList{"C", "B", "A"};
        QTest::newRow("an offset west") << sh << QStringList{"--since", "2026-12-31T23:59:59-05:00"}
                                        << QStringList{"F", "E"};
        QTest::newRow("milliseconds") << sh << QStringList{"--since", "2026-12-30T16:00:00.001Z"}
                                      << QStringList{"F", "E", "D", "C"};
        QTest::newRow("a local time, Shanghai") << sh << QStringList{"--since", "2027-01-01T00:00"}
                                                << QStringList{"F", "E", "D"};
        QTest::newRow("a local time, New York") << ny << QStringList{"--since", "2026-12-31T23:59:59"}
                                                << QStringList{"F", "E"};
    }

    void dateFilters() {
        QFETCH(QString, zone);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, ids);
        const Cli r = runInZone(zone, QStringList{QStringLiteral("records"), QStringLiteral("--records"), around_,
                                                  QStringLiteral("--json")} + filters);
        QVERIFY2(r.exited && r.exitCode == 0, qPrintable(r.errText()));
        QCOMPARE(idsOf(listed(r)), ids);
    }

    // What is no date or time is refused, naming the option, in either zone.
    void badDatesRefused_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("text");

        QTest::newRow("hour 25") << "--until" << "2026-12-31T25:00:00Z";
        QTest::newRow("offset +99:00") << "--since" << "2026-12-31T10:00:00+99:00";
        QTest::newRow("offset minutes 60") << "--since" << "2026-12-31T10:00:00+05:60";
        QTest::newRow("February 30") << "--since" << "2026-02-30";
        QTest::newRow("minute 60") << "--until" << "2026-12-31T10:60";
        QTest::newRow("a word") << "--until" << "yesterday";
        QTest::newRow("a day and more") << "--until" << "2026-12-31junk";
        QTest::newRow("a time and more") << "--since" << "2026-12-31T10:00:00Z junk";
        QTest::newRow("empty") << "--since" << "";
        QTest::newRow("four fraction digits") << "--since" << "2026-12-31T10:00:00.1234Z";
    }

    void badDatesRefused() {
        QFETCH(QString, option);
        QFETCH(QString, text);
        for (const char* zone : {kShanghai, kNewYork}) {
            const Cli r = runInZone(QLatin1String(zone), {QStringLiteral("records"), QStringLiteral("--records"), around_,
                                                          option, text});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.errText().contains(option + QStringLiteral(" 应为日期")) && r.errText().contains(text),
                     qPrintable(r.errText()));
            QVERIFY(r.out.isEmpty());
        }
    }

    // A record's start as each form shows it: the lines and the CSV in the
    // reader's time, with its offset; JSON in UTC, as stored.
    void timesAsTheReaderSeesThem_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("shown");

        QTest::newRow("Shanghai") << kShanghai << "2026-12-31T00:00:00.000+08:00";
        QTest::newRow("New York") << kNewYork << "2026-12-30T11:00:00.000-05:00";
        QTest::newRow("UTC") << "UTC" << "2026-12-30T16:00:00.000Z";
    }

    void timesAsTheReaderSeesThem() {
        QFETCH(QString, zone);
        QFETCH(QString, shown);
        const QStringList b{QStringLiteral("records"), QStringLiteral("--records"), around_, QStringLiteral("--serial"),
                            QStringLiteral("SN-B")};
        const Cli line = runInZone(zone, b);
        QVERIFY2(line.exitCode == 0, qPrintable(line.errText()));
        QVERIFY2(QString::fromUtf8(line.out).startsWith(shown + QStringLiteral("  ")), line.out.constData());
        const Cli csv = runInZone(zone, b + QStringList{QStringLiteral("--csv")});
        QCOMPARE(csv.exitCode, 0);
        const QList<QByteArray> rows = csv.out.split('\n');
        QVERIFY(rows.size() >= 2);
        const QStringList header = QString::fromUtf8(rows[0]).trimmed().split(QLatin1Char(','));
        const QStringList row = QString::fromUtf8(rows[1]).trimmed().split(QLatin1Char(','));
        QCOMPARE(row.value(int(header.indexOf(QStringLiteral("started_at")))), shown);
        const Cli json = runInZone(zone, b + QStringList{QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(listed(json).at(0).value("started_at").toString(), QStringLiteral("2026-12-30T16:00:00.000Z"));
    }

    // records --csv: the header and a row a record, each ending in one CRLF,
    // no blank rows between; a line break in a field stays inside its quotes.
    void csvLinesEndInOneCrlf() {
        const QString path = dir_.filePath(QStringLiteral("csv.sqlite"));
        std::vector<Record> three;
        for (int i = 0; i < 3; ++i)
            three.push_back(passed(QStringLiteral("r%1").arg(i), QStringLiteral("SN-%1").arg(i),
                                   QDateTime(QDate(2026, 12, 15), QTime(8, i), QTimeZone::utc())));
        three[1].message = QStringLiteral("two\nlines");
        QVERIFY(keep(path, three));
        const Cli r = runCli({QStringLiteral("records"), QStringLiteral("--records"), path, QStringLiteral("--csv")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
        QVERIFY(r.out.endsWith("\r\n"));
        QVERIFY2(!r.out.contains("\n\n") && !r.out.contains("\r\n\r\n"), r.out.constData());
        // Outside the quoted field, every line feed ends a CRLF.
        QByteArray outside = r.out;
        outside.replace("\"two\nlines\"", "two lines");
        QCOMPARE(outside.count('\n'), outside.count("\r\n"));
        QCOMPARE(outside.count("\r\n"), 1 + 3);
    }

    // records --csv starts with its header, for a program reading it; with
    // --bom, with the UTF-8 byte-order mark in front, for a spreadsheet.
    // --bom alone is refused.
    void csvByteOrderMarkOnlyWithBom() {
        const QString path = dir_.filePath(QStringLiteral("bom.sqlite"));
        QVERIFY(keep(path, {passed(QStringLiteral("b0"), QStringLiteral("SN-B"),
                                   QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()))}));
        const QByteArray mark("\xEF\xBB\xBF");
        const QStringList base{QStringLiteral("records"), QStringLiteral("--records"), path, QStringLiteral("--csv")};
        const Cli plain = runCli(base);
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.errText()));
        QVERIFY(plain.out.startsWith(records::csvHeader().toUtf8()));
        const Cli marked = runCli(base + QStringList{QStringLiteral("--bom")});
        QVERIFY2(marked.exitCode == 0, qPrintable(marked.errText()));
        QCOMPARE(marked.out, mark + plain.out);
        const Cli alone = runCli({QStringLiteral("records"), QStringLiteral("--records"), path, QStringLiteral("--bom")});
        QCOMPARE(alone.exitCode, 1);  // bad usage
        QVERIFY(!alone.out.startsWith(mark));
    }
};

QTEST_GUILESS_MAIN(TestRecordsCli)
#include "test_records_cli.moc"
