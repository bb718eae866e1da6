/*
 * Lists traffic lines in a window of its own and saves them as text. Lines arrive from the log,
 * either caught up by listen() or one by one through its signal, and pass through append(), which
 * drops them while paused or adds them to both the text view and listed_. Those two must stay in
 * step, entry for block, because tooltips find their line by block number. nextSerial_ remembers
 * how far the log has been read, so that hiding and showing the window neither repeats nor skips
 * lines the log still holds.
 */
#include "ui/traffic_monitor.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include "session/traffic_log.h"
#include "ui/placement.h"

namespace stepper::ui {

namespace {

// A line of traffic in full and a screenful of them, in the monitor's font.
constexpr int kPreferredColumns = 100;
// Columns and lines set only the size at the first showing: with characters 8 wide and 16 high,
// 800 by 352 pixels.
constexpr int kPreferredLines = 22;

// A listed line is one line of the view, whatever its words hold (a
// system's reason for a lost port may hold a line break).
QString oneLine(QString text) {
    // A CR LF pair becomes two spaces. A break left in would make a second block in the view and
    // put every later line's tooltip one off.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

TrafficMonitor::TrafficMonitor(TrafficLog& log, QWidget* parent) : QWidget(parent), log_(log) {
    setWindowFlag(Qt::Window);  // its own window, also with a parent
    setObjectName(QStringLiteral("trafficMonitor"));

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("trafficLines"));
    view_->setReadOnly(true);
    // The same limit as append() keeps for listed_, so both lose their oldest line at the same
    // moment.
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setUndoRedoEnabled(false);
    // Tooltip events of a scrolling text view go to its viewport, not to the view itself.
    view_->viewport()->installEventFilter(this);

    countLabel_ = new QLabel(this);
    pauseButton_ = new QPushButton(this);
    clearButton_ = new QPushButton(this);
    saveButton_ = new QPushButton(this);
    pauseButton_->setObjectName(QStringLiteral("pauseButton"));
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(countLabel_, 1);
    buttons->addWidget(pauseButton_);
    buttons->addWidget(clearButton_);
    buttons->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    connect(pauseButton_, &QPushButton::clicked, this, [this] { setPaused(!paused_); });
    connect(clearButton_, &QPushButton::clicked, this, &TrafficMonitor::clear);
    connect(saveButton_, &QPushButton::clicked, this, &TrafficMonitor::onSaveAsClicked);

    retranslate();
}

// Includes the pause button, whose text depends on paused_, and the count; the listed lines are
// left to relist().
void TrafficMonitor::retranslate() {
    setWindowTitle(tr("通信监视"));
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    clearButton_->setText(tr("清除"));
    saveButton_->setText(tr("另存为…"));
    countLabel_->setToolTip(tr("只保留最近的 %1 行").arg(kMaxLines));
    showCount();
}

// The number dropped stays in the text after the pause ends, until clear() sets it back to zero.
void TrafficMonitor::showCount() {
    QString text = tr("共 %n 行", nullptr, lineCount());
    if (dropped_ > 0) text += tr("，暂停时丢弃 %n 行", nullptr, dropped_);
    if (paused_) text += tr("（已暂停）");
    countLabel_->setText(text);
}

// Sized and placed the first time only, so that later calls leave the window where the user put
// it.
void TrafficMonitor::showMonitor() {
    if (!placed_) {
        const QFontMetrics metrics = view_->fontMetrics();
        placeWindow(this, parentWidget(), {metrics.averageCharWidth() * kPreferredColumns, metrics.height() * kPreferredLines});
        placed_ = true;
    }
    bringToFront(this);
}

int TrafficMonitor::lineCount() const { return static_cast<int>(listed_.size()); }

// The stepper:: prefix is needed: inside Listed the bare name would find this member instead of
// the function for traffic lines.
QString TrafficMonitor::Listed::listedText() const { return oneLine(plain ? text : stepper::listedText(line)); }

QString TrafficMonitor::Listed::fullText() const { return plain ? text : stepper::fullText(line); }

QString TrafficMonitor::text() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(listed_.size()));
    for (const Listed& l : listed_) lines << l.fullText();
    return lines.join(QLatin1Char('\n'));
}

QString TrafficMonitor::listedText() const { return view_->toPlainText(); }

// An index outside the list gives an empty text, as does a line given as plain text, which has no
// bytes to show.
QString TrafficMonitor::lineToolTip(int index) const {
    if (index < 0 || index >= lineCount()) return {};
    const Listed& l = listed_[static_cast<std::size_t>(index)];
    return l.plain ? QString() : bytesTip(l.line);
}

