// The station over its channels on the in-process line and a virtual clock,
// recording to a real SQLite file: serial numbers checked before a unit
// takes one (no serial number at all, one given twice in a run, one that
// passed before), a rework station, and the end of the serial numbers.
#include <QTimeZone>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

#include "frame_oracle.h"
#include "model/commands.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim_line.h"
#include "station/station.h"

using namespace harness;
using namespace stepper;

namespace {

const QString kSave = QString::fromStdString(toHex(*buildFrame(Command::SaveProject, {})));

// A pass kept before the station starts: at 10:20:01 UTC, 18:20:01 in the
// test's time zone.
const QDateTime kEarlier(QDate(2026, 12, 15), QTime(10, 20, 1), QTimeZone::utc());
const char* const kEarlierShown = "2026-12-15 18:20:01";

records::Record earlierUnit(const QString& serial, records::Outcome outcome) {
    records::Record r;
    r.id = records::newRecordId();
    r.startedAt = kEarlier.addSecs(-3);
    r.endedAt = kEarlier;
    r.station = QStringLiteral("line 1");
    r.action = records::Action::Station;
    r.serial = serial;
    r.outcome = outcome;
    return r;
}

// A station asking for serial numbers on sim1 and sim2 (unplugged until a
// test plugs them), recording to a file of its own.
struct Bench {
    QTemporaryDir dir;
    SimLine line;
    SimPort& one = line.add(QStringLiteral("sim1"));
    SimPort& two = line.add(QStringLiteral("sim2"));
    QString path = dir.filePath(QStringLiteral("records.sqlite"));
    records::RecordStore store;
    StationFile file;
    StationSettings settings;
    std::unique_ptr<Station> station;
    int finishedWith = -1;

    Bench() {
        one.unplugged = true;
        two.unplugged = true;
        file.name = QStringLiteral("line.json");
        file.projects = {sampleProject(3, 6)};
        settings.ports = QStringList{QStringLiteral("sim1"), QStringLiteral("sim2")};
        settings.serials = true;
        settings.station = QStringLiteral("line 2");
        if (!store.open(path, records::RecordStore::Mode::Write)) qFatal("records: %s", qPrintable(store.error()));
    }
    void start() {
        station = std::make_unique<Station>(settings, file, store, line.wiring());
        QObject::connect(station.get(), &Station::finished, [this](int status) { finishedWith = status; });
        station->start();
    }
    Channel& channel(const QString& port) {
        for (const auto& c : station->channels())
            if (c->location() == port) return *c;
        qFatal("no channel %s", qPrintable(port));
    }
    bool until(const std::function<bool()>& done, std::int64_t ms = 60000) {
        return line.clock.advanceUntil(done, ms);
    }
    bool reaches(const QString& port, Channel::State state) {
        return until([&] { return channel(port).state() == state; });
    }
    // The controller on `port` plugged in, and waiting for its number.
    bool plugged(SimPort& port, const QString& name) {
        port.unplugged = false;
        return reaches(name, Channel::State::WaitingForSerial);
    }
    std::vector<records::Record> recorded(const QString& serial = {}) const {
        records::RecordFilter filter;
        filter.serial = serial;
        return store.find(filter).records;
    }
};

}  // namespace

