#pragma once
// The tool's one window: the form, a status bar below it, and the handlers
// of the form's buttons. Sending, waiting for replies, time-outs, transfers
// and the busy rule are the desk's; the window checks what the user typed,
// shows what came back, and keeps its buttons in step with the desk.
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "model/param.h"
#include "model/project.h"
#include "protocol/catalogue.h"
#include "session/wording.h"
#include "protocol/reception.h"
#include "session/controllers.h"
#include "session/desk.h"
#include "station/record_keeper.h"
#include "ui/form_layout.h"

class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace stepper::ui {

class Prompts;
class RecordsWindow;
class StationWindow;
class TrafficMonitor;
class WholeProject;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // On serial ports and the system clock, unless wired otherwise.
    explicit MainWindow(const Wiring& wiring = Wiring::system(), QWidget* parent = nullptr);

    const Form& form() const { return ui_; }
    Desk& desk() { return desk_; }
    // The program's controllers: the window's desk, the station's and the
    // records' are all of them.
    Controllers& controllers() { return controllers_; }
    // Where the window's messages and questions go; the tests replace them.
    Prompts& prompts() { return *prompts_; }
    // The block of the project shown, as the controller holds it (what is
    // not known of it as zero).
    ParameterBlock shownBlock() const { return desk_.held().block(blockProject_); }
    // The project the form is set up for, where a new sheet starts: its
    // project number, header values, segment count and, for every segment,
    // the values of the segment it shows, each checked through the limits;
    // a field that is refused keeps the starting project's value.
    Project projectOfForm() const;
    QString statusText() const;
    QString portStatusText() const;
    // What the port field shows while it is not typed in: the device it
    // names, its start left out ("…/by-id/usb-…-port0") when it is longer
    // than the field is wide.
    QString portFieldShownText() const { return portFieldShown().text; }
    // The font the port field's text is shown in while it is not typed in.
    QFont portFieldShownFont() const { return portFieldShown().font; }

    // Asks every serial port the machine lists, and the one typed in the
    // port field, for project 1 at once; one controller found goes into the
    // port field, and the user is offered to open it; otherwise the user is
    // told what each port said.
    void findController();
    // The traffic monitor, built and shown on first use.
    TrafficMonitor& showMonitor();
    // The production station and the records, each one window, built and
    // shown on first use.
    StationWindow& showStation();
    RecordsWindow& showRecords();

    // Installs `language` (kChinese or kEnglish) and keeps it as the user's
    // choice. Every window then takes its words anew in place, on the
    // QEvent::LanguageChange the application sends: values typed, the
    // sheet, the monitor's lines and the open port all stay.
    void chooseLanguage(const QString& language);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A note on the status bar, said again in the new words after a switch
    // of language while it is still shown.
    void showStatus(const Wording& text);
    // The menus, built again in the language installed (the old ones go).
    void buildMenus();
    void showLanguageInMenu();
    // The words of the window in the language installed.
    void retranslate();
    void showProjectBeingSetUp();
    void showTransferProgress(int done, int total, const QString& text);
    bool paintPortField();
    struct ShownPort {
        QString text;
        QFont font;
    };
    ShownPort portFieldShown() const;
    QRect portTextRect() const;
    void fillRecentFiles();
    void showAbout();
    void connectButtons();
    void offerPorts();
    void onPortTextChanged();
    bool fieldNamesOpenPort() const;
    // "关闭串口" while the port field names the port open, else the form's word.
    void showOpenButton();
    // The form's buttons that send, or open and close the port.
    std::vector<QPushButton*> sendingButtons() const;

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
    void onControllersFound(const std::vector<ProbeResult>& results);

    // Enabled states and colours of the buttons, from the desk's state.
    void refreshButtons();
    void setEnabledKeepingFocus(QWidget* button, bool enabled);
    void showPortOpen(const QString& location);
    void showPortClosed();
    // A project read back whole, or one of the sheet's segments, put into the form.
    void showProjectInForm(const Project& project, int segment);
    void takeReadBack(const Project& project);

    QLineEdit* fieldFor(Param param) const;
    void connectEnterKeys();
    void showHeader();
    void showSegment(int n);
    void showValue(Param param, const std::string& text);

    Form ui_;
    QWidget* formWidget_ = nullptr;
    Wiring wiring_;
    Controllers controllers_;
    std::unique_ptr<Desk> ownDesk_;
    Desk& desk_;
    RecordKeeper keeper_;  // whole-project writes, restores and clears, recorded
    Prompts* prompts_ = nullptr;
    int blockProject_ = 0;       // the project whose values the form shows
    QString openText_;           // the open button's word in the form
    bool stopAcknowledged_ = false;
    QPointer<QWidget> focusBeforeDisable_;
    WholeProject* wholeProject_ = nullptr;
    TrafficMonitor* monitor_ = nullptr;  // built when first used
    StationWindow* station_ = nullptr;   // built when first used
    RecordsWindow* records_ = nullptr;   // built when first used
    QMenu* recentMenu_ = nullptr;
    QActionGroup* languages_ = nullptr;
    QLabel* portStatus_ = nullptr;
    QLabel* projectStatus_ = nullptr;
    QProgressBar* transferProgress_ = nullptr;
    QPushButton* cancelTransfer_ = nullptr;
    Wording status_;
    QString statusShown_;
};

}  // namespace stepper::ui
