#include "transfer.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>

#include "model/commands.h"
#include "model/limits.h"
#include "session/messages.h"

namespace stepper {

namespace {

// A project, or the last in a list: once its SaveProject (or its clear) is
// acknowledged the controller holds it.
bool endsProject(Command c) { return c == Command::SaveProject || c == Command::ClearProject; }

QString numbers(const std::vector<int>& list) {
    QStringList out;
    for (int n : list) out << QString::number(n);
    return out.join(QStringLiteral(", "));
}

}  // namespace

Transfer::Transfer(Session& session, TransferOptions options, QObject* parent)
    : QObject(parent), session_(session), options_(options), grace_(session.clock().alarm([this] {
          if (running_ && session_.busy()) abandonNow();
      })) {
    qRegisterMetaType<stepper::TransferResult>();
}

void Transfer::start(const QString& what) {
    const std::vector<ProjectOutcome> written = result_.written;
    result_ = TransferResult{};
    result_.what = what;
    result_.written = written;
    next_ = 0;
    tries_ = 0;
    cancelRequested_ = false;
    running_ = true;
    startedMs_ = session_.clock().nowMs();
    connection_ = connect(&session_, &Session::commandEnded, this, &Transfer::onEnded);
    // From the event loop, so that a caller connects to finished() first.
    QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
}

ProjectOutcome* Transfer::outcomeOf(int project) {
    for (ProjectOutcome& o : result_.written)
        if (o.project == project) return &o;
    return nullptr;
}

void Transfer::setState(int project, ProjectOutcome::State state) {
    if (ProjectOutcome* o = outcomeOf(project)) o->state = state;
}

void Transfer::appendWrite(const Project& project, Bounds bounds) {
    for (const WriteStep& w : writeSteps(project, bounds)) steps_.push_back({w.frame, project.number, w.segment, {}});
}

void Transfer::appendRead(int project, std::function<void(const Project&)> onRead) {
    if (const auto frame = buildFrame(Command::ReadProject, {project})) steps_.push_back({*frame, project, 0, std::move(onRead)});
}

void Transfer::appendVerify(const Project& project, Bounds bounds) {
    appendRead(project.number, [this, project, bounds](const Project& found) {
        const std::vector<Difference> differ = differences(project, found, bounds);
        result_.verifiedAs.push_back(found);
        result_.differences.insert(result_.differences.end(), differ.begin(), differ.end());
        setState(project.number, differ.empty() ? ProjectOutcome::State::Verified : ProjectOutcome::State::Different);
    });
}

bool Transfer::refused(const Project& project, Bounds bounds) {
    const std::vector<Problem> found = problems(project, bounds);
    if (found.empty()) return false;
    running_ = true;
    startedMs_ = -1;
    result_ = TransferResult{};
    result_.summary = QCoreApplication::translate("Transfer", "工程 %1 的参数不能写入：%2").arg(project.number).arg(found.front().message);
    QMetaObject::invokeMethod(this, [this] { finish(TransferResult::Status::Refused); }, Qt::QueuedConnection);
    return true;
}

void Transfer::write(const Project& project, bool changedOnly, bool verify) {
    steps_.clear();
    result_.written = {{project.number, ProjectOutcome::State::Untouched}};
    if (refused(project, Bounds::Limits)) return;
    verifying_ = verify;
    if (changedOnly) {
        // The read that shows what differs is itself a comparison: when
        // nothing differs, nothing is sent and the controller is shown to
        // hold the project already.
        verifying_ = true;
        appendRead(project.number, [this, project, verify](const Project& current) {
            const std::vector<WriteStep> changed = changedSteps(project, current);
            if (changed.empty()) return setState(project.number, ProjectOutcome::State::Same);
            verifying_ = verify;
            for (const WriteStep& w : changed) steps_.push_back({w.frame, project.number, w.segment, {}});
            if (verify) appendVerify(project, Bounds::Limits);
        });
    } else {
        appendWrite(project, Bounds::Limits);
        if (verify) appendVerify(project, Bounds::Limits);
    }
    start(changedOnly ? QCoreApplication::translate("Transfer", "只写入工程 %1 有改动的参数").arg(project.number) : QCoreApplication::translate("Transfer", "写入工程 %1").arg(project.number));
}

void Transfer::verify(const Project& project) {
    steps_.clear();
    result_.written.clear();
    verifying_ = true;
    appendVerify(project, Bounds::Limits);
    start(QCoreApplication::translate("Transfer", "校验工程 %1").arg(project.number));
}

void Transfer::read(int projectNumber) {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    appendRead(projectNumber, [this](const Project& p) { result_.projects.push_back(p); });
    start(QCoreApplication::translate("Transfer", "读取工程 %1").arg(projectNumber));
}

void Transfer::backup() {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    for (int n = limitOf(Param::ProjectNumber).lo; n <= limitOf(Param::ProjectNumber).hi; ++n)
        appendRead(n, [this](const Project& p) { result_.projects.push_back(p); });
    start(QCoreApplication::translate("Transfer", "备份全部工程"));
}

void Transfer::restore(const std::vector<Project>& projects, bool verify) {
    steps_.clear();
    result_.written.clear();
    for (const Project& p : projects) result_.written.push_back({p.number, ProjectOutcome::State::Untouched});
    for (const Project& p : projects)
        if (refused(p, Bounds::Wire)) return;
    verifying_ = verify;
    for (const Project& p : projects) appendWrite(p, Bounds::Wire);
    if (verify)
        for (const Project& p : projects) appendVerify(p, Bounds::Wire);
    start(QCoreApplication::translate("Transfer", "恢复 %1 个工程").arg(projects.size()));
}

void Transfer::single(const CommandFrame& frame) {
    steps_.clear();
    result_.written.clear();
    verifying_ = false;
    steps_.push_back({frame, 0, 0, {}});
    start(describeFrame(frame));
}

void Transfer::cancel(bool abandonSlowReply) {
    if (!running_) return;
    if (cancelRequested_) {
        if (abandonSlowReply && session_.busy()) abandonNow();
        return;
    }
    cancelRequested_ = true;
    // With nothing on the line, it ends now; otherwise once the command in
    // flight has ended, or has been abandoned.
    if (!session_.busy())
        QMetaObject::invokeMethod(this, &Transfer::sendCurrent, Qt::QueuedConnection);
    else if (abandonSlowReply)
        grace_->start(TransferOptions::kCancelGraceMs);
}

void Transfer::abandonNow() {
    grace_->stop();
    result_.abandoned = true;
    session_.abandon();  // the command on the line ends as PortLost, which finishes the transfer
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
    case Session::Send::NotACommand:
        return finish(TransferResult::Status::Failed);
    }
    ++result_.commandsSent;
    emit progress(static_cast<int>(next_) + 1, static_cast<int>(steps_.size()), step.project, step.segment,
                  frameSubject(step.frame));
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
        } else if (commandInfo(end.command).storesParameters) {
            result_.unsavedWrites = true;
        }
        if (const ProjectOutcome* o = outcomeOf(project); o && !onRead) {
            if (endsProject(end.command))
                setState(project, ProjectOutcome::State::Saved);
            else if (o->state == ProjectOutcome::State::Untouched)
                setState(project, ProjectOutcome::State::Stopped);
        }
        ++next_;
        tries_ = 0;
        return sendCurrent();
    }
    if (end.outcome == Outcome::Mismatch) ++result_.mismatches;
    if (end.outcome == Outcome::PortLost) {
        if (cancelRequested_ && result_.abandoned) return finish(TransferResult::Status::Cancelled);
        result_.failedCommand = end;
        return finish(TransferResult::Status::PortLost);
    }
    if (!cancelRequested_ && commandInfo(end.command).repeatable && tries_ < options_.retries) {
        ++tries_;
        ++result_.retries;
        emit retrying(end, tries_ + 1);
        return sendCurrent();
    }
    if (cancelRequested_) return finish(TransferResult::Status::Cancelled);
    result_.failedCommand = end;
    finish(TransferResult::Status::Failed);
}

