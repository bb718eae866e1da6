#pragma once
// End-to-end fixture: the real window and a simulated controller, with the
// window's messages recorded instead of shown. Either the controller in
// process on a virtual clock (LineBench: every wait moves the clock, nothing
// waits on the wall clock) or stepper-sim as a separate process on a
// pseudo-terminal, opened through Qt SerialPort (Bench).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "link/wiring.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/whole_project.h"

#include "frame_oracle.h"
#include "sim.h"
#include "sim_line.h"

namespace harness {

// Waits until `done` holds, for at most `ms`; false when it still does not.
using Waiter = std::function<bool(const std::function<bool()>& done, int ms)>;

inline bool waitOnTheWallClock(const std::function<bool()>& done, int ms) { return Sim::waitFor(done, ms); }

// The window with its messages recorded.
struct Tool {
    static bool forgetSettingsFirst() {
        QSettings().clear();
        QSettings().sync();
        return true;
    }
    const bool settingsForgotten = forgetSettingsFirst();  // before the window reads them
    stepper::ui::MainWindow window;
    QStringList messages;
    const stepper::ui::Form& ui;

    QStringList questions;
    bool answer = true;
    // How the waits below wait: on the wall clock, or by moving the line's clock.
    Waiter waitFor;

    // On serial ports and the system clock, unless wired otherwise.
    explicit Tool(const stepper::Wiring& wiring = stepper::Wiring::system(), Waiter waiter = waitOnTheWallClock)
        : window(wiring), ui(window.form()), waitFor(std::move(waiter)) {
        window.prompts().setMessageSink([this](const QString& m) { messages << m; });
        window.prompts().setQuestionSink([this](const QString& q) {
            questions << q;
            return answer;
        });
    }
    // The command on the line, if any.
    std::optional<stepper::Command> pending() { return window.desk().pending(); }
    // The same as a number for data tables: the command's place in the catalogue, -1 for none.
    int pendingCode() {
        const auto p = pending();
        return p ? int(*p) : -1;
    }

    bool open(const QString& device) {
        ui.portField->setText(device);
        ui.openPortButton->click();
        return window.desk().isOpen();
    }
    bool idle() { return !window.desk().pending(); }
    // The window's whole-project side: the sheet, files, and its menus' transfers.
    stepper::ui::WholeProject& wholeProject() { return *window.findChild<stepper::ui::WholeProject*>(); }
    stepper::Desk& desk() { return window.desk(); }
    // Waits until the pending command has ended.
    bool waitIdle(int ms = 3000) {
        return waitFor([this] { return idle(); }, ms);
    }
    // Waits until the whole-project transfer has ended.
    bool waitTransfer(int ms = 10000) {
        return waitFor([this] { return !desk().transferRunning(); }, ms);
    }
    // Clicks and waits for the command to be answered; false on a message.
    // A question (before a clear) is answered with `answer`.
    bool send(QPushButton* button, int ms = 3000) {
        const int before = messages.size();
        button->click();
        return messages.size() == before && waitIdle(ms) && messages.size() == before;
    }
    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last(); }
};

// What a window needs to reach each kind of controller, and the line's
// state once every deadline has passed (the process's line has no clock to
// move: the marker alone shows it).
inline stepper::Wiring wiringFor(Sim&) { return stepper::Wiring::system(); }
inline stepper::Wiring wiringFor(LineSim& sim) { return sim.line.wiring(); }
inline bool settle(Sim&) { return true; }
inline bool settle(LineSim& sim) { return sim.settle(); }

// A controller and the window connected to it, ready to send.
template <typename Controller>
struct BenchOn {
    std::unique_ptr<Controller> sim;
    std::unique_ptr<Tool> tool;
    explicit BenchOn(const QStringList& simOptions = {})
        : sim(std::make_unique<Controller>(simOptions)),
          tool(std::make_unique<Tool>(wiringFor(*sim), [s = sim.get()](const std::function<bool()>& done, int ms) {
              return s->waitFor(done, ms);
          })) {
        opened = !sim->device().isEmpty() && tool->open(sim->device());
    }
    bool opened = false;

    // What the controller received after the first `from` frames, up to a
    // run command sent now through the window as a marker: all that was sent
    // before it has arrived once the marker has. On the in-process line,
    // time first runs past every deadline. When the marker fails, one line
    // that says so, which no check expects.
    QStringList receivedBeforeMarker(int from) {
        if (!settle(*sim)) return {QStringLiteral("(the line never settled)")};
        const auto isRun = [](const QString& f) { return f.startsWith(QLatin1String("FF AA 0A")); };
        if (!tool->send(tool->ui.runProjectButton))
            return {QStringLiteral("(the marker was refused: %1)").arg(tool->lastMessage())};
        const auto markerIn = [&] {
            const QStringList received = sim->received().mid(from);
            return std::any_of(received.begin(), received.end(), isRun);
        };
        if (!sim->waitFor(markerIn, 3000)) return {QStringLiteral("(the marker never arrived)")};
        QStringList sent = sim->received().mid(from);
        sent.removeLast();
        return sent;
    }
};

// stepper-sim on a pseudo-terminal, the window on the serial port.
using Bench = BenchOn<Sim>;
// The controller in process, the window on the line's virtual clock.
using LineBench = BenchOn<LineSim>;

}  // namespace harness
