#include "main_window.h"

#include <algorithm>
#include <array>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringListModel>
#include <map>
#include <vector>

#include "link/ports.h"
#include "model/commands.h"
#include "model/limits.h"
#include "model/parameter_block.h"
#include "model/project.h"
#include "protocol/number_text.h"
#include "session/messages.h"
#include "session/port_names.h"
#include "session/probe.h"
#include "ui/language.h"
#include "ui/project_document.h"
#include "ui/placement.h"
#include "ui/prompts.h"
#include "ui/records_setting.h"
#include "ui/session_operator.h"
#include "ui/records_window.h"
#include "ui/station_window.h"
#include "ui/traffic_monitor.h"
#include "ui/whole_project.h"

namespace stepper::ui {

namespace {

// Colours, as 0xBBGGRR.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kSetButton = 0xFFFFC0;
constexpr std::uint32_t kSaveButton = 0xC0FFC0;
constexpr std::uint32_t kStoppedButton = 0xC0C0FF;

// The status bar's bar of a transfer's progress: beside the port, not as wide as the form.
constexpr int kStatusProgressWidth = 120;

// The field that holds each parameter.
struct FieldOf {
    Param param;
    QLineEdit* Form::*field;
};
const FieldOf kFields[] = {
    {Param::ProjectNumber, &Form::projectField},
    {Param::ClearTarget, &Form::projectField},
    {Param::SegmentCount, &Form::segmentCountField},
    {Param::CurrentSegment, &Form::segmentField},
    {Param::Microsteps, &Form::microstepsField},
    {Param::StepAngle, &Form::stepAngleField},
    {Param::DistancePerRev, &Form::distancePerRevField},
    {Param::FirstSegment, &Form::firstSegmentField},
    {Param::LastSegment, &Form::lastSegmentField},
    {Param::SegmentLoops, &Form::segmentLoopsField},
    {Param::ProjectLoops, &Form::projectLoopsField},
    {Param::RunDistance, &Form::runDistanceField},
    {Param::StartFrequency, &Form::startFrequencyField},
    {Param::AccelFrequency, &Form::accelField},
    {Param::RunSpeedRpm, &Form::speedField},
    {Param::OutputSetting, &Form::outputField},
    {Param::DelayMs, &Form::delayField},
    {Param::StartPort, &Form::startPortField},
    {Param::StopPort, &Form::stopPortField},
};

// The buttons that send one command of the catalogue and do nothing more.
struct SendButton {
    QPushButton* Form::*button;
    Command command;
};
const SendButton kSendButtons[] = {
    {&Form::setProjectButton, Command::SetProject},
    {&Form::readProjectButton, Command::ReadProject},
    {&Form::setStepAngleButton, Command::SetStepAngle},
    {&Form::setDistancePerRevButton, Command::SetDistancePerRev},
    {&Form::setRunDistanceButton, Command::SetRunDistance},
    {&Form::setStartFrequencyButton, Command::SetStartFrequency},
    {&Form::setAccelAndSpeedButton, Command::SetAccelAndSpeed},
    {&Form::setOutputButton, Command::SetOutput},
    {&Form::setDelayButton, Command::SetDelay},
    {&Form::setStartPortButton, Command::SetStartPort},
    {&Form::setStopPortButton, Command::SetStopPort},
    {&Form::setSegmentLoopButton, Command::SetSegmentLoop},
    {&Form::setProjectLoopsButton, Command::SetProjectLoops},
};

// ---- The buttons in each state of the desk ----------------------------------------
//
// The buttons not named here are always enabled, in the form's colours:
// pressed at the wrong time they are told why nothing was sent.
enum class Column { PortClosed, Idle, Command, OwnCommand, Transfer, Count };
constexpr std::size_t kColumns = static_cast<std::size_t>(Column::Count);

Column columnOf(Desk::State state) {
    switch (state) {
    case Desk::State::PortClosed: return Column::PortClosed;
    case Desk::State::Idle: return Column::Idle;
    case Desk::State::Command: return Column::Command;
    case Desk::State::Transfer: return Column::Transfer;
    }
    return Column::Idle;
}

enum Enabled { Off, On, Keep };
constexpr std::uint32_t kKeepColour = 0xFFFFFFFF;  // no colour of the form's is this

struct ButtonRule {
    QPushButton* Form::*button;
    std::optional<Command> command;  // the button's own command, for the OwnCommand column
    // Per column: port closed, idle, another command on the line, its own
    // command on the line, a transfer running (nothing of the form's own
    // can go out then: refreshButtons says why in each button's tooltip).
    std::array<Enabled, kColumns> enabled;
    std::array<std::uint32_t, kColumns> colour;
};
constexpr std::uint32_t K = kKeepColour;

const ButtonRule kButtonRules[] = {
    //                                                           closed       idle         command      own          transfer
    // Green to open, red to close: it closes the port it names, and opens
    // another one typed in place of the open one, at any time but while a
    // transfer runs on the port.
    {&Form::openPortButton, std::nullopt,                       {On, On, On, On, Off},
                                                                {kGreen,      kRed,        kRed,        kRed,        kRed}},
    // The old form's quirk: enabled whenever the port is open, also with a
    // command on the line (a press is then told the line is busy).
    {&Form::setProjectButton, std::nullopt,                     {Off, On, On, On, Off},
                                                                {K,           K,           K,           K,           K}},
    // Red and disabled only while its own read is on the line.
    {&Form::readProjectButton, Command::ReadProject,            {Off, On, On, Off, Off},
                                                                {kSetButton,  kSetButton,  kSetButton,  kRed,        kSetButton}},
    // The old form's quirk: save stays enabled with the port closed (a
    // press is told to open it); disabled only while its own save is on
    // the line.
    {&Form::saveProjectButton, Command::SaveProject,            {On, On, On, Off, Off},
                                                                {kSaveButton, kSaveButton, kSaveButton, kRed,        kSaveButton}},
    // The old form's quirk: the step angle's button turns red while its
    // command is on the line, but is never disabled.
    {&Form::setStepAngleButton, Command::SetStepAngle,          {Keep, Keep, Keep, Keep, Keep},
                                                                {kSetButton,  kSetButton,  kSetButton,  kRed,        kSetButton}},
    // Stop is there whenever it can be sent, before anything else was: a
    // controller may be running a project from before the tool was opened.
    // It waits only while something is on the line. Its colour says
    // whether the last stop was acknowledged (refreshButtons).
    {&Form::stopProjectButton, Command::StopProject,            {Off, On, Off, Off, Off},
                                                                {K,           K,           K,           K,           K}},
};

}  // namespace

MainWindow::MainWindow(const Wiring& wiring, QWidget* parent)
    : QMainWindow(parent),
      wiring_(wiring),
      controllers_(wiring),
      ownDesk_(controllers_.newDesk(tr("主窗口"))),
      desk_(*ownDesk_),
      keeper_(desk_) {
    prompts_ = new Prompts(this);
    formWidget_ = new QWidget(this);
    ui_ = buildForm(formWidget_);
    openText_ = ui_.openPortButton->text();
    setCentralWidget(formWidget_);
    setWindowTitle(formWidget_->windowTitle());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The form keeps its size; the window is the form and its status bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    portStatus_ = new QLabel(this);
    projectStatus_ = new QLabel(this);
    statusBar()->addPermanentWidget(projectStatus_);
    statusBar()->addPermanentWidget(portStatus_);
    statusBar()->setSizeGripEnabled(false);
    // The status bar's text keeps off the window's right edge, as the form's fields do.
    statusBar()->setContentsMargins(0, 0, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);

    connectButtons();
    connect(prompts_, &Prompts::status, this, &MainWindow::showStatus);
    connect(&desk_, &Desk::message, prompts_, [this](const Wording& m) { prompts_->say(m.text()); });
    connect(&keeper_, &RecordKeeper::failed, prompts_, [this](const QString& m) { prompts_->say(m); });
    keeper_.setPlace(RecordsSetting::instance().chosen());
    // The operator given in the records window names this window's records too.
    keeper_.setOperatorName(SessionOperator::instance().name());
    connect(&SessionOperator::instance(), &SessionOperator::changed, &keeper_, &RecordKeeper::setOperatorName);
    connect(&RecordsSetting::instance(), &RecordsSetting::changed, &keeper_,
            [this] { keeper_.setPlace(RecordsSetting::instance().chosen()); });
    connect(&desk_, &Desk::stateChanged, this, &MainWindow::refreshButtons);
    connect(&desk_, &Desk::portOpened, this, &MainWindow::showPortOpen);
    connect(&desk_, &Desk::portClosed, this, &MainWindow::showPortClosed);
    connect(&desk_, &Desk::handedOver, this, [this](const QString& location, const QString& taker) {
        showStatus(Wording([location, taker] { return Controllers::handedOverMessage(location, taker); }));
    });
    connect(&desk_, &Desk::commandEnded, this, &MainWindow::onCommandEnded);
    connect(&desk_, &Desk::projectRead, this, &MainWindow::takeReadBack);
    connect(&desk_, &Desk::controllersFound, this, &MainWindow::onControllersFound);
    connect(&desk_, &Desk::projectBeingSetUpChanged, this, &MainWindow::showProjectBeingSetUp);
    wholeProject_ = new WholeProject(desk_, keeper_, *prompts_, this);
    wholeProject_->setStartingProject([this] { return projectOfForm(); });
    connect(wholeProject_, &WholeProject::showInForm, this, &MainWindow::showProjectInForm);
    connect(wholeProject_, &WholeProject::progress, this, &MainWindow::showTransferProgress);
    connect(wholeProject_, &WholeProject::progressEnded, this, [this] {
        if (!transferProgress_) return;
        transferProgress_->hide();
        cancelTransfer_->hide();
    });
    buildMenus();
    // The bars and menus in the form's own face: a second face (the sans
    // CJK one) would cost its glyph pages on top of the form's.
    menuBar()->setFont(formWidget_->font());
    statusBar()->setFont(formWidget_->font());
    setAcceptDrops(true);

    // Where the window was last time, else the middle of the screen; the
    // port last opened.
    const QSettings settings;
    // A place no longer wholly on a screen (another monitor, another
    // resolution) is not used.
    const QPoint place = settings.value(QStringLiteral("windowPosition")).toPoint();
    if (settings.contains(QStringLiteral("windowPosition")) && whollyOnAScreen(place, sizeHint())) {
        move(place);
    } else if (const QRect area = availableArea(nullptr); !area.isEmpty()) {
        move(placedRect(area, QRect(), sizeHint(), sizeHint(), QMargins()).topLeft());
    }
    const QString lastPort = settings.value(QStringLiteral("port")).toString();
    if (!lastPort.isEmpty()) ui_.portField->setText(lastPort);
    offerPorts();
    ui_.directionList->addItem(directionWord(0));
    ui_.directionList->addItem(directionWord(1));
    ui_.directionList->setCurrentIndex(0);
    // The wheel changes the direction only once the list has the focus.
    ui_.directionList->setFocusPolicy(Qt::StrongFocus);
    ui_.directionList->installEventFilter(this);
    // A long device shows its end; the whole of it is the tooltip.
    ui_.portField->installEventFilter(this);
    showPortClosed();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QMainWindow::changeEvent(event);
}

void MainWindow::retranslate() {
    retranslateForm(formWidget_);
    openText_ = ui_.openPortButton->text();
    desk_.setHolder(tr("主窗口"));
    setWindowTitle(formWidget_->windowTitle());
    // The direction list's words anew; the direction chosen stays chosen,
    // and a text typed in stays as typed.
    QComboBox* list = ui_.directionList;
    const QString shown = list->currentText();
    int chosen = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == shown) chosen = i;
    for (int i = 0; i < list->count(); ++i) list->setItemText(i, directionWord(i));
    list->setEditText(chosen >= 0 ? list->itemText(chosen) : shown);
    // The status bar: the port and the project from the desk, the note it
    // still shows in the new words.
    if (desk_.isOpen())
        showPortOpen(desk_.location());
    else
        showPortClosed();
    showProjectBeingSetUp();
    if (!statusBar()->currentMessage().isEmpty() && statusBar()->currentMessage() == statusShown_) showStatus(status_);
    if (cancelTransfer_) cancelTransfer_->setText(tr("取消"));
    wholeProject_->retranslate();
    buildMenus();
}

