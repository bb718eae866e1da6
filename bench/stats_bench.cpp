// stats-bench: what the records window's 统计 view costs the window while a
// station in it adds records. A records file of many records (those of
// figures-bench, a unit every 20 s), the records window offscreen on its
// 统计 view over one week, and a timer on the window's thread that fires
// every few milliseconds standing in for a station's tiles: how late it
// fires is how long anything the window shows waits. Measured
//   1. with nothing else going on;
//   2. while a record is added every half second, as a busy station adds
//      them, each told to the view, which follows them (its figures in a
//      thread of their own, the charts drawn here);
// and, in this thread, what drawing the three charts of the week takes
// (the SVG made and read, the three views painted). It prints the
// medians and the worst; it is not registered with CTest.
#include <QTimeZone>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <string>

#include "bench_project.h"
#include "bench_support.h"
#include "model/project_file.h"
#include "records/record_store.h"
#include "records_figures.h"
#include "report/charts.h"
#include "sim_line.h"
#include "ui/records_setting.h"
#include "ui/records_window.h"
#include "ui/stats_view.h"

using namespace bench;
using stepper::records::Record;

namespace {

const QDateTime kFirstRecord(QDate(2026, 1, 1), QTime(8, 0), QTimeZone::utc());
const QDate kWeekFrom(2026, 3, 2), kWeekTo(2026, 3, 8);
// The stand-in for the tiles: a timer this often.
constexpr int kTickMs = 5;
// How long each part runs, and how often a record is added in the second.
constexpr int kPartMs = 20000;
constexpr int kAddEveryMs = 500;

struct Options {
    int records = 1000000;
    QString dir = QDir::tempPath();
    QString file;  // a records file made by an earlier run, kept
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: stats-bench [--records N] [--dir DIR]\n"
                 "  --records N  records in the file (default 1000000)\n"
                 "  --dir DIR    where the file is made (default the temporary folder)\n"
                 "  --file PATH  the records file: made there unless it is there, and kept\n");
}

// How late each tick of a kTickMs timer came, in ms, for `ms`; `during`
// runs once the ticks have started.
std::vector<double> lateness(int ms, const std::function<void()>& during = {}) {
    std::vector<double> late;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    std::int64_t last = monoNs();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int64_t now = monoNs();
        late.push_back(std::max(0.0, msBetween(last, now) - kTickMs));
        last = now;
    });
    tick.start();
    if (during) during();
    idleFor(ms);
    return late;
}

