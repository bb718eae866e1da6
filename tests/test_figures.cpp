// The figures of a period, computed in the database, on a records file and
// on a line's PostgreSQL server filled with the same known mix of units:
// passes, each kind of failure, a serial failing then passing, reworks,
// units without a serial number, writes from the window that are no units,
// several stations, operators, channels and files over several days. Each
// figure is checked against a count this test makes from its own list of
// what it added. Then the edges of a period, and shifts in fixed time zones,
// one crossing midnight, one on the night clocks go forward.
#include <QTimeZone>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "model/project_file.h"
#include "records/columns.h"
#include "pg_server.h"
#include "records/figures.h"
#include "records/record_store.h"
#include "records/shared_place.h"
#include "sample_project.h"

Q_DECLARE_METATYPE(stepper::records::FigureFilter)

using namespace stepper;
using namespace stepper::records;

namespace {

// The mix's days: a Friday to a Monday, over the night Europe's clocks go
// forward (2026-03-29).
const QDateTime kFirstDay(QDate(2026, 3, 27), QTime(0, 0), QTimeZone::utc());
constexpr int kDays = 4;
constexpr int kUnitsPerChannelAndDay = 30;

const QStringList kOperators{QStringLiteral("王芳"), QStringLiteral("李强"), QStringLiteral("op-3")};
const Failure kFailKinds[] = {Failure::Refused,     Failure::NoReply,     Failure::Unrecognised,
                              Failure::EchoDiffers, Failure::Differences, Failure::PortLost};

void setZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// The two files the stations write: a project of three segments, and a
// backup of a project of two and one of one.
struct File {
    QString name, sha;
    QByteArray content;
    int bytesOnWire;  // as counted here from what a write sends
};

// A project write: SetProject, SetStepAngle, SetDistancePerRev,
// SetSegmentLoop, SetProjectLoops, seven commands a segment and
// SaveProject, each frame of 11 bytes echoed; then its read, an 11-byte
// frame and the 256-byte reply.
int projectBytes(int segments) { return (5 + 7 * segments + 1) * 22 + 11 + 256; }

const File& fileA()
{
    static const File f{QStringLiteral("a.json"), QStringLiteral("sha-a"), projectToJson(harness::sampleProject(1, 3)),
                        projectBytes(3)};
    return f;
}

const File& fileB()
{
    static const File f{QStringLiteral("b.json"), QStringLiteral("sha-b"),
                        backupToJson({harness::sampleProject(1, 2), harness::sampleProject(2, 1)}),
                        projectBytes(2) + projectBytes(1)};
    return f;
}

Record unit(const QDateTime& start, int seconds, const QString& station, const QString& port, const QString& who,
            const File& file)
{
    Record r;
    r.id = newRecordId();
    r.startedAt = start;
    r.endedAt = start.addMSecs(seconds * 1000 + 250);
    r.station = station;
    r.port = port;
    r.operatorName = who;
    r.program = QStringLiteral("stepper 2.0.0");
    r.action = Action::Station;
    r.fileName = file.name;
    r.fileSha256 = file.sha;
    r.outcome = Outcome::Pass;
    r.failure = Failure::None;
    r.content = file.content;
    return r;
}

// The known mix.
std::vector<Record> knownMix()
{
    std::vector<Record> mix;
    int failures = 0;
    const QStringList stations{QStringLiteral("line-1"), QStringLiteral("line-2")};
    std::vector<QString> passedOnLine1;
    for (int day = 0; day < kDays; ++day) {
        for (int s = 0; s < stations.size(); ++s) {
            for (int p = 0; p < 2; ++p) {
                const QString port = QStringLiteral("/dev/ttyUSB%1").arg(p);
                const QString who = kOperators[(day + s + p) % kOperators.size()];
                const File& file = s == 0 ? fileA() : fileB();
                // The second station's second port asks no serial numbers on the third day.
                const bool noSerials = s == 1 && p == 1 && day == 2;
                // Mornings, but the second day's run is in the night the clocks
                // go forward in Berlin (from 23:30 there, twice as many units), the fourth's across
                // midnight in Shanghai (from 23:30 there).
                const int startsAt = day == 1 ? 22 * 3600 + 1800 : day == 3 ? 15 * 3600 + 1800 : 6 * 3600;
                QDateTime at = kFirstDay.addDays(day).addSecs(startsAt + s * 420 + p * 180);
                QString carried;  // the serial of a unit that failed, written again next
                for (int i = 0; i < (day == 1 ? 2 : 1) * kUnitsPerChannelAndDay; ++i) {
                    Record r = unit(at, 40 + i % 5, stations[s], port, who, file);
                    r.serial = noSerials ? QString() : !carried.isEmpty() ? carried : QStringLiteral("SN-%1-%2-%3-%4").arg(day).arg(s).arg(p).arg(i);
                    carried.clear();
                    if (i % 11 == 3) {
                        r.outcome = Outcome::Fail;
                        r.failure = kFailKinds[failures++ % std::size(kFailKinds)];
                        r.content.clear();
                        carried = r.serial;
                    } else if (i % 17 == 5) {
                        r.outcome = Outcome::Cancelled;
                        r.failure = Failure::Cancelled;
                        r.content.clear();
                    } else if (i % 23 == 7) {
                        r.outcome = Outcome::Unverified;
                    } else if (s == 0 && day == 1 && i % 10 == 0) {
                        passedOnLine1.push_back(r.serial);
                    }
                    mix.push_back(r);
                    // Waits of some seconds, and now and then a break longer than the idle bound.
                    at = r.endedAt.addSecs(i % 9 == 8 ? kIdleGapSeconds + 300 : 20 + (i % 7) * 3);
                }
            }
        }
    }
    // Reworks in the evening of the second day; one is found otherwise and
    // passes when reworked again.
    QDateTime at = kFirstDay.addDays(1).addSecs(18 * 3600);
    for (std::size_t k = 0; k < passedOnLine1.size(); ++k) {
        Record r = unit(at, 50, QStringLiteral("rework-1"), QStringLiteral("/dev/ttyUSB0"), kOperators[0], fileA());
        r.action = Action::Rework;
        r.serial = passedOnLine1[k];
        if (k == 1) {
            r.outcome = Outcome::Fail;
            r.failure = Failure::Differences;
            r.content.clear();
            mix.push_back(r);
            at = r.endedAt.addSecs(30);
            r = unit(at, 50, QStringLiteral("rework-1"), QStringLiteral("/dev/ttyUSB0"), kOperators[0], fileA());
            r.action = Action::Rework;
            r.serial = passedOnLine1[k];
        }
        mix.push_back(r);
        at = r.endedAt.addSecs(45);
    }
    // A file whose one unit was refused, its content never read back: its
    // wire time is not known, and no part of the floor.
    {
        Record r = unit(kFirstDay.addDays(2).addSecs(20 * 3600), 1, QStringLiteral("line-2"), QStringLiteral("/dev/ttyUSB0"),
                        kOperators[2], fileA());
        r.fileName = QStringLiteral("c.json");
        r.fileSha256 = QStringLiteral("sha-c");
        r.serial = QStringLiteral("SN-refused");
        r.outcome = Outcome::Fail;
        r.failure = Failure::Refused;
        r.content.clear();
        mix.push_back(r);
    }
    // Writes, a restore and a clear from the window and the command line, on
    // a station's machine and port, in the middle of its units: no units.
    const Action notUnits[] = {Action::Write, Action::Restore, Action::Clear, Action::ClearAll};
    for (int k = 0; k < 8; ++k) {
        Record r = unit(kFirstDay.addDays(k % kDays).addSecs(7 * 3600 + 61 * k), 30, QStringLiteral("line-1"),
                        QStringLiteral("/dev/ttyUSB0"), kOperators[1], fileA());
        r.action = notUnits[k % std::size(notUnits)];
        r.serial = QStringLiteral("SN-0-0-0-%1").arg(k);
        mix.push_back(r);
    }
    return mix;
}

bool isUnit(const Record& r) { return r.action == Action::Station || r.action == Action::Rework; }

bool takes(const FigureFilter& f, const Record& r, bool operatorAndFile = true)
{
    if (!isUnit(r)) return false;
    if (f.since.isValid() && r.startedAt < f.since) return false;
    if (f.until.isValid() && !(r.startedAt < f.until)) return false;
    if (!f.station.isEmpty() && r.station != f.station) return false;
    if (!operatorAndFile) return true;
    if (!f.operatorName.isEmpty() && r.operatorName != f.operatorName) return false;
    if (!f.fileName.isEmpty() && r.fileName != f.fileName) return false;
    return true;
}

double secondsBetween(const QDateTime& a, const QDateTime& b) { return a.msecsTo(b) / 1000.0; }

double perHour(qint64 units, const QDateTime& first, const QDateTime& last)
{
    const double hours = secondsBetween(first, last) / 3600;
    return hours > 0 ? units / hours : 0;
}

// The figures, as this test counts them from its own list.
Figures counted(const std::vector<Record>& mix, const FigureFilter& f)
{
    Figures c;
    std::vector<const Record*> units;
    for (const Record& r : mix)
        if (takes(f, r)) units.push_back(&r);
    std::sort(units.begin(), units.end(), [](const Record* a, const Record* b) { return a->startedAt < b->startedAt; });
    std::map<QString, std::vector<const Record*>> bySerial;
    std::map<Failure, qint64> byKind;
    std::map<QDateTime, Figures::Hour> hours;
    QDateTime first, last;
    for (const Record* r : units) {
        ++c.units;
        c.passed += r->outcome == Outcome::Pass;
        c.failed += r->outcome == Outcome::Fail;
        c.cancelled += r->outcome == Outcome::Cancelled;
        c.unverified += r->outcome == Outcome::Unverified;
        bySerial[r->serial.isEmpty() ? r->id : r->serial].push_back(r);
        if (*r->failure != Failure::None) ++byKind[*r->failure];
        const QDateTime local = r->startedAt.toLocalTime();
        const QDateTime hour = QDateTime(local.date(), QTime(local.time().hour(), 0)).toUTC();
        Figures::Hour& h = hours[hour];
        h.start = hour;
        (r->outcome == Outcome::Pass ? h.passed : r->outcome == Outcome::Fail ? h.failed : h.other)++;
        if (!first.isValid() || r->startedAt < first) first = r->startedAt;
        if (!last.isValid() || r->endedAt > last) last = r->endedAt;
    }
    c.serials = qint64(bySerial.size());
    for (const auto& [serial, its] : bySerial) {
        c.firstPassSerials += its.front()->outcome == Outcome::Pass;
        c.finalPassSerials += its.back()->outcome == Outcome::Pass;
    }
    for (const auto& [kind, n] : byKind) c.failures.push_back({kind, n});
    for (const auto& [start, h] : hours) c.hours.push_back(h);
    c.unitsPerHour = perHour(c.units, first, last);

    // Each channel's units of the period whoever was at it, for the gaps.
    std::map<std::pair<QString, QString>, std::vector<const Record*>> onChannel;
    for (const Record& r : mix)
        if (takes(f, r, false)) onChannel[{r.station, r.port}].push_back(&r);
    for (auto& [key, its] : onChannel) {
        std::sort(its.begin(), its.end(), [](const Record* a, const Record* b) { return a->startedAt < b->startedAt; });
        Figures::Channel ch;
        ch.station = key.first;
        ch.port = key.second;
        QDateTime from, to;
        for (std::size_t i = 0; i < its.size(); ++i) {
            if (!takes(f, *its[i])) continue;
            ++ch.units;
            ch.machineSeconds += secondsBetween(its[i]->startedAt, its[i]->endedAt);
            if (i > 0) {
                const double gap = secondsBetween(its[i - 1]->endedAt, its[i]->startedAt);
                (gap > kIdleGapSeconds ? ch.idleSeconds : ch.waitingSeconds) += gap;
            }
            if (!from.isValid()) from = its[i]->startedAt;
            to = std::max(to, its[i]->endedAt);
        }
        ch.unitsPerHour = perHour(ch.units, from, to);
        if (ch.units) c.channels.push_back(ch);
    }
    const auto groups = [&](QString Record::*by) {
        std::map<QString, Figures::Group> g;
        std::map<QString, std::pair<QDateTime, QDateTime>> span;
        for (const Record* r : units) {
            Figures::Group& one = g[r->*by];
            one.name = r->*by;
            ++one.units;
            one.passed += r->outcome == Outcome::Pass;
            auto& [from, to] = span[r->*by];
            if (!from.isValid()) from = r->startedAt;
            to = std::max(to, r->endedAt);
        }
        std::vector<Figures::Group> out;
        for (auto& [name, one] : g) {
            one.unitsPerHour = perHour(one.units, span[name].first, span[name].second);
            out.push_back(one);
        }
        return out;
    };
    c.stations = groups(&Record::station);
    c.operators = groups(&Record::operatorName);
    qint64 a = 0, b = 0;
    for (const Record* r : units) {
        if (r->fileName == fileA().name) ++a;
        if (r->fileName == fileB().name) ++b;
    }
    if (a + b) c.cycleFloorSeconds = (a * fileA().bytesOnWire + b * fileB().bytesOnWire) * 10.0 / 9600 / double(a + b);
    return c;
}

// Two sums of seconds, each from milliseconds, as equal.
bool near(double a, double b) { return std::abs(a - b) < 1e-3 * std::max(1.0, std::abs(b)); }

#define COMPARE_NEAR(a, b) QVERIFY2(near((a), (b)), qPrintable(QStringLiteral(#a " %1, counted %2").arg(a, 0, 'f', 6).arg(b, 0, 'f', 6)))

void compareFigures(const Figures& got, const Figures& want)
{
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QCOMPARE(got.units, want.units);
    QCOMPARE(got.passed, want.passed);
    QCOMPARE(got.failed, want.failed);
    QCOMPARE(got.cancelled, want.cancelled);
    QCOMPARE(got.unverified, want.unverified);
    QCOMPARE(got.serials, want.serials);
    QCOMPARE(got.firstPassSerials, want.firstPassSerials);
    QCOMPARE(got.finalPassSerials, want.finalPassSerials);
    COMPARE_NEAR(got.unitsPerHour, want.unitsPerHour);
    COMPARE_NEAR(got.cycleFloorSeconds, want.cycleFloorSeconds);
    // The Pareto: most first, each kind's count.
    QCOMPARE(got.failures.size(), want.failures.size());
    for (std::size_t i = 1; i < got.failures.size(); ++i) QVERIFY(got.failures[i - 1].units >= got.failures[i].units);
    for (const auto& w : want.failures) {
        const auto it = std::find_if(got.failures.begin(), got.failures.end(), [&](const auto& g) { return g.failure == w.failure; });
        QVERIFY2(it != got.failures.end(), qPrintable(failureWord(w.failure)));
        QCOMPARE(it->units, w.units);
    }
    // The hours: every local hour from the first to the last, those without units too.
    QVERIFY(!got.hours.empty() || want.hours.empty());
    if (!want.hours.empty()) {
        QCOMPARE(got.hours.front().start, want.hours.front().start);
        QCOMPARE(got.hours.back().start, want.hours.back().start);
    }
    std::size_t w = 0;
    for (std::size_t i = 0; i < got.hours.size(); ++i) {
        const Figures::Hour& h = got.hours[i];
        if (i > 0) QCOMPARE(got.hours[i - 1].start.secsTo(h.start), qint64(3600));
        QCOMPARE(h.start.toLocalTime().time().minute(), 0);
        if (w < want.hours.size() && want.hours[w].start == h.start) {
            QCOMPARE(h.passed, want.hours[w].passed);
            QCOMPARE(h.failed, want.hours[w].failed);
            QCOMPARE(h.other, want.hours[w].other);
            ++w;
        } else {
            QCOMPARE(h.passed + h.failed + h.other, qint64(0));
        }
    }
    QCOMPARE(w, want.hours.size());
    QCOMPARE(got.channels.size(), want.channels.size());
    for (std::size_t i = 0; i < got.channels.size(); ++i) {
        const Figures::Channel &g = got.channels[i], &c = want.channels[i];
        QCOMPARE(g.station, c.station);
        QCOMPARE(g.port, c.port);
        QCOMPARE(g.units, c.units);
        COMPARE_NEAR(g.machineSeconds, c.machineSeconds);
        COMPARE_NEAR(g.waitingSeconds, c.waitingSeconds);
        COMPARE_NEAR(g.idleSeconds, c.idleSeconds);
        COMPARE_NEAR(g.unitsPerHour, c.unitsPerHour);
    }
    for (const auto& [g, c] : {std::pair{&got.stations, &want.stations}, std::pair{&got.operators, &want.operators}}) {
        QCOMPARE(g->size(), c->size());
        for (std::size_t i = 0; i < g->size(); ++i) {
            QCOMPARE((*g)[i].name, (*c)[i].name);
            QCOMPARE((*g)[i].units, (*c)[i].units);
            QCOMPARE((*g)[i].passed, (*c)[i].passed);
            COMPARE_NEAR((*g)[i].unitsPerHour, (*c)[i].unitsPerHour);
        }
    }
}

}  // namespace

