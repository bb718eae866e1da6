/*
 * Runs a production bench from one window: settings on top, a tile for each channel of the
 * Station, counts below. start() checks the settings, opens the record store, then builds Station,
 * tiles and connections before setting the station going; stop() only asks it to end, and
 * onFinished() marks that it has. Channel signals go both to the tile, which redraws itself from
 * the channel's state, and to the window, which queues tiles waiting for a serial number and moves
 * the focus along. Station and tiles outlast the run, so results stay in view until dropStation().
 */
#include "ui/station_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "link/ports.h"
#include "session/port_names.h"
#include "session/probe.h"
#include "session/transfer_text.h"
#include "ui/placement.h"
#include "ui/prompts.h"
#include "ui/records_setting.h"

namespace stepper::ui {

namespace {

// How a tile looks: one colour for each thing the operator is to tell apart
// at a glance from across the bench.
enum class Look { Waiting, Serial, Writing, Passed, Failed, PortLost, Stopped };

struct LookColour {
    Look look;
    QColor colour;
};
const LookColour kLooks[] = {
    {Look::Waiting, QColor(0xd4, 0xd4, 0xd4)},   // grey: nothing to do
    {Look::Serial, QColor(0xd6, 0xc8, 0xf0)},    // lavender: scan the serial number
    {Look::Writing, QColor(0x8e, 0xbc, 0xf2)},   // blue: leave it alone
    {Look::Passed, QColor(0x8c, 0xd4, 0x8c)},    // green
    {Look::Failed, QColor(0xf2, 0x8e, 0x8e)},    // red
    {Look::PortLost, QColor(0xf0, 0xb0, 0x70)},  // orange: the port, not the unit
    {Look::Stopped, QColor(0xf0, 0xf0, 0xf0)},
};
const QColor kTakeOffBanner(0xff, 0xdc, 0x50);  // yellow: take it off

// A Look without a row in kLooks gives an invalid colour, so a new Look needs its row there.
QColor colourOf(Look look) {
    for (const LookColour& l : kLooks)
        if (l.look == look) return l.colour;
    return {};
}

// A child widget does not fill its own background unless told to, so the colour would not show
// without autoFillBackground. The text is forced to black because the colours are light whatever
// the desktop's theme.
void paint(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

constexpr int kTileColumns = 3;
// The tile area is never squeezed below this many lines of text.
constexpr int kTileAreaLeastLines = 2;
// A check box elided shows at least this many characters of its text.
constexpr int kCheckBoxLeastChars = 12;

// A check box whose text is elided, not cut off, when the window is
// narrower than it; the whole text is its tool tip.
class ElidingCheckBox : public QCheckBox {
public:
    explicit ElidingCheckBox(QWidget* parent) : QCheckBox(parent) {
        // A check box does not shrink below its text unless told it may.
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    // With the text starting at 20, characters 7 wide and a full hint of 300, the least width is
    // 20 + 12 * 7 = 104. The minimum of the two keeps a short text from claiming more than it
    // needs.
    QSize minimumSizeHint() const override {
        QSize least = QCheckBox::minimumSizeHint();
        QStyleOptionButton option;
        initStyleOption(&option);
        const int indicator = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
        least.setWidth(std::min(least.width(), indicator + fontMetrics().averageCharWidth() * kCheckBoxLeastChars));
        return least;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width();
        // Elided in the style option alone; text() stays whole for the tool tip and for the size
        // hints.
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, room);
        painter.drawControl(QStyle::CE_CheckBox, option);
    }
};
// start() writes the names under these keys and the constructor reads them back; with a key
// changed, the names remembered so far are no longer found.
const char* const kStationKey = "station/name";
const char* const kOperatorKey = "station/operator";

}  // namespace

// ---- A tile ---------------------------------------------------------------------

StationTile::StationTile(Channel& channel, QWidget* parent) : QFrame(parent), channel_(channel) {
    setFrameShape(QFrame::StyledPanel);
    // Measured in characters, so the tile grows with the font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    auto* box = new QVBoxLayout(this);
    port_ = new QLabel(channel.location(), this);
    QFont bold = port_->font();
    bold.setBold(true);
    port_->setFont(bold);
    headline_ = new QLabel(this);
    QFont big = bold;
    big.setPointSizeF(big.pointSizeF() * 1.6);
    headline_->setFont(big);
    headline_->setWordWrap(true);
    reason_ = new QLabel(this);
    reason_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    serial_ = new QLineEdit(this);
    takeOff_ = new QLabel(this);
    takeOff_->setFont(bold);
    takeOff_->setAlignment(Qt::AlignCenter);
    takeOff_->setWordWrap(true);
    paint(takeOff_, kTakeOffBanner);
    takeOff_->setMargin(fontMetrics().height() / 4);
    lastUnit_ = new QLabel(this);
    lastUnit_->setWordWrap(true);
    // The casts give the list one element type; the labels, the bar and the line edit would not
    // agree on one by themselves. The order here is the order from top to bottom.
    for (QWidget* w : {static_cast<QWidget*>(port_), static_cast<QWidget*>(headline_), static_cast<QWidget*>(reason_),
                       static_cast<QWidget*>(progress_), static_cast<QWidget*>(serial_),
                       static_cast<QWidget*>(takeOff_), static_cast<QWidget*>(lastUnit_)})
        box->addWidget(w);
    box->addStretch();

    // refused_ is emptied before showState() runs, because showState() takes the reason from it
    // while waiting for a serial number.
    connect(&channel, &Channel::stateChanged, this, [this](Channel::State state) {
        // A refusal is of the unit that waited for its number.
        refused_ = {};
        showState(state);
    });
    connect(&channel, &Channel::unitEnded, this, &StationTile::onUnitEnded);
    connect(&channel, &Channel::progress, this, [this](int done, int total) {
        progress_->setRange(0, total);
        progress_->setValue(done);
    });
    // The number stays in the field after it is sent, so that a refusal can select it; showState()
    // clears it once the channel leaves the waiting state.
    connect(serial_, &QLineEdit::returnPressed, this, [this] {
        const QString serial = serial_->text().trimmed();
        if (!serial.isEmpty()) emit serialEntered(this, serial);
    });
    // Also gives the tile its first look, since it ends up in showState() with the channel's
    // present state.
    retranslate();
}

void StationTile::retranslate() {
    serial_->setPlaceholderText(tr("扫描或输入序列号，按回车确认"));
    takeOff_->setText(tr("请取下控制器"));
    // The state in the new words; a write under way keeps its progress.
    const int done = progress_->value();
    channel_.rewordHolder();
    showState(channel_.state());
    progress_->setValue(done);
    if (last_) onUnitEnded(*last_);
}

void StationTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // A reason may name another window ("主窗口正在使用 …"), which
        // words its own name on the same switch: said again once every
        // window has had it.
        QMetaObject::invokeMethod(this, &StationTile::retranslate, Qt::QueuedConnection);
    }
    QFrame::changeEvent(event);
}

