#include "monitorfrm.h"

#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QStringListModel>

#include "protocol/number_text.h"
#include "ui/check.h"

namespace stepper::ui {

const QString Monitorfrm::kBusyMessage = QStringLiteral("串口通信忙，稍后再发！");
const QString Monitorfrm::kPortClosedMessage = QStringLiteral("串口未打开，请先打开串口！");
const QString Monitorfrm::kNoReplyMessage = QStringLiteral("控制器无应答，命令已取消，请检查连线后重试！");

namespace {

// Colours, as 0xBBGGRR.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kSetButton = 0xFFFFC0;
constexpr std::uint32_t kSaveButton = 0xC0FFC0;
constexpr std::uint32_t kStoppedButton = 0xC0C0FF;

const QString kProjectError = QStringLiteral("工程号出错，大于15或为0，请确定在1-15");
const QString kSegmentCountError = QStringLiteral("工程步数出错，大于15或为0，请确定在1-15");
const QString kSegmentRangeError = QStringLiteral("段号必须在1-15范围内！");
const QString kSegmentCountLimit = QStringLiteral("段号必须在前面设定的段数范围内！");
const QString kPortNumberError = QStringLiteral("串口号出错，请输入1-32767的串口号或设备名！");

// Casts for values that their checks have already bounded.
std::uint8_t u8(double v) { return static_cast<std::uint8_t>(v); }
std::uint16_t u16(double v) { return static_cast<std::uint16_t>(v); }
std::uint32_t u32(double v) { return static_cast<std::uint32_t>(v); }

bool inProjectRange(double v) { return v >= 1 && v <= kMaxProjects; }

}  // namespace

Monitorfrm::Monitorfrm(QWidget* parent) : QWidget(parent), ui(buildForm(this)) {
    clock_.start();
    connect(ui.Command1, &QPushButton::clicked, this, &Monitorfrm::Command1_Click);
    connect(ui.Command2, &QPushButton::clicked, this, &Monitorfrm::Command2_Click);
    connect(ui.Command3, &QPushButton::clicked, this, &Monitorfrm::Command3_Click);
    connect(ui.Command4, &QPushButton::clicked, this, &Monitorfrm::Command4_Click);
    connect(ui.Command5, &QPushButton::clicked, this, &Monitorfrm::Command5_Click);
    connect(ui.Command6, &QPushButton::clicked, this, &Monitorfrm::Command6_Click);
    connect(ui.Command7, &QPushButton::clicked, this, &Monitorfrm::Command7_Click);
    connect(ui.Command8, &QPushButton::clicked, this, &Monitorfrm::Command8_Click);
    connect(ui.Command9, &QPushButton::clicked, this, &Monitorfrm::Command9_Click);
    connect(ui.Command10, &QPushButton::clicked, this, &Monitorfrm::Command10_Click);
    connect(ui.Command11, &QPushButton::clicked, this, &Monitorfrm::Command11_Click);
    connect(ui.Command12, &QPushButton::clicked, this, &Monitorfrm::Command12_Click);
    connect(ui.Command13, &QPushButton::clicked, this, &Monitorfrm::Command13_Click);
    connect(ui.Command14, &QPushButton::clicked, this, &Monitorfrm::Command14_Click);
    connect(ui.Command15, &QPushButton::clicked, this, &Monitorfrm::Command15_Click);
    connect(ui.Command16, &QPushButton::clicked, this, &Monitorfrm::Command16_Click);
    connect(ui.Command17, &QPushButton::clicked, this, &Monitorfrm::Command17_Click);
    connect(ui.Command18, &QPushButton::clicked, this, &Monitorfrm::Command18_Click);
    connect(ui.Command19, &QPushButton::clicked, this, &Monitorfrm::Command19_Click);
    connect(ui.Command24, &QPushButton::clicked, this, &Monitorfrm::Command24_Click);
    connect(ui.Command25, &QPushButton::clicked, this, &Monitorfrm::Command25_Click);
    connect(&MSComm, &SerialLink::received, this, &Monitorfrm::MSComm_OnComm);
    // Queued: the message box must not run inside the port's own error signal.
    connect(&MSComm, &SerialLink::portLost, this, &Monitorfrm::MSComm_PortLost, Qt::QueuedConnection);
    connect(&CaseTimer, &QTimer::timeout, this, &Monitorfrm::CaseTimer_Timer);
    Monitorfrm_Load();
}

// ---- Start-up and the port ------------------------------------------------

void Monitorfrm::Monitorfrm_Load() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    MSComm.configurePort();
    offerPorts();
    ui.Combo3->addItem(QString::fromUtf8(kForward));
    ui.Combo3->addItem(QString::fromUtf8(kReverse));
    ui.Combo3->setCurrentIndex(0);
    PendingCommand.abandon();
    showPortClosed();
    CaseTimer.setTimerType(Qt::PreciseTimer);
    CaseTimer.start(50);
}

