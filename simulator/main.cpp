// stepper-sim: a simulated controller behind a pseudo-terminal.
//
// The slave side of the pty is the "serial port" a client opens; the sim reads
// frames from the master side, answers them through SimController and logs the
// traffic on stdout. Fault modes (lost replies, noise, slow or split replies,
// wrong read-back, held replies, hang-ups, floods) are set by options and can
// be changed at run time by control lines on stdin. A controller can also be
// taken off the line and put back: unplugged, it reads what arrives and loses
// it, answers nothing and changes nothing, as a controller whose cable is out.
//
// A pty moves bytes at once; a 9600-baud 8N1 line does not. With --paced 1 the
// sim keeps the pace of the line in both directions, ten bits a byte, so a byte
// takes 1.04 ms and counts only once its stop bit is through:
//   request  byte k has arrived at max(time read, arrival of byte k-1) + 1.04 ms,
//            so an 11-byte frame sent at once arrives 11.46 ms after the write;
//            a frame is handled (rx line, controller, reply queued) only when
//            its 11th byte has arrived.
//   reply    starts when the frame is handled or when the previous reply is
//            through, whichever is later; byte i is written i+1 byte times
//            after the start.
// With --latency MS the sim plays a USB serial adapter's latency timer: a
// reply (each piece of a split one) is held until MS after its last byte is
// through the line, then comes at once, as an adapter left at its default
// (16 ms) passes short replies on.
// Both directions run at once, as on the two wires of an RS-232 line. An
// 11-byte command and its echo thus take at least 22.9 ms from the client's
// write to the last byte of the echo, a read-back (11 + 256 bytes) 278.1 ms.
// Bytes read but not yet arrived wait in the sim; once 4096 are waiting it
// stops reading, so a client writing faster than the line is held back.
//
// What it writes on stdout, one line each, flushed at once, is in kSimOutputs
// below, with its options and the control lines of stdin, for the help and
// the manual page.
#include "sim_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace stepper::sim;

constexpr std::int64_t kNsPerMs = 1000000;
// Deadlines closer than this are slept to exactly with clock_nanosleep.
constexpr std::int64_t kShortSleepNs = 2 * kNsPerMs;
// Pause before looking at the master again after it reported "no client".
constexpr std::int64_t kNoClientPauseNs = 100 * kNsPerMs;
// Closing the master discards what the client has not read yet, so a planned
// hang-up first waits (up to a limit) until the client has taken every byte.
constexpr std::int64_t kDrainCheckNs = 5 * kNsPerMs;
constexpr std::int64_t kDrainSettleNs = 20 * kNsPerMs;
constexpr std::int64_t kDrainLimitNs = 1000 * kNsPerMs;
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kFloodBlock = 4096;
constexpr std::size_t kControlLineMax = 4096;
constexpr std::uint8_t kReadProjectCode = 0xAE;
constexpr std::uint8_t kSetParameterCode = 0x01;
// Paced: bytes read from the master but still on the wire, at most.
constexpr std::size_t kInboundMax = 4096;
// Stray bytes on the line when a controller is plugged in and powers up.
constexpr std::size_t kPlugNoiseBytes = 8;

// Time that i bytes take at 9600 baud 8N1 (ten bits a byte): byte i-1 of a run
// sent back to back is through the line byteOffsetNs(i) after the run starts.
// Computed from the index each time, so rounding never adds up.
std::int64_t byteOffsetNs(std::uint64_t i)
{
    return static_cast<std::int64_t>(i * 10'000'000'000ULL / 9600ULL);
}

volatile sig_atomic_t g_stop = 0;
extern "C" void onStopSignal(int) { g_stop = 1; }

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

timespec toTimespec(std::int64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return ts;
}

void say(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 0x0F];
    }
    return s;
}

// Whole-string decimal integer.
bool parseLong(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

bool parseFlag(const std::string& text, bool& out)
{
    if (text == "0" || text == "1") {
        out = text == "1";
        return true;
    }
    return false;
}

// Output waiting for its time on the line.
struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t written = 0;
    std::int64_t due = 0;
    std::uint64_t floodLeft = 0;  // random bytes of a flood still to generate
    std::string doneLine;         // printed once everything is written
};

class Simulator {
public:
    // Applies one setting by its option name (without dashes).
    bool applySetting(const std::string& name, const std::string& value);
    void setLink(std::string path) { link_ = std::move(path); }
    int run();

private:
    bool openLine();
    void closeLine();
    void hangUp();
    void hangUpWhenDrained(std::int64_t now);
    void noClientNow() { idleUntil_ = monotonicNs() + kNoClientPauseNs; }
    void makeLink();
    void removeLink();

