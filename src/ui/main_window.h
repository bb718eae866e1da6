#pragma once
// The tool's one window: the form, a status bar below it, and the handlers
// of the form's buttons. Sending, waiting for replies and time-outs are the
// session's; the window checks what the user typed, shows what came back,
// and keeps its buttons in step with the session.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "model/param.h"
#include "model/project.h"
#include "protocol/catalogue.h"
#include "protocol/reception.h"
#include "session/session.h"
#include "ui/form_layout.h"

class QLabel;
class QMenu;
class QMessageBox;

namespace stepper {
class Probe;
struct ProbeResult;
}

namespace stepper::ui {

class TrafficMonitor;
class WholeProject;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Where messages go: one message box at a time, the latest on top,
    // unless replaced (the tests record them instead).
    using MessageSink = std::function<void(const QString&)>;
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    // Where yes/no questions go: a box whose default is No unless replaced.
    using QuestionSink = std::function<bool(const QString&)>;
    void setQuestionSink(QuestionSink sink) { questionSink_ = std::move(sink); }

    const Form& form() const { return ui_; }
    Session& session() { return session_; }
    // The block of the project shown, as the controller holds it.
    const ParameterBlock& shownBlock() const { return block_; }
    QString statusText() const;
    QString portStatusText() const;

    static QString busyMessage();
    static QString portClosedMessage();

    // For the whole-project actions.
    WholeProject& wholeProject() { return *wholeProject_; }
    void say(const QString& message);
    bool ask(const QString& question);
    void showStatus(const QString& text);
    // One project's header and segment n put into the form's fields.
    void showProjectInForm(const Project& project, int segment);
    // A project read back by a transfer: what the controller holds, shown
    // as a read-back from the form is.
    void takeReadBack(const Project& project);
    // The busy rule: the port is open and nothing is on the line, so a
    // command or a transfer may start (otherwise the user is told why not).
    bool lineIsFree();
    void transferEnded();
    // The project the controller is being set up for: the last one set with
    // the set-project button or by a transfer.
    std::optional<int> projectBeingSetUp() const { return projectBeingSetUp_; }
    void setProjectBeingSetUp(int project);

    // Asks every serial port the machine lists, and the one typed in the
    // port field, for project 1 at once; one controller found goes into the
    // port field, otherwise the user is told what each port said.
    void findController();
    bool finding() const;
    // The traffic monitor, built and shown on first use.
    TrafficMonitor& showMonitor();

signals:
    // The user chose another language from the menu; the window is to be
    // built again in it.
    void languageChosen(const QString& language);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void fillRecentFiles();
    void showAbout();
    void connectButtons();
    void offerPorts();
    void onPortTextChanged();

    void onOpenPortClicked();
    void onSaveProjectClicked();
    void onRunProjectClicked();
    void onStopProjectClicked();
    void onClearProjectClicked();
    void onClearAllClicked();
    void onPreviousSegmentClicked();
    void onNextSegmentClicked();

    // The sequence every sending button shares: busy rule, port open, the
    // command's values checked through the limits table, then send.
    bool sendCommand(Command command);
    void onCommandEnded(const CommandEnd& end);
    void onPortLost(const QString& reason);
    void onProbeFinished(const std::vector<ProbeResult>& results);

    // Enabled states and colours of the buttons, from the session's state.
    void refreshButtons();
    void setEnabledKeepingFocus(QWidget* button, bool enabled);
    void showPortClosed();

    QLineEdit* fieldFor(Param param) const;
    void showHeader();
    void showSegment(int n);
    void showValue(Param param, const std::string& text);

    Form ui_;
    QWidget* formWidget_ = nullptr;
    Session session_;
    ParameterBlock block_{};
    int blockProject_ = 0;       // the project whose values the block holds
    bool stopAcknowledged_ = false;
    QPointer<QWidget> focusBeforeDisable_;
    WholeProject* wholeProject_ = nullptr;
    Probe* probe_ = nullptr;             // built when first used
    TrafficMonitor* monitor_ = nullptr;  // built when first used
    QMenu* recentMenu_ = nullptr;
    std::optional<int> projectBeingSetUp_;
    QLabel* portStatus_ = nullptr;
    QLabel* projectStatus_ = nullptr;
    QMessageBox* messageBox_ = nullptr;
    MessageSink messageSink_;
    QuestionSink questionSink_;
};

}  // namespace stepper::ui