// The serial ports the machine has, as completions of the port field. The
// list is taken as the user types, not at start-up: asking the system for its
// ports is slow, and an adapter plugged in later shows up too.
void Monitorfrm::offerPorts() {
    auto* ports = new QStringListModel(ui.Text2);
    auto* completer = new QCompleter(ports, ui.Text2);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    ui.Text2->setCompleter(completer);
    connect(ui.Text2, &QLineEdit::textEdited, ports, [ports] {
        QStringList locations;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) locations << info.systemLocation();
        if (locations != ports->stringList()) ports->setStringList(locations);
    });
}

void Monitorfrm::Command1_Click() {
    const auto location = SerialLink::portLocation(ui.Text2->text());
    if (!location) {
        say(kPortNumberError);
        return;
    }
    // A second press opens the port now typed in place of the open one; what
    // was pending on the old one will never be answered.
    restoreButtons(PendingCommand.abandon());
    QString error;
    if (!MSComm.openPort(*location, &error)) {
        showPortClosed();
        say(QStringLiteral("串口 %1 打开失败：%2").arg(*location, error));
        return;
    }
    setBackColour(ui.Command1, kRed);
    ui.Label23->setEnabled(true);
    ui.Label23->setVisible(true);
    ui.Command25->setEnabled(true);
    ui.Command24->setEnabled(true);
}

void Monitorfrm::showPortClosed() {
    setBackColour(ui.Command1, kGreen);
    ui.Label23->setEnabled(false);
    ui.Label23->setVisible(false);
    ui.Command25->setEnabled(false);
    ui.Command24->setEnabled(false);
}

void Monitorfrm::MSComm_PortLost(const QString& reason) {
    restoreButtons(PendingCommand.abandon());
    showPortClosed();
    say(QStringLiteral("串口连接已断开（%1），请检查连线后重新打开串口！").arg(reason));
}

// ---- Sending ----------------------------------------------------------------

bool Monitorfrm::sendChecked(const std::function<std::optional<CommandFrame>(Check&)>& build) {
    if (!PendingCommand.idle()) {
        say(kBusyMessage);
        return false;
    }
    if (!MSComm.isOpen()) {
        say(kPortClosedMessage);
        return false;
    }
    Check check;
    const std::optional<CommandFrame> frame = build(check);
    if (!frame) {
        say(check.message());
        return false;
    }
    return sendFrame(*frame);
}

bool Monitorfrm::sendFrame(const CommandFrame& frame) {
    reception_.discardHead();  // what came before this frame can not answer it
    if (!MSComm.writeFrame(frame)) {
        if (MSComm.isOpen()) say(QStringLiteral("串口写入失败，命令未发送！"));
        return false;
    }
    if (const auto state = stateForFrame(frame)) PendingCommand.enter(*state, clock_.elapsed());
    SerialLink::waitMs(postSendWaitMs(frame));
    return true;
}

double Monitorfrm::number(const QLineEdit* field) const { return readNumber(field->text().toStdString()); }

namespace {

// The segment the segment-addressed commands write: the current segment field.
double currentSegment(Check& c, double text4) {
    const double segment = roundHalfEven(text4);
    c.require(segment >= 1 && segment <= kMaxSegments, kSegmentRangeError);
    return segment;
}

}  // namespace

// ---- Project and run commands -----------------------------------------------

void Monitorfrm::Command24_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double project = roundHalfEven(number(ui.Text9));
        const double segments = roundHalfEven(number(ui.Text10));
        c.require(inProjectRange(project), kProjectError);
        c.require(segments >= 1 && segments <= kMaxSegments, kSegmentCountError);
        if (c.failed()) return std::nullopt;
        return frameSetProject(u8(project), u8(segments));
    });
}

void Monitorfrm::Command15_Click() {
    if (!sendChecked([](Check&) { return frameSaveProject(); })) return;
    setBackColour(ui.Command15, kRed);
    ui.Command15->setEnabled(false);
}

void Monitorfrm::Command16_Click() {
    if (!sendChecked([](Check&) { return frameRunProject(); })) return;
    ui.Command17->setEnabled(true);
}

void Monitorfrm::Command17_Click() {
    if (!sendChecked([](Check&) { return frameStopProject(); })) return;
    ui.Command17->setEnabled(false);
    setBackColour(ui.Command17, kRed);
}

void Monitorfrm::Command18_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double project = roundHalfEven(number(ui.Text9));
        c.within(project, 0, 255, QStringLiteral("工程号"));
        if (c.failed()) return std::nullopt;
        return frameClearProject(u8(project));
    });
}

