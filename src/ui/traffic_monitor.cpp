#include "ui/traffic_monitor.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>

#include "session/session.h"
#include "session/traffic.h"

namespace stepper::ui {

namespace {

QByteArray bytesOf(const CommandFrame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

}  // namespace

TrafficMonitor::TrafficMonitor(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setWindowFlag(Qt::Window);  // its own window, also with a parent
    setObjectName(QStringLiteral("trafficMonitor"));

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("trafficLines"));
    view_->setReadOnly(true);
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setUndoRedoEnabled(false);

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
    resize(820, 420);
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
    show();
    raise();
    activateWindow();
}

int TrafficMonitor::lineCount() const {
    return view_->document()->isEmpty() ? 0 : view_->document()->blockCount();
}

QString TrafficMonitor::text() const { return view_->toPlainText(); }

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

void TrafficMonitor::appendLine(const QString& line) {
    if (paused_) {
        ++dropped_;
    } else {
        view_->appendPlainText(line);  // the oldest falls off past kMaxLines
    }
    showCount();
}

// ---- The session ---------------------------------------------------------------

void TrafficMonitor::listen() {
    if (listening()) return;
    sentConnection_ = connect(&session_, &Session::frameSent, this, &TrafficMonitor::onFrameSent);
    receivedConnection_ = connect(&session_, &Session::bytesReceived, this, &TrafficMonitor::onBytesReceived);
}

void TrafficMonitor::stopListening() {
    disconnect(sentConnection_);
    disconnect(receivedConnection_);
    sentConnection_ = {};
    receivedConnection_ = {};
}

void TrafficMonitor::onFrameSent(const CommandFrame& frame) {
    lastSent_ = bytesOf(frame);
    appendLine(trafficLine(QTime::currentTime(), Direction::Sent, lastSent_));
}

void TrafficMonitor::onBytesReceived(const QByteArray& bytes) {
    appendLine(trafficLine(QTime::currentTime(), Direction::Received, bytes, lastSent_));
}

void TrafficMonitor::showEvent(QShowEvent* event) {
    listen();
    QWidget::showEvent(event);
}

void TrafficMonitor::hideEvent(QHideEvent* event) {
    // A spontaneous hide is the window system's (minimising); the monitor
    // goes on listing. hide() and close() stop it.
    if (!event->spontaneous()) {
        stopListening();
        lastSent_.clear();  // what comes next may answer a frame it never saw
    }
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
