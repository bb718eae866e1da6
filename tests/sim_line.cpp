/*
 * Plays a motor controller and its serial line inside the test process, on a clock that moves only
 * when a test advances it. A link's write hands the frame to its port, which lets the controller
 * act at once, applies the configured faults and returns the reply as pieces stamped with their
 * time on the wire. The link queues them and arms one alarm for the earliest; advancing the clock
 * fires it, and the bytes go out as a signal. Links, ports and alarms share the line's clock, so
 * the line has to outlive them. The last part offers the same options, control texts and line
 * queries as the separate simulator process.
 */
#include "sim_line.h"

#include <QCoreApplication>
#include <algorithm>

namespace harness {

using namespace stepper;

namespace {

// Compared with byte 2 of a frame, which selects the command.
constexpr std::uint8_t kReadProjectCode = 0xAE;
constexpr std::uint8_t kSetParameterCode = 0x01;

QString hexOf(const std::uint8_t* data, std::size_t size) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex(' ').toUpper());
}

// Rounds up, so a piece is never handed over before its last byte is through: 1000 us gives 1 ms,
// 1001 us gives 2 ms.
std::int64_t msAtOrAfter(std::int64_t us) { return (us + 999) / 1000; }

}  // namespace

// ---------------------------------------------------------------- the clock