// A copy is kept, since the line about the last unit is worded again at each state change and
// language change.
void StationTile::onUnitEnded(const Channel::Unit& unit) {
    last_ = unit;
    showLastUnit();
}

// Sets the text only. Whether the line is visible is decided in showState(), so the first unit's
// line comes into view with the next call there.
void StationTile::showLastUnit() {
    if (!last_) return lastUnit_->clear();
    const Channel::Unit& unit = *last_;
    // A failure keeps its reason in sight after the controller is taken
    // off; while it is on, the reason stands above, in the unit's own words.
    const bool reasonAbove = channel_.state() == Channel::State::TakeOff;
    // The order of the cases matters: a cancelled unit is named as such before the remaining ones
    // are called failed.
    const QString result = unit.passed()                  ? tr("合格")
                           : unit.cancelled()             ? tr("已取消")
                           : reasonAbove                  ? tr("不合格")
                                                          : tr("不合格：%1").arg(resultSummary(unit.result));
    QString text = tr("上一台：%1，%2 结束，用时 %3 秒")
                       .arg(result, unit.endedAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                            QString::number(unit.result.seconds, 'f', 1));
    if (!unit.serial.isEmpty()) text += tr("，序列号 %1").arg(unit.serial);
    lastUnit_->setText(text);
}