    void readLine();
    void takeArrived(std::int64_t now);
    std::int64_t nextFrameDue() const;
    bool canRead() const { return !paced_ || inbound_.size() < kInboundMax; }
    void handleItem(const FrameReader::Item& item);
    void queueReply(std::vector<std::uint8_t> reply);
    void releaseHeld();
    void queueBytes(const std::vector<std::uint8_t>& out, const std::string& doneLine);
    std::vector<std::uint8_t> strayBytes(long count);
    void unplug();
    void plug(bool noise);
    void queueFlood(std::uint64_t bytes);
    bool writeDue(std::int64_t now);  // true: the master is full, wait for POLLOUT

    void readControl();
    void applyControl(std::string line);

    // Fault settings.
    bool silent_ = false;
    long answerEvery_ = 1;
    long noise_ = 0;
    bool paced_ = false;
    long splitSize_ = 0;  // 0: the reply in one write
    long splitGapMs_ = 0;
    long latencyMs_ = 0;  // 0: each byte passed on as it comes
    bool wrongProject_ = false;
    bool alterEcho_ = false;    // echo set frames with a value byte changed
    bool silentReads_ = false;  // never answer a read-back request
    bool unplugged_ = false;    // off the line: what arrives is lost
    long shortLength_ = 0;      // 0: the full read-back reply
    long hangupAfter_ = 0;      // 0: never; one-shot once reached
    long holdAfter_ = -1;       // < 0: never hold a reply
    long returnAfterMs_ = -1;   // < 0: exit after a hang-up
    std::string link_;

    std::mt19937 rng_{20240601u};
    SimController controller_;
    FrameReader reader_;

    int master_ = -1;
    int slave_ = -1;  // kept open so that the line survives clients coming and going
    std::string slavePath_;
    bool linkMade_ = false;
    std::int64_t idleUntil_ = 0;
    std::int64_t reopenAt_ = -1;

    // Paced: bytes read from the master, each with the time its stop bit is
    // through; the reader gets them once that time has come.
    struct InByte {
        std::uint8_t byte;
        std::int64_t at;
    };
    std::deque<InByte> inbound_;
    std::int64_t rxFreeAt_ = 0;  // the last byte read is through the line then

    std::deque<Chunk> queue_;
    std::int64_t tailDue_ = 0;  // earliest start of the next queued reply
    std::uint64_t answerable_ = 0;  // frames the controller had a reply for
    long answeredSinceArmed_ = 0;
    long repliesSinceHoldArmed_ = 0;
    std::vector<std::vector<std::uint8_t>> held_;  // replies kept back, in order
    bool hangupPending_ = false;
    std::int64_t drainGiveUpAt_ = -1;
    std::int64_t lastWriteAt_ = 0;
    bool quit_ = false;

    bool stdinOpen_ = true;
    std::string control_;
};

bool Simulator::applySetting(const std::string& name, const std::string& value)
{
    long n = 0;
    if (name == "silent")
        return parseFlag(value, silent_);
    if (name == "paced")
        return parseFlag(value, paced_);
    if (name == "wrong-project")
        return parseFlag(value, wrongProject_);
    if (name == "alter-echo")
        return parseFlag(value, alterEcho_);
    if (name == "silent-reads")
        return parseFlag(value, silentReads_);
    if (name == "unplugged") {
        bool off = false;
        if (!parseFlag(value, off))
            return false;
        off ? unplug() : plug(false);
        return true;
    }
    if (name == "half-written") {
        if (!parseLong(value, n) || n < 1 || n > kProjectCount)
            return false;
        controller_.holdHalfWritten(static_cast<int>(n));
        return true;
    }
    if (name == "poke") {
        // P:OFFSET:VALUE, the offset into the project's block as read back.
        long p = 0, offset = 0, v = 0;
        const auto a = value.find(':');
        const auto b = a == std::string::npos ? a : value.find(':', a + 1);
        if (b == std::string::npos || !parseLong(value.substr(0, a), p) ||
            !parseLong(value.substr(a + 1, b - a - 1), offset) || !parseLong(value.substr(b + 1), v) || offset < 0 ||
            v < 0 || v > 0xFF)
            return false;
        return controller_.poke(static_cast<int>(p), static_cast<std::size_t>(offset), static_cast<std::uint8_t>(v));
    }
    if (name == "answer-every") {
        if (!parseLong(value, n) || n < 1)
            return false;
        answerEvery_ = n;
        answerable_ = 0;
        return true;
    }
    if (name == "latency") {
        if (!parseLong(value, n) || n < 0)
            return false;
        latencyMs_ = n;
        return true;
    }
    if (name == "noise" || name == "short") {
        if (!parseLong(value, n) || n < 0)
            return false;
        (name == "noise" ? noise_ : shortLength_) = n;
        return true;
    }
    if (name == "split") {
        if (value == "0" || value == "off") {
            splitSize_ = 0;
            return true;
        }
        const auto colon = value.find(':');
        long k = 0, gap = 0;
        if (colon == std::string::npos || !parseLong(value.substr(0, colon), k)
            || !parseLong(value.substr(colon + 1), gap) || k < 0 || gap < 0)
            return false;
        splitSize_ = k;
        splitGapMs_ = gap;
        return true;
    }
    if (name == "hangup-after") {
        if (!parseLong(value, n) || n < 0)
            return false;
        hangupAfter_ = n;
        answeredSinceArmed_ = 0;
        return true;
    }
    if (name == "hold-after") {
        if (value == "off") {
            holdAfter_ = -1;
            releaseHeld();
            return true;
        }
        if (!parseLong(value, n) || n < 0)
            return false;
        holdAfter_ = n;
        repliesSinceHoldArmed_ = 0;
        return true;
    }
    if (name == "return-after") {
        if (value == "off") {
            returnAfterMs_ = -1;
            return true;
        }
        if (!parseLong(value, n))
            return false;
        returnAfterMs_ = n < 0 ? -1 : n;
        return true;
    }
    if (name == "seed") {
        if (!parseLong(value, n))
            return false;
        rng_.seed(static_cast<std::uint32_t>(n));
        return true;
    }
    if (name == "flood") {
        if (!parseLong(value, n) || n < 0)
            return false;
        queueFlood(static_cast<std::uint64_t>(n));
        return true;
    }
    return false;
}

