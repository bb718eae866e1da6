/*
 * Puts messages and questions to the user, or hands them to a sink when one is set, in which case
 * no box is made. Messages share one box that does not block the caller, while questions run their
 * own event loop and return the answer. After either, the window the box was over comes to the
 * front again. The last function builds on these to open a port that another desk may be holding.
 */
#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "session/controllers.h"
#include "session/desk.h"
#include "ui/placement.h"

namespace stepper::ui {

namespace {

// After a box: the window it was over in front again, the keyboard in it.
void backTo(QWidget* window) {
    // A window hidden or closed while the box was up stays that way. The `over` widget may be a
    // child, so its top-level window is the one raised.
    if (window && window->isVisible()) bringToFront(window->window());
}

}  // namespace

Prompts::Prompts(QWidget* window) : QObject(window), window_(window) {}

// One box at a time: a new message replaces the one shown and comes to the
// top, so boxes never pile up behind each other or show out of order.
void Prompts::say(const QString& message, QWidget* over) {
    if (messageSink_) {
        messageSink_(message);
        return;
    }
    QWidget* const parent = boxParent(over);
    // The box shown over another window goes; the new one opens over this.
    if (messageBox_ && messageBox_->parentWidget() != parent) delete messageBox_;
    // The QPointer turns null when the box is deleted, above or along with its parent window, so a
    // new box is made in both cases.
    if (!messageBox_) {
        messageBox_ = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), QString(),
                                      QMessageBox::Ok, parent);
        messageBox_->setWindowModality(Qt::WindowModal);
        // Connected once per box, so reusing the box does not stack up handlers. The captured
        // parent stays right because a box with another parent is replaced, not reused.
        connect(messageBox_, &QMessageBox::finished, parent, [parent] { backTo(parent); });
    }
    // In the language now in use, which may have changed since the box was made.
    messageBox_->setWindowTitle(QCoreApplication::translate("stepper::ui::MainWindow", "提示"));
    messageBox_->setText(message);
    // open() returns at once, so say() never waits for the user to press OK.
    if (messageBox_->isVisible())
        messageBox_->raise();
    else
        messageBox_->open();
}

bool Prompts::ask(const QString& question, Default byDefault, QWidget* over) {
    if (questionSink_) return questionSink_(question);
    QWidget* const parent = boxParent(over);
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(byDefault == YesByDefault ? QMessageBox::Yes : QMessageBox::No);
    // Anything but Yes counts as no, including closing the box with Escape.
    const bool yes = box.exec() == QMessageBox::Yes;
    backTo(parent);
    return yes;
}

Prompts::Choice Prompts::askSaveFirst(const QString& question, QWidget* over) {
    if (choiceSink_) return choiceSink_(question);
    // A yes/no sink can never produce Choice::Save; a caller that needs that answer has to set a
    // choice sink.
    if (questionSink_) return questionSink_(question) ? Choice::Discard : Choice::Cancel;
    QWidget* const parent = boxParent(over);
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Save)->setText(QCoreApplication::translate("Prompts", "保存"));
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("Prompts", "不保存"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("Prompts", "取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = box.exec();
    backTo(parent);
    // Closing the box without choosing lands in the default branch, so nothing is dropped by
    // accident.
    switch (answer) {
    case QMessageBox::Save: return Choice::Save;
    case QMessageBox::Discard: return Choice::Discard;
    default: return Choice::Cancel;
    }
}

std::optional<int> Prompts::askNumber(const QString& title, const QString& question, int suggested, int lo, int hi,
                                      QWidget* over) {
    if (numberSink_) return numberSink_(question, suggested, lo, hi);
    if (questionSink_) return questionSink_(question) ? std::optional<int>(suggested) : std::nullopt;
    QWidget* const parent = boxParent(over);
    bool ok = false;
    // The number alone cannot tell a cancel from an accepted suggestion: with 3 suggested, both
    // can give 3. Only `ok` separates them.
    const int n = QInputDialog::getInt(parent, title, question, suggested, lo, hi, 1, &ok);
    backTo(parent);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool openOrTakeOver(Desk& desk, const QString& location, Prompts& prompts, QWidget* over) {
    // A desk without controllers has nobody to ask about other holders, so the port is opened
    // directly.
    const Desk* holder = desk.controllers() ? desk.controllers()->holderOf(location, &desk) : nullptr;
    if (!holder) return desk.open(location);
    // Checked before the question, so the user is not asked to agree to a takeover that would then
    // be turned down.
    if (holder->state() != Desk::State::Idle) {
        prompts.say(Controllers::waitMessage(holder->holder(), location), over);
        return false;
    }
    if (!prompts.ask(Controllers::takeOverQuestion(holder->holder(), location), Prompts::NoByDefault, over)) return false;
    return desk.takeOver(location);
}

}  // namespace stepper::ui
