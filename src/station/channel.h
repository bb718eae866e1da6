#pragma once
// One channel of a production station: one port, running its cycle on its
// own, unit after unit, with no one at the keyboard.
//
//   1. waiting for a controller: the file's first project is asked for every
//      half second (a read, which changes nothing); a controller has arrived
//      after one whole read-back of that project;
//   2. waiting for its serial number, when serial numbers are asked for,
//      still asking: a unit taken off before its number came is forgotten;
//   3. writing: the file written and always read back;
//   4. the unit's end: recorded (before it is shown), passed or failed;
//   5. waiting for the controller to be taken off, still asking: two asks in
//      a row without a reply, then back to 1. A unit left attached is never
//      written twice.
//
// Every plugging is one unit. While a unit is on the line the channel knows
// what its first project holds (the file's, once it passed), and compares
// each ask's read-back with it: a controller that answers with anything
// else is another one, put on between two asks, and has arrived at once.
//
// A port that fails is said so and opened again every two seconds; so is a
// port another window of the program holds, until it is given free. The
// channel works through a desk, one of the program's controllers: one
// command on the line at a time, and SaveProject only once every command
// before it was acknowledged.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/wiring.h"
#include "model/project.h"
#include "session/controllers.h"
#include "session/desk.h"
#include "session/wording.h"
#include "station/recorder.h"

namespace stepper {

// What a station writes to every unit: a project file, or a backup file's
// projects.
struct StationFile {
    QString path;
    QString name;    // the file's name, as shown and recorded
    QString sha256;  // of the file's bytes, lowercase hex
    std::vector<Project> projects;
    bool isBackup = false;
};

class Channel : public QObject {
    Q_OBJECT
public:
    static constexpr int kAskEveryMs = 500;
    // An ask ends before the next is due: a read-back takes 278 ms on the wire.
    static constexpr int kAskTimeoutMs = 450;
    static constexpr int kReopenEveryMs = 2000;
    // Asks in a row without a reply that show the controller taken off.
    static constexpr int kSilentAsksForGone = 2;
    // No monitor shows a station's port: its traffic history keeps about
    // the last two writes of a project and its asks, so that eight ports
    // running for a shift hold their memory level.
    static constexpr int kTrafficLines = 512;

    enum class State {
        PortLost,              // the port would not open or went away; tried again
        WaitingForController,  // 等待控制器
        WaitingForSerial,      // 序列号
        Writing,               // 写入中
        TakeOff,               // 请取下控制器 (after 合格 or 不合格)
        Stopped,
    };

    // One unit, as it ended.
    struct Unit {
        QString port;
        QString serial;
        QDateTime startedAt;  // UTC
        QDateTime endedAt;
        TransferResult result;
        bool passed() const { return hasPassed(result); }
        bool cancelled() const { return result.status == TransferResult::Status::Cancelled; }
    };
    // Commits a unit's record; an error text when it could not, which stops
    // the channel.
    using Recorder = std::function<QString(const Unit&)>;
    // Whether a controller that has arrived may be written: false once the
    // station has all the units it was asked for.
    using Admission = std::function<bool()>;

    // With controllers of its own, or as one of a program's: its desk is
    // held under `holder`, the name another window is told ("工位 通道 3"),
    // worded again by rewordHolder() after a switch of language.
    Channel(const QString& location, const StationFile& file, const Wiring& wiring = Wiring::system(),
            QObject* parent = nullptr);
    Channel(const QString& location, const StationFile& file, Controllers& controllers, const Wording& holder,
            QObject* parent = nullptr);
    ~Channel() override;

    void setSerialsAsked(bool asked) { serialsAsked_ = asked; }
    void setRecorder(Recorder recorder) { recorder_ = std::move(recorder); }
    void setAdmission(Admission admission) { admission_ = std::move(admission); }

    void start();
    // A unit being written ends as a cancelled transfer would, and is
    // recorded so; then nothing more is sent. stopped() once it is so.
    void stop();
    // The serial number of the unit waiting for one.
    void giveSerial(const QString& serial);
    // The name its desk is held under, in the language now installed.
    void rewordHolder();

    QString location() const { return location_; }
    State state() const { return state_; }
    // The state in words: why the port failed, the last unit's result;
    // worded each time it is asked for, in the language of that moment.
    QString detail() const { return detail_.text(); }
    bool lastPassed() const { return lastPassed_; }
    Desk& desk() { return *desk_; }

signals:
    // With the detail in the words of now; detail() words it again later.
    void stateChanged(stepper::Channel::State state, const QString& detail);
    // Command `done` of `total` of the unit being written.
    void progress(int done, int total);
    // A unit has ended and its record is committed.
    void unitEnded(const stepper::Channel::Unit& unit);
    // A unit admitted and waiting for its serial number was taken off, or
    // another controller was put on in its place before its number came: it
    // is no unit, and gives its admission back.
    void unitForgotten();
    void stopped();

private:
    // On `shared`, or else on `own`.
    Channel(const QString& location, const StationFile& file, Controllers* shared, std::unique_ptr<Controllers> own,
            const Wording& holder, QObject* parent);
    void setState(State state, const Wording& detail = {});
    void openPort();
    void onTick();
    void ask();
    void onCommandEnded(const CommandEnd& end);
    void onPortClosed();
    // A controller answered with `found` as its first project: a new unit.
    void arrived(const Project& found);
    // The unit waiting for its number, or to be taken off, is gone.
    void leftTheLine();
    // Whether `found` is what the unit on the line is known to hold.
    bool isTheUnitOnTheLine(const Project& found) const;
    void beginUnit();
    void startTransfer();
    void onTransferFinished(const TransferResult& result);
    void finishStop();

    QString location_;
    Wording holder_;
    Wording lastWords_;  // the desk's last word: why the port failed
    StationFile file_;
    std::unique_ptr<Controllers> ownControllers_;  // when not one of a program's
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<Alarm> tick_;
    State state_ = State::Stopped;
    Wording detail_;
    bool serialsAsked_ = false;
    bool stopping_ = false;
    bool lastPassed_ = false;
    int silentAsks_ = 0;
    // What the unit on the line holds as the file's first project, and the
    // bounds it is compared within; none while a failed unit's content is
    // not known yet (its first answer tells).
    std::optional<Project> held_;
    Bounds heldBounds_ = Bounds::Wire;
    // The unit is to be written once the ask still on the line has ended.
    bool startPending_ = false;
    Unit unit_;
    Recorder recorder_;
    Admission admission_;
};

// The name a station's channel `number` (from 1) holds its port under: "工位 通道 3".
QString channelHolder(int number);

// The state in the tool's language: "等待控制器", "写入中", ...
QString channelStateText(Channel::State state);

}  // namespace stepper

Q_DECLARE_METATYPE(stepper::Channel::State)
Q_DECLARE_METATYPE(stepper::Channel::Unit)
