#include "sim_line.h"

#include <QCoreApplication>
#include <algorithm>

namespace harness {

using namespace stepper;

namespace {

constexpr std::uint8_t kReadProjectCode = 0xAE;
constexpr std::uint8_t kSetParameterCode = 0x01;

QString hexOf(const std::uint8_t* data, std::size_t size) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex(' ').toUpper());
}

std::int64_t msAtOrAfter(std::int64_t us) { return (us + 999) / 1000; }

}  // namespace

// ---------------------------------------------------------------- the clock

class VirtualClock::VirtualAlarm final : public Alarm {
public:
    VirtualAlarm(VirtualClock& clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire)) {
        clock_.alarms_.push_back(this);
    }
    ~VirtualAlarm() override {
        auto& all = clock_.alarms_;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    void start(std::int64_t ms) override {
        due_ = clock_.now_ + std::max<std::int64_t>(ms, 0);
        order_ = ++clock_.armings_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }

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

void VirtualClock::deliverEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

VirtualClock::VirtualAlarm* VirtualClock::nextDue() const {
    VirtualAlarm* next = nullptr;
    for (VirtualAlarm* a : alarms_)
        if (a->active() && (!next || a->due_ < next->due_ || (a->due_ == next->due_ && a->order_ < next->order_))) next = a;
    return next;
}

int VirtualClock::armed() const {
    return static_cast<int>(std::count_if(alarms_.begin(), alarms_.end(), [](const VirtualAlarm* a) { return a->active(); }));
}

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

bool VirtualClock::advanceUntil(const std::function<bool()>& done, std::int64_t limitMs) {
    const std::int64_t until = now_ + limitMs;
    deliverEvents();
    while (!done()) {
        VirtualAlarm* next = nextDue();
        if (!next || next->due_ > until) {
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
    rxFreeUs_ = arrivedUs;
    std::vector<Piece> out;
    for (const sim::FrameReader::Item& item : reader_.feed(frame.data(), frame.size())) {
        if (!item.good) continue;
        received_ << hexOf(item.frame.data(), item.frame.size());
        // The controller acts on every frame; the faults only lose or bend the reply.
        std::vector<std::uint8_t> reply = controller.onFrame(item.frame);
        if (reply.empty()) continue;
        ++answerable_;
        if (faults.silent) continue;
        if (faults.answerEvery > 1 && answerable_ % static_cast<std::uint64_t>(faults.answerEvery) != 0) continue;
        const bool isRead = item.frame[2] == kReadProjectCode;
        if (faults.silentReads && isRead) continue;
        if (faults.alterEcho && item.frame[2] == kSetParameterCode && reply.size() == kFrameSize) {
            reply[4] = static_cast<std::uint8_t>(reply[4] + 1);
            reply[10] = static_cast<std::uint8_t>(sim::frameChecksum(item.frame) + 1);
        }
        if (isRead && faults.wrongProject) reply[3] = static_cast<std::uint8_t>(item.frame[3] % sim::kProjectCount + 1);
        if (isRead && faults.shortLength > 0 && reply.size() > static_cast<std::size_t>(faults.shortLength))
            reply.resize(static_cast<std::size_t>(faults.shortLength));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(faults.noise), 0x5A);
        bytes.insert(bytes.end(), reply.begin(), reply.end());
        sent_ << hexOf(bytes.data(), bytes.size());

        const std::int64_t startUs = std::max(arrivedUs, txFreeUs_);
        const std::size_t pieceSize = faults.splitBytes > 0 ? static_cast<std::size_t>(faults.splitBytes) : bytes.size();
        std::int64_t throughUs = startUs;
        for (std::size_t from = 0, piece = 0; from < bytes.size(); from += pieceSize, ++piece) {
            const std::size_t to = std::min(bytes.size(), from + pieceSize);
            throughUs = startUs + wireUs(static_cast<std::int64_t>(to)) + static_cast<std::int64_t>(piece) * faults.splitGapMs * 1000;
            out.push_back({throughUs, {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)}, false});
        }
        txFreeUs_ = throughUs;
        out.back().last = faults.hangupAfter > 0 && ++answered_ >= faults.hangupAfter;
        if (out.back().last) faults.hangupAfter = 0;
    }
    return out;
}

void SimPort::hangUp() {
    if (onHangUp_) onHangUp_();
}

// ------------------------------------------------------------------ the link

class SimLink final : public Link {
public:
    explicit SimLink(SimLine& line) : line_(line), delivery_(line.clock.alarm([this] { deliver(); })) {}
    ~SimLink() override { SimLink::close(); }

    bool open(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) override {
        close();
        SimPort* port = line_.find(location);
        const auto fail = [&](QSerialPort::SerialPortError e, const char* text) {
            if (error) *error = e;
            if (errorText) *errorText = QString::fromLatin1(text);
            return false;
        };
        if (!port) return fail(QSerialPort::DeviceNotFoundError, "No such file or directory");
        if (port->held || port->onHangUp_) return fail(QSerialPort::PermissionError, "Permission error while locking the device");
        port_ = port;
        location_ = location;
        port_->onHangUp_ = [this] { lose(); };
        return true;
    }
    void close() override {
        pieces_.clear();
        delivery_->stop();
        if (port_) port_->onHangUp_ = nullptr;
        port_ = nullptr;
        location_.clear();
    }
    bool isOpen() const override { return port_ != nullptr; }
    QString location() const override { return location_; }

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
            pieces_.erase(pieces_.begin());
            emit bytesArrived(QByteArray(reinterpret_cast<const char*>(piece.bytes.data()), static_cast<qsizetype>(piece.bytes.size())));
            if (piece.last) return lose();
        }
        armForNext();
    }
    void lose() {
        if (!port_) return;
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

}  // namespace harness