void Transfer::finish(TransferResult::Status status) {
    if (!running_) return;
    running_ = false;
    grace_->stop();
    disconnect(connection_);
    result_.verified = verifying_ && (status == TransferResult::Status::Done || status == TransferResult::Status::Differences);
    // An echo that carried other values leaves only the read-back to say
    // what the controller holds; without one, the transfer is not done.
    if (status == TransferResult::Status::Done && result_.mismatches > 0 && !result_.verified)
        status = TransferResult::Status::Failed;
    result_.status = status;
    result_.seconds = startedMs_ >= 0 ? (session_.clock().nowMs() - startedMs_) / 1000.0 : 0;
    if (next_ < steps_.size()) {
        if (result_.failedCommand) {
            result_.failedProject = steps_[next_].project;
            result_.failedSegment = steps_[next_].segment;
        }
        // The project the transfer stopped in, if it had begun it.
        if (const ProjectOutcome* o = outcomeOf(steps_[next_].project);
            o && o->state == ProjectOutcome::State::Untouched && !steps_[next_].onRead && result_.commandsSent > 0)
            setState(o->project, ProjectOutcome::State::Stopped);
    }
    if (status != TransferResult::Status::Refused) result_.summary = resultSummary(result_);
    emit finished(result_);
}

QString resultSummary(const TransferResult& r) {
    const QString what = r.what.isEmpty() ? QString() : r.what + QCoreApplication::translate("Transfer", "：");
    QString figures = QCoreApplication::translate("Transfer", "（%1 条命令，重发 %2 次，%3 秒）").arg(r.commandsSent).arg(r.retries).arg(r.seconds, 0, 'f', 2);
    if (r.mismatches > 0) figures += QCoreApplication::translate("Transfer", "，%1 个应答与所发命令不符").arg(r.mismatches);
    const QString unsaved = r.unsavedWrites ? QCoreApplication::translate("Transfer", "工程参数保存命令未发送，控制器中未保存的参数可能已被改动。") : QString();
    const bool writes = !r.written.empty();
    const bool same = writes && std::all_of(r.written.begin(), r.written.end(), [](const ProjectOutcome& o) {
        return o.state == ProjectOutcome::State::Same;
    });
    QString stopped;  // which projects were done, for a write or restore that did not finish
    if (writes && r.written.size() > 1) stopped = QCoreApplication::translate("Transfer", "。") + writtenText(r.written);
    switch (r.status) {
    case TransferResult::Status::Done:
        if (same) return what + QCoreApplication::translate("Transfer", "控制器已与文件一致") + figures;
        if (writes) return what + (r.verified ? QCoreApplication::translate("Transfer", "完成，已校验") : QCoreApplication::translate("Transfer", "完成，未校验")) + figures;
        return what + QCoreApplication::translate("Transfer", "完成") + figures;
    case TransferResult::Status::Refused:
        return r.summary;
    case TransferResult::Status::Differences:
        return what + QCoreApplication::translate("Transfer", "发现 %1 处不同").arg(r.differences.size()) + figures + stopped;
    case TransferResult::Status::Cancelled: {
        const QString cancelled = r.saveSent && writes ? QCoreApplication::translate("Transfer", "已保存，校验被取消") : QCoreApplication::translate("Transfer", "已取消");
        return what + cancelled + figures + stopped + (unsaved.isEmpty() ? QString() : QCoreApplication::translate("Transfer", "：") + unsaved);
    }
    case TransferResult::Status::Failed:
    case TransferResult::Status::PortLost: {
        QString where;
        if (r.failedCommand) {
            const CommandEnd& end = *r.failedCommand;
            // The command in the words of the window: what it set, and the segment it was for.
            where = QCoreApplication::translate("Transfer", "停在命令“%1”").arg(describeFrame(end.frame));
            if (r.failedProject > 0) where += QCoreApplication::translate("Transfer", "，工程 %1").arg(r.failedProject);
            if (r.failedSegment > 0 && !commandInfo(end.command).segmentAddressed)
                where += QCoreApplication::translate("Transfer", "，第 %1 段").arg(r.failedSegment);
            where += QCoreApplication::translate("Transfer", "：") + failureMessage(end);
        } else if (r.status == TransferResult::Status::Failed && r.mismatches > 0) {
            where = QCoreApplication::translate("Transfer", "未完成：控制器的应答与所发命令不符，且未经校验");
        } else {
            where = QCoreApplication::translate("Transfer", "串口已关闭");
        }
        return what + where + figures + stopped + (unsaved.isEmpty() ? QString() : QCoreApplication::translate("Transfer", " ") + unsaved);
    }
    }
    return {};
}