bool Simulator::openLine()
{
    int m = -1, s = -1;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) {
        std::perror("stepper-sim: openpty");
        return false;
    }
    char name[128] = {};
    if (ptsname_r(m, name, sizeof name) != 0) {
        std::perror("stepper-sim: ptsname_r");
        ::close(m);
        ::close(s);
        return false;
    }
    // Raw 9600 before the path is published: otherwise the line discipline
    // rewrites bytes (0A -> 0D 0A, echo) for whoever opens it first.
    termios tio{};
    tcgetattr(s, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(s, TCSANOW, &tio) != 0)
        std::perror("stepper-sim: tcsetattr");
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    fcntl(m, F_SETFD, FD_CLOEXEC);
    fcntl(s, F_SETFD, FD_CLOEXEC);
    master_ = m;
    slave_ = s;
    slavePath_ = name;
    idleUntil_ = 0;
    reader_.reset();
    inbound_.clear();
    rxFreeAt_ = 0;
    say("device " + slavePath_);
    if (!link_.empty())
        makeLink();
    return true;
}

void Simulator::closeLine()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void Simulator::makeLink()
{
    // Replace atomically: a client never sees the link missing.
    const std::string tmp = link_ + ".tmp" + std::to_string(getpid());
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link_.c_str()) != 0) {
        std::perror(("stepper-sim: link " + link_).c_str());
        ::unlink(tmp.c_str());
        return;
    }
    linkMade_ = true;
}

void Simulator::removeLink()
{
    if (linkMade_)
        ::unlink(link_.c_str());
    linkMade_ = false;
}

void Simulator::hangUp()
{
    queue_.clear();
    held_.clear();
    inbound_.clear();  // still on the wire: lost with the line
    rxFreeAt_ = 0;
    hangupPending_ = false;
    drainGiveUpAt_ = -1;
    tailDue_ = 0;
    closeLine();
    say("hangup");
    if (returnAfterMs_ >= 0)
        reopenAt_ = monotonicNs() + returnAfterMs_ * kNsPerMs;
    else
        quit_ = true;
}

void Simulator::readLine()
{
    std::uint8_t buf[kReadChunk];
    const std::size_t room = paced_ ? std::min(sizeof buf, kInboundMax - inbound_.size()) : sizeof buf;
    const ssize_t r = ::read(master_, buf, room);
    if (r > 0) {
        const std::size_t n = static_cast<std::size_t>(r);
        if (unplugged_) {
            say("lost " + hex(buf, n));
            return;
        }
        if (!paced_) {
            takeArrived(monotonicNs());  // anything left from a paced spell goes first
            for (const FrameReader::Item& item : reader_.feed(buf, n))
                handleItem(item);
            return;
        }
        // The bytes follow each other on the wire from whichever is later: the
        // read, or the end of the byte before them.
        const std::int64_t start = std::max(monotonicNs(), rxFreeAt_);
        for (std::size_t i = 0; i < n; ++i)
            inbound_.push_back({buf[i], start + byteOffsetNs(i + 1)});
        rxFreeAt_ = inbound_.back().at;
        return;
    }
    if (r < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // EIO (or end of file): no client holds the slave open right now.
    noClientNow();
}

// Hands the reader every byte that is through the line by now (all of them
// when not paced).
void Simulator::takeArrived(std::int64_t now)
{
    std::size_t n = 0;
    if (!paced_)
        n = inbound_.size();
    else
        while (n < inbound_.size() && inbound_[n].at <= now)
            ++n;
    if (n == 0)
        return;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes.push_back(inbound_[i].byte);
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(n));
    for (const FrameReader::Item& item : reader_.feed(bytes.data(), bytes.size()))
        handleItem(item);
}