void Monitorfrm::Command19_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double project = roundHalfEven(number(ui.Text9));
        c.within(project, 0, 255, QStringLiteral("工程号"));
        if (c.failed()) return std::nullopt;
        return frameClearAll(u8(project));
    });
}

// ---- Parameter set buttons ----------------------------------------------------

void Monitorfrm::Command4_Click() {
    const bool sent = sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double angle = number(ui.Text1);
        const double microstepsAsRead = number(ui.Text3);
        const double microsteps = roundHalfEven(microstepsAsRead);
        const double hundredths = roundHalfEven(angle * 100);
        const QString unreasonable = QStringLiteral("设定参数存在不合理！");
        c.require(angle != 0 && microstepsAsRead != 0, unreasonable);
        c.require(microsteps != 0 && hundredths != 0, unreasonable);  // 0.4 or 0.001 would send 0
        c.within(microsteps, 1, 32767, QStringLiteral("驱动对应细分数"));
        c.require(hundredths >= 1 && hundredths <= 255, Check::rangeMessage(QStringLiteral("电机步进角"), 0.01, 2.55));
        if (c.failed()) return std::nullopt;
        return frameSetStepAngle(u16(microsteps), u8(hundredths));
    });
    if (sent) setBackColour(ui.Command4, kRed);
}

void Monitorfrm::Command5_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double distance = number(ui.Text5);
        const double rounded = roundHalfEven(distance);
        c.require(distance > 0, QStringLiteral("单圈距离设定出错！"));
        c.within(rounded, 1, kMax24, QStringLiteral("单圈距离设定"));
        if (c.failed()) return std::nullopt;
        return frameSetDistancePerRev(u32(rounded));
    });
}

void Monitorfrm::Command6_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double distance = number(ui.Text7);
        const double rounded = roundHalfEven(distance);
        c.require(distance >= 0, QStringLiteral("运行距离设定出错！"));
        c.within(rounded, 0, kMax24, QStringLiteral("运行距离设定"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetRunDistance(u32(rounded), u8(segment));
    });
}

void Monitorfrm::Command7_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double frequency = roundHalfEven(number(ui.Text6));
        const std::uint8_t direction = ui.Combo3->currentText() == QString::fromUtf8(kForward) ? 0 : 1;
        c.require(frequency > 0, QStringLiteral("启动频率设置出错！"));
        c.within(frequency, 1, 32767, QStringLiteral("电机启动速度（频率）"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetStartFrequency(direction, u16(frequency), u8(segment));
    });
}

void Monitorfrm::Command8_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double accel = roundHalfEven(number(ui.Text11));
        const double rpm = roundHalfEven(number(ui.Text8));
        c.require(accel > 0, QStringLiteral("加减频率设置出错！"));
        c.require(rpm > 0, QStringLiteral("运行速度设置出错！"));
        c.within(accel, 1, 32767, QStringLiteral("加减速（频率）"));
        c.within(rpm, 1, 32767, QStringLiteral("电机运行速度（RPM）"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetAccelAndSpeed(u16(accel), u16(rpm), u8(segment));
    });
}

void Monitorfrm::Command9_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double output = roundHalfEven(number(ui.Text12));
        c.require(output <= 12, QStringLiteral("输出设定出错！"));
        c.within(output, 0, 12, QStringLiteral("输出设定"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetOutput(u8(output), u8(segment));
    });
}

void Monitorfrm::Command10_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double delay = number(ui.Text13);
        const double rounded = roundHalfEven(delay);
        c.require(delay >= 0, QStringLiteral("延时时间设定出错！"));
        c.within(rounded, 0, kMax24, QStringLiteral("本步延时设定"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetDelay(u32(rounded), u8(segment));
    });
}

void Monitorfrm::Command11_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double port = roundHalfEven(number(ui.Text14));
        c.require(port <= 8, QStringLiteral("启动口设定出错！"));
        c.within(port, 0, 8, QStringLiteral("启动口设定"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetStartPort(u8(port), u8(segment));
    });
}

void Monitorfrm::Command12_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double port = roundHalfEven(number(ui.Text15));
        c.require(port <= 8, QStringLiteral("停止口设定出错！"));
        c.within(port, 0, 8, QStringLiteral("停止口设定"));
        const double segment = currentSegment(c, number(ui.Text4));
        if (c.failed()) return std::nullopt;
        return frameSetStopPort(u8(port), u8(segment));
    });
}

void Monitorfrm::Command13_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double first = roundHalfEven(number(ui.Text18));
        const double last = roundHalfEven(number(ui.Text19));
        const double loops = roundHalfEven(number(ui.Text16));
        c.within(first, 0, 255, QStringLiteral("起始段"));
        c.within(last, 0, 255, QStringLiteral("结束段"));
        c.within(loops, 0, 255, QStringLiteral("段循环次数"));
        if (c.failed()) return std::nullopt;
        return frameSetSegmentLoop(u8(first), u8(last), u8(loops));
    });
}

