#pragma once
// The traffic history of one session: the latest lines, one per frame sent
// and one per reply as the session recognised it (traffic.h), kept whether
// or not a monitor is shown, so that a monitor opened after a fault shows
// the fault and what led to it. A monitor only observes it: it lists the
// lines kept, then those that come (lineAdded).
//
// Bytes that come with no command on the line are gathered and listed as
// one line once the line has been quiet for a moment, or before the next
// frame; those that come while the controller's quiet time runs are listed
// after the reply's own line.
#include <QObject>
#include <QTime>
#include <cstdint>
#include <deque>
#include <memory>

#include "session/traffic.h"

namespace stepper {

class Alarm;
class Session;
class Transfer;
struct CommandEnd;

class TrafficLog : public QObject {
    Q_OBJECT
public:
    // A restore of fifteen projects of fifteen segments, verified, is the
    // longest thing the tool does: about 1,700 frames, two lines each with
    // their replies. The history holds one whole, so that a fault near its
    // end still shows how it began; a line is a few hundred bytes at most.
    static constexpr int kMaxLines = 5000;
    // Stray bytes are listed once this long has passed without more.
    static constexpr std::int64_t kStrayQuietMs = 20;
    // Stray bytes that keep coming are listed this many to a line...
    static constexpr int kStrayLineBytes = 256;
    // ...and this many lines a burst; the rest of a burst (a flood, a wrong
    // baud rate) is one line that counts it, so that it cannot push the
    // history out.
    static constexpr int kStrayLinesPerBurst = 4;

    explicit TrafficLog(Session& session, QObject* parent = nullptr);
    ~TrafficLog() override;

    // How many lines the history keeps, kMaxLines unless set: a session no
    // monitor will show keeps fewer. The oldest go first.
    void setCapacity(int lines);
    int capacity() const { return capacity_; }

    // Lists the retries of a transfer on this session.
    void follow(const Transfer& transfer);
    // Lines of the desk's own: the port opened or closed.
    void portOpened(const QString& location);
    void portClosed();

    // The lines kept, oldest first; each one's serial is one more than the
    // one before it.
    const std::deque<TrafficLine>& lines() const { return lines_; }
    // The serial the next line will carry.
    quint64 nextSerial() const { return nextSerial_; }

signals:
    void lineAdded(const stepper::TrafficLine& line);

private:
    void add(TrafficLine line);
    void trim();
    void onFrameSent(const CommandFrame& frame);
    void onBytes(const QByteArray& bytes);
    void onEnded(const CommandEnd& end);
    void onPortLost(const QString& reason);
    void onStrayAlarm();
    void listStray();
    void endStrayBurst();

    Session& session_;
    std::deque<TrafficLine> lines_;
    quint64 nextSerial_ = 0;
    int capacity_ = kMaxLines;
    // The reply awaited: when its first and its latest bytes came.
    QTime firstByte_;
    QTime lastByte_;
    // Bytes with nothing awaited, not yet listed.
    QByteArray stray_;
    QTime strayAt_;
    int strayLines_ = 0;         // lines listed in this burst
    qint64 strayUnlisted_ = 0;   // bytes of this burst past its lines
    std::unique_ptr<Alarm> strayAlarm_;
};

}  // namespace stepper
