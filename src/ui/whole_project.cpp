#include "whole_project.h"

#include <QCoreApplication>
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
#include "ui/main_window.h"
#include "ui/project_sheet.h"

namespace stepper::ui {

namespace {

constexpr int kRecentFiles = 8;


QString fileFilter() { return QCoreApplication::translate("WholeProject", "工程文件 (*.json);;所有文件 (*)"); }

}  // namespace

WholeProject::WholeProject(MainWindow& window) : QObject(&window), window_(window) {}

WholeProject::~WholeProject() = default;

ProjectSheet& WholeProject::sheet() {
    if (!sheet_) {
        sheet_ = new ProjectSheet(&window_);
        connect(sheet_, &ProjectSheet::showInForm, this, [this](int segment) {
            if (const auto p = sheet_->project()) window_.showProjectInForm(*p, segment);
            else window_.say(sheet_->firstProblem());
        });
    }
    sheet_->show();
    sheet_->raise();
    return *sheet_;
}

ProjectSheet* WholeProject::existingSheet() const { return sheet_; }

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
    return window_.ask(QCoreApplication::translate("WholeProject", "工程表有未保存的修改，确定放弃这些修改吗？"));
}

// ---- Files ---------------------------------------------------------------------

void WholeProject::newProject() {
    if (!mayDiscard()) return;
    Project empty;
    empty.segments.resize(1);
    sheet().setProject(empty);
    sheet().setFilePath(QString());
}

bool WholeProject::openFile(const QString& path) {
    if (!mayDiscard()) return false;
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        window_.say(e->text());
        return false;
    }
    const auto parsed = projectFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        window_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()));
        return false;
    }
    sheet().setProject(std::get<Project>(parsed));
    sheet().setFilePath(QFileInfo(path).absoluteFilePath());
    remember(path);
    window_.showStatus(QCoreApplication::translate("WholeProject", "已打开 %1").arg(QFileInfo(path).fileName()));
    return true;
}

void WholeProject::openWithDialog() {
    if (!mayDiscard()) return;
    const QString path = QFileDialog::getOpenFileName(&window_, QCoreApplication::translate("WholeProject", "打开工程文件"), projectFolder(), fileFilter());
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
        window_.say(QCoreApplication::translate("WholeProject", "工程表中有不合理的参数，不能保存：%1").arg(sheet().firstProblem()));
        return false;
    }
    if (const auto error = writeFileAtomically(path, projectToJson(*project))) {
        window_.say(error->text());
        return false;
    }
    sheet().setFilePath(QFileInfo(path).absoluteFilePath());
    sheet().setDirty(false);
    remember(path);
    window_.showStatus(QCoreApplication::translate("WholeProject", "已保存 %1").arg(QFileInfo(path).fileName()));
    return true;
}

void WholeProject::saveAsWithDialog() {
    QString start = sheet().filePath();
    if (start.isEmpty()) start = projectFolder();
    const QString path = QFileDialog::getSaveFileName(&window_, QCoreApplication::translate("WholeProject", "另存为"), start, fileFilter());
    if (!path.isEmpty()) saveAs(path);
}

// ---- The controller ----------------------------------------------------------------

Transfer& WholeProject::transfer() {
    if (!transfer_) {
        transfer_ = std::make_unique<Transfer>(window_.session());
        // Queued: a modal progress dialog handles events inside setValue(),
        // which must not run inside the transfer sending its next command.
        connect(transfer_.get(), &Transfer::progress, this, &WholeProject::onProgress, Qt::QueuedConnection);
        connect(transfer_.get(), &Transfer::finished, this, &WholeProject::onFinished);
    }
    return *transfer_;
}

// Shows the progress dialog for a transfer about to start.
void WholeProject::begin(Kind kind, const QString& what) {
    kind_ = kind;
    if (!progress_) {
        progress_ = new QProgressDialog(&window_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setCancelButtonText(QCoreApplication::translate("WholeProject", "取消"));
        connect(progress_, &QProgressDialog::canceled, this, &WholeProject::cancel);
    }
    progress_->setWindowTitle(what);
    progress_->setLabelText(what);
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->show();
    window_.showStatus(what);
}

std::optional<Project> WholeProject::writableProject() {
    if (!sheet_) {
        window_.say(QCoreApplication::translate("WholeProject", "请先打开工程文件或读取整个工程"));
        return std::nullopt;
    }
    const std::optional<Project> project = sheet_->project();
    if (!project) window_.say(QCoreApplication::translate("WholeProject", "工程表中有不合理的参数，不能写入：%1").arg(sheet_->firstProblem()));
    return project;
}

void WholeProject::readWholeProject(int projectNumber) {
    if (!window_.lineIsFree() || !mayDiscard()) return;
    begin(Kind::Read, QCoreApplication::translate("WholeProject", "读取工程 %1").arg(projectNumber));
    transfer().read(projectNumber);
}

void WholeProject::writeWholeProject(bool changedOnly) {
    if (!window_.lineIsFree()) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    window_.setProjectBeingSetUp(project->number);
    begin(Kind::Write, changedOnly ? QCoreApplication::translate("WholeProject", "只写入工程 %1 有改动的参数").arg(project->number)
                                   : QCoreApplication::translate("WholeProject", "写入工程 %1").arg(project->number));
    transfer().write(*project, changedOnly);
}

void WholeProject::verify() {
    if (!window_.lineIsFree()) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    begin(Kind::Verify, QCoreApplication::translate("WholeProject", "校验工程 %1").arg(project->number));
    transfer().verify(*project);
}

void WholeProject::backupTo(const QString& path) {
    if (!window_.lineIsFree()) return;
    backupPath_ = path;
    begin(Kind::Backup, QCoreApplication::translate("WholeProject", "备份控制器全部工程"));
    transfer().backup();
}

void WholeProject::backupWithDialog() {
    if (!window_.lineIsFree()) return;
    const QString path = QFileDialog::getSaveFileName(&window_, QCoreApplication::translate("WholeProject", "备份控制器全部工程"),
                                                      projectFolder() + QStringLiteral("/backup.json"), fileFilter());
    if (!path.isEmpty()) backupTo(path);
}

void WholeProject::restoreFrom(const QString& path) {
    if (!window_.lineIsFree()) return;
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) return window_.say(e->text());
    const auto parsed = backupFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        window_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()));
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
    if (!window_.ask(question)) return;
    begin(Kind::Restore, QCoreApplication::translate("WholeProject", "从备份恢复"));
    transfer().restore(projects);
}

