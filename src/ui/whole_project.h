#pragma once
// Whole projects in the window: the project sheet and writing, verifying,
// backing up and restoring a controller through the desk's transfers. The
// sheet's file is its document (project_document.h), a backup opened as a
// file its own dialog (backup_dialog.h), and how a transfer ended is worded
// beside the transfers (session/transfer_text.h). It knows the desk and the
// prompts, not the main window: what it has for the form goes out as
// showInForm(), where a transfer is as progress().
//
// Nothing here waits for a transfer: it runs while every window stays in
// use. Where it is shows on the sheet's result line, with 取消, and goes
// out as progress() for the main window's status bar; how it ended stays
// on the result line.
//
// The controller's actions (read, write, write only what changed, verify,
// backup, restore) are enabled while the desk could start them; disabled,
// their tooltip says why.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "model/project.h"
#include "session/desk.h"
#include "session/transfer_text.h"
#include "station/record_keeper.h"
#include "ui/project_document.h"

class QAction;
class QDialog;
class QWidget;

namespace stepper::ui {

class BackupDialog;
class ProjectSheet;
class Prompts;

class WholeProject : public QObject {
    Q_OBJECT
public:
    // Where a partial backup goes: the name asked for, marked as partial
    // ("backup.json": "backup-partial.json").
    static constexpr const char* kPartialBackupMark = "-partial";
    static QString partialBackupPath(const QString& path);

    // The sheet and the dialogs open over `window`, which owns this.
    // Writes and restores are recorded through `keeper`, which is told the file.
    WholeProject(Desk& desk, RecordKeeper& keeper, Prompts& prompts, QWidget* window);
    ~WholeProject() override;

    // The sheet, built and shown on first use.
    ProjectSheet& sheet();
    // Where a new sheet starts (built, or 新建工程): the project `start`
    // gives, the one the form is set up for; without it the starting project.
    void setStartingProject(std::function<Project()> start);
    Project newProject() const;
    // The sheet in front with the keyboard in it (查看 → 工程表).
    void showSheet();
    // The sheet's file: open, save, the recent files.
    ProjectDocument& document() { return *document_; }

    // The document's openFile(), which the window's drops and the tests use most.
    bool openFile(const QString& path);
    // The dialog of the backup opened last: its projects, to restore them
    // all or open one in the sheet; null before one is opened.
    QDialog* backupDialog() const;

    // The controller's actions on the sheet's project, in this order: read
    // (which asks which project), write, write only what changed, verify.
    QList<QAction*> controllerActions() const;
    // Backing up every project of the controller, and restoring a backup.
    QAction* backupAction() const { return backup_; }
    QAction* restoreAction() const { return restore_; }
    // The actions' names in the language now installed.
    void retranslate();
    // Asks which project to read, the sheet's offered, and reads it.
    void readFromController();
    void readWholeProject(int projectNumber);
    void writeWholeProject(bool changedOnly);
    void verify();
    void backupTo(const QString& path);
    void backupWithDialog();
    // The question and what goes wrong open over `over`, the main window without it.
    void restoreFrom(const QString& path, QWidget* over = nullptr);
    void restoreWithDialog();
    // Stops the transfer this started after the command on the line.
    void cancel();

signals:
    // The user wants segment n of this project shown in the form.
    void showInForm(const stepper::Project& project, int segment);
    // A transfer this started is at command `done` of `total` (0 of 0
    // before the first), doing `text`; progressEnded() once it has ended.
    void progress(int done, int total, const QString& text);
    void progressEnded();

private:
    // After the desk has been asked for a transfer: when it `started`, it
    // is this one's, `what` shown until its first progress comes.
    bool begin(const TransferAsked& asked, const Wording& what, bool started);
    void onProgress(int done, int total, int project, int segment, const QString& command);
    void onFinished(const TransferResult& result);
    void onProjectRead(const Project& project);
    std::optional<Project> writableProject();
    bool lineIsFree(QWidget* over = nullptr);
    // The window a sheet's action answers over: the one of the sheet and the
    // main window with the keyboard, else the sheet while it is shown.
    QWidget* sheetWindow() const;
    void updateActions();
    // What the controller holds of the sheet's project, marked beside its
    // cells where it differs; never put in them.
    void showHeld();
    std::optional<int> sheetProjectNumber() const;
    void showBackup(const QString& path, const std::vector<Project>& projects);
    // The projects of a backup interrupted part-way, kept as a partial
    // backup beside the file asked for, if the user agrees.
    void keepPartialBackup(const std::vector<Project>& projects, QWidget* over);

    Desk& desk_;
    RecordKeeper& keeper_;
    Prompts& prompts_;
    QWidget* window_;
    QPointer<ProjectSheet> sheet_;
    std::function<Project()> start_;
    ProjectDocument* document_ = nullptr;
    QPointer<BackupDialog> backupDialog_;
    QString backupPath_;
    TransferAsked asked_;  // the transfer this started, while it runs
    std::optional<int> heldShownFor_;  // the project whose marks the sheet shows
    bool running_ = false;
    QPointer<QWidget> startedFrom_;  // the window the running transfer was asked for in
    QAction* read_ = nullptr;
    QAction* write_ = nullptr;
    QAction* writeChanged_ = nullptr;
    QAction* verify_ = nullptr;
    QAction* backup_ = nullptr;
    QAction* restore_ = nullptr;
};

}  // namespace stepper::ui
