#include "ui/prompts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

namespace stepper::ui {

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

}  // namespace stepper::ui
