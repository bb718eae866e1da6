#pragma once
// End-to-end fixture: the simulated controller as a separate process on a
// pseudo-terminal, and the real window opening its device through Qt
// SerialPort. Messages the window shows are recorded instead of shown.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "ui/form_layout.h"
#include "ui/monitorfrm.h"

namespace harness {

// stepper-sim, started with the given options; its stdout is read as it
// comes: "device <path>", "rx <hex>", "tx <hex>", "ok <control line>", ...
class Sim {
public:
    explicit Sim(const QStringList& options = {}) {
        const QByteArray path = qgetenv("STEPPER_SIM");
        process_.setProgram(path.isEmpty() ? QStringLiteral("stepper-sim") : QString::fromLocal8Bit(path));
        process_.setArguments(options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        waitFor([this] { return !device().isEmpty(); }, 5000);
    }
    ~Sim() {
        process_.terminate();
        if (!process_.waitForFinished(2000)) process_.kill();
        process_.waitForFinished(2000);
    }

    // The latest device the simulator serves.
    QString device() const {
        for (int i = lines_.size() - 1; i >= 0; --i)
            if (lines_[i].startsWith(QLatin1String("device "))) return lines_[i].mid(7);
        return {};
    }
    QStringList linesStarting(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines_)
            if (l.startsWith(prefix)) out << l.mid(prefix.size());
        return out;
    }
    // Frames the simulator received, as "FF AA ..." texts.
    QStringList received() const { return linesStarting(QStringLiteral("rx ")); }
    bool waitForReceived(int count, int ms = 3000) {
        return waitFor([&] { return received().size() >= count; }, ms);
    }
    bool hasLine(const QString& line) const { return lines_.contains(line); }
    bool waitForLine(const QString& line, int ms = 3000) {
        return waitFor([&] { return hasLine(line); }, ms);
    }
    // A control line on the simulator's standard input, applied once it says so.
    bool control(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        return waitForLine(QStringLiteral("ok ") + line);
    }
    qint64 pid() const { return process_.processId(); }

    template <typename Pred>
    static bool waitFor(Pred done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QTest::qWait(5);
        }
        return true;
    }

private:
    QProcess process_;
    QStringList lines_;
};

// The window with its messages recorded.
struct Tool {
    stepper::ui::Monitorfrm window;
    QStringList messages;
    const stepper::ui::Form& ui;

    Tool() : ui(window.form()) {
        window.setMessageSink([this](const QString& m) { messages << m; });
    }

    bool open(const QString& device) {
        ui.Text2->setText(device);
        ui.Command1->click();
        return window.link().isOpen();
    }
    bool idle() const { return window.pendingCommand() == stepper::Idle; }
    // Waits until the pending command has ended.
    bool waitIdle(int ms = 3000) {
        return Sim::waitFor([this] { return idle(); }, ms);
    }
    // Clicks and waits for the command to be answered; false on a message.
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
};

}  // namespace harness