// A transfer the window started: how far it is, and its cancel, before the
// project and the port. Built with the first one, in the bar's own face:
// built at start-up, the button's text would be laid out in a second one.
void MainWindow::showTransferProgress(int done, int total, const QString& text) {
    if (!transferProgress_) {
        transferProgress_ = new QProgressBar(statusBar());
        transferProgress_->setObjectName(QStringLiteral("statusProgress"));
        transferProgress_->setTextVisible(false);
        transferProgress_->setMaximumWidth(kStatusProgressWidth);
        cancelTransfer_ = new QPushButton(tr("取消"), statusBar());
        cancelTransfer_->setObjectName(QStringLiteral("statusCancelButton"));
        connect(cancelTransfer_, &QPushButton::clicked, wholeProject_, &WholeProject::cancel);
        statusBar()->insertPermanentWidget(0, transferProgress_);
        statusBar()->insertPermanentWidget(1, cancelTransfer_);
    }
    transferProgress_->setRange(0, std::max(0, total));
    transferProgress_->setValue(std::clamp(done, 0, std::max(0, total)));
    transferProgress_->show();
    cancelTransfer_->show();
    showStatus(Wording::fixed(text));
}

void MainWindow::showStatus(const Wording& text) {
    status_ = text;
    statusShown_ = text.text();
    statusBar()->showMessage(statusShown_);
}

