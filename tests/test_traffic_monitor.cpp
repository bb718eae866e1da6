// The traffic monitor against the simulated controller in process: what it
// lists while shown, that it drops lines while paused, that a hidden monitor
// is not connected to the session at all, the 10,000-line limit, and saving.
#include <QFile>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "frame_oracle.h"
#include "session/session.h"
#include "ui/traffic_monitor.h"

#include "sim_line.h"

using stepper::Session;
using stepper::ui::TrafficMonitor;

namespace {

// A session that says whether anything listens to its traffic signals.
class WatchedSession : public Session {
public:
    using Session::Session;
    bool trafficWatched() const {
        return isSignalConnected(QMetaMethod::fromSignal(&Session::frameSent)) ||
               isSignalConnected(QMetaMethod::fromSignal(&Session::bytesReceived));
    }
};

// "12:00:01.234 → <hex>  <meaning>" with any time.
QRegularExpression lineOf(const QString& arrow, const QString& hex, const QString& meaning) {
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ") + QRegularExpression::escape(arrow) +
                              QLatin1Char(' ') + QRegularExpression::escape(hex) + QStringLiteral("  ") +
                              QRegularExpression::escape(meaning) + QLatin1Char('$'));
}

// A session on the in-process controller, open.
struct Line {
    harness::LineSim sim;
    WatchedSession session{sim.line.wiring()};
    const bool opened = session.open(sim.device());
};

// Lets the line's time run until the session is free again.
bool waitIdle(Line& line) {
    return line.sim.waitFor([&] { return !line.session.busy(); }, 3000);
}

}  // namespace

class TestTrafficMonitor : public QObject {
    Q_OBJECT
private slots:
    void shownListsFrameAndReply() {
        Line line;
        QVERIFY(line.opened);
        WatchedSession& session = line.session;
        TrafficMonitor monitor(session);
        QCOMPARE(monitor.windowTitle(), QStringLiteral("通信监视"));
        monitor.showMonitor();
        QVERIFY(monitor.isVisible());
        QVERIFY(monitor.isWindow());
        QVERIFY(monitor.listening());
        QVERIFY(session.trafficWatched());

        QCOMPARE(session.send(stepper::frameSetRunDistance(40000, 3)), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 2);
        const QStringList lines = monitor.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        const QString hex = QStringLiteral("FF AA 01 03 40 9C 00 00 00 03 8C");
        QVERIFY2(lines[0].contains(lineOf(QStringLiteral("→"), hex, QStringLiteral("运行距离 = 40000（第3段）"))),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(lineOf(QStringLiteral("←"), hex, QStringLiteral("应答：运行距离 = 40000（第3段）"))),
                 qPrintable(lines[1]));
    }

    void pausedDropsLines() {
        Line line;
        QVERIFY(line.opened);
        WatchedSession& session = line.session;
        TrafficMonitor monitor(session);
        monitor.showMonitor();

        auto* pause = monitor.findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(pause);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        pause->click();
        QVERIFY(monitor.paused());
        QCOMPARE(pause->text(), QStringLiteral("继续"));

        QCOMPARE(session.send(stepper::frameRunProject()), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 0);
        QCOMPARE(monitor.droppedCount(), 2);

        monitor.setPaused(false);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        QCOMPARE(session.send(stepper::frameStopProject()), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 2);
        QVERIFY(monitor.text().contains(QStringLiteral("停止本工程运行")));
        QVERIFY(!monitor.text().contains(QStringLiteral("启动本工程运行")));

        monitor.clear();
        QCOMPARE(monitor.lineCount(), 0);
        QCOMPARE(monitor.droppedCount(), 0);
        QCOMPARE(monitor.text(), QString());
    }

    void hiddenIsNotConnected() {
        Line line;
        QVERIFY(line.opened);
        WatchedSession& session = line.session;
        TrafficMonitor monitor(session);
        // Never shown: not connected.
        QVERIFY(!monitor.listening());
        QVERIFY(!session.trafficWatched());
        QCOMPARE(session.send(stepper::frameRunProject()), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 0);

        monitor.showMonitor();
        QVERIFY(session.trafficWatched());
        QCOMPARE(session.send(stepper::frameStopProject()), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 2);

        // Closed: disconnected again; nothing more comes in.
        monitor.close();
        QVERIFY(!monitor.isVisible());
        QVERIFY(!monitor.listening());
        QVERIFY(!session.trafficWatched());
        QCOMPARE(session.send(stepper::frameRunProject()), Session::Send::Sent);
        QVERIFY(waitIdle(line));
        QCOMPARE(monitor.lineCount(), 2);

        // Shown again, it listens again and keeps what it had.
        monitor.showMonitor();
        QVERIFY(session.trafficWatched());
        monitor.hide();
        QVERIFY(!session.trafficWatched());
    }

    void keepsTheLatestLines() {
        Session session;
        TrafficMonitor monitor(session);
        const int extra = 50;
        for (int i = 0; i < TrafficMonitor::kMaxLines + extra; ++i)
            monitor.appendLine(QStringLiteral("line %1").arg(i));
        QCOMPARE(monitor.lineCount(), TrafficMonitor::kMaxLines);
        const QStringList lines = monitor.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), TrafficMonitor::kMaxLines);
        QCOMPARE(lines.first(), QStringLiteral("line %1").arg(extra));
        QCOMPARE(lines.last(), QStringLiteral("line %1").arg(TrafficMonitor::kMaxLines + extra - 1));
    }

    void savesTheText() {
        Session session;
        TrafficMonitor monitor(session);
        monitor.appendLine(QStringLiteral("12:00:01.234 → FF AA 0A 00 00 00 00 00 00 00 B3  启动本工程运行"));
        monitor.appendLine(QStringLiteral("12:00:01.250 ← 13 57  无法识别"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("traffic.txt"));
        {
            QFile old(path);  // replaced as a whole
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(4096, 'x'));
        }
        QString error;
        QVERIFY2(monitor.saveTo(path, &error), qPrintable(error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), (monitor.text() + QLatin1Char('\n')).toUtf8());

        // A folder that is not there: false, with the reason, and no file.
        const QString nowhere = dir.filePath(QStringLiteral("missing/traffic.txt"));
        error.clear();
        QVERIFY(!monitor.saveTo(nowhere, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(nowhere));

        // Nothing listed: an empty file.
        monitor.clear();
        QVERIFY(monitor.saveTo(path, nullptr));
        QCOMPARE(QFileInfo(path).size(), 0);
    }
};

QTEST_MAIN(TestTrafficMonitor)
#include "test_traffic_monitor.moc"
