#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "session/controllers.h"
#include "session/desk.h"

namespace stepper::ui {

namespace {

// A question asked from another of the tool's windows (the sheet) opens over that one.
QWidget* over(QWidget* window) {
    QWidget* const active = QApplication::activeWindow();
    for (QWidget* w = active; w; w = w->parentWidget())
        if (w == window) return active;
    return window;
}

}  // namespace

Prompts::Prompts(QWidget* window) : QObject(window), window_(window) {}

// One box at a time: a new message replaces the one shown and comes to the
// top, so boxes never pile up behind each other or show out of order.
void Prompts::say(const QString& message) {
    if (messageSink_) {
        messageSink_(message);
        return;
    }
    if (!messageBox_) {
        messageBox_ = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), QString(),
                                      QMessageBox::Ok, window_);
        messageBox_->setWindowModality(Qt::WindowModal);
    }
    // In the language now in use, which may have changed since the box was made.
    messageBox_->setWindowTitle(QCoreApplication::translate("stepper::ui::MainWindow", "提示"));
    messageBox_->setText(message);
    if (messageBox_->isVisible())
        messageBox_->raise();
    else
        messageBox_->open();
}

bool Prompts::ask(const QString& question, Default byDefault) {
    if (questionSink_) return questionSink_(question);
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), question,
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(byDefault == YesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Prompts::Choice Prompts::askSaveFirst(const QString& question) {
    if (choiceSink_) return choiceSink_(question);
    if (questionSink_) return questionSink_(question) ? Choice::Discard : Choice::Cancel;
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("stepper::ui::MainWindow", "提示"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, over(window_));
    box.button(QMessageBox::Save)->setText(QCoreApplication::translate("Prompts", "保存"));
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("Prompts", "不保存"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("Prompts", "取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save: return Choice::Save;
    case QMessageBox::Discard: return Choice::Discard;
    default: return Choice::Cancel;
    }
}

std::optional<int> Prompts::askNumber(const QString& title, const QString& question, int suggested, int lo, int hi) {
    if (numberSink_) return numberSink_(question, suggested, lo, hi);
    if (questionSink_) return questionSink_(question) ? std::optional<int>(suggested) : std::nullopt;
    bool ok = false;
    const int n = QInputDialog::getInt(over(window_), title, question, suggested, lo, hi, 1, &ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool openOrTakeOver(Desk& desk, const QString& location, Prompts& prompts) {
    const Desk* holder = desk.controllers() ? desk.controllers()->holderOf(location, &desk) : nullptr;
    if (!holder) return desk.open(location);
    if (holder->state() != Desk::State::Idle) {
        prompts.say(Controllers::waitMessage(holder->holder(), location));
        return false;
    }
    if (!prompts.ask(Controllers::takeOverQuestion(holder->holder(), location))) return false;
    return desk.takeOver(location);
}

}  // namespace stepper::ui
