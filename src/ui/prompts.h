#pragma once
// Where the windows' messages and yes/no questions go: one message box at a
// time, the latest on top, and a question box whose default is No unless
// asked otherwise; the tests put sinks of their own in their place. Short
// notes for the status bar go out as status(), for the window that has one.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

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

    void say(const QString& message);
    // The button Enter presses: No, unless the question offers what the
    // user asked for (opening the controller just found).
    enum Default { NoByDefault, YesByDefault };
    bool ask(const QString& question, Default byDefault = NoByDefault);
    void showStatus(const QString& text) { emit status(text); }

signals:
    void status(const QString& text);

private:
    QWidget* window_;
    QPointer<QMessageBox> messageBox_;
    MessageSink messageSink_;
    QuestionSink questionSink_;
};

}  // namespace stepper::ui