// Every text from the channel's state and what it keeps, worded now.
void StationTile::showState(Channel::State state) {
    const QString detail = channel_.detail();
    Look look = Look::Stopped;
    QString headline = channelStateText(state);
    QString reason;
    switch (state) {
    case Channel::State::WaitingForController: look = Look::Waiting; break;
    case Channel::State::WaitingForSerial:
        look = Look::Serial;
        headline = tr("请输入序列号");
        reason = refused_.text();
        break;
    case Channel::State::Writing: look = Look::Writing; break;
    case Channel::State::TakeOff: {
        // The unit's result stays in sight until the controller is taken off.
        const bool passed = channel_.lastPassed();
        look = passed ? Look::Passed : Look::Failed;
        headline = passed ? tr("合格") : tr("不合格");
        // last_ is filled by unitEnded; until a unit has ended there is no reason to show and the
        // label stays hidden.
        if (!passed && last_) reason = resultSummary(last_->result);
        break;
    }
    case Channel::State::PortLost:
        look = Look::PortLost;
        reason = detail;
        break;
    case Channel::State::Stopped:
        look = Look::Stopped;
        reason = detail;
        // A lost record takes the place of the channel's own reason for stopping, and turns the
        // tile red. Nothing in the tile empties lost_, so it stands until the next start builds
        // new tiles.
        if (!lost_.isNull()) {
            look = Look::Failed;
            headline = tr("记录未保存");
            reason = lost_.text();
        }
        break;
    }
    paint(this, colourOf(look));
    headline_->setText(headline);
    reason_->setText(reason);
    reason_->setVisible(!reason.isEmpty());
    // Otherwise the bar would show the end of the unit before until the first progress signal
    // arrives.
    if (state == Channel::State::Writing) progress_->setValue(progress_->minimum());
    progress_->setVisible(state == Channel::State::Writing);
    const bool serial = state == Channel::State::WaitingForSerial;
    // A number left in the field would be waiting there for the next unit.
    if (!serial) serial_->clear();
    serial_->setVisible(serial);
    takeOff_->setVisible(state == Channel::State::TakeOff);
    // Comes after the reason is settled, as the line leaves out the failure's reason while the
    // controller is still on; its text then decides whether it is shown.
    showLastUnit();
    lastUnit_->setVisible(!lastUnit_->text().isEmpty());
}

// The wording is kept, not just its text, so that retranslate() can say it in another language.
// Selecting the refused number lets the next scan replace it instead of adding to it.
void StationTile::showSerialRefused(const Wording& why) {
    refused_ = why;
    reason_->setText(why.text());
    reason_->setVisible(true);
    serial_->selectAll();
}

void StationTile::showRecordLost(const Wording& message) {
    lost_ = message;
    // The loss may be reported without a change of state, so the tile is drawn again here. The
    // message appears if the channel is stopped; in another state it waits in lost_ until then.
    showState(channel_.state());
}

QString StationTile::headline() const { return headline_->text(); }
QString StationTile::reason() const { return reason_->text(); }
QColor StationTile::colour() const { return palette().color(QPalette::Window); }
// Asks whether the label itself was hidden, not whether it is on screen, so the answer holds while
// the window is not shown.
bool StationTile::asksForTakeOff() const { return !takeOff_->isHidden(); }
QString StationTile::lastUnitText() const { return lastUnit_->text(); }

// ---- The window -------------------------------------------------------------------

StationWindow::StationWindow(const Wiring& wiring, QWidget* parent)
    : StationWindow(nullptr, std::make_unique<Controllers>(wiring), parent) {}

// The controllers are borrowed and must outlive the window.
StationWindow::StationWindow(Controllers& controllers, QWidget* parent) : StationWindow(&controllers, nullptr, parent) {}