QJsonArray differencesJson(const std::vector<Difference>& differences) {
    QJsonArray out;
    for (const Difference& d : differences) {
        QJsonObject j;
        j.insert(QStringLiteral("project"), d.project);
        j.insert(QStringLiteral("segment"), d.segment);
        j.insert(QStringLiteral("field"), QString::fromLatin1(limitOf(d.param).key));
        j.insert(QStringLiteral("expected"), shownValue(d.param, d.expected));
        j.insert(QStringLiteral("found"), shownValue(d.param, d.found));
        j.insert(QStringLiteral("text"), differenceText(d));
        out.append(j);
    }
    return out;
}

QStringList limitWarnings(const std::vector<Project>& projects) {
    QStringList out;
    for (const Project& p : projects) {
        const auto warn = [&](int segment, Param param, std::int64_t v) {
            if (accepts(param, v)) return;
            QString where = QCoreApplication::translate("Transfer", "工程 %1").arg(p.number);
            if (segment > 0) where += QCoreApplication::translate("Transfer", " 第 %1 段").arg(segment);
            out << QCoreApplication::translate("Transfer", "%1 %2 = %3").arg(where, fieldName(param), shownText(param, v));
        };
        bool blank = p.segments.empty() && !p.heldCount;
        for (Param q : headerParams()) blank = blank && p.headerValue(q) == 0;
        // A cleared project holds what the clear left: nothing to warn of.
        if (blank) continue;
        for (Param q : headerParams()) warn(0, q, p.headerValue(q));
        if (p.heldCount) warn(0, Param::SegmentCount, *p.heldCount);
        for (std::size_t i = 0; i < p.segments.size(); ++i)
            for (Param q : segmentParams()) warn(static_cast<int>(i + 1), q, p.segments[i].value(q));
    }
    return out;
}