// When the waiting bytes can next complete a frame, -1 if they cannot. The
// reader gives out nothing until it holds 11 bytes from a head, so there is no
// need to wake for every byte.
std::int64_t Simulator::nextFrameDue() const
{
    if (inbound_.empty())
        return -1;
    if (!paced_)
        return 0;
    const std::size_t need = kFrameSize - std::min(reader_.buffered(), kFrameSize - 1);
    return inbound_.size() >= need ? inbound_[need - 1].at : -1;
}

void Simulator::handleItem(const FrameReader::Item& item)
{
    const std::string frameHex = hex(item.frame.data(), item.frame.size());
    if (!item.good) {
        say("rx-bad " + frameHex);
        return;
    }
    say("rx " + frameHex);
    // The controller acts on every frame; the fault modes only lose the reply.
    std::vector<std::uint8_t> reply = controller_.onFrame(item.frame);
    if (reply.empty())
        return;
    ++answerable_;
    if (hangupPending_ || silent_)
        return;
    if (answerEvery_ > 1 && answerable_ % static_cast<std::uint64_t>(answerEvery_) != 0)
        return;
    if (silentReads_ && item.frame[2] == kReadProjectCode)
        return;
    if (alterEcho_ && item.frame[2] == kSetParameterCode && reply.size() == kFrameSize) {
        // One value byte off by one, the checksum made good again: an echo
        // that looks intact but says the controller took another value.
        reply[4] = static_cast<std::uint8_t>(reply[4] + 1);
        reply[10] = static_cast<std::uint8_t>(frameChecksum(item.frame) + 1);
    }
    if (item.frame[2] == kReadProjectCode) {
        if (wrongProject_)
            reply[3] = static_cast<std::uint8_t>(item.frame[3] % kProjectCount + 1);
        if (shortLength_ > 0 && reply.size() > static_cast<std::size_t>(shortLength_))
            reply.resize(static_cast<std::size_t>(shortLength_));
    }
    if (holdAfter_ >= 0 && ++repliesSinceHoldArmed_ > holdAfter_)
        held_.push_back(std::move(reply));
    else
        queueReply(std::move(reply));
    if (hangupAfter_ > 0 && ++answeredSinceArmed_ >= hangupAfter_) {
        hangupAfter_ = 0;
        hangupPending_ = true;  // once the reply is out
    }
}

std::vector<std::uint8_t> Simulator::strayBytes(long count)
{
    std::vector<std::uint8_t> out;
    std::uniform_int_distribution<int> noiseByte(0x00, 0xFE);  // never an FF: no false head
    for (long i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(noiseByte(rng_)));
    return out;
}

void Simulator::queueReply(std::vector<std::uint8_t> reply)
{
    std::vector<std::uint8_t> out = strayBytes(noise_);
    out.insert(out.end(), reply.begin(), reply.end());
    queueBytes(out, "tx " + hex(out.data(), out.size()));
}

void Simulator::queueBytes(const std::vector<std::uint8_t>& out, const std::string& doneLine)
{
    // Paced, byte i is written when its stop bit would be through: i+1 byte
    // times after the start, which is after the end of the previous reply.
    const std::int64_t start = std::max(monotonicNs(), tailDue_);
    const std::int64_t gapNs = splitGapMs_ * kNsPerMs;
    const std::size_t pieceSize = splitSize_ > 0 ? static_cast<std::size_t>(splitSize_) : out.size();
    const auto throughLine = [&](std::size_t i) {
        const std::size_t piece = i / pieceSize;
        return start + (paced_ ? byteOffsetNs(i + 1) : 0) + static_cast<std::int64_t>(piece) * gapNs;
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int64_t due = throughLine(i);
        if (latencyMs_ > 0) {
            // Held with the rest of its piece until the timer runs out after
            // the piece's last byte.
            const std::size_t last = std::min(out.size(), (i / pieceSize + 1) * pieceSize) - 1;
            due = throughLine(last) + latencyMs_ * kNsPerMs;
        }
        if (i == 0 || queue_.back().due != due) {
            Chunk c;
            c.due = due;
            queue_.push_back(std::move(c));
        }
        queue_.back().bytes.push_back(out[i]);
    }
    if (!out.empty())
        queue_.back().doneLine = doneLine;
    // The line itself is free once the last byte is through.
    tailDue_ = out.empty() ? start : throughLine(out.size() - 1);
}