void WholeProject::restoreWithDialog() {
    if (!window_.lineIsFree()) return;
    const QString path = QFileDialog::getOpenFileName(&window_, QCoreApplication::translate("WholeProject", "从备份恢复"), projectFolder(), fileFilter());
    if (!path.isEmpty()) restoreFrom(path);
}

void WholeProject::cancel() {
    if (running()) transfer_->cancel();
}

void WholeProject::onProgress(int done, int total, int project, int segment, const QString& command) {
    if (!progress_) return;
    progress_->setRange(0, total);
    progress_->setValue(done - 1);
    QString where = project > 0 ? QCoreApplication::translate("WholeProject", "工程 %1").arg(project) : QString();
    if (segment > 0) where += QCoreApplication::translate("WholeProject", " 第 %1 段").arg(segment);
    progress_->setLabelText(QCoreApplication::translate("WholeProject", "命令 %1/%2：%3 %4").arg(done).arg(total).arg(where, command));
}

void WholeProject::onFinished(const TransferResult& result) {
    lastResult_ = result;
    if (progress_) progress_->hide();
    QString message = result.summary;
    const bool writes = kind_ == Kind::Write || kind_ == Kind::Restore;
    if (!result.ok() && writes && !result.saveSent && !result.unsavedWrites && result.commandsSent > 0 &&
        result.status != TransferResult::Status::Refused)
        message += QCoreApplication::translate("WholeProject", " 工程参数保存命令未发送。");
    switch (result.status) {
    case TransferResult::Status::Done:
        if (kind_ == Kind::Read && !result.projects.empty()) {
            sheet().setProject(result.projects.front());
            sheet().setFilePath(QString());
            window_.takeReadBack(result.projects.front());
        } else if (kind_ == Kind::Backup) {
            if (const auto error = writeFileAtomically(backupPath_, backupToJson(result.projects))) {
                window_.say(error->text());
                break;
            }
            remember(backupPath_);
            if (const QStringList warnings = limitWarnings(result.projects); !warnings.isEmpty())
                message += QCoreApplication::translate("WholeProject", "。以下参数超出窗口的范围，已按原样备份：%1")
                               .arg(warnings.join(QCoreApplication::translate("WholeProject", "；")));
        } else if ((kind_ == Kind::Verify || (kind_ == Kind::Write && result.verified)) && sheet_) {
            sheet_->markDifferences({});
        }
        window_.showStatus(message);
        break;
    case TransferResult::Status::Differences: {
        if (sheet_ && kind_ != Kind::Restore) sheet_->markDifferences(result.differences);
        window_.showStatus(message);
        QStringList named;
        for (const Difference& d : result.differences) named << differenceText(d);
        window_.say(message + QStringLiteral("\n") + named.join(QStringLiteral("\n")));
        break;
    }
    default:
        window_.showStatus(message);
        window_.say(message);
        break;
    }
    window_.transferEnded();
    emit transferFinished(result);
}

// ---- The form and the sheet agree -----------------------------------------------------

void WholeProject::formReadBack(const Project& project) {
    if (!sheet_) return;
    if (sheet_->dirty()) {
        window_.showStatus(QCoreApplication::translate("WholeProject", "工程表有未保存的修改，未用读回的参数更新"));
        return;
    }
    sheet_->setProject(project);
    sheet_->setFilePath(QString());
}

void WholeProject::formAcknowledged(const CommandFrame& frame) {
    if (!sheet_) return;
    const auto command = commandOf(frame);
    if (!command) return;
    const QLineEdit* number = sheet_->headerField(Param::ProjectNumber);
    if (*command == Command::SetProject) {
        const std::vector<std::int64_t> v = frameValues(frame);
        if (QString::number(v[0]) == number->text()) sheet_->setSegmentCount(static_cast<int>(v[1]));
        return;
    }
    if (!window_.projectBeingSetUp() || QString::number(*window_.projectBeingSetUp()) != number->text()) return;
    const int segment = commandInfo(*command).segmentAddressed ? frame[9] : 0;
    const std::vector<Param>& params = commandParams(*command);
    const std::vector<std::int64_t> values = frameValues(frame);
    for (std::size_t i = 0; i < params.size(); ++i) sheet_->setValue(segment, params[i], values[i]);
}

}  // namespace stepper::ui