void Monitorfrm::Command14_Click() {
    sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double loops = roundHalfEven(number(ui.Text17));
        c.within(loops, 0, 255, QStringLiteral("工程循环次数"));
        if (c.failed()) return std::nullopt;
        return frameSetProjectLoops(u8(loops));
    });
}

// ---- Reading a project back ---------------------------------------------------

void Monitorfrm::Command25_Click() {
    const bool sent = sendChecked([&](Check& c) -> std::optional<CommandFrame> {
        const double project = roundHalfEven(number(ui.Text9));
        c.require(inProjectRange(project), kProjectError);
        if (c.failed()) return std::nullopt;
        return frameReadProject(u8(project));
    });
    if (!sent) return;
    MSComm.setReceiveThreshold(SerialLink::kReadBackThreshold);
    setBackColour(ui.Command25, kRed);
    ui.Command25->setEnabled(false);
}

void Monitorfrm::MSComm_OnComm(const QByteArray& bytes) {
    const bool captured = reception_.receive(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()), number(ui.Text9));
    if (captured) MSComm.setReceiveThreshold(SerialLink::kDefaultThreshold);
}

void Monitorfrm::ShowHeader() { showValues(headerValues(reception_.parameterBlock)); }

void Monitorfrm::ShowSegment(int n) { showValues(segmentValues(reception_.parameterBlock, n)); }

void Monitorfrm::showValues(const std::vector<ShownValue>& values) {
    for (const ShownValue& v : values) {
        const QString text = QString::fromStdString(v.text);
        if (auto* field = findChild<QLineEdit*>(QString::fromLatin1(v.control)))
            field->setText(text);
        else if (auto* list = findChild<QComboBox*>(QString::fromLatin1(v.control)))
            list->setCurrentIndex(list->findText(text));
    }
}

// ---- Segment navigation ---------------------------------------------------------

void Monitorfrm::Command2_Click() {
    const double n = roundHalfEven(number(ui.Text4));
    if (n < 2 || n > kMaxSegments + 1) {
        say(kSegmentRangeError);
        return;
    }
    const int previous = static_cast<int>(n) - 1;
    ui.Text4->setText(QString::number(previous));
    ShowSegment(previous);
}

void Monitorfrm::Command3_Click() {
    const double n = roundHalfEven(number(ui.Text4));
    if (!(number(ui.Text10) > n)) {
        say(kSegmentCountLimit);
        return;
    }
    if (n < 0 || n + 1 > kMaxSegments) {  // the block holds 15 segments, no more
        say(kSegmentRangeError);
        return;
    }
    const int next = static_cast<int>(n) + 1;
    ui.Text4->setText(QString::number(next));
    ShowSegment(next);
}

// ---- The poll ---------------------------------------------------------------------

void Monitorfrm::CaseTimer_Timer() {
    if (PendingCommand.idle()) return;
    const stepper::PendingCommand::Tick tick =
        PendingCommand.poll(reception_, number(ui.Text9), clock_.elapsed());
    switch (tick.outcome) {
    case stepper::PendingCommand::Outcome::Nothing:
        break;
    case stepper::PendingCommand::Outcome::Acknowledged:
        onAcknowledged(tick.state);
        break;
    case stepper::PendingCommand::Outcome::TimedOut:
        restoreButtons(tick.state);
        say(kNoReplyMessage);
        break;
    }
}

void Monitorfrm::onAcknowledged(PendingState state) {
    if (state == AwaitReadBack) {
        ShowHeader();
        ui.Text4->setText(QStringLiteral("1"));
        ShowSegment(1);
    }
    restoreButtons(state);
    if (state == AwaitStop) setBackColour(ui.Command17, kStoppedButton);
}

// What a pending command changed, put back once it has ended, answered or not.
void Monitorfrm::restoreButtons(PendingState state) {
    switch (state) {
    case AwaitStop:
        ui.Command17->setEnabled(true);
        break;
    case AwaitSave:
        setBackColour(ui.Command15, kSaveButton);
        ui.Command15->setEnabled(true);
        break;
    case AwaitStepAngle:
        setBackColour(ui.Command4, kSetButton);
        break;
    case AwaitReadBack:
        MSComm.setReceiveThreshold(SerialLink::kDefaultThreshold);
        setBackColour(ui.Command25, kSetButton);
        ui.Command25->setEnabled(true);
        break;
    default:
        break;
    }
}

void Monitorfrm::say(const QString& message) {
    if (messageSink_) {
        messageSink_(message);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), message, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace stepper::ui
