#pragma once
// The sheet's project as a document: the file it came from, whether it has
// unsaved changes, opening, saving and the recent files. A backup opened
// as a file is handed on as backupOpened(), the sheet left as it is. The
// sheet itself is built by its owner when first needed; the document asks
// for it through the two functions it is given.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/project.h"

class QWidget;

namespace stepper::ui {

class ProjectSheet;
class Prompts;

class ProjectDocument : public QObject {
    Q_OBJECT
public:
    // `sheet` builds and shows the sheet; `built` is the sheet when it has
    // been built, else null; `fresh` is the project 新建工程 starts from.
    // Dialogs open over `window`.
    ProjectDocument(std::function<ProjectSheet&()> sheet, std::function<ProjectSheet*()> built,
                    std::function<Project()> fresh, Prompts& prompts, QWidget* window);

    // The file shown, empty for a project of no file; unsaved changes.
    QString path() const;
    bool unsaved() const;
    // The file as saved, for the record of a write: its bytes while the
    // sheet is that file unchanged, else nothing.
    QByteArray savedBytes() const;

    // Each asks before unsaved changes in the sheet are discarded.
    void newProject();
    // A project file opens in the sheet; a backup goes out as backupOpened().
    bool openFile(const QString& path);
    void openWithDialog();
    bool save();
    bool saveAs(const QString& path);
    void saveAsWithDialog();
    // Where Save As starts: the sheet's file, or "工程3.json" (its project
    // number) in the folder last used.
    QString suggestedSavePath();
    // One project of a backup in the sheet, as a project of no file.
    bool openFromBackup(const Project& project, const QString& backupName);
    // A project read from the controller in the sheet, as a project of no file.
    void showRead(const Project& project);

    // Before the sheet's unsaved changes are lost: save them first (true
    // only once saved), drop them (true) or stay (false). `instead` says
    // what is about to take their place.
    bool mayDiscard(const QString& instead = QString());
    // The window the document's boxes and file dialogs open over: the one
    // of the sheet and the main window whose action it is (the one with the
    // keyboard), else the sheet while it is shown.
    QWidget* dialogWindow() const;

    // The files opened and saved last, newest first; a file is put first.
    QStringList recentFiles() const;
    void remember(const QString& path);
    // The folder project files are opened from and saved to by default.
    static QString projectFolder();
    // The file dialogs' filter: project files, then all.
    static QString fileFilter();

signals:
    void recentFilesChanged();
    void backupOpened(const QString& path, const std::vector<stepper::Project>& projects);

private:
    void show(const Project& project, const QString& path);

    std::function<ProjectSheet&()> sheet_;
    std::function<ProjectSheet*()> built_;
    std::function<Project()> fresh_;  // what 新建工程 starts from
    Prompts& prompts_;
    QWidget* window_;
};

}  // namespace stepper::ui
