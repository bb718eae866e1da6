// Takes the README's pictures of the production station and its records:
// the station window on six in-process controllers, on a virtual clock, its
// tiles in each state a bench shows (waiting, a serial number wanted,
// writing, passed, failed, a port that will not open), and the records
// window over the units it wrote; the station once more, switched to
// English. Run under Xvfb
// (scripts/station_screenshots.sh); writes PNGs into the folder it is given.
#include <QApplication>
#include <QEventLoop>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "model/project_file.h"
#include "sample_project.h"
#include "sim_line.h"
#include "ui/language.h"
#include "ui/prompts.h"
#include "ui/records_window.h"
#include "ui/station_window.h"

using namespace stepper;
using harness::SimLine;
using harness::SimPort;
using State = Channel::State;

namespace {

bool save(QWidget* w, const QString& path) {
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

struct Scene {
    SimLine& line;
    ui::StationWindow& window;

    bool until(ui::StationTile* tile, State state) {
        return line.clock.advanceUntil([&] { return tile->channel().state() == state; });
    }
    // A unit plugged in, given its serial number as a scanner does, and
    // written to its end.
    bool unit(const QString& port, const QString& serial) {
        ui::StationTile* tile = window.tileFor(port);
        line.find(port)->unplugged = false;
        if (!until(tile, State::WaitingForSerial)) return false;
        tile->serialField()->setText(serial);
        emit tile->serialField()->returnPressed();
        return until(tile, State::TakeOff);
    }
    bool takeOff(const QString& port) {
        line.find(port)->unplugged = true;
        return until(window.tileFor(port), State::WaitingForController);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setOrganizationName(QStringLiteral("stepper-screenshots"));
    QCoreApplication::setApplicationName(QStringLiteral("stepper-setup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STEPPER_VERSION));
    QSettings().clear();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: station-screenshots OUTPUT-FOLDER\n");
        return 1;
    }
    const QString out = args[1];
    QDir().mkpath(out);
    ui::installLanguage(app, QStringLiteral("zh_CN"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("line-2-left-axis.json"));
    writeFileAtomically(file, projectToJson(harness::sampleProject(3, 6)));

    SimLine line;
    const QStringList ports = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1"),
                               QStringLiteral("/dev/ttyUSB2"), QStringLiteral("/dev/ttyUSB3"),
                               QStringLiteral("/dev/ttyUSB4"), QStringLiteral("/dev/ttyUSB5")};
    for (const QString& p : ports) line.add(p).unplugged = true;
    line.find(ports[5])->held = true;  // another program has it

    ui::StationWindow window(line.wiring());
    Scene scene{line, window};
    window.setRecordsPath(dir.filePath(QStringLiteral("records.sqlite")));
    window.prompts().setMessageSink([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    window.chooseFile(file);
    for (const QString& p : ports) {
        window.portField()->setText(p);
        window.addPortButton()->click();
    }
    window.stationField()->setText(QStringLiteral("装配线 2"));
    window.operatorField()->setText(QStringLiteral("王芳"));
    window.serialsBox()->setChecked(true);
    window.resize(1000, 880);
    window.show();
    if (!window.start()) return 1;

    // A morning's units on the first port, one of them failing; then it waits.
    bool ok = true;
    const QStringList serials = {QStringLiteral("SN24120101"), QStringLiteral("SN24120102"),
                                 QStringLiteral("SN24120103"), QStringLiteral("SN24120104")};
    for (const QString& serial : serials) {
        line.find(ports[0])->faults.alterEcho = serial == serials[2];
        ok = ok && scene.unit(ports[0], serial) && scene.takeOff(ports[0]);
        line.clock.advance(45000);  // the next one brought to the bench
    }
    // Passed and failed, both still attached.
    ok = ok && scene.unit(ports[2], QStringLiteral("SN24120105"));
    line.find(ports[3])->faults.alterEcho = true;
    ok = ok && scene.unit(ports[3], QStringLiteral("SN24120106"));
    // One arrived and waits for its serial number.
    line.find(ports[4])->unplugged = false;
    ok = ok && scene.until(window.tileFor(ports[4]), State::WaitingForSerial);
    // One being written, half way.
    ui::StationTile* writing = window.tileFor(ports[1]);
    line.find(ports[1])->unplugged = false;
    ok = ok && scene.until(writing, State::WaitingForSerial);
    writing->serialField()->setText(QStringLiteral("SN24120107"));
    emit writing->serialField()->returnPressed();
    ok = ok && line.clock.advanceUntil([&] {
        const QProgressBar* bar = writing->progressBar();
        return bar->maximum() > 0 && bar->value() * 2 >= bar->maximum();
    });
    if (!ok) std::fprintf(stderr, "the station did not reach the scene\n");
    QApplication::processEvents();
    ok = save(&window, out + QStringLiteral("/station.png")) && ok;
    // The same bench switched to English in place: every tile in the new words.
    ui::installLanguage(app, QStringLiteral("en"));
    for (int round = 0; round < 5; ++round) QApplication::processEvents();  // the switch, then the layouts it asks for
    ok = save(&window, out + QStringLiteral("/station-en.png")) && ok;
    ui::installLanguage(app, QStringLiteral("zh_CN"));
    QApplication::processEvents();

    ui::RecordsWindow records(line.wiring());
    records.setRecordsPath(window.recordsPath());
    records.resize(1100, 420);
    records.show();
    QEventLoop query;  // the records are read in a thread of their own
    QObject::connect(&records, &ui::RecordsWindow::refreshed, &query, &QEventLoop::quit);
    records.refresh();
    query.exec();
    records.selectRow(2);
    QApplication::processEvents();
    ok = save(&records, out + QStringLiteral("/records.png")) && ok;
    return ok ? 0 : 1;
}