bool MainWindow::event(QEvent* event) {
    // A menu entry passed over sends its status tip, empty for every entry
    // of ours: the bar keeps what it said last (the acknowledgment, the
    // result) instead of going blank.
    if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) return true;
    return QMainWindow::event(event);
}

void MainWindow::showProjectBeingSetUp() {
    const auto project = desk_.projectBeingSetUp();
    projectStatus_->setText(project ? tr("正在设定工程 %1").arg(*project) : QString());
}

void MainWindow::chooseLanguage(const QString& language) {
    if (language != installedLanguage() && installLanguage(*QCoreApplication::instance(), language))
        setChosenLanguage(language);
    // The menu ticks the language in use, also when the one chosen could not be loaded.
    showLanguageInMenu();
}

void MainWindow::connectButtons() {
    for (const SendButton& b : kSendButtons) {
        const Command command = b.command;
        connect(ui_.*b.button, &QPushButton::clicked, this, [this, command] { sendCommand(command); });
    }
    connect(ui_.openPortButton, &QPushButton::clicked, this, &MainWindow::onOpenPortClicked);
    connect(ui_.saveProjectButton, &QPushButton::clicked, this, &MainWindow::onSaveProjectClicked);
    connect(ui_.runProjectButton, &QPushButton::clicked, this, &MainWindow::onRunProjectClicked);
    connect(ui_.stopProjectButton, &QPushButton::clicked, this, &MainWindow::onStopProjectClicked);
    connect(ui_.clearProjectButton, &QPushButton::clicked, this, &MainWindow::onClearProjectClicked);
    connect(ui_.clearAllButton, &QPushButton::clicked, this, &MainWindow::onClearAllClicked);
    connect(ui_.previousSegmentButton, &QPushButton::clicked, this, &MainWindow::onPreviousSegmentClicked);
    connect(ui_.nextSegmentButton, &QPushButton::clicked, this, &MainWindow::onNextSegmentClicked);
    connectEnterKeys();
}