QString partialBackupNote(const std::vector<Project>& projects) {
    const auto all = static_cast<std::size_t>(limitOf(Param::ProjectNumber).hi - limitOf(Param::ProjectNumber).lo + 1);
    if (projects.size() >= all) return {};
    std::vector<int> held;
    for (const Project& p : projects) held.push_back(p.number);
    std::sort(held.begin(), held.end());
    return QCoreApplication::translate("Transfer", "备份中只有 %1 个工程：%2").arg(held.size()).arg(numbers(held));
}

QString writtenText(const std::vector<ProjectOutcome>& written) {
    std::vector<int> done, stoppedIn, untouched;
    for (const ProjectOutcome& o : written) {
        switch (o.state) {
        case ProjectOutcome::State::Saved:
        case ProjectOutcome::State::Verified:
        case ProjectOutcome::State::Different:
        case ProjectOutcome::State::Same: done.push_back(o.project); break;
        case ProjectOutcome::State::Stopped: stoppedIn.push_back(o.project); break;
        case ProjectOutcome::State::Untouched: untouched.push_back(o.project); break;
        }
    }
    QStringList parts;
    if (!done.empty()) parts << QCoreApplication::translate("Transfer", "已写入并保存：%1").arg(numbers(done));
    if (!stoppedIn.empty()) parts << QCoreApplication::translate("Transfer", "停在：%1（未保存）").arg(numbers(stoppedIn));
    if (!untouched.empty()) parts << QCoreApplication::translate("Transfer", "未写入：%1").arg(numbers(untouched));
    return parts.join(QCoreApplication::translate("Transfer", "；"));
}

}  // namespace stepper