// Exactly one of shared and own is given. controllers_ refers to what ownControllers_ points at,
// and wiring_ is taken from controllers_, so the members must be initialised in this order; own is
// empty once it has been moved from.
StationWindow::StationWindow(Controllers* shared, std::unique_ptr<Controllers> own, QWidget* parent)
    : QWidget(parent),
      ownControllers_(std::move(own)),
      controllers_(shared ? *shared : *ownControllers_),
      wiring_(controllers_.wiring()) {
    setWindowFlag(Qt::Window);
    prompts_ = new Prompts(this);
    recordsPath_ = RecordsSetting::instance().place();

    auto* top = settingsBox_ = new QGroupBox(this);
    auto* form = settingsForm_ = new QFormLayout(top);

    chooseFile_ = new QPushButton(top);
    fileLabel_ = new QLabel(top);
    fileLabel_->setWordWrap(true);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel_, 1);
    fileRow->addWidget(chooseFile_);
    // The label is left blank and named in retranslate() by its row number: file 0, ports 1, names
    // 2, serial numbers 3. A row put in between must be added to the list there as well.
    form->addRow(new QLabel(top), fileRow);

    ports_ = new QListWidget(top);
    ports_->setMaximumHeight(fontMetrics().height() * 6);
    portField_ = new QLineEdit(top);
    addPort_ = new QPushButton(top);
    auto* portColumn = new QVBoxLayout;
    auto* typedRow = new QHBoxLayout;
    typedRow->addWidget(portField_, 1);
    typedRow->addWidget(addPort_);
    portColumn->addWidget(ports_);
    portColumn->addLayout(typedRow);
    form->addRow(new QLabel(top), portColumn);

    QSettings settings;
    // The machine's name until another is given, as on the command line.
    stationName_ = new QLineEdit(settings.value(QLatin1String(kStationKey), QSysInfo::machineHostName()).toString(), top);
    // Blank until an operator has been remembered, unlike the station, which has the machine's
    // name to fall back on.
    operatorName_ = new QLineEdit(settings.value(QLatin1String(kOperatorKey)).toString(), top);
    auto* people = new QHBoxLayout;
    people->addWidget(stationName_, 1);
    operatorLabel_ = new QLabel(top);
    people->addWidget(operatorLabel_);
    people->addWidget(operatorName_, 1);
    form->addRow(new QLabel(top), people);

    // One above the other, each as wide as the window: a language with
    // longer words takes no more width.
    serials_ = new ElidingCheckBox(top);
    rework_ = new ElidingCheckBox(top);
    auto* serialColumn = new QVBoxLayout;
    serialColumn->addWidget(serials_);
    serialColumn->addWidget(rework_);
    form->addRow(new QLabel(top), serialColumn);
    start_ = new QPushButton(top);
    stop_ = new QPushButton(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    form->addRow(buttons);
    recordsLabel_ = new QLabel(top);
    recordsLabel_->setObjectName(QStringLiteral("recordsPlace"));
    recordsLabel_->setWordWrap(true);
    recordsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    changeRecords_ = new QPushButton(top);
    pending_ = new QLabel(top);
    pending_->setObjectName(QStringLiteral("pendingRecords"));
    // The place on a row of its own: a form gives a wrapped text its height
    // only as a field by itself, not inside a row of other widgets.
    recordsTitle_ = new QLabel(top);
    form->addRow(recordsTitle_, recordsLabel_);
    auto* recordsRow = new QHBoxLayout;
    recordsRow->addStretch();
    recordsRow->addWidget(pending_);
    recordsRow->addWidget(changeRecords_);
    form->addRow(new QLabel(top), recordsRow);

    tileArea_ = new QWidget(this);
    tileGrid_ = new QGridLayout(tileArea_);
    // Equal stretch keeps the columns of one width whatever their tiles say; with fewer tiles than
    // columns the rest stays empty.
    for (int column = 0; column < kTileColumns; ++column) tileGrid_->setColumnStretch(column, 1);
    auto* scroll = tileScroll_ = new QScrollArea(this);
    scroll->setWidget(tileArea_);
    scroll->setWidgetResizable(true);
    // The tiles scroll: the settings and the counts above and below take
    // the height they need first, under any font.
    scroll->setMinimumHeight(fontMetrics().height() * kTileAreaLeastLines);

    counts_ = new QLabel(this);
    counts_->setWordWrap(true);
    QFont countsFont = counts_->font();
    countsFont.setBold(true);
    countsFont.setPointSizeF(countsFont.pointSizeF() * 1.3);
    counts_->setFont(countsFont);

    auto* page = new QVBoxLayout(this);
    page->addWidget(top);
    page->addWidget(scroll, 1);
    page->addWidget(counts_);

    connect(chooseFile_, &QPushButton::clicked, this, &StationWindow::chooseFileWithDialog);
    connect(addPort_, &QPushButton::clicked, this, [this] { addPort(portField_->text()); });
    connect(portField_, &QLineEdit::returnPressed, this, [this] { addPort(portField_->text()); });
    // A rework is of a serial number: the box counts only with serial numbers.
    connect(serials_, &QCheckBox::toggled, this, [this] { showRunning(); });
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_, &QPushButton::clicked, this, &StationWindow::stop);
    connect(changeRecords_, &QPushButton::clicked, this, [this] { RecordsSetting::instance().ask(this); });
    // A change made elsewhere in the program arrives here too. While a station runs it applies to
    // the next start, and the label goes on showing the running store's place.
    connect(&RecordsSetting::instance(), &RecordsSetting::changed, this, &StationWindow::setRecordsPath);

    // With no store open this hides the pending count. The calls below fill in the rest; the
    // widgets were made without texts, so retranslate() must run before the window is shown.
    watchShipping();
    setRecordsPath(recordsPath_);
    offerSystemPorts();
    retranslate();
    showRunning();
}