// Enter in a field presses the button that sends what it holds: a value's
// 设 定, the count's 设定工程号与步数. A field more than one button sends (the
// project number: read, or set with the count) presses none. Enter in the
// port field opens the port it names; on the port already open it does
// nothing, where the button would close it.
void MainWindow::connectEnterKeys() {
    std::map<QLineEdit*, std::vector<QPushButton*>> sentBy;
    for (const SendButton& b : kSendButtons) {
        for (Param p : commandParams(b.command)) {
            QLineEdit* field = p == Param::Direction ? ui_.directionList->lineEdit() : fieldFor(p);
            if (field) sentBy[field].push_back(ui_.*b.button);
        }
    }
    for (const auto& [field, buttons] : sentBy) {
        if (buttons.size() != 1) continue;
        QPushButton* button = buttons.front();
        connect(field, &QLineEdit::returnPressed, button, &QPushButton::click);
    }
    connect(ui_.portField, &QLineEdit::returnPressed, this, [this] {
        if (!fieldNamesOpenPort()) onOpenPortClicked();
    });
}

// ---- The port -----------------------------------------------------------------

// The serial ports the machine has, as completions of the port field, with
// each adapter's /dev/serial/by-id/ name (which stays the same when the
// adapter is plugged in again). The list is taken as the user types, not at
// start-up: asking the system for its ports is slow, and an adapter plugged
// in later shows up too.
void MainWindow::offerPorts() {
    auto* ports = new QStringListModel(ui_.portField);
    auto* completer = new QCompleter(ports, ui_.portField);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    ui_.portField->setCompleter(completer);
    connect(ui_.portField, &QLineEdit::textEdited, ports, [ports, completer] {
        const QStringList locations = portChoices();
        if (locations == ports->stringList()) return;
        ports->setStringList(locations);
        // The list is as wide as its longest entry, not as the narrow field.
        int widest = 0;
        const QFontMetrics metrics(completer->popup()->font());
        for (const QString& l : locations) widest = std::max(widest, metrics.horizontalAdvance(l));
        completer->popup()->setMinimumWidth(widest + 40);
    });
    connect(ui_.portField, &QLineEdit::textChanged, this, &MainWindow::onPortTextChanged);
    onPortTextChanged();
}

// The field is narrow: the whole device it names is its tooltip.
void MainWindow::onPortTextChanged() {
    const auto location = portLocation(ui_.portField->text());
    ui_.portField->setToolTip(location ? *location : ui_.portField->text());
    showOpenButton();
}

// The port as it was opened: another name of the same device opens it
// again under that name.
bool MainWindow::fieldNamesOpenPort() const {
    const auto location = portLocation(ui_.portField->text());
    return desk_.isOpen() && location == desk_.location();
}

void MainWindow::showOpenButton() { ui_.openPortButton->setText(fieldNamesOpenPort() ? tr("关闭串口") : openText_); }

void MainWindow::onOpenPortClicked() {
    // Pressed on the port it has open, the button closes it: the port is
    // free for the station, the records or another program.
    if (fieldNamesOpenPort()) {
        desk_.close();
        return;
    }
    const auto location = portLocation(ui_.portField->text());
    if (!location) {
        prompts_->say(badPortMessage());
        return;
    }
    // A press on another port opens it in place of the open one; what was
    // pending on the old one will never be answered. One another window of
    // this program holds is taken over, or waited for.
    if (openOrTakeOver(desk_, *location, *prompts_))
        QSettings().setValue(QStringLiteral("port"), ui_.portField->text().trimmed());
}

void MainWindow::showPortOpen(const QString& location) {
    ui_.portOpenLabel->setEnabled(true);
    ui_.portOpenLabel->setVisible(true);
    ui_.portOpenLabel->setToolTip(location);
    portStatus_->setText(tr("串口 %1 已打开").arg(elideMiddle(location)));
    portStatus_->setToolTip(location);
    showOpenButton();
    refreshButtons();
}

void MainWindow::showPortClosed() {
    ui_.portOpenLabel->setEnabled(false);
    ui_.portOpenLabel->setVisible(false);
    portStatus_->setText(tr("串口未打开"));
    portStatus_->setToolTip(QString());
    showOpenButton();
    refreshButtons();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!wholeProject_->document().mayDiscard()) {
        event->ignore();
        return;
    }
    desk_.cancel();
    QSettings().setValue(QStringLiteral("windowPosition"), pos());
    desk_.close();  // the port is closed in order, its lock file removed
    QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

