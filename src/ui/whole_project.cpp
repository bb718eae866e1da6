#include "whole_project.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <variant>

#include "model/commands.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "session/messages.h"
#include "ui/project_sheet.h"
#include "ui/prompts.h"

namespace stepper::ui {

namespace {

constexpr int kRecentFiles = 8;

QString fileFilter() { return QCoreApplication::translate("WholeProject", "工程文件 (*.json);;所有文件 (*)"); }

// How many differences the result line names, and the message box.
constexpr int kDifferencesOnTheLine = 3;
constexpr int kDifferencesInTheBox = 10;

// An action of the menu and the tool bar alike: the menu shows its name with
// its key, the tool bar without ("只写入改动(&C)" and "只写入改动").
void nameAction(QAction* action, const QString& text) {
    action->setText(text);
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(QChar(0x2026)).remove(QLatin1Char('&'));
    action->setIconText(bare.trimmed());
}

QAction* controllerAction(const char* name, QObject* parent) {
    auto* action = new QAction(parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Project numbers as runs: "1–5, 8, 10–12".
QString numberRuns(std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    QStringList runs;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        runs << (j == i ? QString::number(numbers[i]) : QStringLiteral("%1–%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

// "（112 条命令，2.9 秒）", the retries when there were any.
QString figures(const TransferResult& r) {
    if (r.retries > 0)
        return QCoreApplication::translate("WholeProject", "（%1 条命令，重发 %2 次，%3 秒）")
            .arg(r.commandsSent)
            .arg(r.retries)
            .arg(r.seconds, 0, 'f', 1);
    return QCoreApplication::translate("WholeProject", "（%1 条命令，%2 秒）").arg(r.commandsSent).arg(r.seconds, 0, 'f', 1);
}

// One difference as the sheet shows its values: "第 3 段 电机运行速度（RPM）：
// 表中 650，控制器中 603". A restore's come from its backup, each of its project.
QString differenceLine(const Difference& d, bool fromBackup) {
    QString where = fieldName(d.param);
    if (d.segment > 0) where = QCoreApplication::translate("WholeProject", "第 %1 段 %2").arg(d.segment).arg(where);
    const QString expected = cellText(d.param, d.expected);
    const QString found = cellText(d.param, d.found);
    if (fromBackup)
        return QCoreApplication::translate("WholeProject", "工程 %1 %2：备份中 %3，控制器中 %4").arg(d.project).arg(where, expected, found);
    return QCoreApplication::translate("WholeProject", "%1：表中 %2，控制器中 %3").arg(where, expected, found);
}

// The first `few` differences named, then "…另有 n 处".
QStringList differenceLines(const std::vector<Difference>& differences, bool fromBackup, int few) {
    QStringList lines;
    for (const Difference& d : differences) {
        if (lines.size() == few) break;
        lines << differenceLine(d, fromBackup);
    }
    const auto others = static_cast<qsizetype>(differences.size()) - lines.size();
    if (others > 0) lines << QCoreApplication::translate("WholeProject", "…另有 %1 处").arg(others);
    return lines;
}

bool written(ProjectOutcome::State state) {
    return state == ProjectOutcome::State::Saved || state == ProjectOutcome::State::Verified ||
           state == ProjectOutcome::State::Different || state == ProjectOutcome::State::Same;
}

// A restore that did not finish: which projects it restored, and where it
// stopped ("已恢复工程 1–5；工程 6 第 2 段 时失败：…；未恢复：7–15").
QString restoreStoppedText(const TransferResult& r) {
    std::vector<int> done, untouched;
    int stoppedIn = 0;
    for (const ProjectOutcome& o : r.written) {
        if (written(o.state)) done.push_back(o.project);
        else if (o.state == ProjectOutcome::State::Stopped) stoppedIn = o.project;
        else untouched.push_back(o.project);
    }
    const int project = r.failedProject > 0 ? r.failedProject : stoppedIn;
    QStringList parts;
    if (!done.empty()) parts << QCoreApplication::translate("WholeProject", "已恢复工程 %1").arg(numberRuns(done));
    QString where;
    if (r.status == TransferResult::Status::Cancelled) {
        where = project > 0 ? QCoreApplication::translate("WholeProject", "工程 %1 时取消，该工程未保存").arg(project)
                            : QCoreApplication::translate("WholeProject", "已取消");
    } else if (r.failedCommand) {
        if (r.failedCommand->command == Command::ReadProject)
            where = QCoreApplication::translate("WholeProject", "校验工程 %1 时失败").arg(project);
        else if (r.failedSegment > 0)
            where = QCoreApplication::translate("WholeProject", "工程 %1 第 %2 段 时失败").arg(project).arg(r.failedSegment);
        else
            where = QCoreApplication::translate("WholeProject", "工程 %1 时失败").arg(project);
        where += QCoreApplication::translate("WholeProject", "：") + failureMessage(*r.failedCommand);
    } else {
        where = r.summary;
    }
    parts << where;
    if (!untouched.empty()) parts << QCoreApplication::translate("WholeProject", "未恢复：%1").arg(numberRuns(untouched));
    return parts.join(QCoreApplication::translate("WholeProject", "；"));
}

}  // namespace

WholeProject::WholeProject(Desk& desk, RecordKeeper& keeper, Prompts& prompts, QWidget* window)
    : QObject(window), desk_(desk), keeper_(keeper), prompts_(prompts), window_(window) {
    // Queued: a modal progress dialog handles events inside setValue(),
    // which must not run inside the transfer sending its next command.
    connect(&desk_, &Desk::progress, this, &WholeProject::onProgress, Qt::QueuedConnection);
    connect(&desk_, &Desk::projectRead, this, &WholeProject::onProjectRead);
    connect(&desk_, &Desk::transferFinished, this, &WholeProject::onFinished);
    connect(&desk_, &Desk::commandEnded, this, &WholeProject::onCommandEnded);

    read_ = controllerAction("readFromControllerAction", this);
    write_ = controllerAction("writeToControllerAction", this);
    writeChanged_ = controllerAction("writeChangesAction", this);
    verify_ = controllerAction("verifyAction", this);
    retranslate();
    connect(read_, &QAction::triggered, this, &WholeProject::readFromController);
    connect(write_, &QAction::triggered, this, [this] { writeWholeProject(false); });
    connect(writeChanged_, &QAction::triggered, this, [this] { writeWholeProject(true); });
    connect(verify_, &QAction::triggered, this, &WholeProject::verify);
    connect(&desk_, &Desk::stateChanged, this, &WholeProject::updateActions);
    updateActions();
}

void WholeProject::retranslate() {
    nameAction(read_, QCoreApplication::translate("WholeProject", "从控制器读取(&R)…"));
    nameAction(write_, QCoreApplication::translate("WholeProject", "写入控制器(&W)"));
    nameAction(writeChanged_, QCoreApplication::translate("WholeProject", "只写入改动(&C)"));
    nameAction(verify_, QCoreApplication::translate("WholeProject", "校验(&V)"));
    if (!sheet_) return;
    if (auto* save = sheet_->findChild<QAction*>(QStringLiteral("sheetSaveAction")))
        save->setText(QCoreApplication::translate("WholeProject", "保存"));
    if (auto* open = sheet_->findChild<QAction*>(QStringLiteral("sheetOpenAction")))
        open->setText(QCoreApplication::translate("WholeProject", "打开工程文件"));
}

QList<QAction*> WholeProject::controllerActions() const { return {read_, write_, writeChanged_, verify_}; }

// The actions wait while a transfer runs and while the port is closed; a
// single command on the line is brief, and a press then is told why not.
void WholeProject::updateActions() {
    const Desk::State state = desk_.state();
    const bool may = state != Desk::State::PortClosed && state != Desk::State::Transfer;
    for (QAction* a : controllerActions()) a->setEnabled(may);
}

WholeProject::~WholeProject() = default;

ProjectSheet& WholeProject::sheet() {
    if (!sheet_) {
        sheet_ = new ProjectSheet(window_);
        connect(sheet_, &ProjectSheet::showInForm, this, [this](int segment) {
            if (const auto p = sheet_->project()) emit showInForm(*p, segment);
            else prompts_.say(sheet_->firstProblem());
        });
        // The sheet is a window of its own: the file keys work there too.
        auto* save = new QAction(sheet_);
        save->setObjectName(QStringLiteral("sheetSaveAction"));
        save->setShortcut(QKeySequence::Save);
        connect(save, &QAction::triggered, this, [this] { this->save(); });
        auto* open = new QAction(sheet_);
        open->setObjectName(QStringLiteral("sheetOpenAction"));
        open->setShortcut(QKeySequence::Open);
        connect(open, &QAction::triggered, this, &WholeProject::openWithDialog);
        sheet_->addActions({save, open});
        sheet_->toolBar()->addActions(controllerActions());
        retranslate();  // names the sheet's own actions
    }
    sheet_->show();
    sheet_->raise();
    return *sheet_;
}

QString WholeProject::projectFolder() {
    const QString last = QSettings().value(QStringLiteral("lastFolder")).toString();
    return last.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : last;
}

QStringList WholeProject::recentFiles() const { return QSettings().value(QStringLiteral("recentFiles")).toStringList(); }

void WholeProject::remember(const QString& path) {
    QSettings settings;
    QStringList recent = recentFiles();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentFiles) recent.removeLast();
    settings.setValue(QStringLiteral("recentFiles"), recent);
    settings.setValue(QStringLiteral("lastFolder"), QFileInfo(absolute).absolutePath());
    emit recentFilesChanged();
}

bool WholeProject::mayDiscard(const QString& instead) {
    if (!sheet_ || !sheet_->dirty()) return true;
    QString question = QCoreApplication::translate("WholeProject", "工程表有未保存的修改，要先保存吗？");
    if (!instead.isEmpty()) question = instead + QLatin1Char('\n') + question;
    switch (prompts_.askSaveFirst(question)) {
    case Prompts::Choice::Save: return save();
    case Prompts::Choice::Discard: return true;
    case Prompts::Choice::Cancel: break;
    }
    return false;
}

// ---- Files ---------------------------------------------------------------------

void WholeProject::newProject() {
    if (!mayDiscard()) return;
    sheet().setProject(startingProject());
    sheet().setFilePath(QString());
    sheet().clearResult();
}

bool WholeProject::openFile(const QString& path) {
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        prompts_.say(e->text());
        return false;
    }
    const auto parsed = projectsFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        prompts_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()));
        return false;
    }
    const FileProjects& file = std::get<FileProjects>(parsed);
    if (file.isBackup) {
        remember(path);
        showBackup(path, file.projects);
        return true;
    }
    if (!mayDiscard()) return false;
    sheet().setProject(file.projects.front());
    sheet().setFilePath(QFileInfo(path).absoluteFilePath());
    sheet().clearResult();
    remember(path);
    prompts_.showStatus(QCoreApplication::translate("WholeProject", "已打开 %1").arg(QFileInfo(path).fileName()));
    return true;
}

// The question about unsaved changes comes once the file is chosen (and
// only for a project file: a backup leaves the sheet as it is).
void WholeProject::openWithDialog() {
    const QString path = QFileDialog::getOpenFileName(window_, QCoreApplication::translate("WholeProject", "打开工程文件"), projectFolder(), fileFilter());
    if (!path.isEmpty()) openFile(path);
}

bool WholeProject::save() {
    if (sheet().filePath().isEmpty()) {
        saveAsWithDialog();
        return !sheet().dirty();
    }
    return saveAs(sheet().filePath());
}

bool WholeProject::saveAs(const QString& path) {
    const std::optional<Project> project = sheet().project();
    if (!project) {
        prompts_.say(QCoreApplication::translate("WholeProject", "工程表中有不合理的参数，不能保存：%1").arg(sheet().firstProblem()));
        return false;
    }
    if (const auto error = writeFileAtomically(path, projectToJson(*project))) {
        prompts_.say(error->text());
        return false;
    }
    sheet().setFilePath(QFileInfo(path).absoluteFilePath());
    sheet().setDirty(false);
    remember(path);
    prompts_.showStatus(QCoreApplication::translate("WholeProject", "已保存 %1").arg(QFileInfo(path).fileName()));
    return true;
}

QString WholeProject::suggestedSavePath() {
    if (!sheet().filePath().isEmpty()) return sheet().filePath();
    const QString number = sheet().headerField(Param::ProjectNumber)->text().trimmed();
    const Checked n = checkText(Param::ProjectNumber, number);
    const QString name = n.ok() ? QCoreApplication::translate("WholeProject", "工程%1.json").arg(*n.wire)
                                : QCoreApplication::translate("WholeProject", "工程.json");
    return QDir(projectFolder()).filePath(name);
}

void WholeProject::saveAsWithDialog() {
    const QString path = QFileDialog::getSaveFileName(window_, QCoreApplication::translate("WholeProject", "另存为"),
                                                      suggestedSavePath(), fileFilter());
    if (!path.isEmpty()) saveAs(path);
}

// ---- The controller ----------------------------------------------------------------

// Shows the progress dialog for a transfer about to start.
void WholeProject::begin(const QString& what) {
    backingUp_ = false;
    if (!progress_) {
        progress_ = new QProgressDialog(window_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        connect(progress_, &QProgressDialog::canceled, &desk_, &Desk::cancel);
    }
    // Over the window the action came from: the sheet, when it is in front.
    QWidget* host = sheet_ && sheet_->isActiveWindow() ? static_cast<QWidget*>(sheet_) : window_;
    if (progress_->parentWidget() != host) progress_->setParent(host, progress_->windowFlags());
    progress_->setCancelButtonText(QCoreApplication::translate("WholeProject", "取消"));  // in the language now in use
    progress_->setWindowTitle(what);
    progress_->setLabelText(what);
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->show();
    prompts_.showStatus(what);
    if (sheet_) sheet_->clearResult();
}

std::optional<Project> WholeProject::writableProject() {
    if (!sheet_) {
        prompts_.say(QCoreApplication::translate("WholeProject", "请先打开工程文件或读取整个工程"));
        return std::nullopt;
    }
    const std::optional<Project> project = sheet_->project();
    if (!project) prompts_.say(sheet_->writeRefusal());
    return project;
}

// The busy rule, asked of the desk before any question or dialog; the
// user is told why not.
bool WholeProject::lineIsFree() {
    const QString why = desk_.refusal();
    if (why.isEmpty()) return true;
    prompts_.say(why);
    return false;
}

void WholeProject::readFromController() {
    if (!lineIsFree()) return;
    const Limit& numbers = limitOf(Param::ProjectNumber);
    const Checked shown = checkText(Param::ProjectNumber, sheet().headerField(Param::ProjectNumber)->text());
    const int suggested = static_cast<int>(shown.ok() ? *shown.wire : numbers.lo);
    const std::optional<int> chosen =
        prompts_.askNumber(QCoreApplication::translate("WholeProject", "从控制器读取"), QCoreApplication::translate("WholeProject", "读取哪个工程（%1–%2）：").arg(numbers.lo).arg(numbers.hi), suggested,
                           static_cast<int>(numbers.lo), static_cast<int>(numbers.hi));
    if (chosen) readWholeProject(*chosen);
}

void WholeProject::readWholeProject(int projectNumber) {
    if (!lineIsFree() || !mayDiscard(QCoreApplication::translate("WholeProject", "读取工程 %1 将替换工程表中的内容。").arg(projectNumber))) return;
    jobProject_ = projectNumber;
    begin(QCoreApplication::translate("WholeProject", "读取工程 %1").arg(projectNumber));
    desk_.read(projectNumber);
}

void WholeProject::writeWholeProject(bool changedOnly) {
    if (!lineIsFree()) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    begin(changedOnly ? QCoreApplication::translate("WholeProject", "只写入工程 %1 有改动的参数").arg(project->number)
                      : QCoreApplication::translate("WholeProject", "写入工程 %1").arg(project->number));
    // The record names the sheet's file; its checksum only while the sheet is the file as saved.
    const QString path = sheet().filePath();
    const auto saved = path.isEmpty() || sheet().dirty() ? std::variant<QByteArray, FileError>(QByteArray()) : readFile(path);
    keeper_.setFile(path, std::holds_alternative<QByteArray>(saved) ? std::get<QByteArray>(saved) : QByteArray());
    jobProject_ = project->number;
    changedOnly_ = changedOnly;
    // The form's project follows the one the controller is set up for.
    if (desk_.write(*project, changedOnly)) emit showInForm(*project, std::max(1, sheet_->currentSegment()));
}

void WholeProject::verify() {
    if (!lineIsFree()) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    begin(QCoreApplication::translate("WholeProject", "校验工程 %1").arg(project->number));
    jobProject_ = project->number;
    if (desk_.verify(*project)) emit showInForm(*project, std::max(1, sheet_->currentSegment()));
}

void WholeProject::backupTo(const QString& path) {
    if (!lineIsFree()) return;
    backupPath_ = path;
    begin(QCoreApplication::translate("WholeProject", "备份控制器全部工程"));
    backingUp_ = true;
    desk_.backup();
}

void WholeProject::backupWithDialog() {
    if (!lineIsFree()) return;
    const QString path = QFileDialog::getSaveFileName(window_, QCoreApplication::translate("WholeProject", "备份控制器全部工程"),
                                                      projectFolder() + QStringLiteral("/backup.json"), fileFilter());
    if (!path.isEmpty()) backupTo(path);
}

void WholeProject::restoreFrom(const QString& path) {
    if (!lineIsFree()) return;
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) return prompts_.say(e->text());
    const auto parsed = backupFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        prompts_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()));
        return;
    }
    const auto& projects = std::get<std::vector<Project>>(parsed);
    QString question = QCoreApplication::translate("WholeProject", "确定用备份 %1 中的 %2 个工程覆盖控制器中的工程吗？")
                           .arg(QFileInfo(path).fileName())
                           .arg(projects.size());
    if (const QString partial = partialBackupNote(projects); !partial.isEmpty()) question += QStringLiteral("\n") + partial;
    if (const QStringList warnings = limitWarnings(projects); !warnings.isEmpty())
        question += QStringLiteral("\n") + QCoreApplication::translate("WholeProject", "以下参数超出窗口的范围，将按备份原样写回：") +
                    QStringLiteral("\n") + warnings.join(QStringLiteral("\n"));
    if (!prompts_.ask(question)) return;
    begin(QCoreApplication::translate("WholeProject", "从备份恢复"));
    keeper_.setFile(path, std::get<QByteArray>(bytes));
    desk_.restore(projects);
}

