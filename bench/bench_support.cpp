#include "bench_support.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace bench {

std::int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

Stats stats(std::vector<double> v) {
    Stats s;
    s.n = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t mid = v.size() / 2;
    s.median = v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    return s;
}

std::int64_t runUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return monoNs();
    std::int64_t at = -1;
    QEventLoop loop;
    auto check = [&] {
        if (at < 0 && done()) {
            at = monoNs();
            loop.quit();
        }
    };
    const auto conn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       &loop, check, Qt::DirectConnection);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(timeoutMs);
    loop.exec();
    QObject::disconnect(conn);
    check();
    return at;
}

void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

SimProcess::~SimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(2000)) process_.kill();
    process_.waitForFinished(2000);
}

bool SimProcess::start(const QString& program, const QStringList& args, QString* error) {
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        const std::int64_t now = monoNs();
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(QLatin1String("device "))) device_ = line.mid(7);
            lines_.push_back({now, line});
        }
    });
    process_.start();
    if (!process_.waitForStarted(5000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
        return false;
    }
    if (runUntil([this] { return !device_.isEmpty(); }, 5000) < 0) {
        *error = QStringLiteral("%1 named no device").arg(program);
        return false;
    }
    return true;
}

QString SimProcess::device() const { return device_; }

int SimProcess::count(const QString& prefix) const {
    int n = 0;
    for (const Line& l : lines_) n += l.text.startsWith(prefix);
    return n;
}

QString SimProcess::last(const QString& prefix) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->text.startsWith(prefix)) return it->text.mid(prefix.size());
    return {};
}

double selfCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec * 1e3 + ru.ru_utime.tv_usec / 1e3 + ru.ru_stime.tv_sec * 1e3 + ru.ru_stime.tv_usec / 1e3;
}

double procCpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    const int close = s.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // After "pid (comm) ": state is field 3, utime 14, stime 15.
    if (fields.size() < 13) return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QString fmt(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace bench
