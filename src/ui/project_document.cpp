/*
 * Loads projects into the sheet, writes them to files and guards unsaved edits. Questions about
 * the document go through built_(), which may give null, so that asking does not build a sheet;
 * actions that fill or save it go through sheet_(). Opening a project file reads and parses it,
 * then asks about unsaved changes, then replaces the content. The recent files and the last folder
 * live in QSettings, not in the object.
 */
#include "ui/project_document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <variant>

#include "model/limits.h"
#include "model/project_file.h"
#include "ui/project_sheet.h"
#include "ui/placement.h"
#include "ui/prompts.h"

namespace stepper::ui {

namespace {

constexpr int kRecentFiles = 8;

}  // namespace

ProjectDocument::ProjectDocument(std::function<ProjectSheet&()> sheet, std::function<ProjectSheet*()> built,
                                 std::function<Project()> fresh,
                                 Prompts& prompts, QWidget* window)
    : QObject(window), sheet_(std::move(sheet)), built_(std::move(built)), fresh_(std::move(fresh)), prompts_(prompts), window_(window) {}

QString ProjectDocument::fileFilter() {
    return QCoreApplication::translate("ProjectDocument", "工程文件 (*.json);;所有文件 (*)");
}

QString ProjectDocument::path() const {
    const ProjectSheet* sheet = built_();
    return sheet ? sheet->filePath() : QString();
}

bool ProjectDocument::unsaved() const {
    const ProjectSheet* sheet = built_();
    return sheet && sheet->dirty();
}

// Without a sheet path() is empty, which ends it at the first test. The bytes are read from disk
// anew, and a file that cannot be read gives the same empty result as an edited sheet.
QByteArray ProjectDocument::savedBytes() const {
    if (path().isEmpty() || unsaved()) return {};
    const auto bytes = readFile(path());
    return std::holds_alternative<QByteArray>(bytes) ? std::get<QByteArray>(bytes) : QByteArray();
}

QString ProjectDocument::projectFolder() {
    const QString last = QSettings().value(QStringLiteral("lastFolder")).toString();
    return last.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : last;
}

QStringList ProjectDocument::recentFiles() const {
    return QSettings().value(QStringLiteral("recentFiles")).toStringList();
}

void ProjectDocument::remember(const QString& path) {
    QSettings settings;
    QStringList recent = recentFiles();
    // Absolute, so that one file reached by two relative paths has one entry; removing it before
    // prepending moves it up instead of listing it twice. A ninth file pushes out the oldest of
    // the eight.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentFiles) recent.removeLast();
    settings.setValue(QStringLiteral("recentFiles"), recent);
    settings.setValue(QStringLiteral("lastFolder"), QFileInfo(absolute).absolutePath());
    emit recentFilesChanged();
}

QWidget* ProjectDocument::dialogWindow() const {
    return actingWindow({built_(), window_});
}

bool ProjectDocument::mayDiscard(const QString& instead) {
    if (!unsaved()) return true;
    QString question = QCoreApplication::translate("ProjectDocument", "工程表有未保存的修改，要先保存吗？");
    if (!instead.isEmpty()) question = instead + QLatin1Char('\n') + question;
    switch (prompts_.askSaveFirst(question, dialogWindow())) {
    // Choosing to save is not enough: save() gives false when the write fails or the Save As
    // dialog is cancelled, and the caller then leaves the sheet alone.
    case Prompts::Choice::Save: return save();
    case Prompts::Choice::Discard: return true;
    case Prompts::Choice::Cancel: break;
    }
    return false;
}

// A project put in whole: a fresh start for the sheet, its last result gone.
void ProjectDocument::show(const Project& project, const QString& path) {
    ProjectSheet& sheet = sheet_();
    // setProject() also empties the undo history and marks the sheet clean, so nothing of the
    // former project can be undone into this one.
    sheet.setProject(project);
    sheet.setFilePath(path);
    sheet.clearResult();
}

void ProjectDocument::newProject() {
    if (mayDiscard()) show(fresh_(), QString());
}

// Reads and parses before it asks, so that a file that cannot be opened costs the user no question
// and no content.
bool ProjectDocument::openFile(const QString& path) {
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        prompts_.say(e->text(), dialogWindow());
        return false;
    }
    const auto parsed = projectsFromJson(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        prompts_.say(QCoreApplication::translate("ProjectDocument", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()), dialogWindow());
        return false;
    }
    const FileProjects& file = std::get<FileProjects>(parsed);
    if (file.isBackup) {
        remember(path);
        emit backupOpened(path, file.projects);
        return true;
    }
    if (!mayDiscard()) return false;
    show(file.projects.front(), QFileInfo(path).absoluteFilePath());
    // After mayDiscard(), which may have saved and remembered the former file: the one just opened
    // is to end up first.
    remember(path);
    prompts_.showStatus(Wording([name = QFileInfo(path).fileName()] {
        return QCoreApplication::translate("ProjectDocument", "已打开 %1").arg(name);
    }));
    return true;
}

