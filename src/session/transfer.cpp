#include "transfer.h"

#include <QCoreApplication>

#include "model/commands.h"
#include "model/limits.h"
#include "session/messages.h"

namespace stepper {

namespace {


bool storesParameters(Command c) {
    return commandInfo(c).code == CodeSetParameter || c == Command::SetSegmentLoop || c == Command::SetProjectLoops ||
           c == Command::SetProject;
}

}  // namespace

Transfer::Transfer(Session& session, TransferOptions options, QObject* parent)
    : QObject(parent), session_(session), options_(options) {
    qRegisterMetaType<stepper::TransferResult>();
}

void Transfer::start(const QString& what) {
    result_ = TransferResult{};
    result_.what = what;
    next_ = 0;
    tries_ = 0;
    cancelRequested_ = false;
    running_ = true;
    clock_.start();
    connection_ = connect(&session_, &Session::commandEnded, this, &Transfer::onEnded);
    // From the event loop, so that a caller connects to finished() first.
    QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
}

void Transfer::appendWrite(const Project& project) {
    for (const WriteStep& w : writeSteps(project)) steps_.push_back({w.frame, project.number, w.segment, {}});
}

void Transfer::appendRead(int project, std::function<void(const Project&)> onRead) {
    const auto frame = buildFrame(Command::ReadProject, {project});
    if (frame) steps_.push_back({*frame, project, 0, std::move(onRead)});
}

void Transfer::appendVerify(const Project& project) {
    appendRead(project.number, [this, project](const Project& found) {
        for (const Difference& d : differences(project, found)) result_.differences.push_back(d);
    });
}

bool Transfer::refused(const Project& project) {
    const std::vector<Problem> found = problems(project);
    if (found.empty()) return false;
    running_ = true;
    result_ = TransferResult{};
    result_.summary = QCoreApplication::translate("Transfer", "工程 %1 的参数不能写入：%2").arg(project.number).arg(found.front().message);
    QMetaObject::invokeMethod(this, [this] { finish(TransferResult::Status::Refused); }, Qt::QueuedConnection);
    return true;
}

void Transfer::write(const Project& project, bool changedOnly, bool verify) {
    steps_.clear();
    if (refused(project)) return;
    if (changedOnly && !project.segments.empty()) {
        appendRead(project.number, [this, project, verify](const Project& current) {
            for (const WriteStep& w : changedSteps(project, current))
                steps_.push_back({w.frame, project.number, w.segment, {}});
            if (verify) appendVerify(project);
        });
    } else {
        appendWrite(project);
        if (verify) appendVerify(project);
    }
    start(changedOnly ? QCoreApplication::translate("Transfer", "只写入工程 %1 有改动的参数").arg(project.number) : QCoreApplication::translate("Transfer", "写入工程 %1").arg(project.number));
}

void Transfer::verify(const Project& project) {
    steps_.clear();
    appendVerify(project);
    start(QCoreApplication::translate("Transfer", "校验工程 %1").arg(project.number));
}

void Transfer::read(int projectNumber) {
    steps_.clear();
    appendRead(projectNumber, [this](const Project& p) { result_.projects.push_back(p); });
    start(QCoreApplication::translate("Transfer", "读取工程 %1").arg(projectNumber));
}

void Transfer::backup() {
    steps_.clear();
    for (int n = limitOf(Param::ProjectNumber).lo; n <= limitOf(Param::ProjectNumber).hi; ++n)
        appendRead(n, [this](const Project& p) { result_.projects.push_back(p); });
    start(QCoreApplication::translate("Transfer", "备份全部工程"));
}

void Transfer::restore(const std::vector<Project>& projects) {
    steps_.clear();
    for (const Project& p : projects)
        if (refused(p)) return;
    for (const Project& p : projects) appendWrite(p);
    for (const Project& p : projects) appendVerify(p);
    start(QCoreApplication::translate("Transfer", "恢复 %1 个工程").arg(projects.size()));
}

void Transfer::single(const CommandFrame& frame) {
    steps_.clear();
    steps_.push_back({frame, 0, 0, {}});
    start(describeFrame(frame));
}

void Transfer::cancel() {
    if (!running_) return;
    cancelRequested_ = true;
    // With nothing on the line, it ends now; otherwise once the command in
    // flight has ended.
    if (!session_.busy())
        QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
}

void Transfer::sendCurrent() {
    if (!running_ || session_.busy()) return;
    if (cancelRequested_) return finish(TransferResult::Status::Cancelled);
    if (next_ >= steps_.size())
        return finish(result_.differences.empty() ? TransferResult::Status::Done : TransferResult::Status::Differences);
    const Step& step = steps_[next_];
    const bool isRead = static_cast<bool>(step.onRead);
    const int timeout = options_.timeoutMs + (isRead ? TransferOptions::kReadBackExtraMs : 0);
    switch (session_.send(step.frame, timeout)) {
    case Session::Send::Sent:
        break;
    case Session::Send::PortClosed:
        return finish(TransferResult::Status::PortLost);
    case Session::Send::Busy:
    case Session::Send::WriteFailed:
        return finish(TransferResult::Status::Failed);
    }
    ++result_.commandsSent;
    const auto command = commandOf(step.frame);
    emit progress(static_cast<int>(next_) + 1, static_cast<int>(steps_.size()), step.project, step.segment,
                  QString::fromLatin1(command ? commandInfo(*command).name : "?"));
}

void Transfer::onEnded(const CommandEnd& end) {
    if (!running_ || next_ >= steps_.size()) return;
    if (end.ok()) {
        // The callback may add steps: keep a copy of it, not a reference into them.
        const std::function<void(const Project&)> onRead = steps_[next_].onRead;
        const int project = steps_[next_].project;
        if (onRead && end.outcome == Outcome::ReadBack) onRead(projectFromBlock(project, end.block));
        if (end.command == Command::SaveProject) {
            result_.saveSent = true;
            result_.unsavedWrites = false;
        } else if (storesParameters(end.command)) {
            result_.unsavedWrites = true;
        }
        ++next_;
        tries_ = 0;
        return sendCurrent();
    }
    if (end.outcome == Outcome::PortLost) {
        result_.failedCommand = end;
        return finish(TransferResult::Status::PortLost);
    }
    if (!cancelRequested_ && commandInfo(end.command).repeatable && tries_ < options_.retries) {
        ++tries_;
        ++result_.retries;
        return sendCurrent();
    }
    if (cancelRequested_) return finish(TransferResult::Status::Cancelled);
    result_.failedCommand = end;
    finish(TransferResult::Status::Failed);
}

void Transfer::finish(TransferResult::Status status) {
    if (!running_) return;
    running_ = false;
    disconnect(connection_);
    result_.status = status;
    result_.seconds = clock_.isValid() ? clock_.elapsed() / 1000.0 : 0;
    if (result_.failedCommand && next_ < steps_.size()) {
        result_.failedProject = steps_[next_].project;
        result_.failedSegment = steps_[next_].segment;
    }
    if (status != TransferResult::Status::Refused) result_.summary = resultSummary(result_);
    emit finished(result_);
}

QString resultSummary(const TransferResult& r) {
    const QString what = r.what.isEmpty() ? QString() : r.what + QCoreApplication::translate("Transfer", "：");
    const QString figures =
        QCoreApplication::translate("Transfer", "（%1 条命令，重发 %2 次，%3 秒）").arg(r.commandsSent).arg(r.retries).arg(r.seconds, 0, 'f', 2);
    const QString unsaved = r.unsavedWrites ? QCoreApplication::translate("Transfer", "工程参数保存命令未发送，控制器中未保存的参数可能已被改动。")
                                            : QString();
    switch (r.status) {
    case TransferResult::Status::Done:
        return what + QCoreApplication::translate("Transfer", "完成") + figures;
    case TransferResult::Status::Refused:
        return r.summary;
    case TransferResult::Status::Differences:
        return what + QCoreApplication::translate("Transfer", "发现 %1 处不同").arg(r.differences.size()) + figures;
    case TransferResult::Status::Cancelled:
        return what + QCoreApplication::translate("Transfer", "已取消") + figures + (unsaved.isEmpty() ? QString() : QCoreApplication::translate("Transfer", "：") + unsaved);
    case TransferResult::Status::Failed:
    case TransferResult::Status::PortLost: {
        QString where;
        if (r.failedCommand) {
            const CommandEnd& end = *r.failedCommand;
            QStringList fields;
            for (Param p : commandParams(end.command)) fields << fieldName(p);
            where = QCoreApplication::translate("Transfer", "停在命令 %1").arg(QString::fromLatin1(commandInfo(end.command).name));
            if (!fields.isEmpty()) where += QCoreApplication::translate("Transfer", "（%1）").arg(fields.join(QCoreApplication::translate("Transfer", "、")));
            if (r.failedProject > 0) where += QCoreApplication::translate("Transfer", "，工程 %1").arg(r.failedProject);
            if (r.failedSegment > 0) where += QCoreApplication::translate("Transfer", "，第 %1 段").arg(r.failedSegment);
            where += QCoreApplication::translate("Transfer", "：") + failureMessage(end);
        } else {
            where = QCoreApplication::translate("Transfer", "串口已关闭");
        }
        return what + where + figures + (unsaved.isEmpty() ? QString() : QCoreApplication::translate("Transfer", " ") + unsaved);
    }
    }
    return {};
}

}  // namespace stepper