// A project file dropped onto the window opens in the sheet.
void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    QMetaObject::invokeMethod(this, [this, path] { wholeProject_->openFile(path); }, Qt::QueuedConnection);
}

// ---- Sending ------------------------------------------------------------------

QLineEdit* MainWindow::fieldFor(Param param) const {
    for (const FieldOf& f : kFields)
        if (f.param == param) return ui_.*f.field;
    return nullptr;
}

bool MainWindow::sendCommand(Command command) {
    // The busy rule first: a press at the wrong time is told why, whatever
    // the fields hold.
    if (const QString why = desk_.refusal(); !why.isEmpty()) {
        prompts_->say(why);
        return false;
    }
    GroupCheck check;
    for (Param p : commandParams(command)) {
        if (p == Param::Direction)
            // Item 0 is forward; any other text is reverse.
            check.number(p, ui_.directionList->currentText() == ui_.directionList->itemText(0) ? 0 : 1);
        else
            check.text(p, fieldFor(p)->text());
    }
    const bool segmentAddressed = commandInfo(command).segmentAddressed;
    if (segmentAddressed) check.text(Param::CurrentSegment, ui_.segmentField->text());
    if (!check.run()) {
        prompts_->say(check.message());
        return false;
    }
    std::vector<std::int64_t> values;
    for (std::size_t i = 0; i < commandParams(command).size(); ++i) values.push_back(check[i]);
    const int segment = segmentAddressed ? static_cast<int>(check[values.size()]) : 0;
    const auto frame = buildFrame(command, values, segment);
    if (!frame) return false;  // the checks above admit only what a frame carries

    if (!desk_.send(*frame)) return false;  // the desk said why
    if (command == Command::StopProject) stopAcknowledged_ = false;
    showStatus(Wording([frame = *frame] { return tr("已发送：%1").arg(describeFrame(frame)); }));
    refreshButtons();
    return true;
}

void MainWindow::onSaveProjectClicked() { sendCommand(Command::SaveProject); }
void MainWindow::onRunProjectClicked() { sendCommand(Command::RunProject); }
void MainWindow::onStopProjectClicked() { sendCommand(Command::StopProject); }

void MainWindow::onClearProjectClicked() {
    const Checked project = checkText(Param::ClearTarget, ui_.projectField->text());
    if (desk_.refusal().isEmpty() && project.ok() &&
        !prompts_->ask(tr("确定将工程 %1 的参数清零吗？").arg(*project.wire)))
        return;
    sendCommand(Command::ClearProject);
}

void MainWindow::onClearAllClicked() {
    if (desk_.refusal().isEmpty() &&
        !prompts_->ask(tr("确定将全部 %1 个工程的参数清零吗？").arg(limitOf(Param::ProjectNumber).hi)))
        return;
    sendCommand(Command::ClearAll);
}

// A command of the form's own ended; a transfer's commands are the
// transfer's, and the desk does not pass them on.
void MainWindow::onCommandEnded(const CommandEnd& end) {
    // What the controller now holds is the desk's; the form shows it.
    if (end.outcome == Outcome::ReadBack) {
        blockProject_ = static_cast<int>(frameValues(end.frame).front());
        showHeader();
        ui_.segmentField->setText(QStringLiteral("1"));
        showSegment(1);
    } else if (end.outcome == Outcome::Acknowledged) {
        if (end.command == Command::SetProject) {
            blockProject_ = static_cast<int>(frameValues(end.frame).front());
            ui_.segmentField->setText(QStringLiteral("1"));
        }
        if (end.command == Command::StopProject) stopAcknowledged_ = true;
    }
    refreshButtons();
    if (end.ok())
        showStatus(Wording([frame = end.frame] { return describeAcknowledged(frame); }));
    else if (end.outcome != Outcome::PortLost)
        showStatus(Wording([end] { return failureMessage(end); }));  // the desk says it too, once this is shown
}

// ---- Whole projects ----------------------------------------------------------------

void MainWindow::showProjectInForm(const Project& project, int segment) {
    const ParameterBlock block = blockFromProject(project);
    ui_.projectField->setText(QString::number(project.number));
    for (const ShownValue& v : headerValues(block)) showValue(v.param, v.text);
    ui_.segmentField->setText(QString::number(segment));
    for (const ShownValue& v : segmentValues(block, segment)) showValue(v.param, v.text);
}

