#pragma once
// Whole projects in the window: the project sheet, project and backup files,
// and writing, verifying, backing up and restoring a controller through the
// desk's transfers, with a progress dialog that can cancel. The sheet and
// the dialogs are built when first used. It knows the desk and the prompts,
// not the main window: what it has for the form goes out as showInForm().
//
// The controller's actions on the sheet's project (read, write, write only
// what changed, verify) are one set of actions, on the sheet's tool bar and
// in the window's menu alike, enabled while the desk could start them. How
// the last transfer ended stays on the sheet's result line.
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/project.h"
#include "session/desk.h"
#include "station/record_keeper.h"

class QAction;
class QProgressDialog;
class QWidget;

namespace stepper::ui {

class ProjectSheet;
class Prompts;

class WholeProject : public QObject {
    Q_OBJECT
public:
    // The sheet and the dialogs open over `window`, which owns this.
    // Writes and restores are recorded through `keeper`, which is told the file.
    WholeProject(Desk& desk, RecordKeeper& keeper, Prompts& prompts, QWidget* window);
    ~WholeProject() override;

    // The sheet, built and shown on first use.
    ProjectSheet& sheet();

    // Files. Each asks before unsaved changes in the sheet are discarded.
    void newProject();
    // A project file opens in the sheet; a backup opens as a backup (see
    // backupDialog()), the sheet left as it is.
    bool openFile(const QString& path);
    void openWithDialog();
    bool save();
    bool saveAs(const QString& path);
    void saveAsWithDialog();
    // Where Save As starts: the sheet's file, or "工程3.json" (its project
    // number) in the folder last used.
    QString suggestedSavePath();
    QStringList recentFiles() const;
    // Before the sheet's unsaved changes are lost: save them first (true
    // only once saved), drop them (true) or stay (false). `instead` says
    // what is about to take their place.
    bool mayDiscard(const QString& instead = QString());
    // The dialog of the backup opened last: its projects, to restore them
    // all or open one in the sheet; null before one is opened.
    QDialog* backupDialog() const { return backupDialog_; }

    // The controller's actions on the sheet's project, in this order: read
    // (which asks which project), write, write only what changed, verify.
    QList<QAction*> controllerActions() const;
    // The actions' names in the language now installed.
    void retranslate();
    // Asks which project to read, the sheet's offered, and reads it.
    void readFromController();
    void readWholeProject(int projectNumber);
    void writeWholeProject(bool changedOnly);
    void verify();
    void backupTo(const QString& path);
    void backupWithDialog();
    void restoreFrom(const QString& path);
    void restoreWithDialog();
    // The folder project files are opened from and saved to by default.
    static QString projectFolder();

signals:
    void recentFilesChanged();
    // The user wants segment n of this project shown in the form.
    void showInForm(const stepper::Project& project, int segment);

private:
    void begin(const QString& what);
    void onProgress(int done, int total, int project, int segment, const QString& command);
    void onFinished(const TransferResult& result);
    void onProjectRead(const Project& project);
    // What the form's own commands did: a read-back and an acknowledged set command.
    void onCommandEnded(const CommandEnd& end);
    void remember(const QString& path);
    std::optional<Project> writableProject();
    bool lineIsFree();
    void updateActions();
    void showBackup(const QString& path, const std::vector<Project>& projects);
    bool openFromBackup(const Project& project, const QString& backupName);
    // The sheet's result line for a transfer that ended.
    void showResult(Desk::Job job, const TransferResult& result, const QString& message);

    Desk& desk_;
    RecordKeeper& keeper_;
    Prompts& prompts_;
    QWidget* window_;
    QPointer<ProjectSheet> sheet_;
    QPointer<QProgressDialog> progress_;
    QPointer<QDialog> backupDialog_;
    QString backupPath_;
    bool backingUp_ = false;  // the transfer running reads every project
    int jobProject_ = 0;       // the project of the read, write or verify running
    bool changedOnly_ = false;  // the write running sends only what changed
    QAction* read_ = nullptr;
    QAction* write_ = nullptr;
    QAction* writeChanged_ = nullptr;
    QAction* verify_ = nullptr;
};

}  // namespace stepper::ui