// The question about unsaved changes comes once the file is chosen (and
// only for a project file: a backup leaves the sheet as it is).
void ProjectDocument::openWithDialog() {
    QWidget* const over = dialogWindow();
    const QString path = QFileDialog::getOpenFileName(over, QCoreApplication::translate("ProjectDocument", "打开工程文件"),
                                                      projectFolder(), fileFilter());
    // The window found before the dialog opened gets the keyboard back, also when the dialog was
    // cancelled.
    bringToFront(over);
    if (!path.isEmpty()) openFile(path);
}

bool ProjectDocument::save() {
    if (sheet_().filePath().isEmpty()) {
        saveAsWithDialog();
        // saveAsWithDialog() returns nothing, so the result is read off the sheet. Under
        // mayDiscard() the sheet is dirty on entry, and a cancelled dialog leaves it so, giving
        // false.
        return !sheet_().dirty();
    }
    return saveAs(sheet_().filePath());
}

bool ProjectDocument::saveAs(const QString& path) {
    ProjectSheet& sheet = sheet_();
    const std::optional<Project> project = sheet.project();
    if (!project) {
        prompts_.say(QCoreApplication::translate("ProjectDocument", "工程表中有不合理的参数，不能保存：%1").arg(sheet.firstProblem()), dialogWindow());
        return false;
    }
    if (const auto error = writeFileAtomically(path, projectToJson(*project))) {
        prompts_.say(error->text(), dialogWindow());
        return false;
    }
    // Reached only with the file written: after a failed write the sheet keeps its former path and
    // its unsaved mark.
    sheet.setFilePath(QFileInfo(path).absoluteFilePath());
    sheet.setDirty(false);
    remember(path);
    prompts_.showStatus(Wording([name = QFileInfo(path).fileName()] {
        return QCoreApplication::translate("ProjectDocument", "已保存 %1").arg(name);
    }));
    return true;
}

QString ProjectDocument::suggestedSavePath() {
    ProjectSheet& sheet = sheet_();
    if (!sheet.filePath().isEmpty()) return sheet.filePath();
    const Checked n = checkText(Param::ProjectNumber, sheet.headerField(Param::ProjectNumber)->text().trimmed());
    const QString name = n.ok() ? QCoreApplication::translate("ProjectDocument", "工程%1.json").arg(*n.wire)
                                : QCoreApplication::translate("ProjectDocument", "工程.json");
    return QDir(projectFolder()).filePath(name);
}

void ProjectDocument::saveAsWithDialog() {
    QWidget* const over = dialogWindow();
    const QString path = QFileDialog::getSaveFileName(over, QCoreApplication::translate("ProjectDocument", "另存为"),
                                                      suggestedSavePath(), fileFilter());
    bringToFront(over);
    if (!path.isEmpty()) saveAs(path);
}

bool ProjectDocument::openFromBackup(const Project& project, const QString& backupName) {
    const QString instead =
        QCoreApplication::translate("ProjectDocument", "打开备份中的工程 %1 将替换工程表中的内容。").arg(project.number);
    if (!mayDiscard(instead)) return false;
    // An empty path makes the next save ask for a file, so the backup itself is not written over.
    show(project, QString());
    prompts_.showStatus(Wording([backupName, n = project.number] {
        return QCoreApplication::translate("ProjectDocument", "已打开备份 %1 中的工程 %2").arg(backupName).arg(n);
    }));
    return true;
}

// Asks nothing and, unlike show(), leaves the result line standing; a caller that must keep
// unsaved changes has to call mayDiscard() first.
void ProjectDocument::showRead(const Project& project) {
    ProjectSheet& sheet = sheet_();
    sheet.setProject(project);
    sheet.setFilePath(QString());
}

}  // namespace stepper::ui
