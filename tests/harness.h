#pragma once
#include <algorithm>
// End-to-end fixture: the simulated controller as a separate process on a
// pseudo-terminal, and the real window opening its device through Qt
// SerialPort. Messages the window shows are recorded instead of shown.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <memory>
#include <optional>

#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/whole_project.h"

#include "frame_oracle.h"
#include "sim.h"

namespace harness {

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

    Tool() : ui(window.form()) {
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
        return Sim::waitFor([this] { return idle(); }, ms);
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

// A connected pair, ready to send.
struct Bench {
    std::unique_ptr<Sim> sim;
    std::unique_ptr<Tool> tool;
    explicit Bench(const QStringList& simOptions = {})
        : sim(std::make_unique<Sim>(simOptions)), tool(std::make_unique<Tool>()) {
        opened = !sim->device().isEmpty() && tool->open(sim->device());
    }
    bool opened = false;

    // What the controller received after the first `from` frames, up to a
    // run command sent now through the window as a marker: all that was sent
    // before it has arrived once the marker has. When the marker fails, one
    // line that says so, which no check expects.
    QStringList receivedBeforeMarker(int from) {
        const QStringList failed{QStringLiteral("(the marker never arrived)")};
        const auto isRun = [](const QString& f) { return f.startsWith(QLatin1String("FF AA 0A")); };
        if (!tool->send(tool->ui.runProjectButton))
            return {QStringLiteral("(the marker was refused: %1)").arg(tool->lastMessage())};
        const auto markerIn = [&] {
            const QStringList received = sim->received().mid(from);
            return std::any_of(received.begin(), received.end(), isRun);
        };
        if (!Sim::waitFor(markerIn, 3000)) return failed;
        QStringList sent = sim->received().mid(from);
        sent.removeLast();
        return sent;
    }
};

}  // namespace harness
