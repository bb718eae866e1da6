#pragma once
// The tool's one window: its start-up, the handlers of its buttons, the 50 ms
// poll, and the receive event of the serial link.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/parameter_block.h"
#include "protocol/frame.h"
#include "protocol/reception.h"
#include "protocol/serial_link.h"
#include "tracking/pending.h"
#include "ui/form_layout.h"

namespace stepper::ui {

class Check;

class Monitorfrm : public QWidget {
    Q_OBJECT
public:
    explicit Monitorfrm(QWidget* parent = nullptr);

    // Where messages go: a modal box with one OK button unless replaced
    // (the tests record them instead).
    using MessageSink = std::function<void(const QString&)>;
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }

    const Form& form() const { return ui; }
    PendingState pendingCommand() const { return PendingCommand.state(); }
    const Reception& reception() const { return reception_; }
    SerialLink& link() { return MSComm; }

    static const QString kBusyMessage;
    static const QString kPortClosedMessage;
    static const QString kNoReplyMessage;

private:
    // Start-up and the open-port button.
    void Monitorfrm_Load();
    void offerPorts();
    void Command1_Click();
    // Project and run commands.
    void Command24_Click();
    void Command15_Click();
    void Command16_Click();
    void Command17_Click();
    void Command18_Click();
    void Command19_Click();
    // Parameter set buttons.
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    void Command12_Click();
    void Command13_Click();
    void Command14_Click();
    // Reading a project back, and paging through its segments.
    void Command25_Click();
    void Command2_Click();
    void Command3_Click();
    // The poll and the receive event.
    void CaseTimer_Timer();
    void MSComm_OnComm(const QByteArray& bytes);
    void MSComm_PortLost(const QString& reason);

    // The sequence every sending button shares: busy rule, port open, the
    // button's checks (which return the frame or nothing), then send.
    // Returns true when the frame was written.
    bool sendChecked(const std::function<std::optional<CommandFrame>(Check&)>& build);
    // Writes the frame, records its pending state at once, then waits the
    // frame's post-send time with the window live.
    bool sendFrame(const CommandFrame& frame);

    void onAcknowledged(PendingState state);
    void restoreButtons(PendingState state);
    void showPortClosed();
    void ShowHeader();
    void ShowSegment(int n);
    void showValues(const std::vector<ShownValue>& values);
    double number(const QLineEdit* field) const;
    void say(const QString& message);

    Form ui;
    SerialLink MSComm;
    QTimer CaseTimer;
    Reception reception_;
    stepper::PendingCommand PendingCommand;
    QElapsedTimer clock_;
    MessageSink messageSink_;
};

}  // namespace stepper::ui
