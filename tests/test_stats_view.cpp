// The records window's 统计 view offscreen on a real records file: the
// figures of the dates chosen drawn as the three charts; a click on a
// failure kind, an hour or a channel shows those units in the list, and
// nothing that is no unit; a record a station adds is followed.
#include <QTimeZone>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDateEdit>
#include <QLineEdit>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "day_units.h"
#include "records/record_store.h"
#include "sim_line.h"
#include "ui/records_setting.h"
#include "ui/records_window.h"
#include "ui/stats_view.h"

using namespace harness;
using namespace stepper;
using records::Action;
using records::Failure;

using records::Record;

namespace {

const QDate kDay = kDayStart.date();
constexpr int kMinute = 60;

// A day's records on two channels over two hours, and a write from the
// window with the same failure, which is no unit.
struct Shift {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("records.sqlite"));
    std::vector<Record> added = {
        dayUnit("S1", "/dev/ttyS0", 0, records::Outcome::Pass),
        dayUnit("S2", "/dev/ttyS1", 1, records::Outcome::Fail, Failure::Differences),
        dayUnit("S2", "/dev/ttyS1", 3, records::Outcome::Pass),
        dayUnit("S3", "/dev/ttyS0", 5, records::Outcome::Fail, Failure::NoReply),
        dayUnit("S4", "/dev/ttyS0", 65, records::Outcome::Fail, Failure::Differences),
        dayUnit("S5", "/dev/ttyS1", 70, records::Outcome::Pass),
        dayUnit("", "/dev/ttyS0", 72, records::Outcome::Fail, Failure::Differences, Action::Write),
    };
    Shift() {
        records::RecordStore store;
        if (!store.open(path, records::RecordStore::Mode::Write)) qFatal("%s", qPrintable(store.error()));
        for (const Record& r : added)
            if (!store.add(r)) qFatal("not added");
    }
    // The serials of the units the test added that `keep` keeps, newest first.
    QStringList serials(const std::function<bool(const Record&)>& keep) const {
        QStringList out;
        for (auto r = added.rbegin(); r != added.rend(); ++r)
            if (r->action == Action::Station && keep(*r)) out << r->serial;
        return out;
    }
};

QStringList shownSerials(const ui::RecordsWindow& w) {
    QStringList out;
    for (const Record& r : w.model().records()) out << r.serial;
    return out;
}

bool computed(ui::StatsView& stats) { return QTest::qWaitFor([&] { return !stats.computing(); }, 20000); }

// The stats view on the day of the records, its figures shown.
bool onTheDay(ui::RecordsWindow& w) {
    ui::StatsView& stats = *w.statsView();
    w.showPage(ui::RecordsWindow::Page::Stats);
    stats.sinceEdit()->setDate(kDay);
    stats.untilEdit()->setDate(kDay);
    stats.periodBox()->setCurrentIndex(stats.periodBox()->findData(int(ui::StatsView::Period::Dates)));
    if (!computed(stats)) return false;
    stats.refresh();
    return computed(stats);
}

void click(ui::ChartView* view, const report::Hit& hit) {
    QTest::mouseClick(view, Qt::LeftButton, {}, view->widgetPoint(hit.rect.center()));
}

}  // namespace