class TestStation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Times are said in local time: one that is not UTC shows it.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    // What is no serial number is refused, said printably and briefly, and
    // the unit keeps waiting; a number is taken trimmed of blanks.
    void serialNumberChecked_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("taken");  // empty: refused
        QTest::newRow("colour escape") << QStringLiteral("\x1b[31mA1") << QString();
        QTest::newRow("bell") << QStringLiteral("A\aB") << QString();
        QTest::newRow("nul") << QString::fromLatin1("A\0B", 3) << QString();
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << QString();
        QTest::newRow("65 characters") << QString(records::kMaxSerialLength + 1, QLatin1Char('x')) << QString();
        QTest::newRow("200000 characters") << QString(200000, QLatin1Char('7')) << QString();
        QTest::newRow("64 characters") << QString(records::kMaxSerialLength, QLatin1Char('x'))
                                       << QString(records::kMaxSerialLength, QLatin1Char('x'));
        QTest::newRow("trimmed") << QStringLiteral("  A-1 B/2\r") << QStringLiteral("A-1 B/2");
        QTest::newRow("chinese") << QStringLiteral("批次七-0042") << QStringLiteral("批次七-0042");
    }
    void serialNumberChecked() {
        QFETCH(QString, given);
        QFETCH(QString, taken);
        Bench b;
        b.start();
        QVERIFY(b.plugged(b.one, QStringLiteral("sim1")));
        const QString refused = b.station->addSerial(given);
        if (taken.isEmpty()) {
            QVERIFY(!refused.isEmpty());
            for (const QChar c : refused) QVERIFY2(c.isPrint(), qPrintable(refused.toUtf8().toPercentEncoding()));
            QVERIFY2(refused.size() <= 4 * records::kMaxSerialLength + 80, qPrintable(QString::number(refused.size())));
            b.line.clock.advance(10 * Channel::kAskEveryMs);
            QCOMPARE(b.channel(QStringLiteral("sim1")).state(), Channel::State::WaitingForSerial);
            QCOMPARE(b.one.received().count(kSave), 0);
            // The next scan is taken.
            QVERIFY(b.station->addSerial(QStringLiteral("OK-1")).isEmpty());
            taken = QStringLiteral("OK-1");
        } else {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
        QVERIFY(b.reaches(QStringLiteral("sim1"), Channel::State::TakeOff));
        const auto records = b.recorded();
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].serial, taken);
    }

    // A serial number that has passed is refused, saying when and where; one
    // whose unit failed may be written again.
    void passedBeforeIsRefused() {
        Bench b;
        QVERIFY(b.store.add(earlierUnit(QStringLiteral("A1234"), records::Outcome::Pass)));
        QVERIFY(b.store.add(earlierUnit(QStringLiteral("F77"), records::Outcome::Fail)));
        b.start();
        QVERIFY(b.plugged(b.one, QStringLiteral("sim1")));
        QCOMPARE(b.station->addSerial(QStringLiteral("A1234")),
                 QStringLiteral("序列号 A1234 已于 %1 在工位 line 1 合格").arg(QLatin1String(kEarlierShown)));
        b.line.clock.advance(10 * Channel::kAskEveryMs);
        QCOMPARE(b.channel(QStringLiteral("sim1")).state(), Channel::State::WaitingForSerial);
        QCOMPARE(b.one.received().count(kSave), 0);
        QCOMPARE(b.station->addSerial(QStringLiteral("F77")), QString());
        QVERIFY(b.reaches(QStringLiteral("sim1"), Channel::State::TakeOff));
        QCOMPARE(b.recorded(QStringLiteral("F77")).front().outcome, records::Outcome::Pass);
        QCOMPARE(b.recorded(QStringLiteral("A1234")).size(), std::size_t(1));
    }

    // Within one run: a number waiting for its unit, or on a unit being
    // written, is refused; once that unit has passed it is refused as a
    // pass; once it has failed it may be given again.
    void givenTwiceInARun() {
        Bench b;
        b.one.faults.alterEcho = true;  // the first units fail
        b.two.faults.alterEcho = true;
        b.start();
        QCOMPARE(b.station->addSerial(QStringLiteral("S1")), QString());
        QVERIFY(b.station->addSerial(QStringLiteral("S1")).contains(QStringLiteral("S1")));
        // Both arrive; the first takes S1, the other waits for a number.
        b.one.unplugged = false;
        b.two.unplugged = false;
        const auto in = [&](SimPort& port, Channel::State state) {
            return b.channel(&port == &b.one ? QStringLiteral("sim1") : QStringLiteral("sim2")).state() == state;
        };
        QVERIFY(b.until([&] {
            return (in(b.one, Channel::State::Writing) && in(b.two, Channel::State::WaitingForSerial)) ||
                   (in(b.two, Channel::State::Writing) && in(b.one, Channel::State::WaitingForSerial));
        }));
        const bool oneFirst = in(b.one, Channel::State::Writing);
        SimPort& firstPort = oneFirst ? b.one : b.two;
        const QString first = oneFirst ? QStringLiteral("sim1") : QStringLiteral("sim2");
        const QString second = oneFirst ? QStringLiteral("sim2") : QStringLiteral("sim1");
        const QString onTheLine = b.station->addSerial(QStringLiteral("S1"));
        QVERIFY2(onTheLine.contains(first), qPrintable(onTheLine));
        QCOMPARE(b.channel(second).state(), Channel::State::WaitingForSerial);
        // The first unit fails: S1 may be given again.
        QVERIFY(b.reaches(first, Channel::State::TakeOff));
        b.one.faults.alterEcho = false;
        b.two.faults.alterEcho = false;
        QCOMPARE(b.station->addSerial(QStringLiteral("S1")), QString());
        QVERIFY(b.reaches(second, Channel::State::TakeOff));
        // Passed now: refused for the next unit, as on any station.
        firstPort.unplugged = true;
        QVERIFY(b.reaches(first, Channel::State::WaitingForController));
        QVERIFY(b.plugged(firstPort, first));
        QVERIFY(b.station->addSerial(QStringLiteral("S1")).startsWith(QStringLiteral("序列号 S1 已于 ")));
        const auto s1 = b.recorded(QStringLiteral("S1"));
        QCOMPARE(int(s1.size()), 2);
        QCOMPARE(s1[0].outcome, records::Outcome::Pass);
        QCOMPARE(s1[0].port, second);
        QCOMPARE(s1[1].outcome, records::Outcome::Fail);
    }

    // A rework station takes a number that passed and records a rework of
    // it, which then counts as its pass; a new number there is a unit as
    // any other.
    void reworkStation() {
        Bench b;
        QVERIFY(b.store.add(earlierUnit(QStringLiteral("R1"), records::Outcome::Pass)));
        b.settings.rework = true;
        b.settings.station = QStringLiteral("rework bench");
        b.start();
        QVERIFY(b.plugged(b.one, QStringLiteral("sim1")));
        QCOMPARE(b.station->addSerial(QStringLiteral("R1")), QString());
        QVERIFY(b.plugged(b.two, QStringLiteral("sim2")));
        QCOMPARE(b.station->addSerial(QStringLiteral("N1")), QString());
        QVERIFY(b.reaches(QStringLiteral("sim1"), Channel::State::TakeOff));
        QVERIFY(b.reaches(QStringLiteral("sim2"), Channel::State::TakeOff));
        const auto rework = b.store.lastPass(QStringLiteral("R1"));
        QVERIFY(rework);
        QCOMPARE(rework->action, records::Action::Rework);
        QCOMPARE(rework->station, QStringLiteral("rework bench"));
        QCOMPARE(b.store.lastPass(QStringLiteral("N1"))->action, records::Action::Station);
        b.station->stop();
        QVERIFY(b.until([&] { return b.finishedWith == 0; }));

        // A station that is none: the rework is the pass it names.
        b.settings.rework = false;
        b.settings.station = QStringLiteral("line 2");
        b.start();
        QVERIFY(b.reaches(QStringLiteral("sim1"), Channel::State::WaitingForSerial));
        const QString refused = b.station->addSerial(QStringLiteral("R1"));
        QVERIFY2(refused.endsWith(QStringLiteral("在工位 rework bench 合格")), qPrintable(refused));
    }

    // The serial numbers end: those given are used, then no new unit is
    // taken, the unit on the line finishes, and the station ends with
    // fewer units than asked for, which is no success.
    void serialNumbersEnd() {
        Bench b;
        b.settings.units = 3;
        b.start();
        QCOMPARE(b.station->addSerial(QStringLiteral("E1")), QString());
        b.station->endSerials();
        b.one.unplugged = false;
        QVERIFY(b.reaches(QStringLiteral("sim1"), Channel::State::Writing));
        b.two.unplugged = false;
        QVERIFY(b.until([&] { return b.finishedWith >= 0; }));
        QCOMPARE(b.finishedWith, int(ExitFewerUnits));
        QCOMPARE(b.station->exitStatus(), int(ExitFewerUnits));
        const auto records = b.recorded();
        QCOMPARE(int(records.size()), 1);
        QCOMPARE(records[0].serial, QStringLiteral("E1"));
        QCOMPARE(records[0].outcome, records::Outcome::Pass);
        QCOMPARE(b.two.received().count(kSave), 0);
        for (const auto& c : b.station->channels()) QCOMPARE(c->state(), Channel::State::Stopped);
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "test_station.moc"
