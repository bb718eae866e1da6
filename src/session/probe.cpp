/*
 * Asks several ports at once for project 1, with one Session per location, and turns each outcome
 * into a verdict. start() fills sessions_, results_ and asked_ in the same order, so one index
 * serves all three. A session's commandEnded() leads either to a repeated request or to settle(),
 * which records the verdict, queues the closing of the port and counts pending_ down. When the
 * count reaches zero, finished() is queued with the results.
 */
#include "probe.h"

#include <QCoreApplication>

#include "link/ports.h"
#include "model/commands.h"
#include "session/messages.h"
#include "session/session.h"

namespace stepper {

// The type is registered by name so that finished() can carry its argument through a queued
// connection.
Probe::Probe(const Wiring& wiring, QObject* parent) : QObject(parent), wiring_(wiring) { qRegisterMetaType<std::vector<stepper::ProbeResult>>(); }

// Defined here, where Session is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete one.
Probe::~Probe() = default;

QStringList Probe::systemPorts() { return portDevices(); }

void Probe::start(const QStringList& locations, int waitMs) {
    sessions_.clear();
    results_.clear();
    asked_.assign(locations.size(), 0);
    pending_ = 0;
    const auto ask = buildFrame(Command::ReadProject, {1});
    for (const QString& location : locations) {
        results_.push_back({location, ProbeResult::Verdict::NoAnswer, {}});
        sessions_.push_back(std::make_unique<Session>(wiring_));
    }
    // Set to the full number before any port is opened, because a failed open settles inside the
    // loop. With three locations and the first failing, it goes from 3 to 2; counted up port by
    // port, it would reach zero too early.
    pending_ = static_cast<int>(locations.size());
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        Session& s = *sessions_[i];
        LinkError error = LinkError::Other;
        QString detail;
        if (!s.open(results_[i].location, &error, &detail)) {
            const bool busy = error == LinkError::HeldByOther || error == LinkError::HeldHere;
            settle(i, busy ? ProbeResult::Verdict::Busy : ProbeResult::Verdict::OpenFailed,
                   openFailedMessage(results_[i].location, error, detail));
            continue;
        }
        // The frame and the wait are captured by value, since the handler runs after start() has
        // returned.
        connect(&s, &Session::commandEnded, this, [this, i, ask, waitMs, &s](const CommandEnd& end) {
            switch (end.outcome) {
            case Outcome::ReadBack:
                return settle(i, ProbeResult::Verdict::Controller, QCoreApplication::translate("Probe", "找到控制器"));
            case Outcome::NoReply:
                // Asked again before giving up: the first request may have met
                // a controller still starting, or an adapter's first bytes lost.
                if (asked_[i] < kAsks && s.send(*ask, waitMs) == Session::Send::Sent) {
                    ++asked_[i];
                    return;
                }
                // With kAsks at 2, the first silence finds asked_ at 1 and asks again, and the
                // second finds 2 and ends here. If the repeat cannot be sent, the text says 1.
                return settle(i, ProbeResult::Verdict::NoAnswer, QCoreApplication::translate("Probe", "无应答（已询问 %1 次）").arg(asked_[i]));
            case Outcome::ShortReadBack:
                return settle(i, ProbeResult::Verdict::Unclear,
                              QCoreApplication::translate("Probe", "像是控制器，但读回不完整（收到 %1 字节，应为 256 字节）").arg(end.received.size()));
            case Outcome::WrongProject:
                return settle(i, ProbeResult::Verdict::Unclear,
                              QCoreApplication::translate("Probe", "像是控制器，但读回的不是所问的工程 1"));
            case Outcome::PortLost:
                return settle(i, ProbeResult::Verdict::OpenFailed, QCoreApplication::translate("Probe", "串口连接已断开"));
            default:
                return settle(i, ProbeResult::Verdict::NotController,
                              QCoreApplication::translate("Probe", "不是控制器（收到：%1）").arg(hexText(end.received)));
            }
        });
        if (s.send(*ask, waitMs) != Session::Send::Sent)
            settle(i, ProbeResult::Verdict::OpenFailed, QCoreApplication::translate("Probe", "串口写入失败"));
        else
            asked_[i] = 1;
    }
    if (pending_ == 0) QMetaObject::invokeMethod(this, [this] { emit finished(results_); }, Qt::QueuedConnection);
}

void Probe::settle(std::size_t index, ProbeResult::Verdict verdict, const QString& detail) {
    results_[index].verdict = verdict;
    results_[index].detail = detail;
    // Closed at once: a port is never left open, found or not. Closing
    // from inside the session's own signal is left to the event loop.
    QMetaObject::invokeMethod(sessions_[index].get(), [s = sessions_[index].get()] { s->close(); }, Qt::QueuedConnection);
    // Queued, so listeners are not called from inside start() or a session's signal. The last
    // close was queued just before and runs first, and running() is already false by then.
    if (--pending_ == 0)
        QMetaObject::invokeMethod(this, [this] { emit finished(results_); }, Qt::QueuedConnection);
}

QString probeLine(const ProbeResult& r) { return QStringLiteral("%1：%2").arg(r.location, r.detail); }

}  // namespace stepper
