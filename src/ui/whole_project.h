#pragma once
// Whole projects in the window: the project sheet, project and backup files,
// and writing, verifying, backing up and restoring a controller through the
// session's transfers, with a progress dialog that can cancel. The sheet
// and the dialogs are built when first used.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "model/project.h"
#include "session/transfer.h"

class QProgressDialog;

namespace stepper::ui {

class MainWindow;
class ProjectSheet;

class WholeProject : public QObject {
    Q_OBJECT
public:
    explicit WholeProject(MainWindow& window);
    ~WholeProject() override;

    // The sheet, built and shown on first use.
    ProjectSheet& sheet();
    ProjectSheet* existingSheet() const;

    // Files. Each asks before unsaved changes in the sheet are discarded.
    void newProject();
    bool openFile(const QString& path);
    void openWithDialog();
    bool save();
    bool saveAs(const QString& path);
    void saveAsWithDialog();
    QStringList recentFiles() const;
    // Before the sheet's unsaved changes are lost: true to go on.
    bool mayDiscard();

    // The controller.
    void readWholeProject(int projectNumber);
    void writeWholeProject(bool changedOnly);
    void verify();
    void backupTo(const QString& path);
    void backupWithDialog();
    void restoreFrom(const QString& path);
    void restoreWithDialog();
    bool running() const { return transfer_ && transfer_->running(); }
    void cancel();
    // The outcome of the last transfer, for the status bar and the tests.
    const TransferResult& lastResult() const { return lastResult_; }

    // What the form did: a read-back and an acknowledged set command.
    void formReadBack(const Project& project);
    void formAcknowledged(const CommandFrame& frame);
    // The folder project files are opened from and saved to by default.
    static QString projectFolder();

signals:
    void recentFilesChanged();
    void transferFinished(const stepper::TransferResult& result);

private:
    enum class Kind { Read, Write, Verify, Backup, Restore };
    Transfer& transfer();
    void begin(Kind kind, const QString& what);
    void onProgress(int done, int total, int project, int segment, const QString& command);
    void onFinished(const TransferResult& result);
    void remember(const QString& path);
    std::optional<Project> writableProject();

    MainWindow& window_;
    QPointer<ProjectSheet> sheet_;
    std::unique_ptr<Transfer> transfer_;
    QPointer<QProgressDialog> progress_;
    Kind kind_ = Kind::Read;
    QString backupPath_;
    TransferResult lastResult_;
};

}  // namespace stepper::ui