// The held replies go out now, in order, each at the line's pace when paced.
void Simulator::releaseHeld()
{
    std::vector<std::vector<std::uint8_t>> held;
    held.swap(held_);
    if (master_ < 0)
        return;
    for (std::vector<std::uint8_t>& reply : held)
        queueReply(std::move(reply));
}

void Simulator::unplug()
{
    // Whatever was still on its way, either way, is lost with the cable.
    unplugged_ = true;
    queue_.clear();
    held_.clear();
    inbound_.clear();
    reader_.reset();
    rxFreeAt_ = 0;
    tailDue_ = 0;
    hangupPending_ = false;
    drainGiveUpAt_ = -1;
}

void Simulator::plug(bool noise)
{
    unplugged_ = false;
    if (noise) {
        // A controller powering up can put a few stray bytes on the line.
        const std::vector<std::uint8_t> out = strayBytes(kPlugNoiseBytes);
        queueBytes(out, "noise " + hex(out.data(), out.size()));
    }
}

void Simulator::queueFlood(std::uint64_t bytes)
{
    if (unplugged_)
        return;  // nothing reaches the line
    Chunk c;
    c.due = 0;
    c.floodLeft = bytes;
    c.doneLine = "flood done";
    queue_.push_back(std::move(c));
}

bool Simulator::writeDue(std::int64_t now)
{
    while (!queue_.empty()) {
        Chunk& c = queue_.front();
        if (c.due > now)
            return false;
        if (c.written == c.bytes.size() && c.floodLeft > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(c.floodLeft, kFloodBlock));
            c.bytes.resize(n);
            for (std::uint8_t& b : c.bytes)
                b = static_cast<std::uint8_t>(rng_() & 0xFF);
            c.written = 0;
            c.floodLeft -= n;
        }
        if (c.written < c.bytes.size()) {
            const ssize_t w = ::write(master_, c.bytes.data() + c.written, c.bytes.size() - c.written);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    return true;
                noClientNow();
                return false;
            }
            c.written += static_cast<std::size_t>(w);
            lastWriteAt_ = monotonicNs();
            continue;
        }
        if (c.floodLeft > 0)
            continue;
        const std::string line = std::move(c.doneLine);
        queue_.pop_front();
        if (!line.empty())
            say(line);
    }
    if (hangupPending_)
        hangUpWhenDrained(now);
    return false;
}

void Simulator::hangUpWhenDrained(std::int64_t now)
{
    if (drainGiveUpAt_ < 0)
        drainGiveUpAt_ = now + kDrainLimitNs;
    int waiting = 0;
    if (::ioctl(slave_, FIONREAD, &waiting) != 0)
        waiting = 0;
    // Written bytes reach the slave's queue a moment later: let them settle.
    if ((waiting == 0 && now >= lastWriteAt_ + kDrainSettleNs) || now >= drainGiveUpAt_)
        hangUp();
}

void Simulator::readControl()
{
    char buf[1024];
    const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
    if (r < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (r <= 0) {
        stdinOpen_ = false;  // end of control input: keep serving the line
        return;
    }
    control_.append(buf, static_cast<std::size_t>(r));
    std::size_t nl;
    while ((nl = control_.find('\n')) != std::string::npos) {
        std::string line = control_.substr(0, nl);
        control_.erase(0, nl + 1);
        applyControl(std::move(line));
    }
    if (control_.size() > kControlLineMax)
        control_.clear();
}

void Simulator::applyControl(std::string line)
{
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    line.erase(0, line.find_first_not_of(" \t"));
    if (line.empty())
        return;
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);

    bool done = false;
    if (words[0] == "set" && words.size() == 3) {
        done = applySetting(words[1], words[2]);
    } else if (words[0] == "flood" && words.size() == 2) {
        done = applySetting("flood", words[1]);
    } else if (words[0] == "hangup" && words.size() == 1) {
        if (master_ >= 0)
            hangUp();
        done = true;
    } else if (words[0] == "unplug" && words.size() == 1) {
        unplug();
        done = true;
    } else if (words[0] == "plug" && (words.size() == 1 || (words.size() == 2 && words[1] == "noise"))) {
        plug(words.size() == 2);
        done = true;
    } else if (words[0] == "reset" && words.size() == 1) {
        controller_.reset();
        done = true;
    }
    say((done ? "ok " : "error ") + line);
}