void StationWindow::retranslate() {
    setWindowTitle(tr("生产工位"));
    settingsBox_->setTitle(tr("设置"));
    chooseFile_->setText(tr("选择文件…"));
    showFile();
    portField_->setPlaceholderText(tr("其他串口，如 /dev/ttyUSB0"));
    addPort_->setText(tr("添加"));
    operatorLabel_->setText(tr("操作员："));
    serials_->setText(tr("每台输入序列号（可用扫码枪）"));
    rework_->setText(tr("返工工位（已合格的序列号可再次写入，记为返工）"));
    // The tool tip carries the whole text for when the box has to elide it.
    for (QCheckBox* box : {serials_, rework_}) box->setToolTip(box->text());
    start_->setText(tr("开始"));
    stop_->setText(tr("停止"));
    // The rows of the settings, top to bottom.
    const QString rowNames[] = {tr("写入的文件："), tr("串口："), tr("工位："), tr("序列号：")};
    // The labels were not kept as members; they are found again by their row in the form. The list
    // covers the first four rows, as the row of the records has recordsTitle_.
    for (int row = 0; row < int(std::size(rowNames)); ++row)
        if (auto* label = qobject_cast<QLabel*>(settingsForm_->itemAt(row, QFormLayout::LabelRole)->widget()))
            label->setText(rowNames[row]);
    changeRecords_->setText(tr("更改…"));
    showRecordsPlace();
    // Words the last shipping failure anew as well, through the tool tip.
    if (store_ && store_->shipper()) showPending(store_->pending());
    showCounts();
}

// A window's layout lets it be shorter than texts that wrap need: the
// settings and the counts are given their height at this width, and the
// tiles scroll in what is left.
void StationWindow::keepRoomForTexts() {
    const QMargins margins = layout()->contentsMargins();
    const int inside = width() - margins.left() - margins.right();
    // A wrapping text has no fixed height: it needs more lines the narrower the window, so it is
    // asked for its height at the inside width.
    const auto needed = [inside](const QWidget* w) {
        return w->hasHeightForWidth() ? w->heightForWidth(inside) : w->minimumSizeHint().height();
    };
    // The spacing counts twice, once for each gap between the three parts. With margins of 9,
    // spacing of 6, settings 400, tiles 32 and counts 20 the least height is 18 + 12 + 400 + 32 +
    // 20 = 482.
    int least = margins.top() + margins.bottom() + 2 * layout()->spacing() + needed(settingsBox_) +
                tileScroll_->minimumHeight() + needed(counts_);
    // Never taller than the screen leaves room for, title bar and all: on a
    // screen that small the window is on it whole, its texts cut.
    if (const QRect area = availableArea(this); !area.isEmpty())
        least = std::min(least, area.height() - (frameGeometry().height() - height()));
    // Setting the height can bring on another resize or layout request, which leads back here;
    // leaving an equal value alone lets that come to rest.
    if (least != minimumHeight()) setMinimumHeight(least);
}

bool StationWindow::event(QEvent* event) {
    const bool done = QWidget::event(event);
    // A layout request follows when a text or font changes the size a part needs. The base class
    // handles it first, so the measuring is done on the layout as it then stands.
    if (event->type() == QEvent::LayoutRequest) keepRoomForTexts();
    return done;
}

void StationWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A change of width can wrap the texts into more or fewer lines.
    keepRoomForTexts();
}

void StationWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Done here rather than left to QWidget, which deletes child widgets after the members are gone:
// the tiles refer to channels that the station owns.
StationWindow::~StationWindow() { dropStation(); }

// The tiles watch the channels, and the window the station: both stop
// listening before the station goes.
void StationWindow::dropStation() {
    for (StationTile* tile : tiles_) delete tile;
    tiles_.clear();
    // The list has plain pointers to the tiles just deleted.
    waitingForSerial_.clear();
    if (!station_) return;
    // Disconnected before the reset, so that nothing signalled while the station is being
    // destroyed reaches this window.
    station_->disconnect(this);
    for (const auto& channel : station_->channels()) channel->disconnect(this);
    station_.reset();
}

void StationWindow::setRecordsPath(const QString& path) {
    recordsPath_ = path;
    showRecordsPlace();
}

