#pragma once
// Where the windows' messages and yes/no questions go: one message box at a
// time, the latest on top, and a question box whose default is No unless
// asked otherwise; the tests put sinks of their own in their place. Short
// notes for the status bar go out as status(), for the window that has one.
//
// A box opens over the window whose action it answers: the window these
// prompts belong to, or the one named with `over` (the sheet, a dialog of
// its own). Once it is closed, that window is in front with the keyboard.
//
// A status note is a wording, so that the bar says it again in the words of
// a language chosen while it is shown.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "session/wording.h"

class QMessageBox;
class QWidget;

namespace stepper {
class Desk;
}

namespace stepper::ui {

class Prompts : public QObject {
    Q_OBJECT
public:
    // The boxes are shown over `window`, which owns this.
    explicit Prompts(QWidget* window);

    using MessageSink = std::function<void(const QString&)>;
    // An empty sink puts the message box back.
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    using QuestionSink = std::function<bool(const QString&)>;
    void setQuestionSink(QuestionSink sink) { questionSink_ = std::move(sink); }

    // Before unsaved changes are lost: save them first, drop them, or stay.
    enum class Choice { Save, Discard, Cancel };
    using ChoiceSink = std::function<Choice(const QString&)>;
    void setChoiceSink(ChoiceSink sink) { choiceSink_ = std::move(sink); }
    // A number asked for, offered `suggested` within lo..hi; nothing when
    // the user declines.
    using NumberSink = std::function<std::optional<int>(const QString& question, int suggested, int lo, int hi)>;
    void setNumberSink(NumberSink sink) { numberSink_ = std::move(sink); }

    // The window a box opens over: `over`, or without it this one's.
    QWidget* boxParent(QWidget* over) const { return over ? over : window_; }

    void say(const QString& message, QWidget* over = nullptr);
    // The button Enter presses: No, unless the question offers what the
    // user asked for (opening the controller just found).
    enum Default { NoByDefault, YesByDefault };
    bool ask(const QString& question, Default byDefault = NoByDefault, QWidget* over = nullptr);
    // Save, Don't Save, Cancel; Cancel is the default. With no choice sink
    // but a question sink, that one answers: yes drops the changes, no stays.
    Choice askSaveFirst(const QString& question, QWidget* over = nullptr);
    // With no number sink but a question sink, that one answers: yes takes
    // the number offered.
    std::optional<int> askNumber(const QString& title, const QString& question, int suggested, int lo, int hi,
                                 QWidget* over = nullptr);
    void showStatus(const Wording& text) { emit status(text); }

signals:
    void status(const stepper::Wording& text);

private:
    QWidget* window_;
    QPointer<QMessageBox> messageBox_;
    MessageSink messageSink_;
    QuestionSink questionSink_;
    ChoiceSink choiceSink_;
    NumberSink numberSink_;
};

// Opens `location` on the desk. A port another window of the program holds
// is taken over while that window is idle, once the user agrees; while it is
// busy, the user is told to wait. False when the port did not open (the
// desk or the prompts have said why).
bool openOrTakeOver(Desk& desk, const QString& location, Prompts& prompts, QWidget* over = nullptr);

}  // namespace stepper::ui