void printRow(const char* name, const Stats& s) {
    std::printf("  %-52s n=%-6d median %7.2f ms  max %7.2f ms\n", name, s.n, s.median, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records") {
            o.records = positiveArgument(argc, argv, i, usage);
        } else if (a == "--dir" && i + 1 < argc) {
            o.dir = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--file" && i + 1 < argc) {
            o.file = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("stats-bench"));
    QTemporaryDir dir(QDir(o.dir).filePath(QStringLiteral("stats-bench-XXXXXX")));
    if (!dir.isValid()) return 1;
    qputenv("XDG_DATA_HOME", QDir(dir.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    std::printf("stats-bench: the 统计 view over %s to %s among %d records\n", qPrintable(kWeekFrom.toString(Qt::ISODate)),
                qPrintable(kWeekTo.toString(Qt::ISODate)), o.records);
    std::printf("machine: %s, %ld CPUs, load average %s\n", qPrintable(cpuModel()), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(loadAverage()));

    const Record sample = stationUnitSample(kFirstRecord, QStringLiteral("stepper-setup 2.0.0"));
    const QString path = o.file.isEmpty() ? QDir(dir.path()).filePath(QStringLiteral("records.sqlite")) : o.file;
    std::vector<std::uint8_t> perUnit;
    const std::int64_t b0 = monoNs();
    if (QFileInfo::exists(path)) {
        std::printf("file: %s, made before\n", qPrintable(path));
    } else if (const QString problem = buildRecords(path, sample, o.records, &perUnit); !problem.isEmpty()) {
        std::fprintf(stderr, "stats-bench: %s\n", qPrintable(problem));
        return 1;
    }
    std::printf("file: built in %.1f s, %.0f MiB\n", msBetween(b0, monoNs()) / 1000,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    harness::SimLine line;
    stepper::ui::RecordsWindow window(line.wiring());
    window.setRecordsPath(path);
    window.resize(1000, 1300);
    window.showPage(stepper::ui::RecordsWindow::Page::Stats);
    stepper::ui::StatsView& view = *window.statsView();
    view.sinceEdit()->setDate(kWeekFrom);
    view.untilEdit()->setDate(kWeekTo);
    window.show();
    int refreshes = 0;
    std::vector<double> refreshMs;
    std::int64_t askedNs = 0;
    QObject::connect(&view, &stepper::ui::StatsView::refreshed, [&] {
        ++refreshes;
        if (askedNs) refreshMs.push_back(msBetween(askedNs, monoNs()));
        askedNs = 0;
    });
    view.periodBox()->setCurrentIndex(view.periodBox()->findData(int(stepper::ui::StatsView::Period::Dates)));
    runUntil([&] { return refreshes > 0 && !view.computing(); }, 120000);
    std::printf("figures of the week: %lld units, %zu hours, %zu channels\n", static_cast<long long>(view.figures().units),
                view.figures().hours.size(), view.figures().channels.size());

    // The charts of the week drawn here, as a refresh draws them.
    std::vector<double> drawMs;
    for (int i = 0; i < 20; ++i) {
        const std::int64_t t0 = monoNs();
        const auto& f = view.figures();
        view.hoursView()->setChart(stepper::report::hoursChart(f));
        view.failuresView()->setChart(stepper::report::failuresChart(f));
        view.channelsView()->setChart(stepper::report::channelsChart(f));
        for (stepper::ui::ChartView* chart : {view.hoursView(), view.failuresView(), view.channelsView()}) chart->grab();
        drawMs.push_back(msBetween(t0, monoNs()));
    }

    std::fprintf(stderr, "stats-bench: quiet...\n");
    const std::vector<double> quiet = lateness(kPartMs);

    // A station's records: one every half second, in the week shown, told
    // to the view as the station window tells it.
    stepper::records::RecordStore store;
    if (!store.open(path, stepper::records::RecordStore::Mode::Write)) return 1;
    // One unmeasured first, as a station's first record after its start.
    {
        Record r = sample;
        r.id = stepper::records::newRecordId();
        r.serial = QStringLiteral("LIVE0");
        r.startedAt = QDateTime(kWeekTo, QTime(11, 0), QTimeZone::utc());
        r.endedAt = r.startedAt.addMSecs(2900);
        store.add(r);
    }
    QTimer adder;
    int added = 0;
    bool tell = false;  // whether the view is told, as the station window tells it
    std::vector<double> addMs;
    QObject::connect(&adder, &QTimer::timeout, [&] {
        Record r = sample;
        r.id = stepper::records::newRecordId();
        r.serial = QStringLiteral("LIVE%1").arg(++added);
        r.startedAt = QDateTime(kWeekTo, QTime(12, 0), QTimeZone::utc()).addSecs(added);
        r.endedAt = r.startedAt.addMSecs(2900);
        const std::int64_t t0 = monoNs();
        store.add(r);
        addMs.push_back(msBetween(t0, monoNs()));
        if (!tell) return;
        if (!askedNs) askedNs = monoNs();
        stepper::ui::RecordsSetting::instance().tellRecordAdded(path);
    });
    std::fprintf(stderr, "stats-bench: records added, the view not told...\n");
    const std::vector<double> untold = lateness(kPartMs, [&] { adder.start(kAddEveryMs); });
    const std::vector<double> untoldAddMs = std::move(addMs);
    addMs.clear();
    std::fprintf(stderr, "stats-bench: records added, the view following...\n");
    tell = true;
    const int before = refreshes;
    const int addedBefore = added;
    const std::vector<double> busy = lateness(kPartMs);
    adder.stop();
    std::fprintf(stderr, "stats-bench: done\n");
    // The figures under way end before the store they read goes.
    runUntil([&] { return !view.computing(); }, 120000);

    std::printf("the window's thread, a %d ms timer standing in for the tiles:\n", kTickMs);
    printRow("late, nothing else going on", stats(quiet));
    printRow("late, records added, the view not told", stats(untold));
    printRow("late, records added and the view following them", stats(busy));
    std::printf("  %d records added, %d refreshes of the figures meanwhile\n", added - addedBefore, refreshes - before);
    printRow("a record added, the view not told (this thread)", stats(untoldAddMs));
    printRow("a record added, the view following (this thread)", stats(addMs));
    printRow("a refresh: a record told to its charts shown", stats(refreshMs));
    printRow("the three charts of the week drawn (this thread)", stats(drawMs));
    return 0;
}