class TestFigures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setZone("Asia/Shanghai");
        qunsetenv("STEPPER_RECORDS");
        QVERIFY(dir_.isValid());
        QVERIFY2(server_.running(), qPrintable(server_.said()));
        mix_ = knownMix();
        file_ = dir_.filePath(QStringLiteral("records.sqlite"));
        RecordStore writer;
        QVERIFY2(writer.open(file_, RecordStore::Mode::Write), qPrintable(writer.error()));
        for (const Record& r : mix_) QVERIFY2(writer.add(r), qPrintable(writer.add(r).error));

        const auto place = sharedPlace(server_.uri());
        QVERIFY(std::holds_alternative<SharedPlace>(place));
        const auto setUp = initServer(std::get<SharedPlace>(place));
        QVERIFY2(std::holds_alternative<ServerSetUp>(setUp), qPrintable(std::get_if<QString>(&setUp) ? *std::get_if<QString>(&setUp) : QString()));
        RecordStore line;
        QVERIFY2(line.open(server_.uri(), RecordStore::Mode::Write), qPrintable(line.error()));
        for (const Record& r : mix_) QVERIFY(line.add(r));
        const Shipped shipped = line.sync();
        QVERIFY2(shipped.error.isEmpty(), qPrintable(shipped.error));
        QCOMPARE(shipped.left, 0);
    }
    void cleanupTestCase() { QVERIFY(server_.stop()); }

    // Every figure equals the test's own count, on the file and the server,
    // for the whole mix and for each filter.
    void figuresAsCounted_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<FigureFilter>("filter");
        struct Case {
            const char* name;
            FigureFilter filter;
        };
        const auto period = [](const QDateTime& since, const QDateTime& until) {
            FigureFilter f;
            f.since = since;
            f.until = until;
            return f;
        };
        FigureFilter station = period({}, {}), who = station, file = station, both = station;
        station.station = QStringLiteral("line-2");
        who.operatorName = kOperators[1];
        file.fileName = fileB().name;
        both.station = QStringLiteral("line-1");
        both.operatorName = kOperators[0];
        FigureFilter unknownFloor = period({}, {});
        unknownFloor.fileName = QStringLiteral("c.json");
        FigureFilter none = period({}, {});
        none.station = QStringLiteral("line-9");
        const Case cases[] = {
            {"everything", period({}, {})},
            {"a day", period(kFirstDay.addDays(1), kFirstDay.addDays(2))},
            {"a morning's hours", period(kFirstDay.addDays(2).addSecs(6 * 3600 + 1800), kFirstDay.addDays(2).addSecs(8 * 3600))},
            {"a station", station},
            {"an operator", who},
            {"a file", file},
            {"a station and an operator", both},
            {"a file whose wire time is not known", unknownFloor},
            {"a station with no units", none},
        };
        for (const bool server : {false, true})
            for (const char* zone : {"Asia/Shanghai", "Europe/Berlin", "Asia/Kolkata"})
                for (const Case& c : cases)
                    QTest::addRow("%s, %s, %s", server ? "server" : "file", zone, c.name) << server << QString::fromLatin1(zone) << c.filter;
    }
    void figuresAsCounted()
    {
        QFETCH(bool, server);
        QFETCH(QString, zone);
        QFETCH(FigureFilter, filter);
        setZone(zone.toLatin1().constData());
        RecordStore store;
        QVERIFY2(store.open(server ? server_.uri() : file_, RecordStore::Mode::Read), qPrintable(store.error()));
        compareFigures(store.figures(filter), counted(mix_, filter));
    }

    // A unit starting at the period's start is in it, one starting at its
    // end is not, to the millisecond.
    void periodEdges_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void periodEdges()
    {
        QFETCH(bool, server);
        RecordStore store;
        QVERIFY2(store.open(server ? server_.uri() : file_, RecordStore::Mode::Read), qPrintable(store.error()));
        const Record& u = mix_[40];
        QVERIFY(isUnit(u));
        FigureFilter f;
        f.station = u.station;
        f.since = u.startedAt;
        f.until = u.startedAt.addMSecs(1);
        QCOMPARE(store.figures(f).units, qint64(1));
        f.since = u.startedAt.addSecs(-1);
        f.until = u.startedAt;
        QCOMPARE(store.figures(f).units, qint64(0));
        f.since = u.startedAt.addMSecs(1);
        f.until = u.startedAt.addSecs(1);
        QCOMPARE(store.figures(f).units, qint64(0));
    }

    // Shift patterns as a line writes them, and those that are none.
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");  // empty: refused
        QTest::newRow("three shifts") << "08:00-16:00,16:00-24:00,00:00-08:00" << "08:00-16:00,16:00-24:00,00:00-08:00";
        QTest::newRow("a night shift") << "22:00-06:00, 06:00-14:00 ,14:00-22:00" << "22:00-06:00,06:00-14:00,14:00-22:00";
        QTest::newRow("to midnight as 00:00") << "16:00-00:00" << "16:00-24:00";
        QTest::newRow("with hours between") << "6:00-14:00,14:30-22:00" << "06:00-14:00,14:30-22:00";
        QTest::newRow("the whole day") << "00:00-24:00" << "00:00-24:00";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no end") << "08:00" << "";
        QTest::newRow("past the day") << "08:00-25:00" << "";
        QTest::newRow("minutes past the hour") << "08:60-16:00" << "";
        QTest::newRow("starts where it ends") << "08:00-08:00" << "";
        QTest::newRow("overlap") << "08:00-16:00,15:00-23:00" << "";
        QTest::newRow("overlap over midnight") << "22:00-06:00,05:00-08:00" << "";
        QTest::newRow("words") << "early-late" << "";
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QString error = QStringLiteral("unset");
        const auto pattern = ShiftPattern::parse(text, &error);
        QCOMPARE(pattern.has_value(), !canonical.isEmpty());
        if (pattern) {
            QVERIFY(error.isEmpty());
            QCOMPARE(pattern->text(), canonical);
            QCOMPARE(pattern->count(), int(canonical.count(QLatin1Char(',')) + 1));
        } else {
            QVERIFY(!error.isEmpty() && error != QLatin1String("unset"));
        }
    }

    // The shift running at a time and its period in UTC, in a zone without
    // summer time and in one on the night its clocks go forward; the night
    // shift crosses midnight.
    void shifts_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("at");  // local
        QTest::addColumn<int>("back");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QDateTime>("since");  // UTC
        QTest::addColumn<QDateTime>("until");
        const auto utc = [](int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc()); };
        // Shanghai: UTC+8. The night shift of the 27th to the 28th: 14:00Z to 22:00Z.
        QTest::newRow("Shanghai, in the night shift after midnight") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 28), QTime(3, 0)) << 0 << 0 << utc(27, 14) << utc(27, 22);
        QTest::newRow("Shanghai, in the night shift before midnight") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 27), QTime(23, 59)) << 0 << 0 << utc(27, 14) << utc(27, 22);
        QTest::newRow("Shanghai, at the night shift's start") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 27), QTime(22, 0)) << 0 << 0 << utc(27, 14) << utc(27, 22);
        QTest::newRow("Shanghai, at the night shift's end") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 28), QTime(6, 0)) << 0 << 1 << utc(27, 22) << utc(28, 6);
        QTest::newRow("Shanghai, the shift before") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 28), QTime(3, 0)) << 1 << 2 << utc(27, 6) << utc(27, 14);
        QTest::newRow("Shanghai, four shifts back") << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 28), QTime(3, 0)) << 4 << 2 << utc(26, 6) << utc(26, 14);
        // Berlin: the night of the 28th to the 29th, 22:00 CET (21:00Z) to
        // 06:00 CEST (04:00Z), is seven hours long.
        QTest::newRow("Berlin, the short night") << "Europe/Berlin" << QDateTime(QDate(2026, 3, 29), QTime(1, 30)) << 0 << 0 << utc(28, 21) << utc(29, 4);
        QTest::newRow("Berlin, the morning after") << "Europe/Berlin" << QDateTime(QDate(2026, 3, 29), QTime(7, 0)) << 0 << 1 << utc(29, 4) << utc(29, 12);
        QTest::newRow("Berlin, the night before, of eight hours") << "Europe/Berlin" << QDateTime(QDate(2026, 3, 29), QTime(7, 0)) << 4 << 0 << utc(27, 21) << utc(28, 5);
    }
    void shifts()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, at);
        QFETCH(int, back);
        QFETCH(int, shift);
        QFETCH(QDateTime, since);
        QFETCH(QDateTime, until);
        setZone(zone.toLatin1().constData());
        const QDateTime time(at.date(), at.time());
        const auto pattern = ShiftPattern::parse(QStringLiteral("22:00-06:00,06:00-14:00,14:00-22:00"), nullptr);
        QVERIFY(pattern);
        const auto [from, to] = pattern->period(time, back);
        QCOMPARE(from, since);
        QCOMPARE(to, until);
        QCOMPARE(pattern->shiftAt(from), shift);
        if (back == 0) QCOMPARE(pattern->shiftAt(time), shift);
    }

    // The figures of a night shift that crosses midnight and the clocks'
    // change: its units, and its local hours with the hour that never was
    // left out, on both stores.
    void nightShift_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("at");  // local
        for (const bool server : {false, true}) {
            const char* store = server ? "server" : "file";
            QTest::addRow("%s, Berlin, clocks forward", store) << server << "Europe/Berlin" << QDateTime(QDate(2026, 3, 29), QTime(5, 0));
            QTest::addRow("%s, Shanghai", store) << server << "Asia/Shanghai" << QDateTime(QDate(2026, 3, 31), QTime(1, 0));
        }
    }
    void nightShift()
    {
        QFETCH(bool, server);
        QFETCH(QString, zone);
        QFETCH(QDateTime, at);
        setZone(zone.toLatin1().constData());
        const auto pattern = ShiftPattern::parse(QStringLiteral("06:00-14:00,14:00-22:00,22:00-06:00"), nullptr);
        QVERIFY(pattern);
        const auto [since, until] = pattern->period(QDateTime(at.date(), at.time()));
        QCOMPARE(pattern->shiftAt(since), 2);
        FigureFilter f;
        f.since = since;
        f.until = until;
        RecordStore store;
        QVERIFY2(store.open(server ? server_.uri() : file_, RecordStore::Mode::Read), qPrintable(store.error()));
        const Figures got = store.figures(f);
        const Figures want = counted(mix_, f);
        QVERIFY(want.units > 0);
        compareFigures(got, want);
        // Units before and after midnight; in Berlin none in the hour from 2:00 that never was.
        QVERIFY(got.hours.front().start.toLocalTime().date() < got.hours.back().start.toLocalTime().date());
        if (zone == QLatin1String("Europe/Berlin"))
            for (const Figures::Hour& h : got.hours) QVERIFY(h.start.toLocalTime().time().hour() != 2);
    }

    // A file of before failures were kept by kind, opened for reading only:
    // its figures but the Pareto, which has nothing to count.
    void fileOfBefore()
    {
        const QString old = dir_.filePath(QStringLiteral("before.sqlite"));
        QVERIFY(QFile::copy(file_, old));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before"));
            db.setDatabaseName(old);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const Index& index : indexes(Store::File))
                if (index.create.contains(QLatin1String(failureColumn().name)))
                    QVERIFY2(q.exec(QStringLiteral("DROP INDEX ") + index.name), qPrintable(q.lastError().text()));
            for (std::size_t i = kFirstCodeColumn; i < kColumnCount; ++i)
                QVERIFY(q.exec(QStringLiteral("ALTER TABLE records DROP COLUMN ") + QLatin1String(columns()[i].name)));
            QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = 2")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("before"));
        RecordStore store;
        QVERIFY2(store.open(old, RecordStore::Mode::Read), qPrintable(store.error()));
        Figures want = counted(mix_, FigureFilter());
        want.failures.clear();
        compareFigures(store.figures(FigureFilter()), want);
    }

    // A store that cannot be read says why, with no figures.
    void unreadableStoreSaysWhy()
    {
        RecordStore store;
        const Figures got = store.figures(FigureFilter());
        QVERIFY(!got.error.isEmpty());
        QCOMPARE(got.units, qint64(0));
    }

private:
    QTemporaryDir dir_;
    harness::PgServer server_;
    QString file_;
    std::vector<Record> mix_;
};


QTEST_GUILESS_MAIN(TestFigures)
#include "test_figures.moc"
