#include "whole_project.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <variant>

#include "model/commands.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "ui/project_sheet.h"
#include "ui/prompts.h"

namespace stepper::ui {

namespace {

constexpr int kRecentFiles = 8;

QString fileFilter() { return QCoreApplication::translate("WholeProject", "工程文件 (*.json);;所有文件 (*)"); }

}  // namespace

WholeProject::WholeProject(Desk& desk, RecordKeeper& keeper, Prompts& prompts, QWidget* window)
    : QObject(window), desk_(desk), keeper_(keeper), prompts_(prompts), window_(window) {
    // Queued: a modal progress dialog handles events inside setValue(),
    // which must not run inside the transfer sending its next command.
    connect(&desk_, &Desk::progress, this, &WholeProject::onProgress, Qt::QueuedConnection);
    connect(&desk_, &Desk::projectRead, this, &WholeProject::onProjectRead);
    connect(&desk_, &Desk::transferFinished, this, &WholeProject::onFinished);
    connect(&desk_, &Desk::commandEnded, this, &WholeProject::onCommandEnded);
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
        auto* save = new QAction(QCoreApplication::translate("WholeProject", "保存"), sheet_);
        save->setObjectName(QStringLiteral("sheetSaveAction"));
        save->setShortcut(QKeySequence::Save);
        connect(save, &QAction::triggered, this, [this] { this->save(); });
        auto* open = new QAction(QCoreApplication::translate("WholeProject", "打开工程文件"), sheet_);
        open->setObjectName(QStringLiteral("sheetOpenAction"));
        open->setShortcut(QKeySequence::Open);
        connect(open, &QAction::triggered, this, &WholeProject::openWithDialog);
        sheet_->addActions({save, open});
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

bool WholeProject::mayDiscard() {
    if (!sheet_ || !sheet_->dirty()) return true;
    return prompts_.ask(QCoreApplication::translate("WholeProject", "工程表有未保存的修改，确定放弃这些修改吗？"));
}

// ---- Files ---------------------------------------------------------------------

void WholeProject::newProject() {
    if (!mayDiscard()) return;
    sheet().setProject(startingProject());
    sheet().setFilePath(QString());
}

bool WholeProject::openFile(const QString& path) {
    if (!mayDiscard()) return false;
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        prompts_.say(e->text());
        return false;
    }
    const auto parsed = projectFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        prompts_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()));
        return false;
    }
    sheet().setProject(std::get<Project>(parsed));
    sheet().setFilePath(QFileInfo(path).absoluteFilePath());
    remember(path);
    prompts_.showStatus(QCoreApplication::translate("WholeProject", "已打开 %1").arg(QFileInfo(path).fileName()));
    return true;
}

void WholeProject::openWithDialog() {
    if (!mayDiscard()) return;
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
    if (!progress_) {
        progress_ = new QProgressDialog(window_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        connect(progress_, &QProgressDialog::canceled, &desk_, &Desk::cancel);
    }
    progress_->setCancelButtonText(QCoreApplication::translate("WholeProject", "取消"));  // in the language now in use
    progress_->setWindowTitle(what);
    progress_->setLabelText(what);
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->show();
    prompts_.showStatus(what);
}

std::optional<Project> WholeProject::writableProject() {
    if (!sheet_) {
        prompts_.say(QCoreApplication::translate("WholeProject", "请先打开工程文件或读取整个工程"));
        return std::nullopt;
    }
    const std::optional<Project> project = sheet_->project();
    if (!project) prompts_.say(QCoreApplication::translate("WholeProject", "工程表中有不合理的参数，不能写入：%1").arg(sheet_->firstProblem()));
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

void WholeProject::readWholeProject(int projectNumber) {
    if (!lineIsFree() || !mayDiscard()) return;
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
    desk_.write(*project, changedOnly);
}

void WholeProject::verify() {
    if (!lineIsFree()) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    begin(QCoreApplication::translate("WholeProject", "校验工程 %1").arg(project->number));
    desk_.verify(*project);
}

void WholeProject::backupTo(const QString& path) {
    if (!lineIsFree()) return;
    backupPath_ = path;
    begin(QCoreApplication::translate("WholeProject", "备份控制器全部工程"));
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

void WholeProject::onProgress(int done, int total, int project, int /*segment*/, const QString& command) {
    if (!progress_) return;
    progress_->setRange(0, total);
    progress_->setValue(done - 1);
    // The command's own words name its segment.
    const QString where = project > 0 ? QCoreApplication::translate("WholeProject", "工程 %1").arg(project) : QString();
    progress_->setLabelText(QCoreApplication::translate("WholeProject", "命令 %1/%2：%3 %4").arg(done).arg(total).arg(where, command));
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
        QStringList named;
        for (const Difference& d : result.differences) named << differenceText(d);
        prompts_.say(message + QStringLiteral("\n") + named.join(QStringLiteral("\n")));
        break;
    }
    default:
        prompts_.showStatus(message);
        prompts_.say(message);
        break;
    }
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
        return;
    }
    if (end.outcome != Outcome::Acknowledged) return;
    const Command command = end.command;
    const QLineEdit* number = sheet_->headerField(Param::ProjectNumber);
    const std::vector<std::int64_t> values = frameValues(end.frame);
    if (command == Command::SetProject) {
        if (QString::number(values[0]) == number->text()) sheet_->setSegmentCount(static_cast<int>(values[1]));
        return;
    }
    if (!desk_.projectBeingSetUp() || QString::number(*desk_.projectBeingSetUp()) != number->text()) return;
    const int segment = frameSegment(end.frame);
    const std::vector<Param>& params = commandParams(command);
    for (std::size_t i = 0; i < params.size(); ++i) sheet_->setValue(segment, params[i], values[i]);
}

}  // namespace stepper::ui