Project MainWindow::projectOfForm() const {
    const auto take = [this](Param p) -> std::optional<std::int64_t> { return checkText(p, fieldFor(p)->text()).wire; };
    const auto number = take(Param::ProjectNumber);
    Project project = startingProject(number ? static_cast<int>(*number) : startingProject().number);
    for (Param p : headerParams())
        if (const auto v = take(p)) project.setHeaderValue(p, *v);
    Segment segment = startingSegment();
    for (Param p : segmentParams()) {
        if (p == Param::Direction)
            // Item 0 is forward; any other text is reverse, as the set buttons send it.
            segment.setValue(p, ui_.directionList->currentText() == ui_.directionList->itemText(0) ? 0 : 1);
        else if (const auto v = take(p))
            segment.setValue(p, *v);
    }
    // A form whose count was never set (0) keeps the starting project's one
    // segment, so there is a row to type into.
    const auto count = take(Param::SegmentCount);
    const std::size_t segments = count && *count > 0 ? static_cast<std::size_t>(*count) : project.segments.size();
    project.segments.assign(segments, segment);
    return project;
}

// A project read back by a transfer: what the controller holds, shown as a
// read-back from the form is.
void MainWindow::takeReadBack(const Project& project) {
    blockProject_ = project.number;
    showProjectInForm(project, 1);
}

TrafficMonitor& MainWindow::showMonitor() {
    // The monitor lists the desk's traffic history, and follows it while shown.
    if (!monitor_) monitor_ = new TrafficMonitor(desk_.traffic(), this);
    monitor_->showMonitor();
    return *monitor_;
}

StationWindow& MainWindow::showStation() {
    if (!station_) {
        station_ = new StationWindow(controllers_, this);
        placeWindow(station_, this, station_->sizeHint());
    }
    bringToFront(station_);
    return *station_;
}

RecordsWindow& MainWindow::showRecords() {
    if (!records_) {
        records_ = new RecordsWindow(controllers_, this);
        placeWindow(records_, this, records_->size());
    }
    bringToFront(records_);
    return *records_;
}

void MainWindow::findController() {
    if (desk_.finding()) return;
    QStringList candidates = Probe::systemPorts();
    if (const auto typed = portLocation(ui_.portField->text()); typed && !candidates.contains(*typed))
        candidates << *typed;
    // A port this window or another of the program holds is asked by
    // nobody: it is in use, and a second open of it would be refused.
    candidates.removeAll(desk_.location());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [this](const QString& c) { return controllers_.holderOf(c) != nullptr; }),
                     candidates.end());
    if (candidates.isEmpty()) {
        prompts_->say(tr("本机没有可以查找的串口"));
        return;
    }
    showStatus(Wording([n = candidates.size()] { return tr("正在查找控制器（%1 个串口）…").arg(n); }));
    desk_.find(candidates);
}

