/*
 * Puts a TransferResult into sentences and JSON, without using the session that produced it.
 * resultLine() words success and differences itself and hands other ends to resultMessage(), which
 * may add a note on the missing save to what resultSummary() says. These share smaller pieces for
 * the figures, the projects reached and the first few differences. Separate helpers word what a
 * backup holds and which of its values lie outside the limits. The functions keep no state, so
 * they can be called in any order, and they look up their translations at each call.
 */
#include "session/transfer_text.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>

#include "model/commands.h"
#include "model/limits.h"
#include "session/messages.h"

namespace stepper {

namespace {

// Keeps the order it is given; a caller that wants the numbers ascending sorts them first.
QString numbers(const std::vector<int>& list) {
    QStringList out;
    for (int n : list) out << QString::number(n);
    return out.join(QStringLiteral(", "));
}

// Project numbers as runs: "1–5, 8, 10–12".
QString numberRuns(std::vector<int> list) {
    // The list is taken by value, so sorting it leaves the caller's order alone.
    std::sort(list.begin(), list.end());
    QStringList runs;
    // j runs on while the next number is one higher. For 1, 2, 3, 8 the first pass stops at index
    // 2 and gives "1–3", the second gives "8". A repeated number starts a run of its own.
    for (std::size_t i = 0; i < list.size();) {
        std::size_t j = i;
        while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
        runs << (j == i ? QString::number(list[i]) : QStringLiteral("%1–%2").arg(list[i]).arg(list[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

// How many differences a window's result line names.
constexpr int kDifferencesOnTheLine = 3;

}  // namespace

QString figures(const TransferResult& r) {
    QString out = QCoreApplication::translate("Transfer", "（%1 条命令，重发 %2 次，%3 秒）")
                      .arg(r.commandsSent)
                      .arg(r.retries)
                      .arg(r.seconds, 0, 'f', 2);
    // Added behind the closing bracket, and only when there is a mismatch to tell of.
    if (r.mismatches > 0) out += QCoreApplication::translate("Transfer", "，%1 个应答与所发命令不符").arg(r.mismatches);
    return out;
}

QString resultSummary(const TransferResult& r) {
    // A reason replaces the whole summary, figures included. A refused project is worded here and
    // does not reach the switch.
    if (!r.reason.isNull()) return r.reason.text();
    const QString asked = r.what.text();
    // The colon goes with the request's wording, so a result without one does not begin with a
    // lone colon.
    const QString what = asked.isEmpty() ? QString() : asked + QCoreApplication::translate("Transfer", "：");
    // The local name hides the function, hence the qualified call.
    const QString figures = stepper::figures(r);
    const QString unsaved = r.unsavedWrites ? QCoreApplication::translate("Transfer", "工程参数保存命令未发送，控制器中未保存的参数可能已被改动。") : QString();
    const bool writes = !r.written.empty();
    // all_of() is true for an empty list, so without the test for writes a read or a verify would
    // be told as a project already held.
    const bool same = writes && std::all_of(r.written.begin(), r.written.end(), [](const ProjectOutcome& o) {
        return o.state == ProjectOutcome::State::Same;
    });
    QString stopped;  // which projects were done, for a write or restore that did not finish
    // For one project the list is left out; with several it tells which were saved, which was
    // stopped in and which were not reached.
    if (writes && r.written.size() > 1) stopped = QCoreApplication::translate("Transfer", "。") + writtenText(r.written);
    switch (r.status) {
    case TransferResult::Status::Done:
        // Must come before the test for writes, which is true here as well.
        if (same) return what + QCoreApplication::translate("Transfer", "控制器已与文件一致") + figures;
        if (writes) return what + (r.verified ? QCoreApplication::translate("Transfer", "完成，已校验") : QCoreApplication::translate("Transfer", "完成，未校验")) + figures;
        return what + QCoreApplication::translate("Transfer", "完成") + figures;
    case TransferResult::Status::Refused:
        // Leads to the empty string at the end, for a refusal that carries no reason.
        break;  // told by its reason
    case TransferResult::Status::Differences:
        // translate() fills %n from its last argument, here the number of differing values, not of
        // projects.
        return what + QCoreApplication::translate("Transfer", "发现 %n 处不同", nullptr, int(r.differences.size())) + figures + stopped;
    case TransferResult::Status::Cancelled: {
        const QString cancelled = r.saveSent && writes ? QCoreApplication::translate("Transfer", "已保存，校验被取消") : QCoreApplication::translate("Transfer", "已取消");
        return what + cancelled + figures + stopped + (unsaved.isEmpty() ? QString() : QCoreApplication::translate("Transfer", "：") + unsaved);
    }
    case TransferResult::Status::Failed:
    case TransferResult::Status::PortLost: {
        QString where;
        // Empty when the session did not take the command, or when every command was acknowledged
        // but a mismatch was left unverified; the branches below word those ends.
        if (r.failedCommand) {
            const CommandEnd& end = *r.failedCommand;
            // The command in the words of the window: what it set, and the segment it was for.
            where = QCoreApplication::translate("Transfer", "停在命令“%1”").arg(describeFrame(end.frame));
            // Project 0 means the command belonged to no project, as with a single command.
            if (r.failedProject > 0) where += QCoreApplication::translate("Transfer", "，工程 %1").arg(r.failedProject);
            // For a command that addresses a segment, the segment is left to describeFrame(), so
            // that it is not named twice.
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
        // The field goes in under its key from limitOf(), while the text entry carries the worded
        // form of the same difference.
        j.insert(QStringLiteral("field"), QString::fromLatin1(limitOf(d.param).key));
        // Expected and found pass through shownValue() with the same parameter, so the two can be
        // compared directly.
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
        // Segment 0 stands for the project as a whole and is left out of the wording.
        const auto warn = [&](int segment, Param param, std::int64_t v) {
            if (accepts(param, v)) return;
            QString where = QCoreApplication::translate("Transfer", "工程 %1").arg(p.number);
            if (segment > 0) where += QCoreApplication::translate("Transfer", " 第 %1 段").arg(segment);
            out << QCoreApplication::translate("Transfer", "%1 %2 = %3").arg(where, fieldName(param), shownText(param, v));
        };
        // Blank takes all three: no segments, no held segment count, and every header value 0. A
        // project with zero headers that still reports a count is checked like any other.
        bool blank = p.segments.empty() && !p.heldCount;
        for (Param q : headerParams()) blank = blank && p.headerValue(q) == 0;
        // A cleared project holds what the clear left: nothing to warn of.
        if (blank) continue;
        for (Param q : headerParams()) warn(0, q, p.headerValue(q));
        // The count is optional, so it is read only when the project has one.
        if (p.heldCount) warn(0, Param::SegmentCount, *p.heldCount);
        // Segments are stored from index 0 but shown from 1: the entry at i = 0 is warned of as
        // segment 1.
        for (std::size_t i = 0; i < p.segments.size(); ++i)
            for (Param q : segmentParams()) warn(static_cast<int>(i + 1), q, p.segments[i].value(q));
    }
    return out;
}

QString partialBackupNote(const std::vector<Project>& projects) {
    // Both limits are valid project numbers, hence the + 1: a range of 1 to 10 would make 10
    // projects.
    const auto all = static_cast<std::size_t>(limitOf(Param::ProjectNumber).hi - limitOf(Param::ProjectNumber).lo + 1);
    // Compares how many projects there are, not which numbers they have.
    if (projects.size() >= all) return {};
    std::vector<int> held;
    for (const Project& p : projects) held.push_back(p.number);
    // The backup may list its projects in another order; the note names them ascending.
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
        // Different belongs here because the project was written and saved before the read-back
        // disagreed. Same belongs here because the controller already held it, although nothing
        // was sent.
        case ProjectOutcome::State::Same: done.push_back(o.project); break;
        case ProjectOutcome::State::Stopped: stoppedIn.push_back(o.project); break;
        case ProjectOutcome::State::Untouched: untouched.push_back(o.project); break;
        }
    }
    QStringList parts;
    // Groups without a project are left out. Project 1 saved, 2 stopped and 3 untouched read
    // "已写入并保存：1；停在：2（未保存）；未写入：3".
    if (!done.empty()) parts << QCoreApplication::translate("Transfer", "已写入并保存：%1").arg(numbers(done));
    if (!stoppedIn.empty()) parts << QCoreApplication::translate("Transfer", "停在：%1（未保存）").arg(numbers(stoppedIn));
    if (!untouched.empty()) parts << QCoreApplication::translate("Transfer", "未写入：%1").arg(numbers(untouched));
    return parts.join(QCoreApplication::translate("Transfer", "；"));
}

QStringList differenceLines(const std::vector<Difference>& differences, int few) {
    QStringList lines;
    for (const Difference& d : differences) {
        // Tested before a line is added, so a limit of 0 leaves just the line that counts the
        // rest. A negative limit is not reached, and all differences are listed.
        if (lines.size() == few) break;
        lines << differenceText(d);
    }
    // Worked out before the closing line is added, which would otherwise count as a difference.
    // With 5 differences and a limit of 3 this gives 2.
    const auto others = static_cast<qsizetype>(differences.size()) - lines.size();
    if (others > 0) lines << QCoreApplication::translate("Transfer", "…另有 %1 处").arg(others);
    return lines;
}

QString resultMessage(const TransferAsked& asked, const TransferResult& r) {
    // Only these two jobs send a save, so only they can have one missing. A changed-only write
    // whose first read failed gets the note: one command was sent, but no set command was
    // acknowledged. When unsavedWrites is set, the summary already says that the save did not go
    // out.
    const bool writes = asked.job == Desk::Job::Write || asked.job == Desk::Job::Restore;
    // A write that stopped before any set command was acknowledged: the
    // summary has nothing unsaved to warn of, but the save was not sent either.
    if (!r.ok() && writes && !r.saveSent && !r.unsavedWrites && r.commandsSent > 0 &&
        r.status != TransferResult::Status::Refused)
        return resultSummary(r) + QCoreApplication::translate("Transfer", " 工程参数保存命令未发送。");
    return resultSummary(r);
}

QString resultLine(const TransferAsked& asked, const TransferResult& r) {
    const int n = asked.project;
    std::vector<int> projects;
    // A restore covers several projects, so their numbers come from the result; asked.project
    // holds just one.
    for (const ProjectOutcome& o : r.written) projects.push_back(o.project);
    // Handled before the test for ok(), which is false for differences too and would send them to
    // the general message.
    if (r.status == TransferResult::Status::Differences) {
        QString head;
        switch (asked.job) {
        case Desk::Job::Write:
            // translate() puts in the count for %n first; arg() then fills %1 with the project.
            head = QCoreApplication::translate("Transfer", "已写入工程 %1，校验发现 %n 处不同：", nullptr, int(r.differences.size())).arg(n);
            break;
        case Desk::Job::Restore:
            head = QCoreApplication::translate("Transfer", "已恢复工程 %1，校验发现 %n 处不同：", nullptr, int(r.differences.size()))
                       .arg(numberRuns(projects));
            break;
        default:
            // Reached for a verify, where nothing was written, so the line only says that the two
            // sides differ.
            head = QCoreApplication::translate("Transfer", "工程 %1 与控制器有 %n 处不同：", nullptr, int(r.differences.size())).arg(n);
            break;
        }
        // This line carries the first three differences in place of the figures.
        return head + differenceLines(r.differences, kDifferencesOnTheLine).join(QCoreApplication::translate("Transfer", "；"));
    }
    if (!r.ok()) return resultMessage(asked, r);
    // The first entry is enough: only write() sets Same, and it lists a single project. Reads and
    // verifies have an empty list, so that is tested first.
    const bool same = !r.written.empty() && r.written.front().state == ProjectOutcome::State::Same;
    QString text;
    switch (asked.job) {
    case Desk::Job::Read: text = QCoreApplication::translate("Transfer", "已读取工程 %1").arg(n); break;
    case Desk::Job::Write:
        // Tested before changedOnly, because only a changed-only write can end this way and it
        // should not claim to have written anything.
        if (same) text = QCoreApplication::translate("Transfer", "控制器中的工程 %1 已与工程表一致，未发送改动").arg(n);
        else if (asked.changedOnly)
            text = (r.verified ? QCoreApplication::translate("Transfer", "已写入工程 %1 的改动并校验")
                               : QCoreApplication::translate("Transfer", "已写入工程 %1 的改动"))
                       .arg(n);
        else
            text = (r.verified ? QCoreApplication::translate("Transfer", "已写入工程 %1 并校验")
                               : QCoreApplication::translate("Transfer", "已写入工程 %1"))
                       .arg(n);
        break;
    case Desk::Job::Verify: text = QCoreApplication::translate("Transfer", "工程 %1 已校验，控制器与工程表一致").arg(n); break;
    case Desk::Job::Backup:
        // The file name is filled in last, so a percent sign and digit in it are not taken for a
        // place marker.
        text = QCoreApplication::translate("Transfer", "已备份 %1 个工程到 %2").arg(r.projects.size()).arg(asked.backupFile);
        break;
    case Desk::Job::Restore:
        text = (r.verified ? QCoreApplication::translate("Transfer", "已恢复工程 %1 并校验")
                           : QCoreApplication::translate("Transfer", "已恢复工程 %1"))
                   .arg(numberRuns(projects));
        break;
    // Returns directly, because resultSummary() already ends in the figures and they would
    // otherwise appear twice.
    case Desk::Job::None: return resultSummary(r);
    }
    return text + figures(r);
}

QString backupWarningText(const std::vector<Project>& projects) {
    const QStringList warnings = limitWarnings(projects);
    if (warnings.isEmpty()) return {};
    // The text opens with a full stop because it continues the sentence of a finished backup.
    // Being empty without warnings, it can be appended unconditionally.
    return QCoreApplication::translate("Transfer", "。以下参数超出窗口的范围，已按原样备份：%1")
        .arg(warnings.join(QCoreApplication::translate("Transfer", "；")));
}

}  // namespace stepper