class VirtualClock::VirtualAlarm final : public Alarm {
public:
    // The clock keeps a plain pointer to each alarm, entered here and removed in the destructor;
    // the caller owns the alarm.
    VirtualAlarm(VirtualClock& clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire)) {
        clock_.alarms_.push_back(this);
    }
    ~VirtualAlarm() override {
        auto& all = clock_.alarms_;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    // Starting again replaces the earlier due time and takes a new order number, so among alarms
    // due at the same millisecond the one armed last fires last. A negative wait counts as zero,
    // yet even then the alarm fires only when the clock is next advanced.
    void start(std::int64_t ms) override {
        due_ = clock_.now_ + std::max<std::int64_t>(ms, 0);
        order_ = ++clock_.armings_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool active() const { return active_; }

    // Goes inactive before the callback runs, so that the callback can start the same alarm again
    // and have it stay armed.
    void fire() {
        active_ = false;
        fire_();
    }
    std::int64_t due_ = 0;
    std::uint64_t order_ = 0;

private:
    VirtualClock& clock_;
    std::function<void()> fire_;
    bool active_ = false;
};

VirtualClock::~VirtualClock() = default;

std::unique_ptr<Alarm> VirtualClock::alarm(std::function<void()> fire) {
    return std::make_unique<VirtualAlarm>(*this, std::move(fire));
}

// Runs queued calls and pending events, so that what an alarm set off takes effect before the next
// alarm is chosen.
void VirtualClock::deliverEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The earliest active alarm, ties going to the one armed first; null when none is armed. This
// keeps the firing order the same from run to run.
VirtualClock::VirtualAlarm* VirtualClock::nextDue() const {
    VirtualAlarm* next = nullptr;
    for (VirtualAlarm* a : alarms_)
        if (a->active() && (!next || a->due_ < next->due_ || (a->due_ == next->due_ && a->order_ < next->order_))) next = a;
    return next;
}

int VirtualClock::armed() const {
    return static_cast<int>(std::count_if(alarms_.begin(), alarms_.end(), [](const VirtualAlarm* a) { return a->active(); }));
}

// Steps from alarm to alarm, so each callback reads its own due time as now. Alarms armed on the
// way fire too if they fall within the span: advance(100) with an alarm at 30 that arms itself for
// 50 more fires it at 30 and 80, then ends at 100.
void VirtualClock::advance(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    deliverEvents();
    while (VirtualAlarm* next = nextDue()) {
        if (next->due_ > until) break;
        now_ = std::max(now_, next->due_);
        next->fire();
        deliverEvents();
    }
    now_ = until;
    deliverEvents();
}

// Asks done before the first alarm and after each one, and leaves the clock at the moment it came
// true.
bool VirtualClock::advanceUntil(const std::function<bool()>& done, std::int64_t limitMs) {
    const std::int64_t until = now_ + limitMs;
    deliverEvents();
    while (!done()) {
        VirtualAlarm* next = nextDue();
        if (!next || next->due_ > until) {
            // With a later alarm still armed, the whole limit has passed. With none armed, no
            // alarm could change the answer, so it gives up at once and the clock stays put.
            if (next) now_ = until;
            return false;
        }
        now_ = std::max(now_, next->due_);
        next->fire();
        deliverEvents();
    }
    return true;
}

// ------------------------------------------------------------ the controller

std::vector<SimPort::Piece> SimPort::take(const CommandFrame& frame, std::int64_t nowUs) {
    // The frame's last byte is through the line 11 byte times after the
    // write, or after the bytes before it.
    const std::int64_t arrivedUs = std::max(nowUs, rxFreeUs_) + wireUs(kFrameSize);
    // The line is taken up even when the device is unplugged, so later frames still queue behind
    // this one.
    rxFreeUs_ = arrivedUs;
    std::vector<Piece> out;
    if (unplugged) {
        // Drops a half-read frame, so that its bytes do not join those sent after the device is
        // back.
        reader_.reset();
        return out;
    }
    for (const sim::FrameReader::Item& item : reader_.feed(frame.data(), frame.size())) {
        if (!item.good) continue;
        received_ << hexOf(item.frame.data(), item.frame.size());
        // The controller acts on every frame; the faults only lose or bend the reply.
        std::vector<std::uint8_t> reply = controller.onFrame(item.frame);
        if (reply.empty()) continue;
        // Counted before the faults that drop replies, so the silenced ones count too: with
        // answerEvery at 3, replies 3, 6 and 9 pass this test.
        ++answerable_;
        if (faults.silent) continue;
        if (faults.answerEvery > 1 && answerable_ % static_cast<std::uint64_t>(faults.answerEvery) != 0) continue;
        const bool isRead = item.frame[2] == kReadProjectCode;
        if (faults.silentReads && isRead) continue;
        if (faults.alterEcho && item.frame[2] == kSetParameterCode && reply.size() == kFrameSize) {
            reply[4] = static_cast<std::uint8_t>(reply[4] + 1);
            reply[10] = static_cast<std::uint8_t>(sim::frameChecksum(item.frame) + 1);
        }
        // Names the next project in place of the one asked for, the last wrapping round to 1.
        if (isRead && faults.wrongProject) reply[3] = static_cast<std::uint8_t>(item.frame[3] % sim::kProjectCount + 1);
        if (isRead && faults.shortLength > 0 && reply.size() > static_cast<std::size_t>(faults.shortLength))
            reply.resize(static_cast<std::size_t>(faults.shortLength));
        // Noise goes in front after the reply was cut short, so the cut never removes it, and it
        // takes line time like other bytes.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(faults.noise), 0x5A);
        bytes.insert(bytes.end(), reply.begin(), reply.end());

        // A reply starts once the request has fully arrived and the reply before it has left the
        // line.
        const std::int64_t startUs = std::max(arrivedUs, txFreeUs_);
        const std::size_t pieceSize = faults.splitBytes > 0 ? static_cast<std::size_t>(faults.splitBytes) : bytes.size();
        std::int64_t throughUs = startUs;
        for (std::size_t from = 0, piece = 0; from < bytes.size(); from += pieceSize, ++piece) {
            const std::size_t to = std::min(bytes.size(), from + pieceSize);
            // Each piece is stamped with the time of its own last byte, plus one gap for each
            // piece before it. A 25-byte reply split by 10 with a 5 ms gap ends its pieces after
            // 10, 20 and 25 byte times, plus 0, 5 and 10 ms.
            throughUs = startUs + wireUs(static_cast<std::int64_t>(to)) + static_cast<std::int64_t>(piece) * faults.splitGapMs * 1000;
            out.push_back({throughUs, {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)}, {}});
        }
        txFreeUs_ = throughUs;
        // Only the last piece carries the reply's text and the hang-up, so both happen once the
        // whole reply is delivered.
        out.back().reply = hexOf(bytes.data(), bytes.size());
        out.back().hangsUp = faults.hangupAfter > 0 && ++answered_ >= faults.hangupAfter;
        // Cleared when reached, so the device hangs up once for each setting.
        if (out.back().hangsUp) faults.hangupAfter = 0;
    }
    return out;
}