// Going on does not bring back what came during the pause: those lines already count as seen.
void TrafficMonitor::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    showCount();
}

// nextSerial_ is left alone on purpose of the count: lines cleared here do not come back when the
// window is hidden and shown again.
void TrafficMonitor::clear() {
    view_->clear();
    listed_.clear();
    dropped_ = 0;
    showCount();
}

void TrafficMonitor::appendLine(const QString& line) {
    Listed l;
    l.plain = true;
    l.text = line;
    append(std::move(l));
}

// The serial moves on before append() decides whether to keep the line, so a line dropped while
// paused is not listed later by listen().
void TrafficMonitor::appendLine(const TrafficLine& line) {
    nextSerial_ = line.serial + 1;
    Listed l;
    l.line = line;
    append(std::move(l));
}

void TrafficMonitor::append(Listed line) {
    if (paused_) {
        ++dropped_;
    } else {
        // The text must be taken before the line is moved into listed_ below. With 10000 lines
        // listed, the next one pushes the first out of the view here and out of listed_ two lines
        // on.
        view_->appendPlainText(line.listedText());  // the oldest falls off past kMaxLines
        listed_.push_back(std::move(line));
        if (listed_.size() > static_cast<std::size_t>(kMaxLines)) listed_.pop_front();
    }
    showCount();
}

// Setting the whole text resets the scrolling, so the position is read before and put back after.
// A view that stood at its end goes to the new end, where it keeps following; any other returns to
// the same line, as each entry still takes one line.
void TrafficMonitor::relist() {
    if (listed_.empty()) return;
    QScrollBar* down = view_->verticalScrollBar();
    QScrollBar* across = view_->horizontalScrollBar();
    const bool atEnd = down->value() == down->maximum();
    const int top = down->value();
    const int left = across->value();
    // All of it in one go: a line at a time would lay the view out each time.
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(listed_.size()));
    for (const Listed& l : listed_) lines << l.listedText();
    view_->setPlainText(lines.join(QLatin1Char('\n')));
    down->setValue(atEnd ? down->maximum() : top);
    across->setValue(left);
}

// The event's position is already in the viewport's coordinates, which cursorForPosition()
// expects. A line without a tip hides the one still showing from another line, and the event
// counts as handled either way.
bool TrafficMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = lineToolTip(view_->cursorForPosition(help->pos()).blockNumber());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, view_->viewport());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The history ---------------------------------------------------------------

void TrafficMonitor::listen() {
    if (listening()) return;
    // What the history gained while the window was not looking, then what comes.
    for (const TrafficLine& line : log_.lines())
        if (line.serial >= nextSerial_) appendLine(line);
    following_ = connect(&log_, &TrafficLog::lineAdded, this, qOverload<const TrafficLine&>(&TrafficMonitor::appendLine));
}

// Emptying following_ makes listening() false, so the next listen() connects again. nextSerial_
// stays and marks where to go on.
void TrafficMonitor::stopListening() {
    disconnect(following_);
    following_ = {};
}

void TrafficMonitor::showEvent(QShowEvent* event) {
    listen();
    QWidget::showEvent(event);
}

void TrafficMonitor::hideEvent(QHideEvent* event) {
    // A spontaneous hide is the window system's (minimising); the monitor
    // goes on listing. hide() and close() stop it.
    if (!event->spontaneous()) stopListening();
    QWidget::hideEvent(event);
}

void TrafficMonitor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        relist();
    }
    QWidget::changeEvent(event);
}

// ---- Saving --------------------------------------------------------------------

bool TrafficMonitor::saveTo(const QString& path, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // text() has no final break, so one is added to end the last line; an empty list gives an
    // empty file, not a blank line.
    QString all = text();
    if (!all.isEmpty()) all += QLatin1Char('\n');
    const QByteArray bytes = all.toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting(), so that it is the failed write's own.
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // commit() can report success although a buffered write failed on the
    // way to the disk (a full disk): flush first and look at the error.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    // Until this succeeds the data is in a temporary file, and the file at path is untouched.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void TrafficMonitor::onSaveAsClicked() {
    // The time in the name, down to the second, keeps one suggestion from matching an earlier
    // save.
    const QString suggested = QDir::home().filePath(
        tr("通信记录") + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmmss")) +
        QStringLiteral(".txt"));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("另存为"), suggested, tr("文本文件 (*.txt);;所有文件 (*)"));
    // An empty path means the dialog was cancelled. Lines go on being listed while it is open, and
    // saveTo() collects the text only afterwards, so they are saved too.
    if (path.isEmpty()) return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("提示"), tr("无法保存到 %1：%2").arg(QDir::toNativeSeparators(path), error));
}

}  // namespace stepper::ui
