/*
 * Turns a session's signals into a bounded history of numbered lines and announces each one as it
 * is added. Bytes that arrive during a reply wait only set time stamps, since the session hands
 * them back with the command's end. Other bytes gather in stray_ until a line is full, the alarm
 * fires or another event closes the burst.
 */
#include "traffic_log.h"

#include <algorithm>

#include "link/clock.h"
#include "session/session.h"
#include "session/transfer.h"

namespace stepper {

// The session is held by reference and must outlive the log.
TrafficLog::TrafficLog(Session& session, QObject* parent)
    : QObject(parent), session_(session), strayAlarm_(session.clock().alarm([this] { onStrayAlarm(); })) {
    connect(&session_, &Session::frameSent, this, &TrafficLog::onFrameSent);
    connect(&session_, &Session::bytesReceived, this, &TrafficLog::onBytes);
    connect(&session_, &Session::commandEnded, this, &TrafficLog::onEnded);
    connect(&session_, &Session::portLost, this, &TrafficLog::onPortLost);
}

TrafficLog::~TrafficLog() = default;

void TrafficLog::follow(const Transfer& transfer) {
    // Following the same transfer twice would list each of its retries twice.
    connect(&transfer, &Transfer::retrying, this, [this](const CommandEnd& end, int attempt) {
        add(retryLine(QTime::currentTime(), end.frame, attempt));
    });
}

void TrafficLog::portOpened(const QString& location) { add(portOpenedLine(QTime::currentTime(), location)); }

void TrafficLog::portClosed() {
    endStrayBurst();
    add(portClosedLine(QTime::currentTime()));
}

void TrafficLog::setCapacity(int lines) {
    // At least one line must stay, because add() reads lines_.back() right after trimming.
    capacity_ = std::max(lines, 1);
    trim();
}

void TrafficLog::trim() {
    while (lines_.size() > static_cast<std::size_t>(capacity_)) lines_.pop_front();
}

void TrafficLog::add(TrafficLine line) {
    line.serial = nextSerial_++;
    lines_.push_back(std::move(line));
    trim();
    emit lineAdded(lines_.back());
}

void TrafficLog::onFrameSent(const CommandFrame& frame) {
    endStrayBurst();
    // Invalid times mean that no byte of this command's reply has come yet.
    firstByte_ = lastByte_ = QTime();
    add(sentLine(QTime::currentTime(), frame));
}

void TrafficLog::onBytes(const QByteArray& bytes) {
    const QTime now = QTime::currentTime();
    // The session hears of them after this: while it awaits a reply, they
    // are its reply's, and come back with the command's end.
    if (session_.state() == Session::State::AwaitingReply) {
        if (!firstByte_.isValid()) firstByte_ = now;
        lastByte_ = now;
        return;
    }
    // From an empty buffer, 300 bytes give one line of 256 and leave 44 gathered; 1100 bytes fill
    // four lines with 1024 and count the other 76 as unlisted.
    for (qsizetype at = 0; at < bytes.size();) {
        if (strayLines_ >= kStrayLinesPerBurst) {
            strayUnlisted_ += bytes.size() - at;
            break;
        }
        if (stray_.isEmpty()) strayAt_ = now;
        const qsizetype take = std::min<qsizetype>(kStrayLineBytes - stray_.size(), bytes.size() - at);
        stray_.append(bytes.constData() + at, take);
        at += take;
        if (stray_.size() >= kStrayLineBytes) listStray();
    }
    if (!stray_.isEmpty() || strayUnlisted_ > 0) strayAlarm_->start(kStrayQuietMs);
}

// While the session is busy the bytes stay gathered, and onEnded() lists them.
void TrafficLog::onStrayAlarm() {
    // In the quiet time after a reply, they go after the reply's line.
    if (!session_.busy()) endStrayBurst();
}

// What is gathered, as a line; the burst may go on.
void TrafficLog::listStray() {
    if (stray_.isEmpty()) return;
    add(strayLine(strayAt_, stray_));
    stray_.clear();
    ++strayLines_;
}

// The line is quiet, or something else happens on it: the burst is over.
void TrafficLog::endStrayBurst() {
    strayAlarm_->stop();
    listStray();
    if (strayUnlisted_ > 0) add(unlistedLine(QTime::currentTime(), strayUnlisted_));
    // Reset only after listStray(), which may have counted one more line.
    strayLines_ = 0;
    strayUnlisted_ = 0;
}

void TrafficLog::onEnded(const CommandEnd& end) {
    const QTime now = QTime::currentTime();
    // When nothing came back, both byte times fall back to the moment of the end.
    for (TrafficLine& line : endLines(end, {firstByte_.isValid() ? firstByte_ : now, lastByte_.isValid() ? lastByte_ : now, now}))
        add(std::move(line));
    firstByte_ = lastByte_ = QTime();
    endStrayBurst();
}

void TrafficLog::onPortLost(const QString& reason) {
    // Bytes still gathered are listed ahead of the fault that followed them.
    endStrayBurst();
    add(portLostLine(QTime::currentTime(), reason));
}

}  // namespace stepper