void SimPort::hangUp() {
    ++hangUps_;
    if (onHangUp_) onHangUp_();
}

// ------------------------------------------------------------------ the link

class SimLink final : public Link {
public:
    explicit SimLink(SimLine& line) : line_(line), delivery_(line.clock.alarm([this] { deliver(); })) {}
    // Closing takes this link's callback out of the port, which would otherwise call a destroyed
    // link.
    ~SimLink() override { SimLink::close(); }

    bool open(const QString& location, LinkError* error, QString* detail) override {
        // Closing first lets a link reopen the location it already holds; after a failed open it
        // is left closed.
        close();
        SimPort* port = line_.find(location);
        const auto fail = [&](LinkError e, const char* text) {
            if (error) *error = e;
            if (detail) *detail = QString::fromLatin1(text);
            return false;
        };
        if (!port) return fail(LinkError::NotFound, "No such file or directory");
        // Held by a program the test plays, or by another link of this one.
        if (port->held) return fail(LinkError::HeldByOther, "");
        if (port->onHangUp_) return fail(LinkError::HeldHere, "");
        port_ = port;
        location_ = location;
        // The callback also marks the port as taken: while it is set, another link's open fails
        // with HeldHere.
        port_->onHangUp_ = [this] { lose(); };
        return true;
    }
    void close() override {
        // Reply pieces still on their way are lost, and the port never records their reply as
        // sent.
        pieces_.clear();
        delivery_->stop();
        if (port_) port_->onHangUp_ = nullptr;
        port_ = nullptr;
        location_.clear();
    }
    bool isOpen() const override { return port_ != nullptr; }
    QString location() const override { return location_; }

    // True means only that the port was open; an unplugged or silent controller shows up as a
    // missing reply.
    bool writeFrame(const CommandFrame& frame) override {
        if (!port_) return false;
        for (SimPort::Piece& piece : port_->take(frame, line_.clock.nowMs() * 1000)) pieces_.push_back(std::move(piece));
        armForNext();
        return true;
    }

private:
    // Replies follow each other on the line: the pieces are in time order.
    void armForNext() {
        if (pieces_.empty()) return delivery_->stop();
        delivery_->start(msAtOrAfter(pieces_.front().atUs) - line_.clock.nowMs());
    }
    void deliver() {
        while (port_ && !pieces_.empty() && msAtOrAfter(pieces_.front().atUs) <= line_.clock.nowMs()) {
            const SimPort::Piece piece = std::move(pieces_.front());
            // Taken off the queue before the signal, because a receiver may write or close and so
            // change the queue.
            pieces_.erase(pieces_.begin());
            if (!piece.reply.isEmpty()) port_->sent_ << piece.reply;
            SimPort* port = port_;
            emit bytesArrived(QByteArray(reinterpret_cast<const char*>(piece.bytes.data()), static_cast<qsizetype>(piece.bytes.size())));
            // The receiver may have closed the link or opened another port, so the hang-up applies
            // only if the same port is still open. Hanging up closes the link, which leaves
            // nothing to arm for.
            if (piece.hangsUp && port_ == port) return port->hangUp();
        }
        armForNext();
    }
    void lose() {
        if (!port_) return;
        // Closed before the signal, so a receiver finds the link closed and can open it again at
        // once.
        close();
        emit portLost(QStringLiteral("The device hung up"));
    }

    SimLine& line_;
    SimPort* port_ = nullptr;
    QString location_;
    std::vector<SimPort::Piece> pieces_;
    std::unique_ptr<Alarm> delivery_;
};

// ------------------------------------------------------------------ the line

SimLine::SimLine() = default;
SimLine::~SimLine() = default;

// Asking again for a location returns the same port. Each is held by pointer, so references stay
// valid as more are added.
SimPort& SimLine::add(const QString& location) {
    auto& port = ports_[location];
    if (!port) port = std::make_unique<SimPort>();
    return *port;
}

SimPort* SimLine::find(const QString& location) {
    const auto it = ports_.find(location);
    return it == ports_.end() ? nullptr : it->second.get();
}

Wiring SimLine::wiring() {
    return {[this] { return std::make_unique<SimLink>(*this); }, &clock};
}