void WholeProject::restoreWithDialog() {
    if (!lineIsFree()) return;
    const QString path = QFileDialog::getOpenFileName(window_, QCoreApplication::translate("WholeProject", "从备份恢复"), projectFolder(), fileFilter());
    if (!path.isEmpty()) restoreFrom(path);
}

void WholeProject::onProgress(int done, int total, int project, int segment, const QString& command) {
    if (!progress_) return;
    QString text;
    if (backingUp_)  // a read a project
        text = QCoreApplication::translate("WholeProject", "第 %1/%2 个工程：%3").arg(done).arg(total).arg(command);
    else if (segment > 0)
        text = QCoreApplication::translate("WholeProject", "工程 %1 第 %2 段：%3").arg(project).arg(segment).arg(command);
    else if (project > 0)
        text = QCoreApplication::translate("WholeProject", "工程 %1：%2").arg(project).arg(command);
    else
        text = command;
    // The words first: a modal dialog's setValue() handles events.
    progress_->setLabelText(text);
    progress_->setRange(0, total);
    progress_->setValue(done - 1);
}

// A whole project read: the sheet shows it, as a project of no file.
void WholeProject::onProjectRead(const Project& project) {
    sheet().setProject(project);
    sheet().setFilePath(QString());
}

void WholeProject::onFinished(const TransferResult& result) {
    if (progress_) progress_->hide();
    const Desk::Job job = desk_.job();
    QString message = result.summary;
    const bool writes = job == Desk::Job::Write || job == Desk::Job::Restore;
    if (!result.ok() && writes && !result.saveSent && !result.unsavedWrites && result.commandsSent > 0 &&
        result.status != TransferResult::Status::Refused)
        message += QCoreApplication::translate("WholeProject", " 工程参数保存命令未发送。");
    // A write that sent anything changed what the controller holds: the
    // marks of an earlier verify no longer say what it holds, whether or not
    // this write was verified (its own differences are marked below).
    if (job == Desk::Job::Write && sheet_ && result.commandsSent > 0) sheet_->markDifferences({});
    switch (result.status) {
    case TransferResult::Status::Done:
        if (job == Desk::Job::Backup) {
            if (const auto error = writeFileAtomically(backupPath_, backupToJson(result.projects))) {
                prompts_.say(error->text());
                break;
            }
            remember(backupPath_);
            if (const QStringList warnings = limitWarnings(result.projects); !warnings.isEmpty())
                message += QCoreApplication::translate("WholeProject", "。以下参数超出窗口的范围，已按原样备份：%1")
                               .arg(warnings.join(QCoreApplication::translate("WholeProject", "；")));
        } else if (job == Desk::Job::Verify && sheet_) {
            sheet_->markDifferences({});
        }
        prompts_.showStatus(message);
        break;
    case TransferResult::Status::Differences: {
        if (sheet_ && job != Desk::Job::Restore) sheet_->markDifferences(result.differences);
        prompts_.showStatus(message);
        const QStringList named = differenceLines(result.differences, job == Desk::Job::Restore, kDifferencesInTheBox);
        prompts_.say(message + QStringLiteral("\n") + named.join(QStringLiteral("\n")));
        break;
    }
    default:
        prompts_.showStatus(message);
        prompts_.say(message);
        break;
    }
    showResult(job, result, message);
}

