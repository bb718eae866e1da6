#include "station_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <unistd.h>

#include "cli/reports.h"
#include "records/record.h"
#include "session/unix_signals.h"
#include "session/transfer_text.h"

namespace stepper::cli {

StationRun::StationRun(const StationSettings& settings, const StationFile& file, records::RecordStore& store,
                       bool json, QObject* parent)
    : QObject(parent), station_(settings, file, store), json_(json) {
    connect(&station_, &Station::unitRecorded, this, &StationRun::onUnit);
    for (const auto& channel : station_.channels()) {
        const Channel* c = channel.get();
        connect(c, &Channel::stateChanged, this,
                [this, c](Channel::State state, const QString& detail) { onChannelState(*c, state, detail); });
    }
    // With a shared store: how many records wait for its server, and why,
    // on standard error as it changes.
    if (records::Shipper* shipper = store.shipper()) {
        connect(shipper, &records::Shipper::pendingChanged, this, [](int pending) {
            say(QCoreApplication::translate("Cli", "记录待上传：%1").arg(pending));
        });
        connect(shipper, &records::Shipper::failed, this, [this](const QString& error) {
            if (error == shipError_) return;
            shipError_ = error;
            say(error);
        });
    }
    connect(&station_, &Station::serialChecking, this, [](const QString& serial) {
        say(QCoreApplication::translate("Cli", "正在向服务器核对序列号 %1…").arg(serial));
    });
    connect(&station_, &Station::serialRefused, this, [](Channel*, const Wording& reason) { say(reason.text()); });
    connect(&station_, &Station::serialUnchecked, this, [](const QString& serial, const QString& why) {
        say(QCoreApplication::translate("Cli", "序列号 %1 未能与服务器核对，按未合格过的单元写入：%2").arg(serial, why));
    });
    if (settings.serials) {
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, &StationRun::readSerials);
    }
}

StationRun::~StationRun() = default;

int StationRun::exec() {
    QEventLoop loop;
    int status = 0;
    connect(&station_, &Station::finished, &loop, [&](int exitStatus) {
        status = exitStatus;
        loop.quit();
    });
    UnixSignals interrupts;
    connect(&interrupts, &UnixSignals::received, &station_, &Station::stop);
    station_.start();
    loop.exec();
    if (!json_)
        say(QCoreApplication::translate("Cli", "合格 %1，不合格 %2，合计 %3")
                .arg(station_.passed())
                .arg(station_.failed())
                .arg(station_.total()));
    return status;
}

void StationRun::onUnit(const Channel::Unit& unit, const records::Record& record, int number) {
    if (json_) return printJson(records::recordToJson(record));
    const double seconds = unit.startedAt.msecsTo(unit.endedAt) / 1000.0;
    const QString time = QCoreApplication::translate("Cli", "%1 秒").arg(seconds, 0, 'f', 1);
    QString figures = time;
    if (record.action == records::Action::Rework)
        figures = QCoreApplication::translate("Cli", "序列号 %1，返工，%2").arg(unit.serial, time);
    else if (!unit.serial.isEmpty())
        figures = QCoreApplication::translate("Cli", "序列号 %1，%2").arg(unit.serial, time);
    QString result;
    if (unit.passed())
        result = QCoreApplication::translate("Cli", "合格（%1）").arg(figures);
    else if (unit.cancelled())
        result = QCoreApplication::translate("Cli", "已取消（%1）").arg(figures);
    else
        result = QCoreApplication::translate("Cli", "不合格（%1）：%2").arg(figures, resultSummary(unit.result));
    printLine(stdout, QCoreApplication::translate("Cli", "%1: 第 %2 台 %3").arg(unit.port).arg(number).arg(result));
}

// Each channel's state, as it changes, on standard error: a console
// station's operator sees which port waits, writes or wants its controller
// taken off, and why a port failed or a channel stopped.
void StationRun::onChannelState(const Channel& channel, Channel::State state, const QString& detail) {
    QString line = QStringLiteral("%1: %2").arg(channel.location(), channelStateText(state));
    if (!detail.isEmpty()) line += QCoreApplication::translate("Cli", "：") + detail;
    // A port tried again every few seconds is said once, until it changes.
    QString& last = said_[channel.location()];
    if (line == last) return;
    last = line;
    say(line);
}

void StationRun::readSerials() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The end of the input: a last line without its line break counts;
        // no more serial numbers will come.
        input_->setEnabled(false);
        if (!pending_.trimmed().isEmpty()) takeSerial(pending_);
        pending_.clear();
        say(QCoreApplication::translate("Cli", "序列号输入已结束"));
        station_.endSerials();
        return;
    }
    pending_.append(buffer, static_cast<int>(n));
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        takeSerial(line);
    }
}

// A line the station refuses is said, shown printably, and the unit waits
// for the next one.
void StationRun::takeSerial(const QByteArray& line) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString serial = utf8.decode(line);
    QString refused;
    if (utf8.hasError())
        refused = QCoreApplication::translate("Cli", "序列号 %1 不可用：不是 UTF-8 文本").arg(shownSerial(serial.trimmed()));
    else
        refused = station_.addSerial(serial);
    if (!refused.isEmpty()) say(refused);
}

}  // namespace stepper::cli