// ------------------------------------------------ as the simulator process

LineSim::LineSim(const QStringList& options) : port(line.add(device())) {
    // Options come in pairs, such as "--noise" then "3"; an unknown name or a bad value ends the
    // test program.
    for (int i = 0; i + 1 < options.size(); i += 2) {
        const bool known = options[i].startsWith(QLatin1String("--")) && set(options[i].mid(2), options[i + 1]);
        if (!known) qFatal("LineSim: option %s %s is not known", qPrintable(options[i]), qPrintable(options[i + 1]));
    }
}

// Returns false, changing nothing, when the name is unknown or the value is out of range. Switches
// take only 0 or 1.
bool LineSim::set(const QString& name, const QString& value) {
    bool ok = false;
    const int n = value.toInt(&ok);
    const bool flag = ok && (n == 0 || n == 1);
    Faults& f = port.faults;
    if (name == QLatin1String("paced")) return flag;  // the in-process line always keeps the pace
    if (name == QLatin1String("silent") && flag) return f.silent = n, true;
    if (name == QLatin1String("wrong-project") && flag) return f.wrongProject = n, true;
    if (name == QLatin1String("alter-echo") && flag) return f.alterEcho = n, true;
    if (name == QLatin1String("silent-reads") && flag) return f.silentReads = n, true;
    if (name == QLatin1String("answer-every") && ok && n >= 1) return f.answerEvery = n, true;
    if (name == QLatin1String("noise") && ok && n >= 0) return f.noise = n, true;
    if (name == QLatin1String("short") && ok && n >= 0) return f.shortLength = n, true;
    if (name == QLatin1String("hangup-after") && ok && n >= 0) return f.hangupAfter = n, true;
    if (name == QLatin1String("half-written") && ok) return port.controller.holdHalfWritten(n), true;
    // "10:5" means pieces of 10 bytes with 5 ms between them; "0" or "off" sends replies whole.
    if (name == QLatin1String("split")) {
        if (value == QLatin1String("0") || value == QLatin1String("off")) return f.splitBytes = 0, true;
        const QStringList parts = value.split(QLatin1Char(':'));
        bool okBytes = false, okGap = false;
        if (parts.size() != 2) return false;
        const int bytes = parts[0].toInt(&okBytes), gap = parts[1].toInt(&okGap);
        if (!okBytes || !okGap || bytes < 0 || gap < 0) return false;
        f.splitBytes = bytes;
        f.splitGapMs = gap;
        return true;
    }
    // Project, offset and byte in decimal, as in "2:10:255". The byte is checked before the cast,
    // which would otherwise turn 256 into 0.
    if (name == QLatin1String("poke")) {
        const QStringList parts = value.split(QLatin1Char(':'));
        if (parts.size() != 3) return false;
        bool a = false, b = false, c = false;
        const int project = parts[0].toInt(&a), offset = parts[1].toInt(&b), byte = parts[2].toInt(&c);
        return a && b && c && offset >= 0 && byte >= 0 && byte <= 0xFF &&
               port.controller.poke(project, static_cast<std::size_t>(offset), static_cast<std::uint8_t>(byte));
    }
    return false;
}

// Takes "set noise 3" or "hangup" and applies it before returning, so there is no confirmation to
// wait for.
bool LineSim::control(const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 3 && words[0] == QLatin1String("set")) return set(words[1], words[2]);
    if (words == QStringList{QStringLiteral("hangup")}) {
        port.hangUp();
        return true;
    }
    return false;
}

QStringList LineSim::linesStarting(const QString& prefix) const {
    if (prefix == QLatin1String("rx ")) return port.received();
    if (prefix == QLatin1String("tx ")) return port.sent();
    return {};
}

// Frames must match in full after the prefix, while "hangup" holds from the first hang-up on.
bool LineSim::hasLine(const QString& text) const {
    if (text == QLatin1String("hangup")) return port.hangUps() > 0;
    for (const QString& prefix : {QStringLiteral("rx "), QStringLiteral("tx ")})
        if (text.startsWith(prefix)) return linesStarting(prefix).contains(text.mid(prefix.size()));
    return false;
}

}  // namespace harness
