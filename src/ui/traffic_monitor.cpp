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
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include "session/traffic_log.h"
#include "ui/placement.h"

namespace stepper::ui {

namespace {

// What a listed line keeps besides its text: the line with all its bytes,
// and the tooltip that shows them. Only lines listed cut carry it.
class WholeLine : public QTextBlockUserData {
public:
    WholeLine(QString full, QString tip) : full(std::move(full)), tip(std::move(tip)) {}
    const QString full;
    const QString tip;
};

// A line of traffic in full and a screenful of them, in the monitor's font.
constexpr int kPreferredColumns = 100;
constexpr int kPreferredLines = 22;

const WholeLine* wholeLineOf(const QTextBlock& block) { return dynamic_cast<const WholeLine*>(block.userData()); }

}  // namespace

TrafficMonitor::TrafficMonitor(TrafficLog& log, QWidget* parent) : QWidget(parent), log_(log) {
    setWindowFlag(Qt::Window);  // its own window, also with a parent
    setObjectName(QStringLiteral("trafficMonitor"));

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("trafficLines"));
    view_->setReadOnly(true);
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setUndoRedoEnabled(false);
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

void TrafficMonitor::retranslate() {
    setWindowTitle(tr("通信监视"));
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    clearButton_->setText(tr("清除"));
    saveButton_->setText(tr("另存为…"));
    countLabel_->setToolTip(tr("只保留最近的 %1 行").arg(kMaxLines));
    showCount();
}

void TrafficMonitor::showCount() {
    QString text = tr("共 %n 行", nullptr, lineCount());
    if (dropped_ > 0) text += tr("，暂停时丢弃 %n 行", nullptr, dropped_);
    if (paused_) text += tr("（已暂停）");
    countLabel_->setText(text);
}

void TrafficMonitor::showMonitor() {
    if (!placed_) {
        const QFontMetrics metrics = view_->fontMetrics();
        placeWindow(this, parentWidget(), {metrics.averageCharWidth() * kPreferredColumns, metrics.height() * kPreferredLines});
        placed_ = true;
    }
    bringToFront(this);
}

int TrafficMonitor::lineCount() const {
    return view_->document()->isEmpty() ? 0 : view_->document()->blockCount();
}

QString TrafficMonitor::text() const {
    QStringList lines;
    for (QTextBlock b = view_->document()->begin(); b.isValid(); b = b.next()) {
        const WholeLine* whole = wholeLineOf(b);
        lines << (whole ? whole->full : b.text());
    }
    return lineCount() == 0 ? QString() : lines.join(QLatin1Char('\n'));
}

QString TrafficMonitor::listedText() const { return view_->toPlainText(); }

QString TrafficMonitor::lineToolTip(int index) const {
    const WholeLine* whole = wholeLineOf(view_->document()->findBlockByNumber(index));
    return whole ? whole->tip : QString();
}

void TrafficMonitor::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    pauseButton_->setText(paused_ ? tr("继续") : tr("暂停"));
    showCount();
}

void TrafficMonitor::clear() {
    view_->clear();
    dropped_ = 0;
    showCount();
}

void TrafficMonitor::appendLine(const QString& line) { append(line, QString(), QString()); }

void TrafficMonitor::appendLine(const TrafficLine& line) {
    nextSerial_ = line.serial + 1;
    const QString listed = stepper::listedText(line);
    const QString full = fullText(line);
    append(listed, full == listed ? QString() : full, bytesTip(line));
}

void TrafficMonitor::append(const QString& listed, const QString& full, const QString& tip) {
    if (paused_) {
        ++dropped_;
    } else {
        view_->appendPlainText(listed);  // the oldest falls off past kMaxLines
        if (!full.isEmpty() || !tip.isEmpty())
            view_->document()->lastBlock().setUserData(new WholeLine(full.isEmpty() ? listed : full, tip));
    }
    showCount();
}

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
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- Saving --------------------------------------------------------------------

bool TrafficMonitor::saveTo(const QString& path, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString all = text();
    if (!all.isEmpty()) all += QLatin1Char('\n');
    const QByteArray bytes = all.toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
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
    if (!file.commit()) return fail(file.errorString());
    return true;
}

void TrafficMonitor::onSaveAsClicked() {
    const QString suggested = QDir::home().filePath(
        tr("通信记录") + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmmss")) +
        QStringLiteral(".txt"));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("另存为"), suggested, tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("提示"), tr("无法保存到 %1：%2").arg(QDir::toNativeSeparators(path), error));
}

}  // namespace stepper::ui