class TestStatsView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QSettings().clear();
    }

    // The figures of the day drawn as the three charts, from SVG that reads.
    void chartsOfTheDay() {
        Shift s;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(s.path);
        w.show();
        QVERIFY(onTheDay(w));
        ui::StatsView& stats = *w.statsView();
        QVERIFY2(stats.figures().error.isEmpty(), qPrintable(stats.figures().error));
        QCOMPARE(stats.figures().units, qint64(s.serials([](const Record&) { return true; }).size()));
        for (ui::ChartView* view : {stats.hoursView(), stats.failuresView(), stats.channelsView()}) {
            QVERIFY(view->drawn());
            QVERIFY(!view->chart().hits.empty());
            QVERIFY(view->height() > 0);
        }

        // The report of what is shown: its charts and the period's dates;
        // a folder that is not there leaves nothing behind.
        const QString html = s.dir.filePath(QStringLiteral("report.html"));
        QVERIFY(stats.exportReport(html));
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(int(text.count(QStringLiteral("<svg "))), 3);
        QVERIFY(text.contains(QStringLiteral("2026-12-15 00:00")));
        const QString nowhere = s.dir.filePath(QStringLiteral("missing/report.html"));
        QVERIFY(!stats.exportReport(nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    // A failure kind, an hour, a channel: their units in the list, a write
    // with the same failure not among them.
    void aClickShowsThoseRecords_data() {
        QTest::addColumn<int>("chart");  // 0 hours, 1 failures, 2 channels
        QTest::addColumn<int>("part");   // which of its parts, in the figures' order
        QTest::newRow("the most frequent failure kind") << 1 << 0;
        QTest::newRow("the second failure kind") << 1 << 1;
        QTest::newRow("the first hour") << 0 << 0;
        QTest::newRow("the second hour") << 0 << 1;
        QTest::newRow("the second channel") << 2 << 1;
    }
    void aClickShowsThoseRecords() {
        QFETCH(int, chart);
        QFETCH(int, part);
        Shift s;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(s.path);
        w.resize(1000, 800);
        w.show();
        QVERIFY(onTheDay(w));
        ui::StatsView& stats = *w.statsView();
        ui::ChartView* view = chart == 0 ? stats.hoursView() : chart == 1 ? stats.failuresView() : stats.channelsView();
        QVERIFY(int(view->chart().hits.size()) > part);
        const report::Hit hit = view->chart().hits[size_t(part)];
        click(view, hit);
        QVERIFY(w.page() == ui::RecordsWindow::Page::List);
        QVERIFY(w.querying());
        QVERIFY(QTest::qWaitFor([&] { return !w.querying(); }, 20000));
        const QStringList expected = s.serials([&](const Record& r) {
            switch (hit.kind) {
            case report::Hit::Kind::Failure: return r.failure == hit.failure;
            case report::Hit::Kind::Hour: return r.startedAt >= hit.hour && r.startedAt < hit.hour.addSecs(kMinute * 60);
            case report::Hit::Kind::Channel: return r.port == hit.port;
            }
            return false;
        });
        QVERIFY(!expected.isEmpty());
        QCOMPARE(shownSerials(w), expected);
    }

    // A refresh asked while one runs follows it, after that one's figures
    // are shown: asked again and again, the view still shows each.
    void aRefreshAskedMeanwhileFollows() {
        Shift s;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(s.path);
        w.show();
        QVERIFY(onTheDay(w));
        ui::StatsView& stats = *w.statsView();
        QSignalSpy refreshed(&stats, &ui::StatsView::refreshed);
        stats.refresh();
        QVERIFY(stats.computing());
        stats.refresh();
        QVERIFY(QTest::qWaitFor([&] { return refreshed.size() == 2; }, 20000));
        QVERIFY(computed(stats));
        QCOMPARE(stats.figures().units, qint64(s.serials([](const Record&) { return true; }).size()));
    }

    // The window closed while its figures wait for the records file (a
    // writer holds it): it goes once they have ended, and no thread of
    // its reads the file with a connection of this program's past it.
    void closedWhileItsFiguresWait() {
        Shift s;
        const auto connections = [] {
            QStringList ours = QSqlDatabase::connectionNames().filter(QStringLiteral("stepper-records"));
            ours.sort();
            return ours;
        };
        const QStringList before = connections();
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(s.path);
            QVERIFY(holder.open());
            QSqlQuery q(holder);
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            {
                SimLine line;
                auto w = std::make_unique<ui::RecordsWindow>(line.wiring());
                w->setRecordsPath(s.path);
                w->statsView()->refresh();
                QVERIFY(w->statsView()->computing());
                QVERIFY(QTest::qWaitFor([&] { return connections().size() > before.size(); }, 20000));
                w.reset();
                QCOMPARE(connections(), before);
            }
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }

    // A unit a station in this program adds is counted without asking.
    void followsTheRecordsAdded() {
        Shift s;
        SimLine line;
        ui::RecordsWindow w(line.wiring());
        w.setRecordsPath(s.path);
        w.show();
        QVERIFY(onTheDay(w));
        ui::StatsView& stats = *w.statsView();
        const qint64 before = stats.figures().units;
        records::RecordStore store;
        QVERIFY(store.open(s.path, records::RecordStore::Mode::Write));
        QVERIFY(store.add(dayUnit("S9", "/dev/ttyS1", 80, records::Outcome::Pass)));
        ui::RecordsSetting::instance().tellRecordAdded(s.path);
        QVERIFY(QTest::qWaitFor([&] { return stats.figures().units == before + 1; }, 20000));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_stats_view"));
    TestStatsView test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_stats_view.moc"
