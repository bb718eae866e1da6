/*
 * Shows the projects of a backup in a table and offers to restore the backup or open one project.
 * The dialog does neither itself: it emits restoreRequested() with the path or openRequested()
 * with the chosen project, and leaves the work to the receiver. The constructor builds the buttons
 * and labels without texts, and retranslate() fills them in, then and on each language change.
 */
#include "ui/backup_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "session/transfer_text.h"

namespace stepper::ui {

namespace {

constexpr int kColumns = 2;  // the project and its segment count
constexpr QSize kSize{360, 420};

}  // namespace

BackupDialog::BackupDialog(const QString& path, const std::vector<Project>& projects, QWidget* parent)
    : QDialog(parent), path_(path), projects_(projects) {
    setObjectName(QStringLiteral("backupDialog"));
    // The dialog deletes itself when closed, so it must be made with new and not used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    about_ = new QLabel(this);

    list_ = new QTableWidget(static_cast<int>(projects.size()), kColumns, this);
    list_->setObjectName(QStringLiteral("backupProjects"));
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Row n shows projects[n], and openSelected() relies on that, so the table must not be sorted
    // or reordered.
    for (int row = 0; row < list_->rowCount(); ++row) {
        const Project& p = projects[std::size_t(row)];
        list_->setItem(row, 0, new QTableWidgetItem(QString::number(p.number)));
        list_->setItem(row, 1, new QTableWidgetItem(QString::number(p.segmentCount())));
        for (int c = 0; c < kColumns; ++c) list_->item(row, c)->setTextAlignment(Qt::AlignCenter);
    }
    if (!projects.empty()) list_->selectRow(0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restore = restore_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    QPushButton* open = open_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    QPushButton* close = close_ = buttons->addButton(QDialogButtonBox::Close);
    restore->setObjectName(QStringLiteral("restoreBackupButton"));
    open->setObjectName(QStringLiteral("openBackupProjectButton"));
    // With auto-default off here, Enter goes to the open button, and a restore is asked for only
    // by pressing its own button.
    restore->setAutoDefault(false);
    open->setDefault(true);
    open->setEnabled(!projects.empty());
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(restore, &QPushButton::clicked, this, [this] { emit restoreRequested(path_); });
    connect(open, &QPushButton::clicked, this, &BackupDialog::openSelected);
    connect(list_, &QTableWidget::cellDoubleClicked, this, &BackupDialog::openSelected);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(about_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    // Comes after all the widgets are made, because it writes to the label, the table header and
    // the three buttons.
    retranslate();
    resize(kSize);
}

void BackupDialog::retranslate() {
    const QString name = QFileInfo(path_).fileName();
    setWindowTitle(QCoreApplication::translate("BackupDialog", "备份 %1").arg(name));
    QString about = QCoreApplication::translate("BackupDialog", "备份 %1 中有 %2 个工程。").arg(name).arg(projects_.size());
    if (const QString partial = partialBackupNote(projects_); !partial.isEmpty()) about += QLatin1Char('\n') + partial;
    about_->setText(about);
    list_->setHorizontalHeaderLabels(
        {QCoreApplication::translate("BackupDialog", "工程"), QCoreApplication::translate("BackupDialog", "段数")});
    restore_->setText(QCoreApplication::translate("BackupDialog", "恢复到控制器"));
    open_->setText(QCoreApplication::translate("BackupDialog", "打开所选工程"));
    close_->setText(QCoreApplication::translate("BackupDialog", "关闭"));
}

void BackupDialog::changeEvent(QEvent* event) {
    // Texts already set stay in the old language until they are set again; the base class still
    // gets the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void BackupDialog::openSelected() {
    const int row = list_->currentRow();
    // A double click also leads here, and the table may have no current row, so the index is
    // checked before it is used.
    if (row < 0 || row >= static_cast<int>(projects_.size())) return;
    emit openRequested(projects_[std::size_t(row)], QFileInfo(path_).fileName());
}

}  // namespace stepper::ui
