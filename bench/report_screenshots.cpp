// Takes the README's pictures of a shift at a glance: a records file made
// with a day shift of two stations (three channels, three operators, the
// failures a line sees, their reworks, a lunch break), the records
// window's 统计 view over it, and the file itself for stepper-cli report
// --html (scripts/report_screenshots.sh opens that report in headless
// Chromium). Run under Xvfb in the time zone the shift is in.
//   report-screenshots FOLDER [en]: writes FOLDER/shift.sqlite and
//   FOLDER/stats.png; with en, the view in English (stats-en.png) and its
//   export (report-en.html) besides
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSettings>
#include <cstdio>

#include "model/project_file.h"
#include "records/record_store.h"
#include "sample_project.h"
#include "sim_line.h"
#include "ui/language.h"
#include "ui/records_window.h"
#include "ui/stats_view.h"

using namespace stepper;
using records::Action;
using records::Failure;
using records::Record;

namespace {

const QDate kDay(2026, 12, 15);

struct Channel {
    const char* station;
    const char* port;
    const char* operatorName;
    int waitingSeconds;  // how long its operator takes, about
};

// The kinds a line's failures come in, about as often as they do.
const std::vector<std::pair<Failure, int>> kFailures = {
    {Failure::NoReply, 9}, {Failure::Differences, 5}, {Failure::EchoDiffers, 3}, {Failure::PortLost, 2},
    {Failure::Unrecognised, 1}};

bool makeShift(const QString& path) {
    records::RecordStore store;
    if (!store.open(path, records::RecordStore::Mode::Write)) {
        std::printf("%s\n", qPrintable(store.error()));
        return false;
    }
    // Three projects of twelve segments each: a unit's file as a line writes it.
    std::vector<Project> projects;
    for (int n = 1; n <= 3; ++n) projects.push_back(harness::sampleProject(n, 12));
    const QByteArray content = backupToJson(projects);
    const QString sha = QStringLiteral("5be1c1b8f0f1a1f4c0de5be1c1b8f0f1a1f4c0de5be1c1b8f0f1a1f4c0de0001");
    QRandomGenerator random(20261215);
    const std::vector<Channel> channels = {
        {"线1", "/dev/ttyUSB0", "王芳", 18}, {"线1", "/dev/ttyUSB1", "王芳", 22}, {"线2", "/dev/ttyUSB0", "李强", 55}};
    int serial = 1000;
    std::vector<QString> toRework;
    for (const Channel& c : channels) {
        QDateTime at(kDay, QTime(8, 2));
        const QDateTime end(kDay, QTime(16, 0));
        const QDateTime lunch(kDay, QTime(12, 0));
        bool lunched = false;
        while (at < end) {
            Record r;
            r.id = records::newRecordId();
            r.action = Action::Station;
            r.station = QString::fromUtf8(c.station);
            r.port = QLatin1String(c.port);
            r.operatorName = QString::fromUtf8(c.operatorName);
            r.program = QStringLiteral("stepper-setup 2.0.0");
            r.serial = QStringLiteral("SN-%1").arg(++serial);
            r.fileName = QStringLiteral("机型A.json");
            r.fileSha256 = sha;
            r.projects = {1, 2, 3};
            r.content = content;
            r.startedAt = at.toUTC();
            // The wire's floor for this file is 7 s; the controller's replies add a little.
            const int machine = 9 + int(random.bounded(3));
            r.endedAt = r.startedAt.addSecs(machine);
            const int draw = int(random.bounded(100));
            if (draw < 8) {
                int pick = int(random.bounded(20));
                r.outcome = records::Outcome::Fail;
                for (const auto& [failure, weight] : kFailures) {
                    if (pick < weight) {
                        r.failure = failure;
                        break;
                    }
                    pick -= weight;
                }
                toRework.push_back(r.serial);
            } else {
                r.outcome = records::Outcome::Pass;
                r.failure = Failure::None;
                r.verified = true;
            }
            if (!store.add(r)) return false;
            at = r.endedAt.toLocalTime().addSecs(c.waitingSeconds / 2 + int(random.bounded(c.waitingSeconds)));
            if (!lunched && at >= lunch) {
                at = at.addSecs(40 * 60);
                lunched = true;
            }
        }
    }
    // The failed units at the rework station in the last hour.
    QDateTime at(kDay, QTime(15, 0));
    for (const QString& s : toRework) {
        Record r;
        r.id = records::newRecordId();
        r.action = Action::Rework;
        r.station = QStringLiteral("返修台");
        r.port = QStringLiteral("/dev/ttyUSB0");
        r.operatorName = QStringLiteral("张伟");
        r.serial = s;
        r.fileName = QStringLiteral("机型A.json");
        r.fileSha256 = sha;
        r.projects = {1, 2, 3};
        r.content = content;
        r.startedAt = at.toUTC();
        r.endedAt = r.startedAt.addSecs(10);
        r.outcome = records::Outcome::Pass;
        r.failure = Failure::None;
        if (!store.add(r)) return false;
        at = at.addSecs(20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-screenshots"));
    QCoreApplication::setApplicationName(QStringLiteral("report-screenshots"));
    QSettings().clear();
    if (argc < 2) {
        std::printf("usage: report-screenshots FOLDER\n");
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString path = QDir(out).filePath(QStringLiteral("shift.sqlite"));
    QFile::remove(path);
    if (!makeShift(path)) return 1;
    ui::installLanguage(app, QString::fromLatin1(ui::kChinese));

    harness::SimLine line;
    ui::RecordsWindow window(line.wiring());
    window.setRecordsPath(path);
    window.resize(1000, 1330);
    ui::StatsView& stats = *window.statsView();
    window.showPage(ui::RecordsWindow::Page::Stats);
    stats.sinceEdit()->setDate(kDay);
    stats.untilEdit()->setDate(kDay);
    window.show();
    QEventLoop computed;  // the figures are computed in a thread of their own
    QObject::connect(&stats, &ui::StatsView::refreshed, &computed, &QEventLoop::quit);
    stats.periodBox()->setCurrentIndex(stats.periodBox()->findData(int(ui::StatsView::Period::Dates)));
    computed.exec();
    while (stats.computing()) computed.exec();
    // The charts' heights follow their widths: the layout settles first.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const QString png = QDir(out).filePath(QStringLiteral("stats.png"));
    bool ok = window.grab().save(png);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(png));
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("en")) {
        ui::installLanguage(app, QString::fromLatin1(ui::kEnglish));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QString en = QDir(out).filePath(QStringLiteral("stats-en.png"));
        ok = window.grab().save(en) && stats.exportReport(QDir(out).filePath(QStringLiteral("report-en.html"))) && ok;
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(en));
    }
    return ok ? 0 : 1;
}
