#pragma once
// How a transfer ended, in words: one place for the window's result line
// and message, the command line's report and the records' summary. The
// figures, the projects written and the differences read the same
// wherever they are shown.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/project.h"
#include "session/desk.h"
#include "session/transfer.h"

namespace stepper {

// "（112 条命令，重发 0 次，2.86 秒）", with the echoes that carried other
// values when there were any.
QString figures(const TransferResult& result);
// How the result reads: "写入工程 3：完成，已校验（112 条命令，重发 0 次，2.86 秒）".
QString resultSummary(const TransferResult& result);
// The projects of a write or restore in words: "已保存：1, 2；停在：3；未写入：4, 5".
QString writtenText(const std::vector<ProjectOutcome>& written);
// The first `few` differences, each as differenceText() says it, then
// "…另有 n 处" for the rest.
QStringList differenceLines(const std::vector<Difference>& differences, int few);
// The differences as JSON: project, segment, field (the file's key),
// expected, found, and text (as differenceText).
QJsonArray differencesJson(const std::vector<Difference>& differences);
// The values of what a controller held that the window would refuse, one
// line each ("工程 2 第 1 段 电机启动速度（频率） = 0"): a backup keeps and
// restores them, and says so.
QStringList limitWarnings(const std::vector<Project>& projects);
// "备份中只有 3 个工程：1, 2, 5" when a backup does not hold every project;
// empty when it does.
QString partialBackupNote(const std::vector<Project>& projects);

// What a window asked for: the job, the project of a read, write or
// verify, whether a write sends only what changed, and the file a backup
// goes to.
struct TransferAsked {
    Desk::Job job = Desk::Job::None;
    int project = 0;
    bool changedOnly = false;
    QString backupFile;
};
// The sentence a window says when the transfer it started ended: the
// summary, and for a write that stopped before its save, that the save
// was not sent.
QString resultMessage(const TransferAsked& asked, const TransferResult& result);
// The one line a window shows for it: "已写入工程 3 并校验（…）", "工程 3 与
// 控制器有 2 处不同：…" naming the first few, or the message when it failed.
QString resultLine(const TransferAsked& asked, const TransferResult& result);
// "。以下参数超出窗口的范围，已按原样备份：…" after a backup that kept such
// values; empty when it kept none.
QString backupWarningText(const std::vector<Project>& projects);

}  // namespace stepper