void WholeProject::showResult(Desk::Job job, const TransferResult& r, const QString& message) {
    if (!sheet_) return;
    using Result = ProjectSheet::Result;
    const int n = jobProject_;
    const bool restore = job == Desk::Job::Restore;
    std::vector<int> projects;
    for (const ProjectOutcome& o : r.written) projects.push_back(o.project);
    if (r.status == TransferResult::Status::Differences) {
        QString head;
        switch (job) {
        case Desk::Job::Write:
            head = QCoreApplication::translate("WholeProject", "已写入工程 %1，校验发现 %2 处不同：").arg(n).arg(r.differences.size());
            break;
        case Desk::Job::Restore:
            head = QCoreApplication::translate("WholeProject", "已恢复工程 %1，校验发现 %2 处不同：")
                       .arg(numberRuns(projects))
                       .arg(r.differences.size());
            break;
        default:
            head = QCoreApplication::translate("WholeProject", "工程 %1 与控制器有 %2 处不同：").arg(n).arg(r.differences.size());
            break;
        }
        const QStringList named = differenceLines(r.differences, restore, kDifferencesOnTheLine);
        sheet_->showResult(head + named.join(QCoreApplication::translate("WholeProject", "；")), Result::Differences);
        return;
    }
    if (!r.ok()) {
        sheet_->showResult(restore && r.status != TransferResult::Status::Refused ? restoreStoppedText(r) + figures(r) : message,
                           Result::Failed);
        return;
    }
    const bool same = !r.written.empty() && r.written.front().state == ProjectOutcome::State::Same;
    QString text;
    switch (job) {
    case Desk::Job::Read: text = QCoreApplication::translate("WholeProject", "已读取工程 %1").arg(n); break;
    case Desk::Job::Write:
        if (same) text = QCoreApplication::translate("WholeProject", "控制器中的工程 %1 已与工程表一致，未发送改动").arg(n);
        else if (changedOnly_)
            text = (r.verified ? QCoreApplication::translate("WholeProject", "已写入工程 %1 的改动并校验")
                               : QCoreApplication::translate("WholeProject", "已写入工程 %1 的改动"))
                       .arg(n);
        else
            text = (r.verified ? QCoreApplication::translate("WholeProject", "已写入工程 %1 并校验")
                               : QCoreApplication::translate("WholeProject", "已写入工程 %1"))
                       .arg(n);
        break;
    case Desk::Job::Verify: text = QCoreApplication::translate("WholeProject", "工程 %1 已校验，控制器与工程表一致").arg(n); break;
    case Desk::Job::Backup:
        text = QCoreApplication::translate("WholeProject", "已备份 %1 个工程到 %2")
                   .arg(r.projects.size())
                   .arg(QFileInfo(backupPath_).fileName());
        break;
    case Desk::Job::Restore:
        text = (r.verified ? QCoreApplication::translate("WholeProject", "已恢复工程 %1 并校验")
                           : QCoreApplication::translate("WholeProject", "已恢复工程 %1"))
                   .arg(numberRuns(projects));
        break;
    case Desk::Job::None: text = message; break;
    }
    sheet_->showResult(text + figures(r), Result::Done);
}

