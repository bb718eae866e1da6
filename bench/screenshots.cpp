// Takes the README's pictures of the window and the project sheet: the real
// window against stepper-sim, a project opened, written and verified after
// one cell was changed, so that the sheet shows a difference, then written
// again in English (the language switched in place); and the traffic
// monitor after a few commands, some of them failing; last, the whole
// screen with those three windows where they opened, in Chinese and then
// switched to English in place. Run under Xvfb (scripts/screenshots.sh);
// writes PNGs into the folder it is given, each name ending in the suffix
// given after it (a run at scale 2 gives "-scale2").
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "model/project_file.h"
#include "sample_project.h"
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/project_sheet.h"
#include "ui/traffic_monitor.h"
#include "ui/whole_project.h"

using namespace stepper;

namespace {

template <typename Pred>
bool waitFor(Pred done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void settle(int ms) { waitFor([] { return false; }, ms); }


bool save(QWidget* w, const QString& path) {
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The screen as a person sees it, every window on it.
bool saveScreen(const QString& path) {
    const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-screenshots"));
    QSettings().clear();  // the windows as on a first start
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: screenshots STEPPER-SIM OUTPUT-FOLDER [NAME-SUFFIX]\n");
        return 1;
    }
    QProcess sim;
    sim.start(args[1], {});
    QString device;
    waitFor([&] {
        sim.waitForReadyRead(10);
        const QByteArray line = sim.readLine().trimmed();
        if (line.startsWith("device ")) device = QString::fromUtf8(line.mid(7));
        return !device.isEmpty();
    }, 5000);
    if (device.isEmpty()) return 1;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("line-2-left-axis.json"));
    writeFileAtomically(file, projectToJson(harness::sampleProject(3, 6)));

    const QString out = args[2];
    const QString suffix = args.value(3);
    const auto png = [&](const QString& name) { return out + QLatin1Char('/') + name + suffix + QStringLiteral(".png"); };
    QDir().mkpath(out);
    // The window at start-up in each language.
    for (const char* language : {"zh_CN", "en"}) {
        ui::installLanguage(app, QString::fromLatin1(language));
        ui::MainWindow fresh;
        fresh.show();
        settle(300);
        save(&fresh, png(QStringLiteral("window-%1").arg(QString::fromLatin1(language).left(2))));
    }
    ui::installLanguage(app, QStringLiteral("zh_CN"));

    ui::MainWindow window;
    window.prompts().setQuestionSink([](const QString&) { return true; });
    window.prompts().setMessageSink([](const QString&) {});
    window.show();
    window.form().portField->setText(device);
    window.form().openPortButton->click();
    ui::WholeProject& w = *window.findChild<ui::WholeProject*>();
    w.openFile(file);
    w.writeWholeProject(false);
    waitFor([&] { return !window.desk().transferRunning(); }, 10000);
    w.sheet().cell(2, Param::RunSpeedRpm).setText(QStringLiteral("650"));
    w.verify();
    waitFor([&] { return !window.desk().transferRunning(); }, 10000);
    w.sheet().table()->setCurrentIndex(QModelIndex());  // no selection over the marked cell
    w.sheet().table()->clearSelection();
    w.sheet().resize(980, 440);
    settle(300);
    bool ok = save(&w.sheet(), png(QStringLiteral("sheet-verify")));

    // The same sheet in English, switched in place, after writing the change.
    ui::installLanguage(app, QStringLiteral("en"));
    w.sheet().resize(1060, 440);  // the English headings are wider
    w.writeWholeProject(false);
    // Half way: the progress on the status bar and on the sheet's result line.
    waitFor([&] { return window.statusText().contains(QStringLiteral("segment 4")); }, 10000);
    ok = save(&window, png(QStringLiteral("window-progress-en"))) && ok;
    waitFor([&] { return !window.desk().transferRunning(); }, 10000);
    w.sheet().table()->setCurrentIndex(QModelIndex());
    w.sheet().table()->clearSelection();
    settle(300);
    ok = save(&w.sheet(), png(QStringLiteral("sheet-written-en"))) && ok;
    ui::installLanguage(app, QStringLiteral("zh_CN"));
    window.form().segmentField->setText(QStringLiteral("2"));
    window.form().runDistanceField->setText(QStringLiteral("42000"));
    window.form().setRunDistanceButton->click();
    waitFor([&] { return !window.desk().pending(); }, 3000);
    settle(200);
    ok = save(&window, png(QStringLiteral("window-bars"))) && ok;

    // The traffic monitor on a line kept at 9600 baud: a value set, a
    // project read back, noise in front of a reply, a lost reply sent again
    // by a transfer, and a command left unanswered.
    const auto control = [&](const char* line) {
        sim.write(QByteArray(line) + '\n');
        settle(100);
    };
    const auto idle = [&] { return waitFor([&] { return window.desk().state() == Desk::State::Idle; }, 10000); };
    control("set paced 1");
    ui::TrafficMonitor& monitor = window.showMonitor();
    monitor.clear();
    window.form().setRunDistanceButton->click();
    idle();
    window.form().readProjectButton->click();
    idle();
    control("set noise 3");
    window.form().segmentField->setText(QStringLiteral("2"));
    window.form().speedField->setText(QStringLiteral("650"));
    window.form().accelField->setText(QStringLiteral("1000"));
    window.form().setAccelAndSpeedButton->click();
    idle();
    control("set noise 0");
    control("set answer-every 2");
    window.desk().read(3);
    idle();
    control("set answer-every 1");
    control("set silent 1");
    window.form().runProjectButton->click();
    idle();
    control("set silent 0");
    monitor.resize(monitor.width(), 330);
    settle(300);
    ok = save(&monitor, png(QStringLiteral("monitor"))) && ok;

    // The whole screen: the sheet, the monitor and the window where the
    // program put them, the window's last words on its status bar; then
    // the same after a switch to English, nothing of the Chinese left.
    w.sheet().resize(w.sheet().preferredSize());
    w.showSheet();
    settle(300);
    window.showMonitor();
    settle(500);
    ok = saveScreen(png(QStringLiteral("screen-zh"))) && ok;
    ui::installLanguage(app, QStringLiteral("en"));
    settle(500);
    ok = saveScreen(png(QStringLiteral("screen-en"))) && ok;
    sim.terminate();
    sim.waitForFinished(2000);
    return ok ? 0 : 1;
}
