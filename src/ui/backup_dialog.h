#pragma once
// A backup opened as a file: a small window of its projects, to restore
// them all to the controller or open one in the sheet. What the user
// chooses goes out as a signal; the window that opened it does it.
#include <QDialog>
#include <QString>
#include <vector>

#include "model/project.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace stepper::ui {

class BackupDialog : public QDialog {
    Q_OBJECT
public:
    BackupDialog(const QString& path, const std::vector<Project>& projects, QWidget* parent);

    QString path() const { return path_; }

signals:
    // "恢复到控制器": every project of the backup.
    void restoreRequested(const QString& path);
    // "打开所选工程", or a double click: the project chosen.
    void openRequested(const stepper::Project& project, const QString& backupName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void openSelected();
    // Its words in the language now installed.
    void retranslate();

    QString path_;
    std::vector<Project> projects_;
    QTableWidget* list_ = nullptr;
    QLabel* about_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace stepper::ui