void MainWindow::onControllersFound(const std::vector<ProbeResult>& results) {
    QStringList found;
    QStringList lines;
    for (const ProbeResult& r : results) {
        if (r.verdict == ProbeResult::Verdict::Controller) found << r.location;
        lines << tr("%1：%2").arg(r.location, r.detail);
    }
    if (found.size() == 1) {
        ui_.portField->setText(found.first());
        showStatus(Wording([port = found.first()] { return tr("找到控制器：%1").arg(port); }));
        if (prompts_->ask(tr("在 %1 找到控制器。现在打开这个串口吗？").arg(found.first()), Prompts::YesByDefault))
            onOpenPortClicked();
        return;
    }
    const QString head = found.isEmpty() ? tr("没有找到控制器。") : tr("找到 %1 个控制器，请在串口号中选定一个：").arg(found.size());
    showStatus(Wording([n = found.size()] {
        return n == 0 ? tr("没有找到控制器。") : tr("找到 %1 个控制器，请在串口号中选定一个：").arg(n);
    }));
    prompts_->say(head + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void MainWindow::buildMenus() {
    // Built again in a new language: the old menus go first. Not from inside
    // a menu's own signal: a change of language comes as a posted event.
    menuBar()->clear();
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete menu;
    WholeProject* w = wholeProject_;
    ProjectDocument* d = &w->document();
    QMenu* file = menuBar()->addMenu(tr("文件(&F)"));
    file->addAction(tr("新建工程(&N)"), QKeySequence::New, d, &ProjectDocument::newProject);
    file->addAction(tr("打开工程文件(&O)…"), QKeySequence::Open, d, &ProjectDocument::openWithDialog);
    file->addAction(tr("保存(&S)"), QKeySequence::Save, d, [d] { d->save(); });
    // Not every platform has a key for Save As.
    file->addAction(tr("另存为(&A)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), d, &ProjectDocument::saveAsWithDialog);
    recentMenu_ = file->addMenu(tr("最近打开的文件(&R)"));
    connect(d, &ProjectDocument::recentFilesChanged, this, &MainWindow::fillRecentFiles, Qt::UniqueConnection);
    fillRecentFiles();
    file->addSeparator();
    file->addAction(w->backupAction());
    file->addAction(w->restoreAction());
    file->addSeparator();
    file->addAction(tr("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* controller = menuBar()->addMenu(tr("控制器(&C)"));
    // The sheet's own actions, on the sheet's project.
    controller->addActions(w->controllerActions());
    controller->addSeparator();
    controller->addAction(tr("查找控制器(&F)"), QKeySequence::Find, this, &MainWindow::findController);
    controller->addSeparator();
    // Run and stop as a program is run and stopped: F5, Shift+F5.
    controller->addAction(tr("启动本工程运行(&S)"), QKeySequence(Qt::Key_F5), this, &MainWindow::onRunProjectClicked);
    controller->addAction(tr("停止本工程运行(&T)"), QKeySequence(Qt::SHIFT | Qt::Key_F5), this,
                          &MainWindow::onStopProjectClicked);
    controller->addSeparator();
    // The program's other windows are Ctrl and a digit each, the station's too.
    controller->addAction(tr("生产工位(&P)…"), QKeySequence(Qt::CTRL | Qt::Key_4), this, [this] { showStation(); });

    QMenu* view = menuBar()->addMenu(tr("查看(&V)"));
    view->addAction(tr("工程表(&P)"), QKeySequence(Qt::CTRL | Qt::Key_1), w, [w] { w->showSheet(); });
    view->addAction(tr("通信监视(&M)"), QKeySequence(Qt::CTRL | Qt::Key_2), this, [this] { showMonitor(); });
    view->addAction(tr("生产记录(&R)"), QKeySequence(Qt::CTRL | Qt::Key_3), this, [this] { showRecords(); });
    QMenu* language = view->addMenu(tr("语言(&L)"));
    languages_ = new QActionGroup(language);
    for (const auto& [code, name] : {std::pair{kChinese, "中文"}, std::pair{kEnglish, "English"}}) {
        QAction* a = language->addAction(QString::fromUtf8(name));
        a->setCheckable(true);
        a->setData(QString::fromLatin1(code));
        languages_->addAction(a);
        const QString chosen = QString::fromLatin1(code);
        connect(a, &QAction::triggered, this, [this, chosen] { chooseLanguage(chosen); });
    }
    showLanguageInMenu();

    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    help->addAction(tr("关于(&A)"), this, &MainWindow::showAbout);
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        menu->setFont(menuBar()->font());
        menu->setToolTipsVisible(true);  // why an action waits
    }
}

void MainWindow::showLanguageInMenu() {
    for (QAction* a : languages_->actions()) a->setChecked(a->data().toString() == installedLanguage());
}

void MainWindow::fillRecentFiles() {
    recentMenu_->clear();
    for (const QString& path : wholeProject_->document().recentFiles())
        recentMenu_->addAction(QFileInfo(path).fileName(), this, [this, path] { wholeProject_->openFile(path); })
            ->setToolTip(path);
    recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

void MainWindow::showAbout() {
    QMessageBox::about(this, tr("关于"),
                       tr("数码管控制器-RS232设定软件 %1\n\nQt %2\n\n工程文件保存在：%3")
                           .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(qVersion()),
                                ProjectDocument::projectFolder()));
}

// ---- Buttons follow the session -------------------------------------------------

void MainWindow::refreshButtons() {
    const Desk::State state = desk_.state();
    const std::optional<Command> pending = desk_.pending();
    for (const ButtonRule& rule : kButtonRules) {
        QPushButton* button = ui_.*rule.button;
        // Its own command on the line is a column of its own; a transfer's
        // command is the transfer's.
        const bool own = state == Desk::State::Command && rule.command && pending == rule.command;
        const Column column = own ? Column::OwnCommand : columnOf(state);
        const auto at = static_cast<std::size_t>(column);
        if (rule.enabled[at] != Keep) setEnabledKeepingFocus(button, rule.enabled[at] == On);
        if (rule.colour[at] != kKeepColour) setBackColour(button, rule.colour[at]);
    }
    // Stop shows whether the controller acknowledged the last stop, whatever the state.
    setBackColour(ui_.stopProjectButton, stopAcknowledged_ ? kStoppedButton : kRed);
    // While a transfer runs on the port, nothing of the form's goes out: the
    // buttons say why, and come back once it has ended.
    const bool transfer = state == Desk::State::Transfer;
    const QString why = transfer ? Desk::transferMessage() : QString();
    for (QPushButton* button : sendingButtons()) {
        const bool ruled = std::any_of(std::begin(kButtonRules), std::end(kButtonRules), [&](const ButtonRule& r) {
            return ui_.*r.button == button && r.enabled[static_cast<std::size_t>(Column::Transfer)] != Keep;
        });
        if (!ruled) setEnabledKeepingFocus(button, !transfer);
        button->setToolTip(why);
    }
}

std::vector<QPushButton*> MainWindow::sendingButtons() const {
    std::vector<QPushButton*> out = {ui_.openPortButton, ui_.saveProjectButton, ui_.runProjectButton,
                                     ui_.stopProjectButton, ui_.clearProjectButton, ui_.clearAllButton};
    for (const SendButton& b : kSendButtons) out.push_back(ui_.*b.button);
    return out;
}

// A button that disables itself while it has the focus would hand the focus
// to the next field, where the next key typed would change a value. The
// focus stays with the window instead, and goes back once it is enabled.
void MainWindow::setEnabledKeepingFocus(QWidget* button, bool enabled) {
    if (button->isEnabled() == enabled) return;
    if (!enabled && button->hasFocus()) {
        focusBeforeDisable_ = button;
        formWidget_->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(enabled);
    if (enabled && focusBeforeDisable_ == button && formWidget_->hasFocus()) {
        button->setFocus(Qt::OtherFocusReason);
        focusBeforeDisable_ = nullptr;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.portField && event->type() == QEvent::Paint && paintPortField()) return true;
    if (watched == ui_.directionList && event->type() == QEvent::Wheel && !ui_.directionList->hasFocus()) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Showing a project ------------------------------------------------------------

void MainWindow::showValue(Param param, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (param == Param::Direction)
        ui_.directionList->setCurrentIndex(text == kForward ? 0 : 1);
    else if (QLineEdit* field = fieldFor(param))
        field->setText(value);
}

void MainWindow::showHeader() {
    for (const ShownValue& v : headerValues(shownBlock())) showValue(v.param, v.text);
}

void MainWindow::showSegment(int n) {
    for (const ShownValue& v : segmentValues(shownBlock(), n)) showValue(v.param, v.text);
}

// At either end the press is refused, as the form's other refusals are, and
// the segment stays: there is none before the first, nor after the count.
void MainWindow::onPreviousSegmentClicked() {
    const auto n = readWholeNumber(ui_.segmentField->text().toStdString());
    const auto previous = n ? segmentBefore(*n) : std::nullopt;
    if (!previous) {
        prompts_->say(rangeMessage(Param::CurrentSegment));
        return;
    }
    ui_.segmentField->setText(QString::number(*previous));
    showSegment(*previous);
}

void MainWindow::onNextSegmentClicked() {
    const auto n = readWholeNumber(ui_.segmentField->text().toStdString());
    const auto count = readWholeNumber(ui_.segmentCountField->text().toStdString());
    if (!n || !count || !(*count > roundHalfEven(*n))) {
        prompts_->say(tr("段号必须在前面设定的段数范围内！"));
        return;
    }
    const auto next = segmentAfter(*n);
    if (!next) {  // the block holds 15 segments, no more
        prompts_->say(rangeMessage(Param::CurrentSegment));
        return;
    }
    ui_.segmentField->setText(QString::number(*next));
    showSegment(*next);
}

// ---- Messages ------------------------------------------------------------------------

QString MainWindow::statusText() const { return statusBar()->currentMessage(); }

// ---- The port field -------------------------------------------------------------------

QRect MainWindow::portTextRect() const {
    // Where QLineEdit puts its text: inside its frame and margins, and two
    // pixels in from either side.
    constexpr int kLineEditSideMargin = 2;
    QStyleOptionFrame option;
    option.initFrom(ui_.portField);
    option.rect = ui_.portField->rect();
    option.lineWidth = ui_.portField->hasFrame()
                           ? ui_.portField->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, ui_.portField)
                           : 0;
    const QRect contents = ui_.portField->style()->subElementRect(QStyle::SE_LineEditContents, &option, ui_.portField);
    return contents.marginsRemoved(ui_.portField->textMargins())
        .adjusted(kLineEditSideMargin, 0, -kLineEditSideMargin, 0);
}

// What fits of the device, by whole names: the path as typed; else its
// name under /dev ("pts/22"), then its own name ("ttyUSB0"), each in a
// smaller font down to a size still read at a glance; only a name too long
// even so loses its beginning. Cut anywhere, "/dev/pts/22" reads as "…/0"
// or "ts/22".
MainWindow::ShownPort MainWindow::portFieldShown() const {
    constexpr double kSmallestPoints = 8.0;
    constexpr double kPointStep = 0.5;
    const int room = portTextRect().width();
    const QString text = ui_.portField->text();
    const QFont full = ui_.portField->font();
    const auto fits = [room](const QString& name, const QFont& font) {
        return QFontMetrics(font).horizontalAdvance(name) <= room;
    };
    if (fits(text, full)) return {text, full};
    const QString devices = QStringLiteral("/dev/");
    QStringList names;
    if (text.startsWith(devices)) names << text.mid(devices.size());
    names << text.section(QLatin1Char('/'), -1);
    QFont font = full;
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        for (double points = full.pointSizeF(); points >= kSmallestPoints; points -= kPointStep) {
            font.setPointSizeF(points);
            if (fits(name, font)) return {name, font};
        }
    }
    font.setPointSizeF(kSmallestPoints);
    return {QFontMetrics(font).elidedText(names.last(), Qt::ElideLeft, room), font};
}

// Not typed in, a device too long for the field shows its end, elided at
// the left; typing shows it all, scrolled as the cursor goes.
bool MainWindow::paintPortField() {
    QLineEdit* field = ui_.portField;
    const ShownPort shown = portFieldShown();
    if (field->hasFocus() || shown.text == field->text()) return false;
    QPainter painter(field);
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    field->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, field);
    painter.setPen(field->palette().color(field->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(shown.font);
    painter.drawText(portTextRect(), static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter), shown.text);
    return true;
}
QString MainWindow::portStatusText() const { return portStatus_->text(); }

}  // namespace stepper::ui