int Simulator::run()
{
    sigset_t stopSignals, runMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The stop signals are only let through inside ppoll, so one arriving
    // between the check of g_stop and the wait cannot be missed.
    sigprocmask(SIG_BLOCK, &stopSignals, &runMask);
    sigdelset(&runMask, SIGINT);
    sigdelset(&runMask, SIGTERM);
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!openLine())
        return 1;
    if (linkMade_)
        say("link " + link_);

    while (!g_stop && !quit_) {
        std::int64_t now = monotonicNs();
        if (master_ < 0 && reopenAt_ >= 0 && now >= reopenAt_) {
            reopenAt_ = -1;
            if (!openLine())
                return 1;
        }
        if (master_ >= 0)
            takeArrived(now);
        const bool lineUsable = master_ >= 0 && now >= idleUntil_;
        const bool full = lineUsable && writeDue(now);
        if (quit_)
            break;

        // Next thing that has a time: a queued write, the end of a pause, a
        // check whether the client has read all before a hang-up, a return,
        // a request frame through the line.
        std::int64_t deadline = -1;
        bool paceDeadline = false;  // a byte's time on the line
        const auto consider = [&](std::int64_t at, bool pace) {
            if (deadline < 0 || at < deadline) {
                deadline = at;
                paceDeadline = pace;
            }
        };
        if (master_ >= 0 && now < idleUntil_) {
            consider(idleUntil_, false);
        } else if (master_ >= 0 && !full && !queue_.empty()) {
            consider(queue_.front().due, true);
        } else if (master_ >= 0 && hangupPending_) {
            consider(now + kDrainCheckNs, false);
        } else if (master_ < 0 && reopenAt_ >= 0) {
            consider(reopenAt_, false);
        }
        const std::int64_t frameDue = master_ >= 0 ? nextFrameDue() : -1;
        if (frameDue >= 0)
            consider(frameDue, true);
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (deadline >= 0) {
            if (paceDeadline && deadline - now <= kShortSleepNs) {
                // A byte's time: sleep to the absolute deadline so the pace does not drift.
                const timespec until = toTimespec(deadline);
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
                }
                now = deadline;
            }
            timeout = toTimespec(std::max<std::int64_t>(0, deadline - now));
            timeoutPtr = &timeout;
        }

        pollfd fds[2];
        nfds_t count = 0;
        int lineIndex = -1, controlIndex = -1;
        if (master_ >= 0 && monotonicNs() >= idleUntil_) {
            lineIndex = static_cast<int>(count);
            const short events = static_cast<short>((canRead() ? POLLIN : 0) | (full ? POLLOUT : 0));
            fds[count++] = {master_, events, 0};
        }
        if (stdinOpen_) {
            controlIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        const int ready = ppoll(fds, count, timeoutPtr, &runMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::perror("stepper-sim: ppoll");
            break;
        }
        if (lineIndex >= 0) {
            const short ev = fds[lineIndex].revents;
            if ((ev & POLLIN) && canRead())
                readLine();
            else if (ev & (POLLHUP | POLLERR))
                noClientNow();
        }
        if (controlIndex >= 0 && (fds[controlIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            readControl();
    }

    closeLine();
    removeLink();
    return 0;
}

// The options, one row each: what the help, the manual page and the reading
// of the command line all use.
struct SimOption {
    const char* name;   // without the leading --
    const char* value;  // what its value is called, or nullptr for a switch
    const char* help;
};

const SimOption kSimOptions[] = {
    {"link", "PATH", "also make PATH a symlink to the pty"},
    {"silent", "0|1", "never reply"},
    {"answer-every", "N", "reply only to every N-th frame that has a reply"},
    {"noise", "N", "N random bytes (never FF) before each reply"},
    {"paced", "0|1",
     "keep the 9600 baud 8N1 pace (1.04 ms a byte) both ways: requests count only once through the line, "
     "replies are written byte by byte at that pace"},
    {"split", "K:GAPMS", "write replies in K-byte pieces, GAPMS ms apart"},
    {"latency", "MS", "hold each reply (each piece) until MS ms after its last byte, as a USB adapter's latency timer does"},
    {"wrong-project", "0|1", "read-back reply names project (p % 15) + 1"},
    {"alter-echo", "0|1", "echo set frames with byte 4 one higher (checksum valid)"},
    {"silent-reads", "0|1", "never answer a read-back request"},
    {"half-written", "P", "project P holds a write cut short: count 3, no segments"},
    {"poke", "P:OFFSET:VALUE", "set one byte of project P's block (a count of 20: P:3:20)"},
    {"short", "N", "cut the read-back reply to N bytes (0: full)"},
    {"hangup-after", "N", "hang up once N replies are out (0: never)"},
    {"hold-after", "N|off", "keep back every reply after the first N until 'set hold-after off' lets them out"},
    {"return-after", "MS", "after a hang-up, a new pty after MS ms (else exit)"},
    {"flood", "BYTES", "write BYTES random bytes at start"},
    {"seed", "S", "random seed"},
    {"unplugged", nullptr, "start unplugged (see 'unplug')"},
    {"help", nullptr, "show this help and exit"},
    {"version", nullptr, "show the version and exit"},
};

// The lines standard input takes while it runs.
struct SimInput {
    const char* line;
    const char* help;
};

const SimInput kSimInputs[] = {
    {"set NAME VALUE", "change an option while running (NAME as the option without --)"},
    {"flood BYTES", "write BYTES random bytes now"},
    {"hangup", "close the sim's side of the line"},
    {"unplug", "off the line: what arrives is lost, nothing is answered"},
    {"plug", "back on the line"},
    {"plug noise", "back on the line, a few stray bytes (never FF) first"},
    {"reset", "every project cleared, as a new controller holds"},
};

// What it writes on standard output, a line each.
const SimInput kSimOutputs[] = {
    {"device PATH", "the slave path, always the first line (again after a return)"},
    {"link PATH", "the --link symlink was made"},
    {"rx HEX", "a frame with a good checksum arrived"},
    {"rx-bad HEX", "11 bytes from an FF AA head with a wrong checksum arrived"},
    {"tx HEX", "a reply (with any noise in front) has been fully written"},
    {"flood done", "a flood has been fully written"},
    {"hangup", "the sim closed its side of the line"},
    {"lost HEX", "bytes that arrived while unplugged, lost"},
    {"noise HEX", "stray bytes of a plug-in have been fully written"},
    {"ok LINE", "a control line was applied"},
    {"error LINE", "a control line was not understood"},
};

const char* const kSimVersion = STEPPER_VERSION;
const char* const kSimSummary = "a simulated stepper-motor controller on a pseudo-terminal";
const char* const kSimDescription =
    "Opens a pseudo-terminal, prints \"device /dev/pts/N\" and answers on it as a stepper-motor controller would: "
    "15 projects of 15 segments, every set command, read-back, save, run, stop and clear; it keeps what it is "
    "written. It logs each frame it receives (rx) and each reply (tx). Its options bring in the faults of a real "
    "line; lines on its standard input change them while it runs, take the controller off the line or reset it.";
// The usage status.
constexpr int kSimBadUsage = 2;
// The help's width, and the column an option's text starts at.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 25;

const SimOption* findSimOption(const std::string& name)
{
    for (const SimOption& o : kSimOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

// `head` then `text` from kHelpColumn, broken at blanks.
void helpRow(std::FILE* to, const std::string& head, const std::string& text)
{
    std::string line = "  " + head;
    std::istringstream words(text);
    std::string word;
    bool first = true;
    while (words >> word) {
        if (first || line.size() + 1 + word.size() > kHelpWidth) {
            if (!first || line.size() + 1 > kHelpColumn) {
                std::fprintf(to, "%s\n", line.c_str());
                line.clear();
            }
            line.resize(kHelpColumn, ' ');
            line += word;
        } else {
            line += " " + word;
        }
        first = false;
    }
    std::fprintf(to, "%s\n", line.c_str());
}

std::string optionHead(const SimOption& o)
{
    std::string head = std::string("--") + o.name;
    if (o.value)
        head += std::string(" ") + o.value;
    return head;
}

void usage(std::FILE* to)
{
    std::fprintf(to, "Usage: stepper-sim [OPTION]...\n%s.\n\n", kSimSummary);
    std::istringstream words(kSimDescription);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > kHelpWidth) {
            std::fprintf(to, "%s\n", line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    std::fprintf(to, "%s\n\nOptions (--NAME VALUE or --NAME=VALUE):\n", line.c_str());
    for (const SimOption& o : kSimOptions)
        helpRow(to, optionHead(o), o.help);
    std::fputs("\nStandard input, a line each:\n", to);
    for (const SimInput& i : kSimInputs)
        helpRow(to, i.line, i.help);
    std::fputs("\nStandard output, a line each (HEX: two-digit uppercase hex bytes):\n", to);
    for (const SimInput& o : kSimOutputs)
        helpRow(to, o.line, o.help);
    std::fputs("\nExit status: 0 when the line is closed, 2 for a bad command line.\n", to);
}

// Text as roff reads it: minus signs and backslashes written out.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    return out;
}

// The manual page, in roff; dated by SOURCE_DATE_EPOCH when the build gives it.
void manualPage(std::FILE* to)
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const time_t when = epoch ? static_cast<time_t>(std::strtoll(epoch, nullptr, 10)) : time(nullptr);
    char date[16];
    struct tm utc;
    ::strftime(date, sizeof date, "%Y-%m-%d", gmtime_r(&when, &utc));
    std::fprintf(to, ".\\\" made by stepper-sim --manpage from its tables of options and lines\n");
    std::fprintf(to, ".TH STEPPER\\-SIM 1 \"%s\" \"stepper\\-sim %s\" \"User Commands\"\n", date,
                 roff(kSimVersion).c_str());
    std::fprintf(to, ".SH NAME\nstepper\\-sim \\- %s\n", roff(kSimSummary).c_str());
    std::fprintf(to, ".SH SYNOPSIS\n.B stepper\\-sim\n[\\fIOPTION\\fR]...\n");
    std::fprintf(to, ".SH DESCRIPTION\n%s\n", roff(kSimDescription).c_str());
    std::fputs(".SH OPTIONS\nEach option with a value is given as \\fB\\-\\-NAME\\fR \\fIVALUE\\fR or "
               "\\fB\\-\\-NAME=\\fR\\fIVALUE\\fR.\n",
               to);
    for (const SimOption& o : kSimOptions) {
        std::fprintf(to, ".TP\n\\fB\\-\\-%s\\fR", roff(o.name).c_str());
        if (o.value)
            std::fprintf(to, " \\fI%s\\fR", roff(o.value).c_str());
        std::fprintf(to, "\n%s.\n", roff(o.help).c_str());
    }
    std::fputs(".SH \"STANDARD INPUT\"\nA line each, while it runs; each is answered on standard output with "
               "\\fBok\\fR or \\fBerror\\fR and the line.\n",
               to);
    for (const SimInput& i : kSimInputs)
        std::fprintf(to, ".TP\n.B %s\n%s.\n", roff(i.line).c_str(), roff(i.help).c_str());
    std::fputs(".SH \"STANDARD OUTPUT\"\nA line each, flushed at once; \\fIHEX\\fR is two\\-digit uppercase hex bytes "
               "separated by single blanks.\n",
               to);
    for (const SimInput& o : kSimOutputs)
        std::fprintf(to, ".TP\n.B %s\n%s.\n", roff(o.line).c_str(), roff(o.help).c_str());
    std::fputs(".SH \"EXIT STATUS\"\n.TP\n.B 0\nThe line was closed.\n.TP\n.B 2\nA bad command line.\n", to);
    std::fputs(".SH \"SEE ALSO\"\n.BR stepper\\-setup (1),\n.BR stepper\\-cli (1)\n", to);
}

}  // namespace

int main(int argc, char** argv)
{
    Simulator sim;
    std::vector<std::pair<std::string, std::string>> settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("stepper-sim %s\n", kSimVersion);
            return 0;
        }
        if (arg == "--manpage") {  // for the build, which installs the page
            manualPage(stdout);
            return 0;
        }
        if (arg.rfind("--", 0) != 0) {
            std::fprintf(stderr, "stepper-sim: not an option: %s\nTry 'stepper-sim --help'.\n", arg.c_str());
            return kSimBadUsage;
        }
        arg.erase(0, 2);
        std::string value;
        const auto eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
        }
        const SimOption* option = findSimOption(arg);
        if (!option) {
            std::fprintf(stderr, "stepper-sim: unknown option --%s\nTry 'stepper-sim --help'.\n", arg.c_str());
            return kSimBadUsage;
        }
        if (!option->value) {  // a switch: only --unplugged is left
            if (eq != std::string::npos) {
                std::fprintf(stderr, "stepper-sim: --%s takes no value\n", arg.c_str());
                return kSimBadUsage;
            }
            settings.emplace_back(arg, "1");
            continue;
        }
        if (eq == std::string::npos) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "stepper-sim: --%s needs a value (%s)\n", arg.c_str(), option->value);
                return kSimBadUsage;
            }
            value = argv[++i];
        }
        settings.emplace_back(arg, value);
    }
    // The seed first, so that a flood given before it is already repeatable.
    for (const auto& [name, value] : settings)
        if (name == "seed" && !sim.applySetting(name, value)) {
            std::fprintf(stderr, "stepper-sim: bad value for --seed: %s\n", value.c_str());
            return kSimBadUsage;
        }
    for (const auto& [name, value] : settings) {
        if (name == "seed")
            continue;
        if (name == "link") {
            sim.setLink(value);
            continue;
        }
        if (!sim.applySetting(name, value)) {
            std::fprintf(stderr, "stepper-sim: bad value for --%s: %s\nTry 'stepper-sim --help'.\n", name.c_str(),
                         value.c_str());
            return kSimBadUsage;
        }
    }
    return sim.run();
}
