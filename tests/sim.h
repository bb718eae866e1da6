#pragma once
// The simulated controller as a separate process on a pseudo-terminal, for
// end-to-end tests with or without a window. Qt Core only.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QtTest>

namespace harness {

// How many of the frames (as "FF AA ..." texts) begin with `head`.
inline int countStarting(const QStringList& frames, const char* head) {
    int n = 0;
    for (const QString& f : frames) n += f.startsWith(QLatin1String(head));
    return n;
}

// stepper-sim, started with the given options; its stdout is read as it
// comes: "device <path>", "rx <hex>", "tx <hex>", "ok <control line>", ...
class Sim {
public:
    explicit Sim(const QStringList& options = {}) {
        const QByteArray path = qgetenv("STEPPER_SIM");
        process_.setProgram(path.isEmpty() ? QStringLiteral("stepper-sim") : QString::fromLocal8Bit(path));
        process_.setArguments(options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        waitFor([this] { return !device().isEmpty(); }, 5000);
    }
    ~Sim() {
        process_.terminate();
        if (!process_.waitForFinished(2000)) process_.kill();
        process_.waitForFinished(2000);
    }

    // The latest device the simulator serves.
    QString device() const {
        for (int i = lines_.size() - 1; i >= 0; --i)
            if (lines_[i].startsWith(QLatin1String("device "))) return lines_[i].mid(7);
        return {};
    }
    QStringList linesStarting(const QString& prefix) const {
        QStringList out;
        for (const QString& l : lines_)
            if (l.startsWith(prefix)) out << l.mid(prefix.size());
        return out;
    }
    // Frames the simulator received, as "FF AA ..." texts.
    QStringList received() const { return linesStarting(QStringLiteral("rx ")); }
    bool waitForReceived(int count, int ms = 3000) {
        return waitFor([&] { return received().size() >= count; }, ms);
    }
    bool hasLine(const QString& line) const { return lines_.contains(line); }
    bool waitForLine(const QString& line, int ms = 3000) {
        return waitFor([&] { return hasLine(line); }, ms);
    }
    // A control line on the simulator's standard input, applied once it says so.
    bool control(const QString& line) {
        const QString ok = QStringLiteral("ok ") + line;
        const auto applied = [&] { return lines_.count(ok); };
        const auto before = applied();  // the same line may have been applied before
        process_.write((line + QLatin1Char('\n')).toUtf8());
        return waitFor([&] { return applied() > before; }, 3000);
    }
    qint64 pid() const { return process_.processId(); }

    // Runs the event loop until `done`, false when `ms` pass first. It wakes
    // on every event, and every few milliseconds for what no event announces
    // (a file, another process's state); what an event sets off (a queued
    // call, a message) is handled before `done` is asked again.
    template <typename Pred>
    static bool waitFor(Pred done, int ms) {
        const QDeadlineTimer deadline(ms);
        QTimer wake;
        wake.start(5);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

private:
    QProcess process_;
    QStringList lines_;
};

}  // namespace harness