// ---- A backup opened as a file ---------------------------------------------------------

// A small window of the backup's projects: all of them restored through the
// restore, or one opened in the sheet.
void WholeProject::showBackup(const QString& path, const std::vector<Project>& projects) {
    if (backupDialog_) backupDialog_->deleteLater();
    auto* dialog = new QDialog(window_);
    backupDialog_ = dialog;
    dialog->setObjectName(QStringLiteral("backupDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = QFileInfo(path).fileName();
    dialog->setWindowTitle(QCoreApplication::translate("WholeProject", "备份 %1").arg(name));
    QString about = QCoreApplication::translate("WholeProject", "备份 %1 中有 %2 个工程。").arg(name).arg(projects.size());
    if (const QString partial = partialBackupNote(projects); !partial.isEmpty()) about += QLatin1Char('\n') + partial;
    auto* label = new QLabel(about, dialog);

    auto* list = new QTableWidget(static_cast<int>(projects.size()), 2, dialog);
    list->setObjectName(QStringLiteral("backupProjects"));
    list->setHorizontalHeaderLabels({QCoreApplication::translate("WholeProject", "工程"), QCoreApplication::translate("WholeProject", "段数")});
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < list->rowCount(); ++row) {
        const Project& p = projects[std::size_t(row)];
        list->setItem(row, 0, new QTableWidgetItem(QString::number(p.number)));
        list->setItem(row, 1, new QTableWidgetItem(QString::number(p.segmentCount())));
        for (int c = 0; c < 2; ++c) list->item(row, c)->setTextAlignment(Qt::AlignCenter);
    }
    if (!projects.empty()) list->selectRow(0);

    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* restore = buttons->addButton(QCoreApplication::translate("WholeProject", "恢复到控制器"), QDialogButtonBox::ActionRole);
    QPushButton* open = buttons->addButton(QCoreApplication::translate("WholeProject", "打开所选工程"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QCoreApplication::translate("WholeProject", "关闭"));
    restore->setObjectName(QStringLiteral("restoreBackupButton"));
    open->setObjectName(QStringLiteral("openBackupProjectButton"));
    restore->setAutoDefault(false);
    open->setDefault(true);
    open->setEnabled(!projects.empty());
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    connect(restore, &QPushButton::clicked, this, [this, path, dialog] {
        restoreFrom(path);
        if (desk_.transferRunning()) dialog->close();
    });
    const auto openSelected = [this, list, projects, name, dialog] {
        const int row = list->currentRow();
        if (row < 0 || row >= static_cast<int>(projects.size())) return;
        if (openFromBackup(projects[std::size_t(row)], name)) dialog->close();
    };
    connect(open, &QPushButton::clicked, this, openSelected);
    connect(list, &QTableWidget::cellDoubleClicked, this, openSelected);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    dialog->resize(360, 420);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// One project of a backup in the sheet, as a project of no file.
bool WholeProject::openFromBackup(const Project& project, const QString& backupName) {
    const QString instead =
        QCoreApplication::translate("WholeProject", "打开备份中的工程 %1 将替换工程表中的内容。").arg(project.number);
    if (!mayDiscard(instead)) return false;
    sheet().setProject(project);
    sheet().setFilePath(QString());
    sheet().clearResult();
    prompts_.showStatus(QCoreApplication::translate("WholeProject", "已打开备份 %1 中的工程 %2").arg(backupName).arg(project.number));
    return true;
}

// ---- The form and the sheet agree -----------------------------------------------------

void WholeProject::onCommandEnded(const CommandEnd& end) {
    if (!sheet_) return;
    if (end.outcome == Outcome::ReadBack) {
        if (sheet_->dirty()) {
            prompts_.showStatus(QCoreApplication::translate("WholeProject", "工程表有未保存的修改，未用读回的参数更新"));
            return;
        }
        sheet_->setProject(projectFromBlock(static_cast<int>(frameValues(end.frame).at(0)), end.block));
        sheet_->setFilePath(QString());
        sheet_->clearResult();
        return;
    }
    if (end.outcome != Outcome::Acknowledged) return;
    const Command command = end.command;
    const QLineEdit* number = sheet_->headerField(Param::ProjectNumber);
    const std::vector<std::int64_t> values = frameValues(end.frame);
    if (command == Command::SetProject) {
        if (QString::number(values[0]) == number->text()) sheet_->setHeldValue(0, Param::SegmentCount, values[1]);
        return;
    }
    if (!desk_.projectBeingSetUp() || QString::number(*desk_.projectBeingSetUp()) != number->text()) return;
    const int segment = frameSegment(end.frame);
    const std::vector<Param>& params = commandParams(command);
    for (std::size_t i = 0; i < params.size(); ++i) sheet_->setHeldValue(segment, params[i], values[i]);
}

}  // namespace stepper::ui
