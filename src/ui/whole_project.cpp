/*
 * Connects the project sheet, its document and the desk's transfers, so that a whole project or
 * backup moves between file, sheet and controller. A command first passes lineIsFree(), then any
 * question it has, then asks the desk to start; begin() records the request only if the desk did
 * start. From there the desk's signals drive onProgress(), onProjectRead() and onFinished(), which
 * act only while running_ is set, because other users of the same desk raise the same signals. The
 * sheet is built on first use and may be absent, so code that merely looks at it tests sheet_
 * instead of calling sheet().
 */
#include "whole_project.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolBar>
#include <algorithm>
#include <memory>
#include <variant>

#include "model/limits.h"
#include "model/project_file.h"
#include "model/parameter_block.h"
#include "session/held.h"
#include "ui/backup_dialog.h"
#include "ui/project_document.h"
#include "ui/project_sheet.h"
#include "ui/sheet_model.h"
#include "ui/placement.h"
#include "ui/prompts.h"

namespace stepper::ui {

namespace {

// How many differences the message box names.
constexpr int kDifferencesInTheBox = 10;

// An action of the menu and the tool bar alike: the menu shows its name with
// its key, the tool bar without ("只写入改动(&C)" and "只写入改动").
void nameAction(QAction* action, const QString& text) {
    // The bare name is derived by removing the bracketed key, then the ellipsis, then a lone
    // ampersand: "从控制器读取(&R)…" becomes "从控制器读取", and a translation such as "&Verify" becomes
    // "Verify". The bracket has to go first, since without its ampersand the pattern would no
    // longer match and "(R)" would stay in the name.
    action->setText(text);
    QString bare = text;
    bare.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(QChar(0x2026)).remove(QLatin1Char('&'));
    action->setIconText(bare.trimmed());
}

// The controller's actions have no platform keys of their own: Ctrl+Shift
// and the letter their menu underlines.
QAction* controllerAction(const char* name, const QKeySequence& key, QObject* parent) {
    auto* action = new QAction(parent);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
}

// What a tool bar button says when hovered: its name and its key.
QString withKey(const QAction* action) {
    if (action->shortcut().isEmpty()) return action->iconText();
    return QCoreApplication::translate("WholeProject", "%1（%2）")
        .arg(action->iconText(), action->shortcut().toString(QKeySequence::NativeText));
}

}  // namespace

WholeProject::WholeProject(Desk& desk, RecordKeeper& keeper, Prompts& prompts, QWidget* window)
    : QObject(window), desk_(desk), keeper_(keeper), prompts_(prompts), window_(window) {
    // The document gets two ways to the sheet: the first callable builds and shows it when there
    // is none, the second only looks and gives null. Swapping them would make a mere look open a
    // window.
    document_ = new ProjectDocument([this]() -> ProjectSheet& { return sheet(); },
                                    [this] { return sheet_.data(); }, [this] { return newProject(); }, prompts_,
                                    window_);
    connect(document_, &ProjectDocument::backupOpened, this, &WholeProject::showBackup);
    connect(&desk_, &Desk::progress, this, &WholeProject::onProgress);
    connect(&desk_, &Desk::projectRead, this, &WholeProject::onProjectRead);
    connect(&desk_, &Desk::transferFinished, this, &WholeProject::onFinished);

    // All six actions have to exist before retranslate() below, which names them and, through
    // updateActions(), sets their state and tooltips.
    read_ = controllerAction("readFromControllerAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    write_ = controllerAction("writeToControllerAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), this);
    writeChanged_ = controllerAction("writeChangesAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    verify_ = controllerAction("verifyAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    backup_ = controllerAction("backupAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), this);
    restore_ = controllerAction("restoreAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this);
    retranslate();
    connect(read_, &QAction::triggered, this, &WholeProject::readFromController);
    connect(write_, &QAction::triggered, this, [this] { writeWholeProject(false); });
    connect(writeChanged_, &QAction::triggered, this, [this] { writeWholeProject(true); });
    connect(verify_, &QAction::triggered, this, &WholeProject::verify);
    connect(backup_, &QAction::triggered, this, &WholeProject::backupWithDialog);
    connect(restore_, &QAction::triggered, this, &WholeProject::restoreWithDialog);
    connect(&desk_, &Desk::stateChanged, this, &WholeProject::updateActions);
    updateActions();
}

void WholeProject::retranslate() {
    nameAction(read_, QCoreApplication::translate("WholeProject", "从控制器读取(&R)…"));
    nameAction(write_, QCoreApplication::translate("WholeProject", "写入控制器(&W)"));
    nameAction(writeChanged_, QCoreApplication::translate("WholeProject", "只写入改动(&C)"));
    nameAction(verify_, QCoreApplication::translate("WholeProject", "校验(&V)"));
    nameAction(backup_, QCoreApplication::translate("WholeProject", "备份控制器全部工程(&B)…"));
    nameAction(restore_, QCoreApplication::translate("WholeProject", "从备份恢复(&E)…"));
    // Has to follow the naming above, because the tooltips are made from each action's icon text.
    updateActions();  // a reason in the tooltip, in the new words
    if (!sheet_) return;
    if (auto* save = sheet_->findChild<QAction*>(QStringLiteral("sheetSaveAction")))
        save->setText(QCoreApplication::translate("WholeProject", "保存"));
    if (auto* open = sheet_->findChild<QAction*>(QStringLiteral("sheetOpenAction")))
        open->setText(QCoreApplication::translate("WholeProject", "打开工程文件"));
}

QList<QAction*> WholeProject::controllerActions() const { return {read_, write_, writeChanged_, verify_}; }

// The actions wait while a transfer runs and while the port is closed, and
// say so in their tooltip; a single command on the line is brief, and a
// press then is told why not.
void WholeProject::updateActions() {
    const Desk::State state = desk_.state();
    const bool may = state != Desk::State::PortClosed && state != Desk::State::Transfer;
    const QString why = may ? QString() : desk_.refusal();
    // controllerActions() returns a list by value, so adding the two backup actions here does not
    // put them on the sheet's tool bar, which takes its actions from the same method.
    const QList<QAction*> actions = controllerActions() << backup_ << restore_;
    for (QAction* a : actions) {
        a->setEnabled(may);
        a->setToolTip(may ? withKey(a) : withKey(a) + QStringLiteral("\n") + why);
    }
}

WholeProject::~WholeProject() = default;

void WholeProject::setStartingProject(std::function<Project()> start) { start_ = std::move(start); }

// Called anew for each new sheet, so the project is the one start_ gives at that moment, not the
// one it gave when it was set.
Project WholeProject::newProject() const { return start_ ? start_() : startingProject(); }

// Each call also shows and raises the sheet, not just the first. sheet_ is a QPointer and turns
// null if the window is destroyed, in which case the next call builds and connects a new one.
ProjectSheet& WholeProject::sheet() {
    if (!sheet_) {
        sheet_ = new ProjectSheet(window_);
        sheet_->setProject(newProject());
        placeWindow(sheet_, window_, sheet_->preferredSize());
        // The sheet gives a project only when its contents make one; otherwise its first problem
        // is told over the sheet and the form is left as it is.
        connect(sheet_, &ProjectSheet::showInForm, this, [this](int segment) {
            if (const auto p = sheet_->project()) emit showInForm(*p, segment);
            else prompts_.say(sheet_->firstProblem(), sheet_);
        });
        connect(sheet_, &ProjectSheet::cancelRequested, this, &WholeProject::cancel);
        // The marks follow the mirror of the controller and the sheet's own
        // project number and segments.
        connect(&desk_.held(), &Held::changed, sheet_, [this](int project) {
            // The sheet is the context of this connection, so it ends with the sheet and a rebuilt
            // one does not leave a second behind. With no valid project number in the sheet the
            // optional is empty, equals no project, and the change is passed over.
            if (sheetProjectNumber() == project) showHeld();
        });
        SheetModel* model = sheet_->model();
        connect(model, &SheetModel::headerChanged, this, [this](Param p) {
            // heldShownFor_ is the number the marks were last gathered for; comparing with it
            // avoids gathering every held value again when the header reports a number that is
            // already shown.
            if (p == Param::ProjectNumber && sheetProjectNumber() != heldShownFor_) showHeld();
        });
        connect(model, &QAbstractItemModel::modelReset, this, &WholeProject::showHeld);
        connect(model, &QAbstractItemModel::rowsInserted, this, &WholeProject::showHeld);
        // Needed once by hand: setProject() ran before these connections were made, so its signals
        // did not reach showHeld().
        showHeld();
        // The sheet is a window of its own: the file keys work there too.
        auto* save = new QAction(sheet_);
        // retranslate() finds this action by its object name, as it does the open action below.
        // Renaming either here alone would leave it without a text.
        save->setObjectName(QStringLiteral("sheetSaveAction"));
        save->setShortcut(QKeySequence::Save);
        connect(save, &QAction::triggered, this, [this] { document_->save(); });
        auto* open = new QAction(sheet_);
        open->setObjectName(QStringLiteral("sheetOpenAction"));
        open->setShortcut(QKeySequence::Open);
        connect(open, &QAction::triggered, document_, &ProjectDocument::openWithDialog);
        sheet_->addActions({save, open});
        // These are the same action objects the rest of the window uses, owned by this class, so
        // their enabled state, names and tooltips change everywhere at once.
        sheet_->toolBar()->addActions(controllerActions());
        retranslate();  // names the sheet's own actions
    }
    sheet_->show();
    sheet_->raise();
    return *sheet_;
}

void WholeProject::showSheet() {
    sheet();
    bringToFront(sheet_);
}

QWidget* WholeProject::sheetWindow() const { return actingWindow({sheet_.data(), window_}); }

// ---- Files -----------------------------------------------------------------------

bool WholeProject::openFile(const QString& path) { return document_->openFile(path); }
QDialog* WholeProject::backupDialog() const { return backupDialog_; }

// ---- The controller ----------------------------------------------------------------

bool WholeProject::begin(const TransferAsked& asked, const Wording& what, bool started) {
    // A refused start leaves asked_, startedFrom_ and running_ untouched, so it cannot overwrite
    // the record of a transfer still under way. Callers pass the desk's answer as `started`, which
    // means the desk has been asked before this body runs; signals it raised inside that call
    // would still find running_ as it was.
    if (!started) return false;
    asked_ = asked;
    // Remembered now because the keyboard may be in another window by the time the transfer ends.
    // It is a QPointer, so a window closed and destroyed meanwhile reads as null.
    startedFrom_ = sheetWindow();
    running_ = true;
    if (sheet_) sheet_->showProgress(0, 0, what.text());
    emit progress(0, 0, what.text());
    prompts_.showStatus(what);
    return true;
}

void WholeProject::cancel() {
    // Without the test this would also stop a transfer that something else started on the same
    // desk.
    if (running_) desk_.cancel();
}

// An empty result means the user has already been told why, so callers just return. It does not
// build a sheet: an empty new one would otherwise be offered for writing to the controller.
std::optional<Project> WholeProject::writableProject() {
    if (!sheet_) {
        prompts_.say(QCoreApplication::translate("WholeProject", "请先打开工程文件或读取整个工程"));
        return std::nullopt;
    }
    const std::optional<Project> project = sheet_->project();
    if (!project) prompts_.say(sheet_->writeRefusal(), sheetWindow());
    return project;
}

// The busy rule, asked of the desk before any question or dialog; the
// user is told why not.
bool WholeProject::lineIsFree(QWidget* over) {
    const QString why = desk_.refusal();
    if (why.isEmpty()) return true;
    prompts_.say(why, over);
    return false;
}

void WholeProject::readFromController() {
    if (!lineIsFree(sheetWindow())) return;
    const Limit& numbers = limitOf(Param::ProjectNumber);
    // Offers the number in the sheet's field if it passes the check, else the lowest one allowed:
    // a field holding a valid 3 suggests 3, an empty or wrong one suggests numbers.lo. sheet()
    // opens the sheet here if there was none.
    const Checked shown = checkText(Param::ProjectNumber, sheet().headerField(Param::ProjectNumber)->text());
    const int suggested = static_cast<int>(shown.ok() ? *shown.wire : numbers.lo);
    const std::optional<int> chosen =
        prompts_.askNumber(QCoreApplication::translate("WholeProject", "从控制器读取"), QCoreApplication::translate("WholeProject", "读取哪个工程（%1–%2）：").arg(numbers.lo).arg(numbers.hi), suggested,
                           static_cast<int>(numbers.lo), static_cast<int>(numbers.hi), sheetWindow());
    // readWholeProject() asks for a free line again, since the line may have been taken while the
    // question stood open.
    if (chosen) readWholeProject(*chosen);
}

void WholeProject::readWholeProject(int projectNumber) {
    // The order matters: the short circuit keeps the user from being asked to give up the sheet's
    // contents for a read that could not start anyway.
    if (!lineIsFree(sheetWindow()) || !document_->mayDiscard(QCoreApplication::translate("WholeProject", "读取工程 %1 将替换工程表中的内容。").arg(projectNumber))) return;
    begin({Desk::Job::Read, projectNumber},
          Wording([projectNumber] { return QCoreApplication::translate("WholeProject", "读取工程 %1").arg(projectNumber); }),
          desk_.read(projectNumber));
}

void WholeProject::writeWholeProject(bool changedOnly) {
    if (!lineIsFree(sheetWindow())) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    // The record names the sheet's file; its checksum only while the sheet is the file as saved.
    keeper_.setFile(document_->path(), document_->savedBytes());
    // The number and the flag are captured by value, because the wording is evaluated again after
    // this function has returned, for instance in another language.
    const Wording what([n = project->number, changedOnly] {
        return changedOnly ? QCoreApplication::translate("WholeProject", "只写入工程 %1 有改动的参数").arg(n)
                           : QCoreApplication::translate("WholeProject", "写入工程 %1").arg(n);
    });
    // The form's project follows the one the controller is set up for.
    if (begin({Desk::Job::Write, project->number, changedOnly}, what, desk_.write(*project, changedOnly)))
        emit showInForm(*project, std::max(1, sheet_->currentSegment()));
}

void WholeProject::verify() {
    if (!lineIsFree(sheetWindow())) return;
    const std::optional<Project> project = writableProject();
    if (!project) return;
    // The project goes to the form only if the verify did start. Segment 0 stands for the header
    // in the sheet, so std::max turns a current segment of 0 into 1, while 4 stays 4.
    if (begin({Desk::Job::Verify, project->number},
              Wording([n = project->number] { return QCoreApplication::translate("WholeProject", "校验工程 %1").arg(n); }),
              desk_.verify(*project)))
        emit showInForm(*project, std::max(1, sheet_->currentSegment()));
}

void WholeProject::backupTo(const QString& path) {
    if (!lineIsFree()) return;
    // Nothing is written here. The path waits for onFinished(), which gets the projects with the
    // result and writes the file only if the backup ended well; a partial backup derives its name
    // from it too.
    backupPath_ = path;
    begin({Desk::Job::Backup, 0, false, QFileInfo(path).fileName()},
          Wording([] { return QCoreApplication::translate("WholeProject", "备份控制器全部工程"); }), desk_.backup());
}

void WholeProject::backupWithDialog() {
    if (!lineIsFree()) return;
    const QString path = QFileDialog::getSaveFileName(window_, QCoreApplication::translate("WholeProject", "备份控制器全部工程"),
                                                      ProjectDocument::projectFolder() + QStringLiteral("/backup.json"), ProjectDocument::fileFilter());
    bringToFront(window_);
    // An empty path means the dialog was cancelled. Otherwise backupTo() checks the line once
    // more, as time has passed in the dialog.
    if (!path.isEmpty()) backupTo(path);
}

// Everything that can fail without the controller, reading and parsing the file, is done before
// the question, so a yes is asked only for projects that could be read. `over` may be null and is
// handed on to the prompts as it is.
void WholeProject::restoreFrom(const QString& path, QWidget* over) {
    if (!lineIsFree(over)) return;
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) return prompts_.say(e->text(), over);
    bool partialBackup = false;
    const auto parsed = backupFromJson(std::get<QByteArray>(bytes), &partialBackup);
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        prompts_.say(QCoreApplication::translate("WholeProject", "%1 不能打开：%2").arg(QFileInfo(path).fileName(), e->text()), over);
        return;
    }
    // A reference into `parsed`, which has to stay alive until desk_.restore() below has been
    // called.
    const auto& projects = std::get<std::vector<Project>>(parsed);
    QString question = QCoreApplication::translate("WholeProject", "确定用备份 %1 中的 %2 个工程覆盖控制器中的工程吗？")
                           .arg(QFileInfo(path).fileName())
                           .arg(projects.size());
    if (const QString partial = partialBackupNote(projects); !partial.isEmpty()) question += QStringLiteral("\n") + partial;
    if (partialBackup)
        question += QStringLiteral("\n") +
                    QCoreApplication::translate("WholeProject", "这是中断的备份中保存下来的部分：只恢复其中的工程，控制器的其他工程不变。");
    // Values out of range do not stop the restore; they are listed in the question so that the
    // user decides knowing about them.
    if (const QStringList warnings = limitWarnings(projects); !warnings.isEmpty())
        question += QStringLiteral("\n") + QCoreApplication::translate("WholeProject", "以下参数超出窗口的范围，将按备份原样写回：") +
                    QStringLiteral("\n") + warnings.join(QStringLiteral("\n"));
    if (!prompts_.ask(question, Prompts::NoByDefault, over)) return;
    // Told only after the yes, so a declined restore leaves the keeper's file as it was. The bytes
    // are those that were parsed, not a second reading, so the record matches what is sent even if
    // the file has changed meanwhile.
    keeper_.setFile(path, std::get<QByteArray>(bytes));
    begin({Desk::Job::Restore}, Wording([] { return QCoreApplication::translate("WholeProject", "从备份恢复"); }),
          desk_.restore(projects));
}

void WholeProject::restoreWithDialog() {
    if (!lineIsFree()) return;
    const QString path = QFileDialog::getOpenFileName(window_, QCoreApplication::translate("WholeProject", "从备份恢复"),
                                                      ProjectDocument::projectFolder(), ProjectDocument::fileFilter());
    bringToFront(window_);
    if (!path.isEmpty()) restoreFrom(path);
}

// The text goes from the most exact place to the least: segment, then project, then the bare
// command. A backup is worded first, as its `done` and `total` count projects; with done 3 of 16
// it says "3/16" while the bar stands at 2 of 16.
void WholeProject::onProgress(int done, int total, int project, int segment, const QString& command) {
    if (!running_) return;
    QString text;
    if (asked_.job == Desk::Job::Backup)  // a read a project
        text = QCoreApplication::translate("WholeProject", "第 %1/%2 个工程：%3").arg(done).arg(total).arg(command);
    else if (segment > 0)
        text = QCoreApplication::translate("WholeProject", "工程 %1 第 %2 段：%3").arg(project).arg(segment).arg(command);
    else if (project > 0)
        text = QCoreApplication::translate("WholeProject", "工程 %1：%2").arg(project).arg(command);
    else
        text = command;
    // Command `done` is on the line: the ones before it are through.
    if (sheet_) sheet_->showProgress(done - 1, total, text);
    emit progress(done - 1, total, text);
}

// A whole project read: the sheet shows it, as a project of no file.
void WholeProject::onProjectRead(const Project& project) {
    // The filter keeps a read started elsewhere from replacing the sheet's contents. It relies on
    // the project arriving before transferFinished, because onFinished() clears running_.
    if (running_) document_->showRead(project);
}

void WholeProject::onFinished(const TransferResult& result) {
    if (!running_) return;  // another's transfer on the same controller
    // Cleared before anything is shown to the user, so that progress arriving late is ignored. The
    // request itself stays in asked_ until the next begin(), and what is needed from it is copied
    // below.
    running_ = false;
    emit progressEnded();
    const Desk::Job job = asked_.job;
    // Said over the window the transfer was started from.
    QWidget* const over = startedFrom_ ? startedFrom_.data() : window_;
    // A backup that ended well goes to its file first: what is said follows.
    std::optional<FileError> unwritten;
    // The file is written before any wording is chosen, because a transfer that went well still
    // counts as failed when its file could not be written.
    if (job == Desk::Job::Backup && result.ok()) {
        unwritten = writeFileAtomically(backupPath_, backupToJson(result.projects));
        if (!unwritten) document_->remember(backupPath_);
    }
    // The message and the line stay on screen: worded from the result each
    // time they are shown, a backup kept with the values it kept as they were.
    const TransferAsked asked = asked_;
    // Shared, so that the message and the result line, and each copy of them, refer to one result
    // instead of each holding all its projects.
    const auto ended = std::make_shared<const TransferResult>(result);
    const bool backedUp = job == Desk::Job::Backup && result.ok() && !unwritten;
    // Wraps either text function in the same way, so the status message and the sheet's line
    // differ only in the function given. The warning about the backup's values is added only when
    // the file really was written.
    const auto worded = [asked, ended, backedUp](QString (*words)(const TransferAsked&, const TransferResult&)) {
        return Wording([asked, ended, backedUp, words] {
            return words(asked, *ended) + (backedUp ? backupWarningText(ended->projects) : QString());
        });
    };
    const Wording message = worded(&resultMessage);
    // A write error takes the place of the result's own line, which would otherwise report a
    // finished backup that has no file.
    const Wording line = unwritten ? Wording([error = *unwritten] { return error.text(); }) : worded(&resultLine);
    const bool failed = !result.ok() || unwritten;
    switch (result.status) {
    case TransferResult::Status::Done:
        // Reached with an error only for a backup: the transfer is Done, yet the user gets the
        // file's error in a box instead of the good news in the status bar.
        if (unwritten)
            prompts_.say(unwritten->text(), over);
        else
            prompts_.showStatus(message);
        break;
    case TransferResult::Status::Differences: {
        prompts_.showStatus(message);
        const QStringList named = differenceLines(result.differences, kDifferencesInTheBox);
        prompts_.say(message.text() + QStringLiteral("\n") + named.join(QStringLiteral("\n")), over);
        break;
    }
    // Takes every status but Done and Differences. Projects already read are offered for keeping
    // only after the message, so the user knows what happened before being asked.
    default:
        prompts_.showStatus(message);
        prompts_.say(message.text(), over);
        // A backup interrupted part-way: what was read is not thrown away
        // unless the user says so.
        if (job == Desk::Job::Backup && !result.projects.empty()) keepPartialBackup(result.projects, over);
        break;
    }
    // Backup and restore work without a sheet; in that case the prompts above have said
    // everything.
    if (!sheet_) return;
    using Result = ProjectSheet::Result;
    const bool differ = result.status == TransferResult::Status::Differences;
    // Differences is tested before `failed`, so a comparison that ran to its end shows as such
    // even where the result does not count as ok.
    sheet_->showResult(line, differ ? Result::Differences : failed ? Result::Failed : Result::Done);
}

QString WholeProject::partialBackupPath(const QString& path) {
    // Only the last suffix is split off: "a.b.json" becomes "a.b-partial.json", and "backup"
    // without a suffix becomes "backup-partial" with no dot at its end. The folder stays the same.
    const QFileInfo whole(path);
    const QString suffix = whole.suffix().isEmpty() ? QString() : QLatin1Char('.') + whole.suffix();
    return whole.dir().filePath(whole.completeBaseName() + QLatin1String(kPartialBackupMark) + suffix);
}

void WholeProject::keepPartialBackup(const std::vector<Project>& projects, QWidget* over) {
    const QString path = partialBackupPath(backupPath_);
    const QString name = QFileInfo(path).fileName();
    // Saved under its own name, a partial backup leaves an earlier whole one at the path asked for
    // untouched.
    if (!prompts_.ask(QCoreApplication::translate("WholeProject", "备份在读完 %1 个工程后中断。把已读的工程保存为部分备份 %2 吗？")
                          .arg(projects.size())
                          .arg(name),
                      Prompts::NoByDefault, over))
        return;
    // The `true` marks the file's contents as partial. backupFromJson() reports that mark to
    // restoreFrom(), so the warning there does not depend on the file keeping its name.
    if (const auto error = writeFileAtomically(path, backupToJson(projects, true))) return prompts_.say(error->text(), over);
    document_->remember(path);
    prompts_.showStatus(Wording([n = projects.size(), name] {
        return QCoreApplication::translate("WholeProject", "已将 %1 个工程保存为部分备份 %2").arg(n).arg(name);
    }));
}

// ---- A backup opened as a file ---------------------------------------------------------

void WholeProject::showBackup(const QString& path, const std::vector<Project>& projects) {
    // deleteLater() rather than delete, because one of the old dialog's own signals may still be
    // running further up the stack. backupDialog_ is pointed at the new dialog right away.
    if (backupDialog_) backupDialog_->deleteLater();
    auto* dialog = new BackupDialog(path, projects, document_->dialogWindow());
    backupDialog_ = dialog;
    connect(dialog, &BackupDialog::restoreRequested, this, [this, dialog](const QString& from) {
        restoreFrom(from, dialog);
        // Closes only once a transfer is under way. After a no or a file that could not be read
        // the dialog stays, so the user can try again or open a single project.
        if (desk_.transferRunning()) dialog->close();
    });
    connect(dialog, &BackupDialog::openRequested, this, [this, dialog](const Project& project, const QString& name) {
        // If the project was not opened, the dialog stays so that another can be chosen.
        if (document_->openFromBackup(project, name)) dialog->close();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace stepper::ui

namespace stepper::ui {

std::optional<int> WholeProject::sheetProjectNumber() const {
    if (!sheet_) return std::nullopt;
    // The header's values are kept at segment 0. The entry has no wire value while its text is not
    // a valid number, and the result is then empty, just as without a sheet.
    const auto wire = sheet_->model()->entry(Place{0, Param::ProjectNumber}).wire;
    if (!wire) return std::nullopt;
    return static_cast<int>(*wire);
}

void WholeProject::showHeld() {
    if (!sheet_) return;
    const auto number = sheetProjectNumber();
    // Set even when the number is empty, so that a later return to the former number counts as a
    // change and brings its marks back.
    heldShownFor_ = number;
    // Starts empty and replaces the sheet's former values whole: without a valid number the sheet
    // is given an empty map, so marks of the project shown before do not linger.
    std::map<Place, std::int64_t> known;
    if (number) {
        const Held& held = desk_.held();
        const auto take = [&](int segment, Param p) {
            // A value the desk does not hold gets no key at all, which keeps "not known" apart
            // from a held value of 0.
            if (const auto wire = held.value(*number, segment, p)) known[{segment, p}] = *wire;
        };
        for (Param p : headerParams()) take(0, p);
        take(0, Param::SegmentCount);
        // Runs to the highest segment possible, not to the count in the sheet, so values held for
        // segments the sheet does not have are handed over as well.
        for (int segment = 1; segment <= kMaxSegments; ++segment)
            for (Param p : segmentParams()) take(segment, p);
    }
    sheet_->setHeldValues(known);
}

}  // namespace stepper::ui