// The place the running station records to; when none runs, the place the
// next start will.
void StationWindow::showRecordsPlace() {
    const QString place = running_ && store_ ? store_->path() : recordsPath_;
    recordsTitle_->setText(recordsPlaceLabel(place));
    recordsLabel_->setText(shownRecordsPlace(place));
}

// A shared store's records wait on this machine until its server has them:
// how many, and why the last round failed, stay in sight.
void StationWindow::watchShipping() {
    pending_->clear();
    shipFailure_ = {};
    pending_->setToolTip(QString());
    records::Shipper* shipper = store_ ? store_->shipper() : nullptr;
    pending_->setVisible(shipper != nullptr);
    if (!shipper) return;
    // The signal tells of changes, so the count as it stands now is shown first.
    showPending(store_->pending());
    connect(shipper, &records::Shipper::pendingChanged, this, &StationWindow::showPending);
    connect(shipper, &records::Shipper::failed, pending_, [this](const QString& error, int retryMs) {
        // The error and the delay are captured by value and worded on demand, so the message can
        // follow a change of language.
        shipFailure_ = Wording([error, retryMs] {
            // Rounds up to whole seconds: 1500 ms is said as 2, and even 1 ms as 1. The error goes
            // in last, so a "%1" inside it is not taken for a place to fill.
            return tr("上传未成功，%1 秒后再试：%2").arg((retryMs + 999) / 1000).arg(error);
        });
        pending_->setToolTip(shipFailure_.text());
    });
}

void StationWindow::showPending(int waiting) {
    pending_->setText(tr("记录待上传：%1").arg(waiting));
    pending_->setStyleSheet(waiting > 0 ? QStringLiteral("color: #b05000; font-weight: bold") : QString());
    // Once nothing waits, the failure has been overcome and its message goes; while records wait,
    // it stays through each new count.
    if (waiting == 0) shipFailure_ = {};
    pending_->setToolTip(shipFailure_.text());
}

QString StationWindow::pendingText() const { return pending_->isHidden() ? QString() : pending_->text(); }

void StationWindow::offerSystemPorts() {
    for (const QString& port : portChoices()) {
        auto* item = new QListWidgetItem(port, ports_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The field is emptied only when its text was read as a port, so a mistyped one stays there to be
// corrected. Blank text is passed over without a message.
void StationWindow::addPort(const QString& text) {
    const auto location = portLocation(text);
    if (!location) {
        if (!text.trimmed().isEmpty()) prompts_->say(tr("“%1”不是串口号").arg(text.trimmed()));
        return;
    }
    portField_->clear();
    const auto found = ports_->findItems(*location, Qt::MatchExactly);
    // A port already listed is ticked, not listed again; a second entry would give the station the
    // same port twice.
    QListWidgetItem* item = found.isEmpty() ? new QListWidgetItem(*location, ports_) : found.first();
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
}

QStringList StationWindow::chosenPorts() const {
    QStringList out;
    for (int i = 0; i < ports_->count(); ++i)
        if (ports_->item(i)->checkState() == Qt::Checked) out << ports_->item(i)->text();
    return out;
}

// A file that cannot be loaded leaves the one chosen before in place.
bool StationWindow::chooseFile(const QString& path) {
    auto loaded = loadStationFile(path);
    if (const auto* error = std::get_if<QString>(&loaded)) {
        prompts_->say(*error);
        return false;
    }
    file_ = std::get<StationFile>(std::move(loaded));
    showFile();
    return true;
}

void StationWindow::showFile() {
    if (!file_) {
        fileLabel_->setText(tr("（未选择）"));
        return;
    }
    // A file that is not a backup is described by its first project, so it must have at least one.
    const QString what = file_->isBackup ? tr("备份，%1 个工程").arg(file_->projects.size())
                                         : tr("工程 %1").arg(file_->projects.front().number);
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" in a
    // file name stays as it is.
    fileLabel_->setText(tr("%1（%2）").arg(file_->name, what));
    fileLabel_->setToolTip(QDir::toNativeSeparators(file_->path));
}

void StationWindow::chooseFileWithDialog() {
    const QString start = file_ ? QFileInfo(file_->path).absolutePath() : QString();
    const QString path = QFileDialog::getOpenFileName(this, tr("选择要写入的工程文件或备份文件"), start,
                                                      tr("工程文件或备份文件 (*.json);;所有文件 (*)"));
    if (!path.isEmpty()) chooseFile(path);
}

QString StationWindow::fileName() const { return file_ ? file_->name : QString(); }

// The checks, opening the store included, come before anything of the last run is touched, so a
// start that is refused leaves its tiles and counts on screen.
bool StationWindow::start() {
    if (running_) return false;
    if (!file_) {
        prompts_->say(tr("请先选择要写入的工程文件或备份文件。"));
        return false;
    }
    StationSettings settings;
    settings.ports = chosenPorts();
    if (settings.ports.isEmpty()) {
        prompts_->say(tr("请至少选择一个串口。"));
        return false;
    }
    auto store = std::make_unique<records::RecordStore>();
    if (!store->open(recordsPath_, records::RecordStore::Mode::Write)) {
        prompts_->say(tr("无法开始：生产记录不能写入。\n%1").arg(store->error()));
        return false;
    }
    settings.serials = serials_->isChecked();
    // The rework box keeps its tick while it is disabled, so the tick alone is not enough.
    settings.rework = settings.serials && rework_->isChecked();
    settings.station = stationName_->text().trimmed();
    settings.operatorName = operatorName_->text().trimmed();
    settings.program = thisProgram();
    QSettings remembered;
    remembered.setValue(QLatin1String(kStationKey), settings.station);
    remembered.setValue(QLatin1String(kOperatorKey), settings.operatorName);

    // The old station was given a reference to the old store, so it must go before store_ is
    // replaced. watchShipping() follows the replacement, because it connects to the shipper of the
    // store now open.
    dropStation();
    store_ = std::move(store);
    watchShipping();
    station_ = std::make_unique<Station>(settings, *file_, *store_, controllers_);
    connect(station_.get(), &Station::unitRecorded, this, &StationWindow::onUnitRecorded);
    connect(station_.get(), &Station::finished, this, &StationWindow::onFinished);
    connect(station_.get(), &Station::recordLost, this, [this](const Channel::Unit& unit, const Wording& message) {
        if (StationTile* tile = tileFor(unit.port)) tile->showRecordLost(message);
        showCounts();
    });
    // A number checked against the line's server is refused, or taken, once
    // the server has answered.
    connect(station_.get(), &Station::serialRefused, this, [this](Channel* channel, const Wording& reason) {
        // The signal may come without a channel, and tileFor() may find no tile.
        if (StationTile* tile = channel ? tileFor(channel->location()) : nullptr) tile->showSerialRefused(reason);
    });
    buildTiles();
    rate_.start(wiring_.clock->nowMs());
    // Set before the station starts: should it finish during start(), onFinished() clears the
    // flag, and setting it afterwards would leave the window running for good.
    running_ = true;
    showRunning();
    showCounts();
    station_->start();
    return true;
}

void StationWindow::buildTiles() {
    int i = 0;
    for (const auto& channel : station_->channels()) {
        auto* tile = new StationTile(*channel, tileArea_);
        // Fills the rows from the left: with three columns, tile 4, counting from 0, goes to row
        // 1, column 1.
        tileGrid_->addWidget(tile, i / kTileColumns, i % kTileColumns);
        ++i;
        tiles_.push_back(tile);
        // The tile made its own connection to this signal in its constructor, and Qt calls slots
        // in the order they were connected. So the serial field is already visible when
        // onChannelState() wants to give it the focus.
        connect(channel.get(), &Channel::stateChanged, this,
                [this, tile](Channel::State state) { onChannelState(tile, state); });
        connect(tile, &StationTile::serialEntered, this, &StationWindow::onSerialEntered);
    }
}

void StationWindow::stop() {
    // This only asks. running_ stays true, and the settings locked, until the station reports that
    // it has finished; the button is disabled meanwhile, so it is not pressed twice.
    if (running_) station_->stop();
    stop_->setEnabled(false);
}

// Null when no tile has that port; callers must check.
StationTile* StationWindow::tileFor(const QString& port) const {
    for (StationTile* tile : tiles_)
        if (tile->channel().location() == port) return tile;
    return nullptr;
}

void StationWindow::onChannelState(StationTile* tile, Channel::State state) {
    // Taken out before it may be added again, so a tile is in the list once at most and joins at
    // the end. That keeps the longest wait at the front.
    waitingForSerial_.erase(std::remove(waitingForSerial_.begin(), waitingForSerial_.end(), tile),
                           waitingForSerial_.end());
    if (state == Channel::State::WaitingForSerial) waitingForSerial_.push_back(tile);
    focusNextSerial();
}

// The serial number goes to the unit whose field it was typed into.
void StationWindow::onSerialEntered(StationTile* tile, const QString& serial) {
    if (!station_) return;
    // A refusal known at once comes back as the return value; one that needs an answer from the
    // server comes later through Station::serialRefused. Both end in the same call on the tile.
    if (const Wording refused = station_->giveSerial(tile->channel(), serial); !refused.isNull())
        tile->showSerialRefused(refused);
}

// A scanner types into whichever field has the focus: that is the field of
// the unit that has waited longest, unless the operator chose another.
void StationWindow::focusNextSerial() {
    for (StationTile* tile : waitingForSerial_)
        if (tile->serialField()->hasFocus()) return;
    if (!waitingForSerial_.empty()) waitingForSerial_.front()->serialField()->setFocus(Qt::OtherFocusReason);
}

void StationWindow::onUnitRecorded() {
    // Added before the counts are shown, so that the rate includes this unit.
    rate_.add(wiring_.clock->nowMs());
    showCounts();
    if (store_) RecordsSetting::instance().tellRecordAdded(store_->place());
}

void StationWindow::onFinished() {
    // Cleared before close() below: closeEvent() would otherwise refuse again and ask. The station
    // is kept, as showCounts() still reads its figures.
    running_ = false;
    waitingForSerial_.clear();
    showRunning();
    showCounts();
    if (closeWhenFinished_) {
        // Cleared first, so that the window can be shown and used again after it has closed.
        closeWhenFinished_ = false;
        close();
    }
}

QString StationWindow::countsText() const { return counts_->text(); }

void StationWindow::showCounts() {
    // Before the first start there is no station, and the counts read zero with no rate after
    // them.
    const int passed = station_ ? station_->passed() : 0;
    const int failed = station_ ? station_->failed() : 0;
    const int total = passed + failed;
    QString counts = tr("合格 %1　　不合格 %2　　合计 %3").arg(passed).arg(failed).arg(total);
    if (station_) {
        // The rate is worked out for this moment but shown as text, so it stands still until the
        // next call.
        const UnitRate::Rate rate = rate_.at(wiring_.clock->nowMs());
        switch (rate.kind) {
        case UnitRate::Rate::Kind::TooFew: counts += tr("　　每小时件数：满 %1 台后计算").arg(UnitRate::kPaceUnits); break;
        case UnitRate::Rate::Kind::LastUnits:
            counts += tr("　　每小时 %1 台（按最近 %2 台计）").arg(rate.perHour).arg(UnitRate::kPaceUnits);
            break;
        case UnitRate::Rate::Kind::LastHour: counts += tr("　　最近一小时 %1 台").arg(rate.perHour); break;
        }
    }
    // Said only when there is something lost, so the usual line stays short.
    if (const int lost = station_ ? station_->lostRecords() : 0; lost > 0)
        counts += tr("　　记录未保存 %1 台").arg(lost);
    counts_->setText(counts);
}

void StationWindow::showRunning() {
    for (QWidget* w : {static_cast<QWidget*>(chooseFile_), static_cast<QWidget*>(ports_),
                       static_cast<QWidget*>(portField_), static_cast<QWidget*>(addPort_),
                       static_cast<QWidget*>(stationName_), static_cast<QWidget*>(operatorName_),
                       static_cast<QWidget*>(serials_), static_cast<QWidget*>(start_),
                       static_cast<QWidget*>(changeRecords_)})
        w->setEnabled(!running_);
    // Kept out of the list above because it depends on the serial number box as well as on whether
    // the station runs.
    rework_->setEnabled(!running_ && serials_->isChecked());
    stop_->setEnabled(running_);
    // The place shown switches between the running store's and the next one's as running_ changes.
    showRecordsPlace();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    if (!running_) return QWidget::closeEvent(event);
    // While the station runs the close is refused whatever the answer; if the operator agrees,
    // onFinished() closes the window once the units have been brought to an end.
    event->ignore();
    if (closeWhenFinished_) return;  // already stopping
    if (!prompts_->ask(tr("生产工位正在运行。停止并关闭吗？\n正在写入的控制器将中止，记为已取消。"))) return;
    // Set before stop(), so that a station that finishes at once still finds the wish to close.
    closeWhenFinished_ = true;
    stop();
}

}  // namespace stepper::ui
